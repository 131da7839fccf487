#include "cli/consoledialogservice.h"

#include "batch/batchrun.h"

ConsoleDialogService::ConsoleDialogService(FILE* err)
    : m_err(err)
{
}

DialogService::Answer ConsoleDialogService::messageBox(const QString& text, const QString&, Buttons, Icon,
                                                       Answer defaultButton)
{
    if (text != BatchRun::DoneMessage) {
        std::fputs((QStringLiteral("quorrix-cli: ") + text + u'\n').toLocal8Bit().constData(), m_err);
        std::fflush(m_err);
    }
    return defaultButton;
}

QString ConsoleDialogService::inputBox(const QString&, const QString&, const QString&)
{
    return QString();
}

DialogService::OpenFileResult ConsoleDialogService::showOpen(const OpenFileRequest&)
{
    return OpenFileResult();
}

QString ConsoleDialogService::browseForFolder(const QString&, const QString&)
{
    return QString();
}

void ConsoleDialogService::openFolder(const QString&) {}

bool ConsoleDialogService::openUrl(const QString&)
{
    return false;
}

double ConsoleDialogService::randomDraw()
{
    return 0.0;
}
