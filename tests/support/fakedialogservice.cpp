/*
 * Each dialog method first appends its request to a public record list, then pops the front of its
 * matching answer queue, so answers are used in the order the program asks. When a queue is empty
 * it falls back to a fixed reply rather than waiting.
 */
#include "fakedialogservice.h"

DialogService::Answer FakeDialogService::messageBox(const QString& text, const QString& caption, Buttons buttons,
                                                    Icon icon, Answer defaultButton)
{
    // shownCaption turns an empty caption into applicationTitle(), as a real box would title
    // itself, while caption keeps what the program asked for.
    MessageBoxCall call{text, caption, caption.isEmpty() ? applicationTitle() : caption, buttons, icon, defaultButton};
    messageBoxes.append(call);
    // The hook runs after the call is recorded but before an answer is taken, so it may push an
    // answer that this very box then returns.
    if (onMessageBox) {
        onMessageBox(call);
    }
    if (messageAnswers.empty()) {
        return defaultButton;
    }
    const Answer answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

QString FakeDialogService::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    inputBoxes.append({prompt, title, defaultText});
    if (inputAnswers.empty()) {
        return {};
    }
    QString answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

DialogService::OpenFileResult FakeDialogService::showOpen(const OpenFileRequest& request)
{
    openRequests.append(request);
    if (openResults.empty()) {
        return {};
    }
    OpenFileResult result = openResults.front();
    openResults.pop_front();
    return result;
}

QString FakeDialogService::browseForFolder(const QString& prompt, const QString&)
{
    folderPrompts.append(prompt);
    if (folderAnswers.empty()) {
        return {};
    }
    QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

bool FakeDialogService::openFolder(const QString& path)
{
    openedFolders.append(path);
    return folderOpens;
}

bool FakeDialogService::openUrl(const QString& url)
{
    openedUrls.append(url);
    return true;
}

double FakeDialogService::randomDraw()
{
    if (draws.empty()) {
        // Without scripted draws, every draw is 0.5.
        return 0.5;
    }
    const double draw = draws.front();
    draws.pop_front();
    return draw;
}

QStringList FakeDialogService::messageTexts() const
{
    QStringList texts;
    for (const MessageBoxCall& call : messageBoxes) {
        texts << call.text;
    }
    return texts;
}
