#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "common/programfolder.h"
#include "common/settingsstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <sys/prctl.h>

int main(int argc, char* argv[])
{
    // First of all: a core dump of this process could hold the password and the key text.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorrix"));
    QApplication::setApplicationVersion(QStringLiteral(QUORRIX_VERSION));

    // --help and --version print and leave before any window; an unknown option is refused the
    // same way. "--" ends the options, for a file whose name begins with "-".
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Encrypts and decrypts a list of files in place under one password."));
    options.addHelpOption();
    options.addVersionOption();
    options.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and folders to put on the list."),
                                  QStringLiteral("[FILE|FOLDER...]"));
    options.process(app);

    QtDialogService dialogs;
    NativeSettingsStore settings;
    Form1 window(dialogs, settings, ProgramFolder::locate(QCoreApplication::applicationDirPath()));
    dialogs.setParentWidget(&window);
    window.show();
    // Files and folders given as arguments (a file manager's "Open with") are added as a drop
    // would add them, once the window is up. Each launch opens a window of its own.
    const QStringList paths = options.positionalArguments();
    QTimer::singleShot(0, &window, [&window, paths] { window.addArguments(paths); });
    return app.exec();
}
