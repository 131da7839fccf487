/*
 * Adds files to the window's list in five ways: an extension and a folder asked for by dialog, the
 * add-files dialog, the sample files, a drop, and command-line arguments. The dialog-driven routes
 * run as numbered steps of a GuardedProcedure under the ids below. Folder walks, drops and
 * arguments append through a RowAppender, flush it once at the end, and gather the names they
 * could not take. Those names are then shown in one warning box. Drops and arguments first turn
 * their input into names plus early rejects, then share addNames.
 */
#include "app/addfileroutes.h"

#include "app/rowappender.h"
#include "app/windowpointer.h"
#include "app/windowyielder.h"
#include "common/dialogservice.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/settingsstore.h"
#include "filelist/filelistmodel.h"
#include "filelist/samplefiles.h"
#include "intake/addfilesdialogresult.h"
#include "intake/addfolder.h"
#include "intake/filesystemfacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// The procedures as error reports name them.
const QString AddAllId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton3_Click ");
const QString AddFilesId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton4_Click ");
const QString SamplesId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton6_Click ");

QString tr(const char* text)
{
    return QCoreApplication::translate("AddFileRoutes", text);
}

// At most this many of the names an add could not take are named in its message.
constexpr int NotAddedNamed = 5;

// The message after an add that found names it could not take: how many, the first few with
// their reasons, one per line, and how many more there were.
QString notAddedMessage(const AddFolder::NotAddedList& notAdded)
{
    const qsizetype count = notAdded.size();
    QString text = count == 1
                       ? QCoreApplication::translate("AddFileRoutes", "1 file or folder could not be added:\r")
                       : QCoreApplication::translate("AddFileRoutes", "%1 files or folders could not be added:\r")
                             .arg(count);
    // With 7 entries the text is the count line, then the first five as "path (reason)" lines,
    // then "...and 2 more." below.
    for (qsizetype i = 0; i < count && i < NotAddedNamed; ++i) {
        text += QStringLiteral("\r%1 (%2)").arg(notAdded[i].path, notAdded[i].reason);
    }
    if (count > NotAddedNamed) {
        text += QCoreApplication::translate("AddFileRoutes", "\r...and %1 more.").arg(count - NotAddedNamed);
    }
    return text;
}

// Tells the user, in one box with the application title, which names an add found but could
// not take.
void showNotAdded(DialogService& dialogs, const AddFolder::NotAddedList& notAdded)
{
    dialogs.messageBox(notAddedMessage(notAdded), QString(), DialogService::Buttons::Ok, DialogService::Icon::Warning);
}

} // namespace

AddFileRoutes::AddFileRoutes(DialogService& dialogs, SettingsStore& settings, ErrorReporter& reporter,
                             FileListModel& list, WindowYielder& yielder, WindowPointer& pointer,
                             const QString& programFolder)
    : m_dialogs(dialogs)
    , m_settings(settings)
    , m_reporter(reporter)
    , m_list(list)
    , m_yielder(yielder)
    , m_pointer(pointer)
    , m_programFolder(programFolder)
{
}

// Asks for an extension, remembering the last one, and then for a folder. It walks the folder tree
// with the busy pointer shown.
void AddFileRoutes::addFolderTree()
{
    GuardedProcedure proc(m_reporter, AddAllId);
    QString answer;
    proc.step(100, [&] {
        answer = m_dialogs.inputBox(tr("Enter file extension to load:\r\r"
                                       "(* for all files, txt for all txt files, doc for all doc files, etc.)"),
                                    QString(), m_settings.ReadSetting(SettingsStore::Extension, QStringLiteral("*")));
    });
    // An empty answer ends the add before anything is written, so the stored extension keeps its
    // old value.
    if (proc.test(102, [&] { return answer.isEmpty(); })) {
        return;
    }
    proc.step(104, [&] { m_settings.WriteSetting(SettingsStore::Extension, answer); });
    QString folder;
    proc.step(106, [&] { folder = m_dialogs.browseForFolder(tr("Please select folder:"), QString()); });
    // Without a folder the add ends here, after the extension has already been saved.
    if (proc.test(108, [&] { return folder.isEmpty(); })) {
        return;
    }
    QString lastFolder;
    proc.step(333, [&] { lastFolder = folder; });
    proc.step(334, [&] { m_settings.WriteSetting(SettingsStore::LastFolder, lastFolder); });
    proc.step(114, [&] { m_pointer.beginBusy(); });
    RowAppender rows(m_list, m_yielder);
    AddFolder::NotAddedList notAdded;
    // The pattern is "*." plus the answer, so "txt" gives "*.txt" and the default "*" gives "*.*".
    // Each path found is normalized before it is appended. The procedure is passed on, so the
    // walk's failures are reported under this add's id.
    const bool completed = AddFolder::CollectFolderFiles(
        folder, QStringLiteral("*.") + answer, [&](const QString& path) { rows.add(PathText::NormalizePath(path)); },
        m_yielder, m_reporter, FolderLister::system(), &proc,
        [&](const AddFolder::NotAdded& entry) { notAdded << entry; });
    // The rows are flushed before the pointer leaves its busy shape, so the list is complete when
    // the window looks idle again.
    rows.flush();
    proc.step(138, [&] { m_pointer.endBusy(); });
    // A walk that did not complete shows no box, even when it found names it could not take.
    if (completed && !notAdded.isEmpty()) {
        showNotAdded(m_dialogs, notAdded);
    }
}

void AddFileRoutes::addFromDialog()
{
    GuardedProcedure proc(m_reporter, AddFilesId);
    DialogService::OpenFileRequest request;
    proc.step(106, [&] { request.multiSelect = true; });
    proc.step(108, [&] { request.title = tr("Add File(s) - Hold Ctrl to select multiple files"); });
    proc.step(110, [&] { request.filter = tr("All Files") + QStringLiteral(" (*.*)|*.*|"); });
    DialogService::OpenFileResult result;
    proc.step(112, [&] { result = m_dialogs.showOpen(request); });
    // Too many files gets a plain message pointing to "Add All", not an error report.
    if (result.error == DialogService::TooManyFilesError) {
        m_dialogs.messageBox(tr("You've selected too many files to add.\r\r"
                                "Please try adding via the \"Add All\" button."),
                             QString(), DialogService::Buttons::Ok, DialogService::Icon::None);
        return;
    }
    if (result.error != 0) {
        // Any other dialog error goes to failStatement inside step 112, so it is handled as a
        // failure of this guarded procedure.
        proc.step(112, [&] { failStatement(tr("The file dialog failed (error %1).").arg(result.error)); });
        return;
    }
    // An empty file name ends the add with nothing added.
    if (proc.test(114, [&] { return result.fileName.isEmpty(); })) {
        return;
    }
    QStringList paths;
    proc.step(116, [&] { paths = AddFilesDialogResult::PathsToAdd(result.fileName); });
    proc.step(140, [&] { m_list.addFileRows(paths); });
}

void AddFileRoutes::addSamples()
{
    GuardedProcedure proc(m_reporter, SamplesId);
    proc.step(100, [&] {
        SampleFiles::LoadSampleFiles(m_list, m_programFolder, m_settings, m_dialogs, m_yielder,
                                     FileSystemFacts::FileExists);
    });
}

bool AddFileRoutes::takesDrag(const QMimeData* data)
{
    // A null or URL-less payload is refused. A single local file among the URLs is enough to
    // accept the drag.
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                return true;
            }
        }
    }
    return false;
}

void AddFileRoutes::addDropped(const QMimeData* data)
{
    if (!data || !data->hasUrls()) {
        return;
    }
    // Take the names first: the walk yields, and the drag data may be gone afterwards. A name
    // whose bytes are not valid UTF-8 can't be carried: it is reported, not dropped silently.
    QStringList names;
    AddFolder::NotAddedList notAdded;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // The path's percent-decoded bytes are taken, not toLocalFile, so the name's raw bytes
            // can be checked before it is turned into text.
            const QByteArray native = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            if (FileSystemFacts::CanCarryName(native)) {
                names << url.toLocalFile();
            } else {
                notAdded << AddFolder::NotAdded{FileSystemFacts::ShownName(native), AddFolder::InvalidNameReason};
            }
        }
    }
    addNames(names, notAdded);
}

void AddFileRoutes::addArguments(const QList<QByteArray>& arguments)
{
    // Relative names are taken from the folder the program was started in, as a shell means them.
    QStringList names;
    AddFolder::NotAddedList notAdded;
    for (const QByteArray& native : arguments) {
        // Empty arguments are skipped without a report.
        if (native.isEmpty()) {
            continue;
        }
        if (!FileSystemFacts::CanCarryName(native)) {
            // A relative name is shown with the start folder in front, so from "/home/u" the name
            // "a.txt" appears as "/home/u/a.txt".
            const QByteArray absolute =
                native.startsWith('/') ? native : QFile::encodeName(QDir::currentPath()) + '/' + native;
            notAdded << AddFolder::NotAdded{FileSystemFacts::ShownName(absolute), AddFolder::InvalidNameReason};
            continue;
        }
        // A relative name is made absolute and cleaned, so from "/a/b" the name "../x/./y" becomes
        // "/a/x/y".
        const QString name = QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(native)));
        struct stat facts = {};
        // A name that stat cannot reach is reported with the system's reason text, and is not
        // passed on to addNames.
        if (::stat(QFile::encodeName(name).constData(), &facts) != 0) {
            notAdded << AddFolder::NotAdded{name, QString::fromLocal8Bit(std::strerror(errno))};
            continue;
        }
        names << name;
    }
    addNames(names, notAdded);
}

// notAdded is taken by value, so what the caller already rejected is shown in the same box as what
// the walks report.
void AddFileRoutes::addNames(const QStringList& names, QList<AddFolder::NotAdded> notAdded)
{
    RowAppender rows(m_list, m_yielder);
    const auto report = [&](const AddFolder::NotAdded& entry) { notAdded << entry; };
    for (const QString& name : names) {
        // A closing window ends the add at once: no flush and no message box.
        if (m_yielder.closing()) {
            return;
        }
        // A name that vanished before the drop is skipped.
        if (!FileSystemFacts::FileExists(name)) {
            continue;
        }
        if (FileSystemFacts::IsFolder(name)) {
            try {
                // Dropped folders take every file ("*.*"). No guarded procedure is passed, so a
                // walk failure surfaces as the exception caught below.
                if (!AddFolder::CollectFolderFiles(
                        name, QStringLiteral("*.*"),
                        [&](const QString& path) { rows.add(PathText::NormalizePath(path)); }, m_yielder, m_reporter,
                        FolderLister::system(), nullptr, report)) {
                    return; // the window is closing
                }
            } catch (const std::exception& error) {
                // A folder that cannot be listed adds nothing more, and says so; the drop goes on.
                report(AddFolder::NotAdded{name + PathText::Separator, QString::fromUtf8(error.what())});
            }
        } else {
            // A file is appended as its name stands, without the normalization that walked paths
            // get.
            rows.add(name);
        }
    }
    rows.flush();
    // The box appears only when something was rejected, whether by the caller or during the walks.
    if (!notAdded.isEmpty()) {
        showNotAdded(m_dialogs, notAdded);
    }
}
