#pragma once

#include "common/dialogservice.h"

class ConsoleOutput;

// The batch run's message boxes on the command line. "Done." says nothing a status line has not
// said already, so it is not printed; every other box (in practice "No files added.") goes to
// the error stream as one failure line, and the box's default answer is taken. Nothing else a window
// would ask for (choosers, input, opening folders or addresses) is available here.
class ConsoleDialogService final : public DialogService
{
public:
    explicit ConsoleDialogService(ConsoleOutput& output);

    Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                      Answer defaultButton = Answer::Ok) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    OpenFileResult showOpen(const OpenFileRequest& request) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
    bool openFolder(const QString& path) override;
    bool openUrl(const QString& url) override;
    double randomDraw() override;

private:
    ConsoleOutput& m_output;
};
