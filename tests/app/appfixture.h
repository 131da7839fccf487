#pragma once

#include "fakedialogservice.h"
#include "form1.h"
#include "settingsstore.h"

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
// Names in a folder, sorted; hidden ones included.
QStringList folderEntries(const QString& folder);
