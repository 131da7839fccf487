#pragma once

#include "intake/filesystemfacts.h"
#include "intake/folderlister.h"
#include "intake/namelist.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ErrorReporter;
class GuardedProcedure;
class Yielder;

// Turns a chosen folder into the ordered list of files the file list receives: the folder walk
// (GetSubDirectories2016), the file lister (GetFilesInFolder) and the expansion that the folder
// route and a dropped folder both perform (CollectFolderFiles).
//
// Folder paths kept by the walk end with the separator. The walk goes breadth-first, keeps the
// platform's order within a folder, never steps into a symbolic link it finds, and yields to the
// window once per folder it enters, once per subfolder it lists and once per folder it merges
// into its caller's list. A yield that answers false (the program is closing) ends the walk at
// once.
namespace AddFolder {

inline const QString WalkProcedureId = QStringLiteral("in Dunholt2021/08/31.AddFolder.GetSubDirectories2016 ");

// Folders with exactly these attribute values are not entered (hidden + system + directory,
// and the same with reparse point); a root folder always is.
inline constexpr int HiddenSystemFolder = 22;
inline constexpr int HiddenSystemLinkedFolder = 1046;
// Files with exactly this value (hidden + archive) are left out of folder collections.
inline constexpr int HiddenArchiveFile = 34;

using FileSystemFacts::IsFolder;

// A file or folder that a walk found but cannot hand over, and why. Nothing is left out
// silently: every such entry is handed to the caller, who tells the user.
struct NotAdded
{
    QString path; // as it can be shown (a folder ends with the separator); it may lead nowhere
    QString reason;
};
using NotAddedList = QList<NotAdded>;

// The reason given for a name whose bytes are not valid UTF-8.
inline const QString InvalidNameReason = QStringLiteral("Name is not valid UTF-8");

// Extends `folders` in place with every qualifying folder below its entries, level by level.
// Any name is walked, whatever its characters and length; the system's own limits apply.
// Entries of the input always stay, except those whose listing is refused (permission denied)
// or finds nothing (path not found): the first entry equal to such a folder is removed. Other
// failures are reported to `reporter` with WalkProcedureId and the statement's number, and the
// walk goes on. Answers false when a yield asked it to stop; `folders` is then incomplete.
//
// A subfolder that can't be named (its name is not valid UTF-8) or whose path the system would
// refuse as too long is neither entered nor kept; it is appended to `notAdded` when given.
bool GetSubDirectories2016(QStringList& folders, bool recurse, Yielder& yielder, ErrorReporter& reporter,
                           const FolderLister& lister = FolderLister::system(), NotAddedList* notAdded = nullptr);

// The names (no folder part) of the entries of `folder` that match `pattern`, are regular files
// (not folders, not links) and pass the open test, in the platform's order, leaving out the
// temporary files an interrupted file replacement leaves behind. A folder that doesn't
// exist gives the placeholder list; any other listing failure is thrown (ListingError).
//
// Files that would qualify but whose names are not valid UTF-8 are appended to
// `invalidNames` when given, under their shown names (FileSystemFacts::ShownName).
NameList GetFilesInFolder(const QString& folder, const QString& pattern,
                          const FolderLister& lister = FolderLister::system(), NameList* invalidNames = nullptr);

using PathSink = std::function<void(const QString& path)>;
using NotAddedSink = std::function<void(const NotAdded& entry)>;

// Walks `folder` (with or without its final separator) and hands `add`, in order, the path of
// every file that GetFilesInFolder lists for `pattern` in each walked folder, leaving out names
// that begin with "~" and files whose attribute value is exactly 34. Paths are formed as folder
// + "/" + name and may hold a doubled separator when the folder is the root; callers pass each
// through NormalizePath. Answers false (and hands over nothing) when the walk was told to stop.
// A chosen folder that is itself a link to a folder, or lies behind one, is the user's choice: it is
// walked at its real path, since the batch run never reaches a file through a link (the paths it
// hands over lead through none); links found below it are neither entered nor collected.
//
// Each folder is read once: the walk's listing of a folder also keeps its files, held until the
// folder's turn, and a fault that ended that listing is met again in that turn. Only a folder the
// walk did not enter (a chosen folder that is hidden + system) is listed for its files alone.
//
// Without `caller`, a failure of the file lister is thrown to the caller. With `caller`, every
// statement runs as a guarded statement of the caller with the numbers the folder route gives
// them (error-report lines 116 to 136): a failure is reported there and the expansion goes on with the next one.
//
// Everything the walk and the lister found but could not hand over (see GetSubDirectories2016
// and GetFilesInFolder) goes to `notAdded`, after the same "~" and attribute rules as the files
// added: the folders once the walk is done, each folder's files with that folder's turn.
bool CollectFolderFiles(const QString& folder, const QString& pattern, const PathSink& add, Yielder& yielder,
                        ErrorReporter& reporter, const FolderLister& lister = FolderLister::system(),
                        GuardedProcedure* caller = nullptr, const NotAddedSink& notAdded = {});

// The same, gathered in a list; empty when the walk was told to stop.
QStringList CollectFolderFiles(const QString& folder, const QString& pattern, Yielder& yielder, ErrorReporter& reporter,
                               const FolderLister& lister = FolderLister::system());

} // namespace AddFolder
