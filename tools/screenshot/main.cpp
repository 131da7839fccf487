// Starts the real window with the sample files listed and a run half done, and saves a picture of
// it. Used by scripts/screenshot.sh under Xvfb; not installed.
//
//     quorrix-screenshot [--dark] [--locale NAME] OUTPUT.png
//
// --dark gives the application a dark desktop palette (as a dark desktop theme does); --locale
// shows the window in that locale's language, loaded as the program loads it.

#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "app/translations.h"
#include "common/settingsstore.h"
#include "filelist/filelistmodel.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// The real dialogs, except that the start-up never draws the occasional visit to the home page:
// under Xvfb there is no browser, and the message saying so would wait for a click that never
// comes.
class ScreenshotDialogs : public QtDialogService
{
public:
    double randomDraw() override { return 0.5; }
};

// Light text on dark surfaces, as dark desktop themes give it.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(0x2f, 0x2f, 0x33), base(0x1e, 0x1e, 0x21), text(0xee, 0xee, 0xf0);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Midlight}) {
        dark.setColor(role, window);
    }
    for (const auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Shadow, QPalette::Dark,
                            QPalette::ToolTipBase}) {
        dark.setColor(role, base);
    }
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText,
                            QPalette::HighlightedText, QPalette::ToolTipText}) {
        dark.setColor(role, text);
    }
    dark.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    dark.setColor(QPalette::Mid, QColor(0x3c, 0x3c, 0x41));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xc6));
    return dark;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QString output;
    QStringList args = QCoreApplication::arguments().mid(1);
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == u"--dark") {
            QApplication::setPalette(darkPalette());
        } else if (arg == u"--locale" && !args.isEmpty()) {
            const QLocale locale(args.takeFirst());
            QLocale::setDefault(locale);
            installTranslations(locale, QCoreApplication::applicationDirPath());
        } else if (output.isEmpty() && !arg.startsWith(u'-')) {
            output = arg;
        } else {
            output.clear();
            break;
        }
    }
    if (output.isEmpty()) {
        std::fprintf(stderr, "usage: quorrix-screenshot [--dark] [--locale NAME] OUTPUT.png\n");
        return 2;
    }

    ScreenshotDialogs dialogs;
    MemorySettingsStore settings;
    settings.WriteSetting(SettingsStore::Snapshot, QStringLiteral("-"));
    const QString programFolder = QCoreApplication::applicationDirPath();
    Form1 window(dialogs, settings, programFolder);
    dialogs.setParentWidget(&window);

    FileListModel& list = window.fileList();
    const QString samples = programFolder + QStringLiteral("/Samples/");
    const QStringList names = QDir(samples).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        list.AddFileRow(samples + name);
    }
    const QStringList statuses = {QStringLiteral("Done Encrypting."), QStringLiteral("Done Encrypting."),
                                  QStringLiteral("Encrypting..42%")};
    for (int row = 0; row < statuses.size() && row < list.count(); ++row) {
        list.setProgress(row, statuses[row]);
    }
    window.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("correct horse"));
    window.findChild<QRadioButton*>(QStringLiteral("Option4"))->setChecked(true);
    if (list.count() >= 3) {
        window.setProgressValue(300.0 / list.count());
        window.setProgressText(QStringLiteral("Processing: ") + names[2]);
    }
    window.show();

    QTimer::singleShot(1000, &window, [&] {
        const bool saved = window.grab().save(output);
        std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", qPrintable(output));
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
