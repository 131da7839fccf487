#pragma once

#include <QString>

// Receives the failures of guarded procedures. The window shows them in the error box; tests
// record them.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void ReportError(const QString& procedureId, int line, const QString& description) = 0;
};
