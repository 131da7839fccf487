#pragma once

#include "common/errorreporter.h"

#include <QString>

#include <vector>

// Records every error report instead of showing it.
class RecordingReporter final : public ErrorReporter
{
public:
    struct Report
    {
        QString procedureId;
        int line = 0;
        QString description;
    };

    void ReportError(const QString& procedureId, int line, const QString& description) override
    {
        reports.push_back({procedureId, line, description});
    }

    std::vector<Report> reports;
};
