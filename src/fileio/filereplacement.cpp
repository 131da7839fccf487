#include "fileio/filereplacement.h"

#include "common/temporaryname.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/filestamp.h"
#include "fileio/filesystemcalls.h"
#include "fileio/noreplacerename.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int SuffixLength = TemporaryName::SuffixLength;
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

QByteArray randomSuffix()
{
    using TemporaryName::SuffixLetters;
    QByteArray suffix;
    for (int i = 0; i < SuffixLength; ++i) {
        suffix.append(
            SuffixLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(SuffixLetters) - 1))]);
    }
    return suffix;
}

// Reads a list or a value of extended attributes whose size can change between the call that asks
// for the size and the one that reads. -1 with errno on failure.
template <typename Read>
ssize_t readGrowing(std::vector<char>& out, Read read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size <= 0) {
            out.clear();
            return size;
        }
        out.resize(static_cast<std::size_t>(size));
        const ssize_t got = read(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return got;
        }
        if (errno != ERANGE) {
            return -1;
        }
    }
}

ssize_t readAttribute(int fd, const char* name, std::vector<char>& value)
{
    return readGrowing(value, [fd, name](char* data, std::size_t size) { return ::fgetxattr(fd, name, data, size); });
}

// The names of a file's extended attributes; nothing on a file system without them.
bool attributeNames(int fd, std::vector<QByteArray>& names)
{
    std::vector<char> list;
    if (readGrowing(list, [fd](char* data, std::size_t size) { return ::flistxattr(fd, data, size); }) < 0) {
        return errno == ENOTSUP;
    }
    names.clear();
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t length = ::strnlen(list.data() + at, list.size() - at);
        if (length > 0) {
            names.emplace_back(list.data() + at, static_cast<qsizetype>(length));
        }
        at += length + 1;
    }
    return true;
}

} // namespace

std::error_code FileReplacement::writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = FileSystemCalls::current().write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {errno, std::system_category()};
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

FileReplacement::FileReplacement(Writer writer, Cache cache)
    : m_writer(std::move(writer))
    , m_cache(cache)
    , m_targetStat(std::make_unique<struct stat>())
    , m_accessStat(std::make_unique<struct stat>())
{
}

FileReplacement::~FileReplacement()
{
    abandon();
    releaseOld();
}

bool FileReplacement::fail(int error)
{
    return fail(FileError::ofErrno(error));
}

bool FileReplacement::fail(const std::error_code& error)
{
    return fail(FileError::because(FileFailure::describe(error), error.value()));
}

bool FileReplacement::fail(const QString& description)
{
    return fail(FileError::because(description));
}

bool FileReplacement::failAttribute(const QByteArray& name, int error)
{
    return fail(FileError::because(FileFailure::attributeNotKept(name, error), error));
}

bool FileReplacement::fail(FileError error)
{
    m_failure = std::move(error);
    abandon();
    return false;
}

bool FileReplacement::resolveTarget(int madeFrom)
{
    // Every name below is relative to the folder, which was reached without following a link.
    if (!m_folder.isOpen()) {
        return fail(EBADF);
    }
    // Looked at without following a link, and only then opened: opening a FIFO or a device can
    // block or have side effects.
    struct stat look = {};
    if (::fstatat(m_folder.fd(), m_folder.name(), &look, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || fail(errno); // a new file
    }
    // Replaced in place: the file it is made from is the one at the destination, open already.
    if (madeFrom >= 0) {
        if (::fstat(madeFrom, m_targetStat.get()) != 0) {
            return fail(errno);
        }
        if (m_targetStat->st_dev == look.st_dev && m_targetStat->st_ino == look.st_ino &&
            S_ISREG(m_targetStat->st_mode)) {
            m_targetIsSource = true;
            return checkTarget();
        }
        if (m_sourceFolder.isOpen()) {
            // Made from another file under a name of its own: whatever has that name is not ours.
            return nameTaken();
        }
    }
    if (S_ISLNK(look.st_mode)) {
        return fail(FileFailure::SymbolicLink);
    }
    if (S_ISDIR(look.st_mode)) {
        return fail(EISDIR);
    }
    if (!S_ISREG(look.st_mode)) {
        return fail(FileFailure::NotRegular);
    }
    // Held open through the rename: its attributes are read from it, and its identity is what
    // the path must still show at the end.
    m_oldFd = ::openat(m_folder.fd(), m_folder.name(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (m_oldFd < 0) {
        return errno == ELOOP ? fail(FileFailure::SymbolicLink) : fail(errno);
    }
    if (::fstat(m_oldFd, m_targetStat.get()) != 0) {
        return fail(errno);
    }
    if (m_targetStat->st_dev != look.st_dev || m_targetStat->st_ino != look.st_ino || !S_ISREG(m_targetStat->st_mode)) {
        return fail(FileFailure::Changed);
    }
    return checkTarget();
}

bool FileReplacement::nameTaken()
{
    if (!m_sourceFolder.isOpen() || m_keptSourceName) {
        return fail(FileError::because(FileFailure::NameTaken, EEXIST));
    }
    // The source, under its own name, is replaced in place instead (m_targetStat is its look).
    m_keptSourceName = true;
    m_folder = m_sourceFolder;
    struct stat look = {};
    if (::fstatat(m_folder.fd(), m_folder.name(), &look, AT_SYMLINK_NOFOLLOW) != 0 ||
        look.st_dev != m_targetStat->st_dev || look.st_ino != m_targetStat->st_ino) {
        return fail(FileFailure::Changed);
    }
    m_targetIsSource = true;
    return checkTarget();
}

bool FileReplacement::checkTarget()
{
    // By the mode bits, not access(): for root access() always says yes.
    if ((m_targetStat->st_mode & S_IWUSR) == 0) {
        return fail(FileFailure::ReadOnly);
    }
    if (m_targetStat->st_nlink > 1) {
        return fail(FileFailure::HardLinked);
    }
    return true;
}

bool FileReplacement::createTemporary()
{
    const QByteArray& name = m_folder.leaf();
    const QByteArray stem =
        "." + shortenName(name, NAME_MAX - 1 - TemporaryName::Marker.size() - SuffixLength) +
        TemporaryName::Marker.toLatin1();
    // A new file of its own gets the usual mode (0666 less the umask); one that takes another
    // file's access starts private and takes that file's mode only when complete, so a private
    // file's new content is never exposed.
    const mode_t mode = m_accessFd >= 0 ? 0600 : 0666;
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        const QByteArray candidate = stem + randomSuffix();
        m_fd = FileSystemCalls::current().createFile(m_folder.fd(), candidate.constData(),
                                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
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

bool FileReplacement::keepOwner()
{
    if (m_accessFd < 0) {
        return true;
    }
    struct stat made = {};
    if (::fstat(m_fd, &made) != 0) {
        return fail(errno);
    }
    const bool otherOwner = made.st_uid != m_accessStat->st_uid;
    const bool otherGroup = made.st_gid != m_accessStat->st_gid;
    if (!otherOwner && !otherGroup) {
        return true;
    }
    // Only a privileged process may give a file to another user; any owner may give it a group
    // they are a member of. A file whose owner or group can't be kept is refused: given to the
    // runner instead, its mode would grant access to others than it did.
    if (FileSystemCalls::current().fchown(m_fd, otherOwner ? m_accessStat->st_uid : uid_t(-1),
                                          otherGroup ? m_accessStat->st_gid : gid_t(-1)) == 0) {
        return true;
    }
    if (errno != EPERM) {
        return fail(errno);
    }
    return fail(otherOwner ? FileFailure::ForeignOwner : FileFailure::GroupNotKept);
}

bool FileReplacement::begin(const QString& destination, int madeFrom)
{
    FolderOfPath folder;
    if (const FileStatus opened = folder.open(destination); !opened) {
        // As a failed begin() on an open folder: nothing of an earlier replacement is left.
        releaseOld();
        return fail(opened.error());
    }
    return begin(folder, madeFrom);
}

bool FileReplacement::begin(const FolderOfPath& destination, int madeFrom)
{
    abandon();
    releaseOld();
    m_written = 0;
    m_settled = 0;
    m_staged = 0;
    m_direct = Direct::Untried;
    m_replaced = false;
    m_accessFd = -1;
    m_targetIsSource = false;
    m_keptSourceName = false;
    m_failure = {};
    m_folder = destination;
    if (!resolveTarget(madeFrom)) {
        return false;
    }
    m_hadTarget = m_oldFd >= 0 || m_targetIsSource;
    m_accessFd = m_oldFd >= 0 ? m_oldFd : madeFrom;
    if (m_accessFd >= 0) {
        if (m_accessFd == m_oldFd || m_targetIsSource) {
            *m_accessStat = *m_targetStat;
        } else if (::fstat(m_accessFd, m_accessStat.get()) != 0) {
            return fail(errno);
        }
    }
    return createTemporary() && keepOwner();
}

bool FileReplacement::write(const char* data, std::size_t size)
{
    if (m_fd < 0) {
        return fail(EBADF);
    }
    if (m_cache == Cache::Kept || m_direct == Direct::Off) {
        return writeThrough(data, size);
    }
    if (m_staged == 0 && m_direct == Direct::Untried) {
        // A small file is not worth the staging buffer: it stays in the cache until the file has
        // passed one buffer's worth, and then up to the next aligned offset.
        if (m_written < static_cast<qint64>(StagingSize)) {
            return writeThrough(data, size);
        }
        const std::size_t toAligned = (DirectAlignment - static_cast<std::size_t>(m_written) % DirectAlignment) %
                                      DirectAlignment;
        const std::size_t lead = std::min(toAligned, size);
        if (lead > 0 && !writeThrough(data, lead)) {
            return false;
        }
        data += lead;
        size -= lead;
        if (size == 0) {
            return true;
        }
    }
    return stage(data, size);
}

bool FileReplacement::writeThrough(const char* data, std::size_t size)
{
    if (const std::error_code error = m_writer(m_fd, data, size)) {
        return fail(error);
    }
    const qint64 from = m_written;
    m_written += static_cast<qint64>(size);
    writeBehind(from, m_written);
    return true;
}

bool FileReplacement::stage(const char* data, std::size_t size)
{
    if (m_staging.isEmpty()) {
        try {
            m_staging = AlignedBuffer(StagingSize);
        } catch (const std::bad_alloc&) {
            m_direct = Direct::Off;
            return writeThrough(data, size);
        }
    }
    while (size > 0) {
        const std::size_t take = std::min(size, StagingSize - m_staged);
        std::memcpy(m_staging.data() + m_staged, data, take);
        m_staged += take;
        data += take;
        size -= take;
        if (m_staged == StagingSize) {
            if (!writeStaged(StagingSize)) {
                return false;
            }
            if (m_direct == Direct::Off) {
                // The file system refused a direct write: the rest goes the ordinary way.
                return size == 0 || writeThrough(data, size);
            }
        }
    }
    return true;
}

bool FileReplacement::writeStaged(std::size_t size)
{
#ifdef O_DIRECT
    if (m_direct == Direct::Untried) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        m_direct = flags >= 0 && ::fcntl(m_fd, F_SETFL, flags | O_DIRECT) == 0 ? Direct::On : Direct::Off;
    }
    if (m_direct == Direct::On) {
        const qint64 at = m_written;
        const std::error_code error = m_writer(m_fd, reinterpret_cast<const char*>(m_staging.data()), size);
        if (!error) {
            m_written += static_cast<qint64>(size);
            // Nothing of it waits in the cache; the final sync flushes the disk's own.
            m_settled = m_written;
            m_staged = 0;
            return true;
        }
        // A file system may take the flag and still refuse the write (an alignment it wants
        // larger): when nothing was written, the same bytes go the ordinary way.
        if (error.value() != EINVAL || ::lseek(m_fd, 0, SEEK_CUR) != at) {
            return fail(error);
        }
        stopDirect();
    }
#endif
    m_direct = Direct::Off;
    m_staged = 0;
    return writeThrough(reinterpret_cast<const char*>(m_staging.data()), size);
}

bool FileReplacement::flushStaged()
{
    if (m_staged == 0) {
        return true;
    }
    // The last partial block cannot be written directly.
    stopDirect();
    const std::size_t size = std::exchange(m_staged, 0);
    return writeThrough(reinterpret_cast<const char*>(m_staging.data()), size);
}

void FileReplacement::stopDirect()
{
#ifdef O_DIRECT
    if (m_direct == Direct::On) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT);
        }
    }
#endif
    m_direct = Direct::Off;
}

void FileReplacement::writeBehind(qint64 from, qint64 to)
{
#ifdef __linux__
    // Without this the whole file would sit dirty in the page cache until the final fsync, which
    // then blocks for as long as the disk needs to take it all. Only a hint: errors are ignored
    // here, and fsync reports any real one.
    // A file whose sync is left to the caller is made durable with others at once; starting its
    // write-out alone would only cost a call per write.
    if (to > from && !m_deferSync) {
        FileSystemCalls::current().syncFileRange(m_fd, from, to - from, SYNC_FILE_RANGE_WRITE);
    }
    if (to - m_settled > WriteBehindLimit) {
        const qint64 settle = to - WriteBehindLimit;
        FileSystemCalls::current().syncFileRange(m_fd, m_settled, settle - m_settled,
                                                 SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                     SYNC_FILE_RANGE_WAIT_AFTER);
        m_settled = settle;
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

bool FileReplacement::copyAttributes()
{
    // After the content is written: writing to a file drops its file capabilities.
    std::vector<QByteArray> names;
    std::vector<QByteArray> present;
    if (!attributeNames(m_accessFd, names) || !attributeNames(m_fd, present)) {
        return fail(errno);
    }
    // What the new file got on its own (a folder's default ACL) and the old one does not have,
    // it must not keep either.
    for (const QByteArray& name : present) {
        if (std::find(names.begin(), names.end(), name) == names.end() &&
            FileSystemCalls::current().fremovexattr(m_fd, name.constData()) != 0 && errno != ENODATA) {
            return failAttribute(name, errno);
        }
    }
    std::vector<char> value;
    std::vector<char> current;
    for (const QByteArray& name : names) {
        const char* const key = name.constData();
        if (readAttribute(m_accessFd, key, value) < 0) {
            if (errno == ENODATA) {
                continue; // removed meanwhile
            }
            return failAttribute(name, errno);
        }
        // One the new file already has as it should be (a label the system gave it) is left alone.
        if (readAttribute(m_fd, key, current) >= 0 && current == value) {
            continue;
        }
        if (FileSystemCalls::current().fsetxattr(m_fd, key, value.data(), value.size(), 0) != 0) {
            return failAttribute(name, errno);
        }
    }
    return true;
}

bool FileReplacement::finish()
{
    if (m_fd < 0) {
        return fail(EBADF);
    }
    if (!flushStaged()) {
        return false;
    }
    if (m_accessFd >= 0) {
        // The mode after the ACL: both set the group bits, and the old file's mode is what its
        // ACL already agrees with. After fchown too, which may clear the set-ID bits.
        if (!copyAttributes()) {
            return false;
        }
        if (FileSystemCalls::current().fchmod(m_fd, m_accessStat->st_mode & 07777) != 0) {
            return fail(errno);
        }
        // The new content keeps the access and modification times of the file it is made from, as
        // gzip keeps them: the encrypted file has the plain file's, the decrypted one the encrypted
        // file's. Set after the last write, which would move them again. The end check compares
        // the old file's stamps, which this leaves alone. Content made from no file (m_accessFd is
        // then the old file) gets the time it was written. Where the file system can't set times
        // the file gets the time of the run: not worth leaving the file as it was.
        if (m_accessFd != m_oldFd) {
            const struct timespec times[2] = {m_accessStat->st_atim, m_accessStat->st_mtim};
            ::futimens(m_fd, times);
        }
    }
    if (m_deferSync) {
        // Its identity is in m_targetStat, which is all replace() checks.
        releaseOld();
        return true;
    }
    if (FileSystemCalls::current().fsync(m_fd) != 0) {
        return fail(errno);
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        return fail(errno);
    }
    return true;
}

bool FileReplacement::sync()
{
    if (m_fd < 0) {
        return fail(EBADF);
    }
    return FileSystemCalls::current().fsync(m_fd) == 0 || fail(errno);
}

const FolderOfPath& FileReplacement::folder() const
{
    return m_folder;
}

bool FileReplacement::replace()
{
    if (m_deferSync && m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0) {
        return fail(errno);
    }
    if (m_temporary.isEmpty() || m_fd >= 0) {
        return fail(EBADF);
    }
    if (m_hadTarget) {
        if (!renameOver(m_folder.name(), *m_targetStat)) {
            return false;
        }
    } else if (const std::error_code error = renameNoReplace(m_folder, m_temporary, m_folder.leaf())) {
        // Whatever took the name meanwhile is not ours to replace.
        if (error.value() != EEXIST) {
            return fail(error);
        }
        if (!replaceSource()) {
            return false;
        }
    }
    m_replaced = true;
    m_temporary.clear();
    if (!m_deferSync) {
        // The new content is already in place; a folder that can't be synced costs durability only.
        m_folder.sync();
    }
    releaseOld();
    return true;
}

bool FileReplacement::replaceSource()
{
    if (!m_sourceFolder.isOpen() || m_accessFd < 0) {
        return fail(FileError::because(FileFailure::NameTaken, EEXIST));
    }
    // Both names are in one folder (the destination's name is the source's path with another
    // last component), so the rename stays within the folder the temporary file is in.
    if (!m_sourceFolder.sameOpenFolder(m_folder)) {
        const FileResult<FolderOfPath::Identity> source = m_sourceFolder.identity();
        const FileResult<FolderOfPath::Identity> destination = m_folder.identity();
        if (!source || !destination || *source != *destination) {
            return fail(FileError::because(FileFailure::NameTaken, EEXIST));
        }
    }
    // The source must still be the file the content was made from, as it was when this began.
    if (!renameOver(m_sourceFolder.name(), *m_accessStat)) {
        return false;
    }
    m_keptSourceName = true;
    return true;
}

bool FileReplacement::renameOver(const char* name, const struct stat& expected)
{
    struct stat now = {};
    if (::fstatat(m_folder.fd(), name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFileAndStamps(now, expected)) {
        return fail(FileFailure::Changed);
    }
    if (FileSystemCalls::current().rename(m_folder.fd(), m_temporary.constData(), name) != 0) {
        return fail(errno);
    }
    return true;
}

void FileReplacement::releaseOld()
{
    if (m_accessFd == m_oldFd) {
        m_accessFd = -1;
    }
    if (m_oldFd >= 0) {
        DeferredClose::close(std::exchange(m_oldFd, -1));
    }
}

void FileReplacement::abandon()
{
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
    if (!m_temporary.isEmpty() && !m_replaced) {
        FileSystemCalls::current().unlink(m_folder.fd(), m_temporary.constData());
    }
    m_temporary.clear();
}
