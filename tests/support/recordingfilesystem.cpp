/*
 * Each override performs the real call through the FileSystemCalls base, or skips it for the sync
 * calls, then finds what its descriptor names by reading its /proc link; if that lies under the
 * root, it appends an Event under m_lock. Files are keyed by device and inode from fstat and
 * folders by their path below the root, so a later rename does not split one file's history.
 * Failure hooks are checked before the real call, so a scripted failure leaves the disk untouched
 * and records nothing.
 */
#include "recordingfilesystem.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Asks the kernel which path a descriptor names now, through its /proc/self/fd symlink. A failed
// readlink gives an empty string, which the callers treat as lying outside the root.
QString linkTarget(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
    return size > 0 ? QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(size))) : QString();
}

} // namespace

RecordingFileSystem::RecordingFileSystem(const QString& root)
    : m_root(QDir(root).canonicalPath())
{
    // Stays installed until the destructor puts back the previous calls, so nested recorders must
    // be destroyed in reverse order of creation.
    m_previous = FileSystemCalls::install(this);
}

RecordingFileSystem::~RecordingFileSystem()
{
    FileSystemCalls::install(m_previous);
}

std::vector<RecordingFileSystem::Event> RecordingFileSystem::events() const
{
    const std::lock_guard guard(m_lock);
    return m_events;
}

void RecordingFileSystem::markReported(int row)
{
    Event event{Event::Kind::Mark, {}, {}, {}, {}};
    event.row = row;
    add(std::move(event));
}

void RecordingFileSystem::failFileSyncWhen(std::function<bool(const QString&)> fails)
{
    const std::lock_guard guard(m_lock);
    m_failSync = std::move(fails);
}

void RecordingFileSystem::failUnlinkWhen(std::function<bool(const QString&)> fails, int error)
{
    const std::lock_guard guard(m_lock);
    m_failUnlink = std::move(fails);
    m_unlinkError = error;
}

QString RecordingFileSystem::pathOf(int fd) const
{
    const QString path = linkTarget(fd);
    // The root itself answers empty, just like a path outside it; folderOf is the call that tells
    // the two apart.
    if (path == m_root) {
        return QString();
    }
    // The trailing slash keeps siblings out: with root /t/x, /t/x/a/b gives "a/b", but /t/xy/c
    // gives empty.
    return path.startsWith(m_root + u'/') ? path.mid(m_root.size() + 1) : QString();
}

bool RecordingFileSystem::folderOf(int folder, QString& relative) const
{
    const QString path = linkTarget(folder);
    if (path == m_root) {
        relative.clear();
        return true;
    }
    if (!path.startsWith(m_root + u'/')) {
        return false;
    }
    relative = path.mid(m_root.size() + 1);
    return true;
}

bool RecordingFileSystem::fileOf(int fd, FileId& id) const
{
    struct stat facts = {};
    // Only a path strictly below the root counts, so a descriptor of the root folder itself is
    // never taken as a file.
    if (::fstat(fd, &facts) != 0 || !linkTarget(fd).startsWith(m_root + u'/')) {
        return false;
    }
    id = FileId{facts.st_dev, facts.st_ino};
    return true;
}

void RecordingFileSystem::add(Event event)
{
    const std::lock_guard guard(m_lock);
    m_events.push_back(std::move(event));
}

void RecordingFileSystem::addForFile(int fd, Event::Kind kind, QByteArray name)
{
    FileId id;
    if (fileOf(fd, id)) {
        Event event{kind, {}, std::move(name), {}, id};
        add(std::move(event));
    }
}

int RecordingFileSystem::createFile(int folder, const char* name, int flags, mode_t mode)
{
    const int fd = FileSystemCalls::createFile(folder, name, flags, mode);
    QString relative;
    FileId id;
    if (fd >= 0 && folderOf(folder, relative) && fileOf(fd, id)) {
        Event event{Event::Kind::Create, relative, name, {}, id};
        event.mode = mode;
        add(std::move(event));
    }
    return fd;
}

ssize_t RecordingFileSystem::write(int fd, const void* data, std::size_t size)
{
    // The position is read before writing, so the event carries the offset where the bytes began.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t written = FileSystemCalls::write(fd, data, size);
    FileId id;
    // A short write records only the bytes actually written; a write of zero bytes or a failed one
    // records nothing.
    if (written > 0 && fileOf(fd, id)) {
        Event event{Event::Kind::Write, {}, {}, {}, id};
        event.offset = at;
        event.bytes = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(written));
        add(std::move(event));
    }
    return written;
}

int RecordingFileSystem::fsync(int fd)
{
    {
        const std::lock_guard guard(m_lock);
        // The predicate runs while m_lock is held, so it must not call methods that record. A
        // failing sync adds no event, so the record shows the file as never synced.
        if (m_failSync && m_failSync(pathOf(fd))) {
            errno = EIO;
            return -1;
        }
    }
    // The real fsync is never made; any file without a scripted failure answers 0.
    addForFile(fd, Event::Kind::FileSync);
    return 0;
}

int RecordingFileSystem::syncfs(int fd)
{
    QString ignored;
    // Any descriptor at or below the root counts. The event names no file or folder, because it
    // covers everything recorded before it.
    if (!pathOf(fd).isEmpty() || folderOf(fd, ignored)) {
        add(Event{Event::Kind::SystemSync, {}, {}, {}, {}});
    }
    return 0;
}

int RecordingFileSystem::syncFileRange(int fd, off_t from, off_t count, unsigned int flags)
{
    // Recorded as a Hint and then performed, since it makes nothing durable.
    addForFile(fd, Event::Kind::Hint);
    return FileSystemCalls::syncFileRange(fd, from, count, flags);
}

int RecordingFileSystem::addForFolder(int done, int folder, Event::Kind kind, QByteArray from, QByteArray to)
{
    QString relative;
    // done is the answer of the real call, already made when the argument was evaluated; only an
    // answer of 0 is recorded.
    if (done == 0 && folderOf(folder, relative)) {
        add(Event{kind, relative, std::move(from), std::move(to), {}});
    }
    return done;
}

int RecordingFileSystem::rename(int folder, const char* from, const char* to)
{
    return addForFolder(FileSystemCalls::rename(folder, from, to), folder, Event::Kind::Rename, from, to);
}

int RecordingFileSystem::renameNoReplace(int folder, const char* from, const char* to)
{
    // A rename that must not replace is recorded as the same Rename kind as a plain one.
    return addForFolder(FileSystemCalls::renameNoReplace(folder, from, to), folder, Event::Kind::Rename, from, to);
}

int RecordingFileSystem::link(int folder, const char* from, const char* to)
{
    return addForFolder(FileSystemCalls::link(folder, from, to), folder, Event::Kind::Link, from, to);
}

int RecordingFileSystem::unlink(int folder, const char* name)
{
    QString relative;
    if (folderOf(folder, relative)) {
        const std::lock_guard guard(m_lock);
        // Builds the relative path the predicate sees: name "b" in folder "a" gives "a/b", and in
        // the root just "b".
        const QString path = relative.isEmpty() ? QFile::decodeName(name) : relative + u'/' + QFile::decodeName(name);
        if (m_failUnlink && m_failUnlink(path)) {
            // The real unlink is skipped, so the name stays and no event is recorded.
            errno = m_unlinkError;
            return -1;
        }
    }
    return addForFolder(FileSystemCalls::unlink(folder, name), folder, Event::Kind::Unlink, name, {});
}

int RecordingFileSystem::syncFolder(int folder)
{
    QString relative;
    if (folderOf(folder, relative)) {
        // Not performed either; every folder at or below the root records a FolderSync and answers
        // 0.
        add(Event{Event::Kind::FolderSync, relative, {}, {}, {}});
    }
    return 0;
}

int RecordingFileSystem::fchmod(int fd, mode_t mode)
{
    const int done = FileSystemCalls::fchmod(fd, mode);
    FileId id;
    if (done == 0 && fileOf(fd, id)) {
        Event event{Event::Kind::Chmod, {}, {}, {}, id};
        event.mode = mode;
        add(std::move(event));
    }
    return done;
}

int RecordingFileSystem::fchown(int fd, uid_t owner, gid_t group)
{
    const int done = FileSystemCalls::fchown(fd, owner, group);
    if (done == 0) {
        // The event keeps neither owner nor group, only that the file's ownership changed.
        addForFile(fd, Event::Kind::Chown);
    }
    return done;
}

int RecordingFileSystem::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    const int done = FileSystemCalls::fsetxattr(fd, name, value, size, flags);
    if (done == 0) {
        // Setting and removing both record an Attribute event with the attribute's name but not
        // its value.
        addForFile(fd, Event::Kind::Attribute, name);
    }
    return done;
}

int RecordingFileSystem::fremovexattr(int fd, const char* name)
{
    const int done = FileSystemCalls::fremovexattr(fd, name);
    if (done == 0) {
        addForFile(fd, Event::Kind::Attribute, name);
    }
    return done;
}
