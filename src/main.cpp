#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "common/settingsstore.h"

#include <QApplication>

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
    return app.exec();
}
