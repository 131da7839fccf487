/*
 * Answers the batch run's dialog requests without a window. A message box other than the run's
 * done message becomes a failure line and yields the caller's default answer. Every chooser,
 * input, open or random request gets an empty, false or zero result.
 */
#include "cli/consoledialogservice.h"

#include "batch/batchrun.h"
#include "cli/consoleoutput.h"

ConsoleDialogService::ConsoleDialogService(ConsoleOutput& output)
    : m_output(output)
{
}

DialogService::Answer ConsoleDialogService::messageBox(const QString& text, const QString&, Buttons, Icon,
                                                       Answer defaultButton)
{
    // Only an exact match with the done text is skipped.
    if (text != BatchRun::DoneMessage) {
        m_output.failure(text);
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

bool ConsoleDialogService::openFolder(const QString&)
{
    return false;
}

bool ConsoleDialogService::openUrl(const QString&)
{
    return false;
}

double ConsoleDialogService::randomDraw()
{
    return 0.0;
}
