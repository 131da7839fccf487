#pragma once

#include "fileio/fileformat.h"
#include "fileio/folderofpath.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <utility>

// The file operations of the batch run besides the file cipher. None of them ever replaces or
// deletes a file that the run did not just process: a rename never takes a name that is in use,
// and the one removal (the encrypted file under its hidden name, once its plain content is complete
// under the restored name) happens only while that file is still exactly the one that was decrypted.
// Each works relative to the file's folder, opened without following a link on the way
// (FolderOfPath): a path that leads through a link fails with FileFailure::ThroughSymbolicLink.
namespace BatchFiles {

// The reasons given when a file is left as it is around a rename.
inline const QString InUse = QStringLiteral("The file is in use by another run.");
inline const QString ChangedBeforeRename = QStringLiteral("The file changed after it was processed.");
inline const QString HiddenFileKept =
    QStringLiteral("The encrypted file under the hidden name changed meanwhile, so it was kept.");

// NameTooLong: the system refused the new name (or the path it makes) as too long.
enum class Rename { Done, NameTaken, NameTooLong };

// The folders whose renames are made durable together, each synced once, when many files took
// their names in a row (a group of small files).
class FolderSyncs
{
public:
    // A folder opened on the way to a file; the same folder reached twice is synced once.
    void addFolder(const FolderOfPath& folder);
    // Syncs every folder added, once; a folder that can't be synced costs durability only.
    void syncAll();

private:
    std::map<FolderOfPath::Identity, FolderOfPath> m_folders;
    // The folder added last: the same open folder again (the usual case, a file's content and its
    // names in one folder) needs no look at its identity.
    FolderOfPath m_last;
};

// The file's own facts (a link is not followed); nothing when the name is free or can't be examined.
std::optional<struct stat> factsOf(const QString& path);
// True when anything has this name: a file, a link (even one that leads nowhere), a folder.
bool nameTaken(const QString& path);

// Renames the file the run has just written within its folder, never replacing anything, holding
// the same advisory lock the file cipher holds while it works on a file, so that no other run
// processes it meanwhile. When `mustBeEncrypted`, the file must still be a classic file (another
// run may have decrypted it in place since). NameTaken when anything (a file, a link, a folder)
// already has the new name, NameTooLong when the name or the path is too long for the file system
// (the file keeps its name). Throws StatementFailure with InUse or ChangedBeforeRename when the
// file is left as it is, and with the operating system's description ("Permission denied", ...)
// on any other failure. The folder is synced at once, or added to `later`.
Rename renameProcessedFile(const QString& from, const QString& to, bool mustBeEncrypted,
                           FolderSyncs* later = nullptr);
// The same, with the format the file must still be in (none: any content).
Rename renameProcessedFile(const QString& from, const QString& to, std::optional<FileFormat> mustBeIn,
                           FolderSyncs* later = nullptr);

// Removes the encrypted file under its hidden name after its content was decrypted into the
// restored name, for a caller that still holds it open and locked since it was read, and has just
// checked through `folder` (the folder it was opened in) that it is unchanged (`stillTheSame`):
// removes it from that folder, which is added to `later`. Throws StatementFailure with
// HiddenFileKept when the file is kept, or with the system's description when it can't be removed.
void removeHeldSource(const FolderOfPath& folder, bool stillTheSame, FolderSyncs& later);

} // namespace BatchFiles
