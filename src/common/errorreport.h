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
    // The same message about one file: the text above, then a line naming the file, so that a
    // screenshot of the box says which file it was.
    static QString composeFileMessage(const QString& filePath, const QString& procedureId, int line,
                                      const QString& description);
    static inline const QString Caption = QStringLiteral("Application Error");
    static inline const QString FileLabel = QStringLiteral("File: ");

    void ReportError(const QString& procedureId, int line, const QString& description) override;
    void reportAbout(const QString& filePath, const QString& procedureId, int line, const QString& description);

private:
    void show(const QString& message);

    DialogService& m_dialogs;
};
