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

void ErrorReport::ReportError(const QString& procedureId, int line, const QString& description)
{
    m_dialogs.messageBox(composeMessage(procedureId, line, description), Caption, DialogService::Buttons::Ok,
                         DialogService::Icon::Warning);
}
