#include "batch/batchfiles.h"

#include "common/guardedprocedure.h"
#include "engine/deferredclose.h"
#include "engine/noreplacerename.h"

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

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolderOf(const QByteArray& path)
{
    syncFolder(folderOf(path));
}

// A file opened without following a link and locked exclusively, as the file cipher locks a file
// it works on; the lock goes with the descriptor.
class LockedFile
{
public:
    explicit LockedFile(const QByteArray& path)
    {
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            failStatement(describe(errno));
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(m_fd);
            failStatement(InUse);
        }
        // A file system without locks still gets the checks below.
        struct stat named = {};
        if (::fstat(m_fd, &m_facts) != 0 || ::lstat(path.constData(), &named) != 0 || !S_ISREG(m_facts.st_mode) ||
            named.st_dev != m_facts.st_dev || named.st_ino != m_facts.st_ino) {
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
    const struct stat& facts() const { return m_facts; }
    bool beginsWith(const QByteArray& signature) const
    {
        QByteArray head(signature.size(), Qt::Uninitialized);
        return ::pread(m_fd, head.data(), static_cast<std::size_t>(head.size()), 0) == head.size() && head == signature;
    }

private:
    int m_fd = -1;
    struct stat m_facts = {};
    bool m_changed = false;
};

} // namespace

void FolderSyncs::addFolderOf(const QByteArray& path)
{
    m_folders.insert(folderOf(path));
}

void FolderSyncs::addFolder(const QByteArray& folder)
{
    // "dir/" names the same folder as a file "dir/x" does.
    addFolderOf(folder + "x");
}

void FolderSyncs::syncAll()
{
    for (const QByteArray& folder : std::exchange(m_folders, {})) {
        syncFolder(folder);
    }
}

Rename renameFile(const QString& from, const QString& to, FolderSyncs* later)
{
    const QByteArray target = QFile::encodeName(to);
    const std::error_code error = renameNoReplace(QFile::encodeName(from), target);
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
        later->addFolderOf(target);
    } else {
        syncFolderOf(target);
    }
    return Rename::Done;
}

std::optional<struct stat> factsOf(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat facts = {};
    if (native.isEmpty() || ::lstat(native.constData(), &facts) != 0) {
        return std::nullopt;
    }
    return facts;
}

bool nameTaken(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat facts = {};
    // Anything but "no such name" counts as taken: a name that can't be examined is not free.
    return ::lstat(native.constData(), &facts) == 0 || errno != ENOENT;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

Rename renameProcessedFile(const QString& from, const QString& to, bool mustBeEncrypted, FolderSyncs* later)
{
    return renameProcessedFile(from, to, mustBeEncrypted ? QByteArray("ENC") : QByteArray(), later);
}

Rename renameProcessedFile(const QString& from, const QString& to, const QByteArray& mustBeginWith,
                           FolderSyncs* later)
{
    const LockedFile file(QFile::encodeName(from));
    if (!file.stillNamed() || !file.beginsWith(mustBeginWith)) {
        failStatement(ChangedBeforeRename);
    }
    return renameFile(from, to, later);
}

void removeDecryptedSource(const QString& path, const struct stat& before)
{
    const QByteArray native = QFile::encodeName(path);
    const LockedFile file(native);
    if (!file.stillNamed() || !sameFile(file.facts(), before)) {
        failStatement(HiddenFileKept);
    }
    if (::unlink(native.constData()) != 0) {
        failStatement(describe(errno));
    }
    syncFolderOf(native);
}

void removeHeldSource(const QString& path, bool stillTheSame, FolderSyncs& later)
{
    if (!stillTheSame) {
        failStatement(HiddenFileKept);
    }
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0) {
        failStatement(describe(errno));
    }
    later.addFolderOf(native);
}

} // namespace BatchFiles
