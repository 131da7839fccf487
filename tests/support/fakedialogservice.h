#pragma once

#include "common/dialogservice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// A scripted dialog service: answers come from queues filled by the test, and every box shown is
// recorded. An unscripted message box answers with its default button, an unscripted input box
// or chooser cancels.
class FakeDialogService final : public DialogService
{
public:
    struct MessageBoxCall
    {
        QString text;
        QString caption; // as the program asked for it; empty means the application title
        QString shownCaption;
        Buttons buttons;
        Icon icon;
        Answer defaultButton;
    };
    struct InputBoxCall
    {
        QString prompt;
        QString title;
        QString defaultText;
    };

    Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                      Answer defaultButton) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    OpenFileResult showOpen(const OpenFileRequest& request) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
    bool openFolder(const QString& path) override;
    bool openUrl(const QString& url) override;
    double randomDraw() override;

    // Scripted answers.
    std::deque<Answer> messageAnswers;
    std::deque<QString> inputAnswers;
    std::deque<OpenFileResult> openResults;
    std::deque<QString> folderAnswers;
    std::deque<double> draws;
    // Whether a file browser takes the folders it is asked to open.
    bool folderOpens = true;
    // Runs inside a message box, as if the user acted while it was open.
    std::function<void(const MessageBoxCall&)> onMessageBox;

    // What was shown.
    QList<MessageBoxCall> messageBoxes;
    QList<InputBoxCall> inputBoxes;
    QList<OpenFileRequest> openRequests;
    QStringList folderPrompts;
    QStringList openedFolders;
    QStringList openedUrls;

    QStringList messageTexts() const;
};
