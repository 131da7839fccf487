#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

class DialogService;
class ErrorReporter;
class FileListModel;
class QMimeData;
class SettingsStore;
class WindowPointer;
class WindowYielder;

namespace AddFolder {
struct NotAdded;
}

// The ways files enter the window's list: the add-files dialog, every file of a folder tree with
// a chosen extension, the sample files, and names dropped on the list. An add shows, in one box,
// the names it found but could not take, so nothing is left out silently.
class AddFileRoutes
{
public:
    AddFileRoutes(DialogService& dialogs, SettingsStore& settings, ErrorReporter& reporter, FileListModel& list,
                  WindowYielder& yielder, WindowPointer& pointer, const QString& programFolder);

    // The add-files dialog (PushButton4).
    void addFromDialog();
    // Asks for an extension and a folder and adds the folder tree's files with it (PushButton3).
    void addFolderTree();
    // The sample files in the program's folder (PushButton6).
    void addSamples();

    // True when the drag carries at least one local file or folder.
    static bool takesDrag(const QMimeData* data);
    // The local files and folders a drop carries.
    void addDropped(const QMimeData* data);
    // Files and folders named on the command line, as the system holds their names, added as a
    // drop adds them. Unlike a drop's, an argument that names nothing is reported: the user typed
    // it, or a launcher passed it, moments ago.
    void addArguments(const QList<QByteArray>& arguments);

private:
    // Files as they are, folders with every file of their tree; then the names that could not
    // be taken, those already found included.
    void addNames(const QStringList& names, QList<AddFolder::NotAdded> notAdded);

    DialogService& m_dialogs;
    SettingsStore& m_settings;
    ErrorReporter& m_reporter;
    FileListModel& m_list;
    WindowYielder& m_yielder;
    WindowPointer& m_pointer;
    const QString m_programFolder;
};
