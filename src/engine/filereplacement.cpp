#include "engine/filereplacement.h"

#include "engine/filefailure.h"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int SuffixLength = 6;
constexpr int CreateAttempts = 100;

// Cuts a file name to at most limit bytes without splitting a UTF-8 sequence.
QByteArray shortenName(const QByteArray& name, qsizetype limit)
{
    if (name.size() <= limit) {
        return name;
    }
    qsizetype end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.left(end);
}

// The characters of the random part of a temporary name; isTemporaryName accepts exactly these.
constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isSuffixLetter(QChar c)
{
    const char16_t u = c.unicode();
    return u != 0 && u < 0x80 && std::strchr(Letters, static_cast<char>(u)) != nullptr;
}

QByteArray randomSuffix()
{
    QByteArray suffix;
    for (int i = 0; i < SuffixLength; ++i) {
        suffix.append(Letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(Letters) - 1))]);
    }
    return suffix;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The new content is already in place; a folder that can't be synced costs durability only.
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool FileReplacement::isTemporaryName(const QString& fileName)
{
    // "." + name (one character at least) + marker + suffix.
    const qsizetype markerAt = fileName.size() - SuffixLength - TemporaryMarker.size();
    if (markerAt < 2 || !fileName.startsWith(u'.') ||
        QStringView(fileName).mid(markerAt, TemporaryMarker.size()) != TemporaryMarker) {
        return false;
    }
    for (qsizetype i = fileName.size() - SuffixLength; i < fileName.size(); ++i) {
        if (!isSuffixLetter(fileName[i])) {
            return false;
        }
    }
    return true;
}

FileReplacement::FileReplacement(Writer writer)
    : m_writer(std::move(writer))
{
}

FileReplacement::~FileReplacement()
{
    abandon();
    closeReplaced();
}

bool FileReplacement::fail(int error)
{
    return fail(FileFailure::describe(error));
}

bool FileReplacement::fail(const QString& description)
{
    m_failure = description;
    abandon();
    return false;
}

bool FileReplacement::resolveTarget(const QString& destination)
{
    m_target = QFile::encodeName(destination);
    if (m_target.isEmpty()) {
        return fail(ENOENT);
    }
    struct stat link = {};
    if (::lstat(m_target.constData(), &link) != 0) {
        if (errno == ENOENT) {
            m_targetExists = false;
            return true;
        }
        return fail(errno);
    }
    if (S_ISLNK(link.st_mode)) {
        // Replace the file the link leads to and keep the link.
        char* real = ::realpath(m_target.constData(), nullptr);
        if (!real) {
            return fail(errno);
        }
        m_target = QByteArray(real);
        std::free(real);
    }
    if (::stat(m_target.constData(), &m_targetStat) != 0) {
        return fail(errno);
    }
    m_targetExists = true;
    if (S_ISDIR(m_targetStat.st_mode)) {
        return fail(EISDIR);
    }
    if (!S_ISREG(m_targetStat.st_mode)) {
        return fail(FileFailure::NotRegular);
    }
    // By the mode bits, not access(): for root access() always says yes.
    if ((m_targetStat.st_mode & S_IWUSR) == 0) {
        return fail(FileFailure::ReadOnly);
    }
    return true;
}

bool FileReplacement::createTemporary()
{
    const qsizetype slash = m_target.lastIndexOf('/');
    const QByteArray folder = m_target.left(slash + 1);
    const QByteArray name = m_target.mid(slash + 1);
    const QByteArray stem =
        "." + shortenName(name, NAME_MAX - 1 - TemporaryMarker.size() - SuffixLength) + TemporaryMarker.toLatin1();
    // A new file gets the usual mode (0666 less the umask); a replacement starts private and takes
    // the old file's mode only when complete, so a private file's new content is never exposed.
    const mode_t mode = m_targetExists ? 0600 : 0666;
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        const QByteArray candidate = folder + stem + randomSuffix();
        m_fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (m_fd >= 0) {
            m_temporary = candidate;
            return true;
        }
        if (errno != EEXIST) {
            return fail(errno);
        }
    }
    return fail(EEXIST);
}

bool FileReplacement::begin(const QString& destination)
{
    abandon();
    closeReplaced();
    m_written = 0;
    m_settled = 0;
    m_replaced = false;
    m_failure.clear();
    return resolveTarget(destination) && createTemporary();
}

bool FileReplacement::write(const char* data, std::size_t size)
{
    if (m_fd < 0) {
        return fail(EBADF);
    }
    if (const std::error_code error = m_writer(m_fd, data, size)) {
        return fail(FileFailure::describe(error));
    }
    const qint64 from = m_written;
    m_written += static_cast<qint64>(size);
    writeBehind(from, m_written);
    return true;
}

void FileReplacement::writeBehind(qint64 from, qint64 to)
{
#ifdef __linux__
    // Without this the whole file would sit dirty in the page cache until the final fsync, which
    // then blocks for as long as the disk needs to take it all. Only a hint: errors are ignored
    // here, and fsync reports any real one.
    if (to > from) {
        ::sync_file_range(m_fd, from, to - from, SYNC_FILE_RANGE_WRITE);
    }
    if (to - m_settled > WriteBehindLimit) {
        const qint64 settle = to - WriteBehindLimit;
        ::sync_file_range(m_fd, m_settled, settle - m_settled,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_settled = settle;
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

bool FileReplacement::finish()
{
    if (m_fd < 0) {
        return fail(EBADF);
    }
    if (m_targetExists) {
        if (m_targetStat.st_uid != ::geteuid() || m_targetStat.st_gid != ::getegid()) {
            // Only a privileged process may give a file away; otherwise the new file stays ours.
            if (::fchown(m_fd, m_targetStat.st_uid, m_targetStat.st_gid) != 0 && errno != EPERM) {
                return fail(errno);
            }
        }
        // After fchown, which may clear the set-user-ID and set-group-ID bits.
        if (::fchmod(m_fd, m_targetStat.st_mode & 07777) != 0) {
            return fail(errno);
        }
    }
    if (::fsync(m_fd) != 0) {
        return fail(errno);
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        return fail(errno);
    }
    return true;
}

bool FileReplacement::replace()
{
    if (m_temporary.isEmpty() || m_fd >= 0) {
        return fail(EBADF);
    }
    struct stat now = {};
    if (m_targetExists) {
        const bool same = ::stat(m_target.constData(), &now) == 0 && now.st_dev == m_targetStat.st_dev &&
                          now.st_ino == m_targetStat.st_ino && now.st_size == m_targetStat.st_size &&
                          now.st_mtim.tv_sec == m_targetStat.st_mtim.tv_sec &&
                          now.st_mtim.tv_nsec == m_targetStat.st_mtim.tv_nsec;
        if (!same) {
            return fail(FileFailure::Changed);
        }
    } else if (::lstat(m_target.constData(), &now) == 0) {
        // Something appeared at the destination meanwhile; don't overwrite it.
        return fail(FileFailure::Changed);
    }
    holdReplaced();
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        const int error = errno;
        closeReplaced();
        return fail(error);
    }
    m_replaced = true;
    syncFolder(m_target.left(m_target.lastIndexOf('/') + 1));
    m_temporary.clear();
    return true;
}

void FileReplacement::holdReplaced()
{
    if (!m_targetExists) {
        return;
    }
    // Opened for writing, so that it can be shrunk later; a file that can't be opened so is left
    // to be freed when the rename drops it. Checked to be the file looked at, so that only that
    // one can ever be shrunk.
    m_replacedFd = ::open(m_target.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat held = {};
    if (m_replacedFd >= 0 && (::fstat(m_replacedFd, &held) != 0 || held.st_dev != m_targetStat.st_dev ||
                              held.st_ino != m_targetStat.st_ino || !S_ISREG(held.st_mode))) {
        closeReplaced();
    }
}

void FileReplacement::releaseReplaced(const std::function<bool()>& yield)
{
    if (m_replacedFd < 0 || !m_replaced) {
        closeReplaced();
        return;
    }
    // Never shrink a file that a name still refers to: another hard link to the old file, or the
    // source when it is not the destination, keeps its content. A file with no name can't get one
    // back, so one look is enough.
    struct stat held = {};
    if (::fstat(m_replacedFd, &held) != 0 || held.st_nlink != 0) {
        closeReplaced();
        return;
    }
    // The last close of a big nameless file frees all its blocks at once, which takes a long
    // moment; freeing them a step at a time keeps every pause short.
    for (qint64 size = held.st_size; size > 0;) {
        size = (size - 1) / ReleaseStep * ReleaseStep;
        if (::ftruncate(m_replacedFd, size) != 0) {
            break;
        }
        if (size > 0 && yield && !yield()) {
            break;
        }
    }
    closeReplaced();
}

void FileReplacement::closeReplaced()
{
    if (m_replacedFd >= 0) {
        ::close(std::exchange(m_replacedFd, -1));
    }
}

void FileReplacement::abandon()
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_temporary.isEmpty() && !m_replaced) {
        ::unlink(m_temporary.constData());
    }
    m_temporary.clear();
}
