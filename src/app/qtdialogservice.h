#pragma once

#include "common/dialogservice.h"

#include <QPointer>
#include <QRandomGenerator>

class QWidget;

// The dialog service of the real window: Qt message boxes, input box, file and folder choosers,
// the desktop's file browser and web browser, the pointer position and the random draw.
class QtDialogService : public DialogService
{
public:
    QtDialogService();

    // The window the dialogs are modal to.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon,
                      Answer defaultButton) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    OpenFileResult showOpen(const OpenFileRequest& request) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
    bool openFolder(const QString& path) override;
    bool openUrl(const QString& url) override;
    double randomDraw() override;

    // The open dialog's result in its three forms, or the too-many-files failure when the
    // result would not fit in a buffer of bufferChars characters.
    static OpenFileResult formatOpenResult(const QStringList& chosen, qsizetype bufferChars);

    // Qt's name filters for "Description|pattern|" pairs: "Description (pattern)", with the
    // description shown once and "*.*" given as "*" so that names without a dot are shown too.
    static QStringList nameFilters(const QString& filter);

    // The narrowest a message box may be: enough for its caption in the title bar, and never
    // less than MessageBoxMinimumWidth, so that a short text such as "Done." does not hide it.
    static int messageBoxMinimumWidth(const QString& caption);
    static constexpr int MessageBoxMinimumWidth = 260;

private:
    QString captionOrTitle(const QString& caption) const;

    QPointer<QWidget> m_parent;
    QRandomGenerator m_random;
};
