#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "app/translations.h"
#include "app/windowarguments.h"
#include "common/programfolder.h"
#include "common/settingsstore.h"
#include "common/standardoutput.h"

#include <QApplication>
#include <QTimer>

#include <sys/prctl.h>

#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    // First of all: a core dump of this process could hold the password and the key text.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // --help and --version print and leave before Qt looks for a display, so that they answer on
    // a console, over ssh or in a package check.
    const WindowArguments early = WindowArguments::parse(WindowArguments::fromArgv(argc, argv));
    if (early.help || early.version) {
        const int failure = StandardOutput::writeFlushed(stdout, early.help ? WindowArguments::HelpText
                                                                            : "Quorrix " QUORRIX_VERSION "\n");
        // As coreutils do: text that did not reach standard output (a full disk) is a failure.
        if (const QString problem = StandardOutput::close(failure); !problem.isEmpty()) {
            std::fprintf(stderr, "quorrix: %s\n", problem.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }

    // Qt sees only the arguments before the first "--" and takes its own options out of them. The
    // names after it are files and folders, even "-platform bogus" or "-reverse" (as `quorrix
    // --encrypt -- *` hands them over), so Qt is never shown them.
    std::vector<char*> qtArgv = WindowArguments::argvForQt(argc, argv);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    const QList<QByteArray> fromOptionsEnd = WindowArguments::fromOptionsEnd(argc, argv);
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Quorrix"));
    QApplication::setApplicationVersion(QStringLiteral(QUORRIX_VERSION));
    // What Qt left of its arguments is ours, with everything from "--" on. An unknown option is
    // refused before any window opens.
    const WindowArguments arguments =
        WindowArguments::parse(WindowArguments::fromArgv(qtArgc, qtArgv.data()) + fromOptionsEnd);
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "quorrix: %s\nTry 'quorrix --help'.\n", arguments.error.toUtf8().constData());
        return 1;
    }

    // The window speaks the desktop's language where it has a translation; --help stays English.
    installTranslations(QLocale(), QCoreApplication::applicationDirPath());
    QtDialogService dialogs;
    NativeSettingsStore settings;
    Form1 window(dialogs, settings, ProgramFolder::locate(QCoreApplication::applicationDirPath()));
    dialogs.setParentWidget(&window);
    // An option's choice, or Decrypt when every file given is encrypted; the saved one stays.
    const WindowArguments::Choice choice = arguments.startChoice();
    if (choice != WindowArguments::Choice::Saved) {
        window.chooseForThisStart(choice == WindowArguments::Choice::Encrypt);
    }
    window.show();
    // Files and folders given as arguments (a file manager's "Open with") are added as a drop
    // would add them, once the window is up. Each launch opens a window of its own.
    const QList<QByteArray> paths = arguments.paths;
    QTimer::singleShot(0, &window, [&window, paths] { window.addArguments(paths); });
    return app.exec();
}
