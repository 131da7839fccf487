// Starts the real window with the sample files listed and a run half done, and saves a picture of
// it. Used by scripts/screenshot.sh under Xvfb; not installed.

#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "common/settingsstore.h"
#include "filelist/filelistmodel.h"

#include <QApplication>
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorrix-screenshot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);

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
