#include "app/qtdialogservice.h"

#include "app/showntext.h"
#include "common/pathtext.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QTime>
#include <QUrl>

QtDialogService::QtDialogService()
    // Seeded from the time of day, in seconds since midnight.
    : m_random(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000))
{
}

QString QtDialogService::captionOrTitle(const QString& caption) const
{
    return caption.isEmpty() ? applicationTitle() : caption;
}

DialogService::Answer QtDialogService::messageBox(const QString& text, const QString& caption, Buttons buttons,
                                                  Icon icon, Answer defaultButton)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(ShownText::message(captionOrTitle(caption)));
    // The texts use a lone CR as a line break in places; show it as one.
    QString shown = ShownText::message(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    box.setText(shown);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultButton == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // A message box sizes itself to its text; a spacer across its grid keeps it wide enough.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(
            new QSpacerItem(messageBoxMinimumWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int result = box.exec();
    if (buttons == Buttons::YesNo) {
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    return Answer::Ok;
}

int QtDialogService::messageBoxMinimumWidth(const QString& caption)
{
    // The title bar's font is the window manager's; the application font with room for the
    // icon and the close button stands in for it.
    const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 120;
    return qMax(MessageBoxMinimumWidth, captionWidth);
}

QString QtDialogService::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    QString shown = prompt;
    shown.replace(u'\r', u'\n');
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, captionOrTitle(title), shown, QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

DialogService::OpenFileResult QtDialogService::formatOpenResult(const QStringList& chosen, qsizetype bufferChars)
{
    OpenFileResult result;
    if (chosen.isEmpty()) {
        return result;
    }
    if (chosen.size() == 1) {
        result.fileName = chosen.front();
    } else {
        // The folder, then a NUL and a name for every file, in the dialog's order.
        QString text = QFileInfo(chosen.front()).absolutePath();
        for (const QString& path : chosen) {
            text += QChar(u'\0') + PathText::GetFileName(path);
        }
        result.fileName = text;
    }
    // The result and its terminator must fit in the buffer.
    if (result.fileName.size() + 1 > bufferChars) {
        return {QString(), TooManyFilesError};
    }
    return result;
}

QStringList QtDialogService::nameFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // "*.*" means every file, with or without a dot; to Qt it would mean names with a dot
        // only, which hides names like the hidden "..._enc" ones.
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == u"*.*") {
                pattern = QStringLiteral("*");
            }
        }
        const QString qtPatterns = patterns.join(u' ');
        // Qt shows the patterns after the description, so a description that already names
        // them in brackets drops its own.
        QString description = parts[i];
        const QString named = QStringLiteral(" (") + parts[i + 1] + u')';
        if (description.endsWith(named)) {
            description.chop(named.size());
        }
        filters << description + QStringLiteral(" (") + qtPatterns + u')';
    }
    return filters;
}

DialogService::OpenFileResult QtDialogService::showOpen(const OpenFileRequest& request)
{
    QFileDialog dialog(m_parent, request.title);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(request.filter));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return formatOpenResult(dialog.selectedFiles(), OpenResultBufferChars);
}

QString QtDialogService::browseForFolder(const QString& prompt, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(m_parent, prompt, startFolder);
}

bool QtDialogService::openFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtDialogService::openUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}

double QtDialogService::randomDraw()
{
    return m_random.generateDouble();
}
