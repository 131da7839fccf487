#pragma once

#include "common/errorreporter.h"

class DialogService;

// The program's error box: what failed, in which procedure and at which numbered line, and a
// request to send a screenshot to the support address. Shown modally with a warning icon.
class ErrorReport final : public ErrorReporter
{
public:
    explicit ErrorReport(DialogService& dialogs);

    static QString composeMessage(const QString& procedureId, int line, const QString& description);
    static inline const QString Caption = QStringLiteral("Application Error");

    void ReportError(const QString& procedureId, int line, const QString& description) override;

private:
    DialogService& m_dialogs;
};
