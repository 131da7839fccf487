/*
 * Opens a path read-only only after a stat shows a regular file, then checks the descriptor itself
 * and keeps its stat as the reference. readAt reads by position, so no shared file offset is
 * involved. unchanged() compares the descriptor, the path and that reference by device, inode,
 * size and modification time. Each failure leaves its reason in m_failure for the caller.
 */
#include "engine/sourcefile.h"

#include "engine/filefailure.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameContentStamp(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

SourceFile::~SourceFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool SourceFile::fail(int error)
{
    m_failure = FileFailure::describe(error);
    return false;
}

bool SourceFile::open(const QString& path)
{
    m_path = QFile::encodeName(path);
    // An empty encoded path is reported as a missing file without a system call.
    if (m_path.isEmpty()) {
        return fail(ENOENT);
    }
    // Look before opening: opening a FIFO or a device can block or have side effects.
    struct stat before = {};
    if (::stat(m_path.constData(), &before) != 0) {
        return fail(errno);
    }
    if (S_ISDIR(before.st_mode)) {
        return fail(EISDIR);
    }
    if (!S_ISREG(before.st_mode)) {
        m_failure = FileFailure::NotRegular;
        return false;
    }
    // O_NONBLOCK in case the path was swapped for a FIFO since the look.
    m_fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        return fail(errno);
    }
    // fstat describes what was actually opened, which may differ from what the stat above saw.
    if (::fstat(m_fd, &m_stat) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(m_stat.st_mode)) {
        m_failure = FileFailure::NotRegular;
        return false;
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

qint64 SourceFile::readAt(qint64 offset, void* data, qint64 size)
{
    auto* out = static_cast<char*>(data);
    qint64 done = 0;
    while (done < size) {
        // Each pread resumes at offset + done after a short read; EINTR retries and zero means end
        // of file, so reading 20 bytes at 90 from a 100-byte file returns 10.
        const ssize_t got = ::pread(m_fd, out + done, static_cast<std::size_t>(size - done), offset + done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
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
    // Fails when either stat fails, when the path now names another file, or when the size or
    // nanosecond time differs from open.
    if (::fstat(m_fd, &now) != 0 || ::stat(m_path.constData(), &atPath) != 0 || !sameFile(now, atPath) ||
        !sameFile(now, m_stat) || !sameContentStamp(now, m_stat)) {
        m_failure = FileFailure::Changed;
        return false;
    }
    return true;
}
