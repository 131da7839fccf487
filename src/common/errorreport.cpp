#include "common/errorreport.h"

#include "common/dialogservice.h"
#include "common/endpoints.h"

ErrorReport::ErrorReport(DialogService& dialogs)
    : m_dialogs(dialogs)
{
}

QString ErrorReport::composeMessage(const QString& procedureId, int line, const QString& description)
{
    // The identifier ends with a blank; the line break after the number is a lone CR, then an
    // empty line, as the box has always shown it.
    return description + QStringLiteral("\r\n") + procedureId + QStringLiteral("at line ") + QString::number(line) +
           QStringLiteral("\r\rPlease email screenshot of this message to ") + Endpoints::SupportEmail;
}

QString ErrorReport::composeFileMessage(const QString& filePath, const QString& procedureId, int line,
                                       const QString& description)
{
    return composeMessage(procedureId, line, description) + QStringLiteral("\r\n") + FileLabel + filePath;
}

void ErrorReport::ReportError(const QString& procedureId, int line, const QString& description)
{
    show(composeMessage(procedureId, line, description));
}

void ErrorReport::reportAbout(const QString& filePath, const QString& procedureId, int line,
                              const QString& description)
{
    show(composeFileMessage(filePath, procedureId, line, description));
}

void ErrorReport::show(const QString& message)
{
    m_dialogs.messageBox(message, Caption, DialogService::Buttons::Ok, DialogService::Icon::Warning);
}
