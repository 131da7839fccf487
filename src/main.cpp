#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "common/settingsstore.h"

#include <QApplication>
#include <QTimer>

#include <sys/prctl.h>

int main(int argc, char* argv[])
{
    // First of all: a core dump of this process could hold the password and the key text.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorrix"));

    QtDialogService dialogs;
    NativeSettingsStore settings;
    Form1 window(dialogs, settings, QCoreApplication::applicationDirPath());
    dialogs.setParentWidget(&window);
    window.show();
    // Files and folders given as arguments (a file manager's "Open with") are added as a drop
    // would add them, once the window is up. Each launch opens a window of its own.
    QStringList paths = QCoreApplication::arguments().mid(1);
    if (!paths.isEmpty() && paths.front() == u"--") {
        paths.removeFirst();
    }
    QTimer::singleShot(0, &window, [&window, paths] { window.addArguments(paths); });
    return app.exec();
}
