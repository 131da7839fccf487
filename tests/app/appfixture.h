#pragma once

#include "app/form1.h"
#include "common/settingsstore.h"
#include "fakedialogservice.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A window on a temporary program folder, with scripted dialogs and settings in memory.
struct AppFixture
{
    AppFixture();

    // Copies the shipped resources (pointers, skin, samples) into the program folder.
    void installResources(bool withSkin = true) const;
    // Creates the window: start-up runs now, with the dialogs and settings as scripted so far.
    Form1& start();

    QString programFolder() const { return programDir.path(); }
    QString workFolder() const { return workDir.path(); }
    QString writeFile(const QString& name, const QByteArray& contents) const;

    QTemporaryDir programDir;
    QTemporaryDir workDir;
    FakeDialogService dialogs;
    MemorySettingsStore settings;
    std::unique_ptr<Form1> form;
};

QByteArray readAll(const QString& path);

template <typename T>
T* control(Form1& form, const char* name)
{
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    if (!widget) {
        qFatal("no control %s", name);
    }
    return widget;
}

void click(Form1& form, const char* button);
// Sends a pointer move over the middle of the widget, as the pointer crossing it would.
void hover(QWidget* widget);

// The error reports shown so far, each as its second line: the procedure and the line number.
QStringList errorReports(const FakeDialogService& dialogs);

// The paths in the list, in order.
QStringList listedPaths(Form1& form);
// Names in a folder, sorted; hidden ones included.
QStringList folderEntries(const QString& folder);
