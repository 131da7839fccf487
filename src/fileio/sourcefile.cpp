#include "fileio/sourcefile.h"

#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/filestamp.h"
#include "fileio/filesystemcalls.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

SourceFile::SourceFile()
    : m_stat(std::make_unique<struct stat>())
{
}

qint64 SourceFile::size() const
{
    return m_stat->st_size;
}

const struct stat& SourceFile::facts() const
{
    return *m_stat;
}

SourceFile::~SourceFile()
{
    if (m_fd >= 0) {
        // Released now, whenever the close itself happens: the call holding the file is over.
        ::flock(m_fd, LOCK_UN);
        DeferredClose::close(m_fd);
    }
}

FileError SourceFile::fail(FileError error)
{
    m_failure = error;
    return error;
}

FileStatus SourceFile::open(const QString& path, Links links)
{
    m_links = links;
    const bool follow = links == Links::Follow;
    const FileStatus reached = follow ? m_folder.openFollowingLinks(QFile::encodeName(path)) : m_folder.open(path);
    if (!reached) {
        return fail(reached.error());
    }
    // Look before opening: opening a FIFO or a device can block or have side effects.
    struct stat before = {};
    if (::fstatat(m_folder.fd(), m_folder.name(), &before, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(FileError::ofErrno(errno));
    }
    if (S_ISLNK(before.st_mode)) {
        return fail(FileError::because(FileFailure::SymbolicLink));
    }
    if (S_ISDIR(before.st_mode)) {
        return fail(FileError::ofErrno(EISDIR));
    }
    if (!S_ISREG(before.st_mode)) {
        return fail(FileError::because(FileFailure::NotRegular));
    }
    // O_NONBLOCK and O_NOFOLLOW in case the path was swapped for a FIFO or a link since the look.
    m_fd = FileSystemCalls::current().openToRead(m_folder.fd(), m_folder.name(),
                                                 O_RDONLY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC |
                                                     O_NOCTTY);
    if (m_fd < 0) {
        return errno == ELOOP && !follow ? fail(FileError::because(FileFailure::SymbolicLink))
                                         : fail(FileError::ofErrno(errno));
    }
    if (::fstat(m_fd, m_stat.get()) != 0) {
        return fail(FileError::ofErrno(errno));
    }
    if (!S_ISREG(m_stat->st_mode)) {
        return fail(FileError::because(FileFailure::NotRegular));
    }
    if (FileStatus locked = lock(); !locked) {
        return locked;
    }
    // Read-ahead matters for a big file only; a small one is read in one go.
    if (m_stat->st_size > (qint64(1) << 20)) {
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return {};
}

FileStatus SourceFile::lock()
{
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        return {};
    }
    if (errno == EWOULDBLOCK) {
        return fail(FileError::because(FileFailure::InUse));
    }
    // A file system without locks (some network ones) is still processed, as it was before
    // locking existed; only a lock held by someone else refuses the file.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
        return {};
    }
    return fail(FileError::ofErrno(errno));
}

qint64 SourceFile::readAt(qint64 offset, void* data, qint64 size)
{
    auto* out = static_cast<char*>(data);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, out + done, static_cast<std::size_t>(size - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(FileError::ofErrno(errno));
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

bool SourceFile::unchanged()
{
    struct stat now = {};
    struct stat atPath = {};
    const int lookFlags = m_links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstat(m_fd, &now) != 0 || ::fstatat(m_folder.fd(), m_folder.name(), &atPath, lookFlags) != 0 ||
        !sameFileAndStamps(atPath, *m_stat) || !sameFileAndStamps(now, *m_stat)) {
        fail(FileError::because(FileFailure::Changed));
        return false;
    }
    return true;
}
