#include "fileio/batchfiles.h"

#include "common/guardedprocedure.h"
#include "fileio/deferredclose.h"
#include "fileio/fileformat.h"
#include "fileio/filesystemcalls.h"
#include "fileio/noreplacerename.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace BatchFiles {

namespace {

QString describe(int error)
{
    return QString::fromStdString(std::system_category().message(error));
}

// The folder of the path, or the statement fails with the reason (a link on the way, say).
FolderOfPath openFolderOf(const QString& path)
{
    FolderOfPath folder;
    if (const FileStatus opened = folder.open(path); !opened) {
        failStatement(opened.error().reason);
    }
    return folder;
}

// A file opened without following a link and locked exclusively, as the file cipher locks a file
// it works on; the lock goes with the descriptor.
class LockedFile
{
public:
    explicit LockedFile(const FolderOfPath& folder)
    {
        m_fd = DeferredClose::openWithRoom([&folder] {
            return ::openat(folder.fd(), folder.name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        });
        if (m_fd < 0) {
            failStatement(describe(errno));
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(m_fd);
            failStatement(InUse);
        }
        // A file system without locks still gets the checks below.
        struct stat named = {};
        if (::fstat(m_fd, &m_facts) != 0 || ::fstatat(folder.fd(), folder.name(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(m_facts.st_mode) || named.st_dev != m_facts.st_dev || named.st_ino != m_facts.st_ino) {
            m_changed = true;
        }
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    // The removed hidden file's blocks are freed at its last close, which can take long for a big
    // file: that close happens off the window's thread.
    ~LockedFile() { DeferredClose::close(m_fd); }

    // False when the name no longer refers to the opened file, or it is not a regular file.
    bool stillNamed() const { return !m_changed; }
    // True when the file is in that format (a file that can't be read is in none).
    bool isIn(FileFormat format) const
    {
        const FileResult<FileFormat> found = FileFormats::sniff(m_fd);
        return found && *found == format;
    }

private:
    int m_fd = -1;
    struct stat m_facts = {};
    bool m_changed = false;
};

// The name `to` takes in the folder of `from`: renames never leave the file's folder.
QByteArray nameInSameFolder(const QByteArray& from, const QByteArray& to)
{
    const qsizetype slash = to.lastIndexOf('/');
    if (to.left(slash + 1) != from.left(from.lastIndexOf('/') + 1)) {
        failStatement(describe(EXDEV));
    }
    return to.mid(slash + 1);
}

Rename renameIn(const FolderOfPath& folder, const QByteArray& toName, FolderSyncs* later)
{
    const std::error_code error = renameNoReplace(folder, folder.leaf(), toName);
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) {
        return Rename::NameTaken;
    }
    if (error == std::errc::filename_too_long) {
        return Rename::NameTooLong;
    }
    if (error) {
        failStatement(describe(error.value()));
    }
    if (later) {
        later->addFolder(folder);
    } else {
        folder.sync();
    }
    return Rename::Done;
}

} // namespace

void FolderSyncs::addFolder(const FolderOfPath& folder)
{
    if (folder.sameOpenFolder(m_last)) {
        return;
    }
    m_last = folder;
    if (const FileResult<FolderOfPath::Identity> identity = folder.identity()) {
        m_folders.try_emplace(*identity, folder);
    }
}

void FolderSyncs::syncAll()
{
    m_last = FolderOfPath();
    for (const auto& [identity, folder] : std::exchange(m_folders, {})) {
        folder.sync();
    }
}

std::optional<struct stat> factsOf(const QString& path)
{
    FolderOfPath folder;
    struct stat facts = {};
    if (!folder.open(path) || ::fstatat(folder.fd(), folder.name(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return facts;
}

bool nameTaken(const QString& path)
{
    FolderOfPath folder;
    if (const FileStatus opened = folder.open(path); !opened) {
        // Anything but "no such name" counts as taken: a name that can't be examined is not free.
        return opened.error().errnoValue != ENOENT;
    }
    struct stat facts = {};
    return ::fstatat(folder.fd(), folder.name(), &facts, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

Rename renameProcessedFile(const QString& from, const QString& to, bool mustBeEncrypted, FolderSyncs* later)
{
    return renameProcessedFile(from, to, mustBeEncrypted ? std::optional(FileFormat::Classic) : std::nullopt, later);
}

Rename renameProcessedFile(const QString& from, const QString& to, std::optional<FileFormat> mustBeIn,
                           FolderSyncs* later)
{
    const QByteArray toName = nameInSameFolder(QFile::encodeName(from), QFile::encodeName(to));
    // The file checked and the file renamed are the same name in the same open folder.
    const FolderOfPath folder = openFolderOf(from);
    const LockedFile file(folder);
    if (!file.stillNamed() || (mustBeIn && !file.isIn(*mustBeIn))) {
        failStatement(ChangedBeforeRename);
    }
    return renameIn(folder, toName, later);
}

void removeHeldSource(const FolderOfPath& folder, bool stillTheSame, FolderSyncs& later)
{
    if (!stillTheSame) {
        failStatement(HiddenFileKept);
    }
    if (FileSystemCalls::current().unlink(folder.fd(), folder.name()) != 0) {
        failStatement(describe(errno));
    }
    later.addFolder(folder);
}

} // namespace BatchFiles
