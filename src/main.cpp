#include "app/form1.h"
#include "app/qtdialogservice.h"
#include "common/settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorrix"));

    QtDialogService dialogs;
    NativeSettingsStore settings;
    Form1 window(dialogs, settings, QCoreApplication::applicationDirPath());
    dialogs.setParentWidget(&window);
    window.show();
    return app.exec();
}
