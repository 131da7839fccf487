#pragma once

#include "fileio/filesystemcalls.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cerrno>

#include <functional>
#include <mutex>
#include <vector>

// Stands between the program and the file system for one test: performs every call that changes a
// file or a folder under one root folder, and records it (the operation, the file by its identity,
// the folder by its path below the root, the bytes and offset of a write, the mode of a new file).
// The calls that make things durable are recorded and not performed: the power cut they guard
// against is replayed from the record (CrashStates), and a real one would write out the whole disk.
// Calls on anything outside the root are performed and not recorded. Installed for the life of the
// object; safe to call from the threads that sync a group.
class RecordingFileSystem final : public FileSystemCalls
{
public:
    // A file by its device and inode, which stay while it is renamed.
    struct FileId
    {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const FileId&) const = default;
    };

    struct Event
    {
        enum class Kind {
            Create,     // folder/name, file, mode (before the umask)
            Write,      // file, offset, bytes
            FileSync,   // file: fsync
            SystemSync, // syncfs: everything written before it
            Hint,       // sync_file_range: makes nothing durable
            Rename,     // folder/name -> to (replacing what `to` named)
            Link,       // folder/name -> to (a second name)
            Unlink,     // folder/name
            FolderSync, // folder
            Chmod,      // file, mode
            Chown,      // file
            Attribute,  // file, name of the extended attribute set or removed
            Mark,       // a note of the test's own: row (a row's outcome was reported)
        };
        Kind kind;
        QString folder = {};
        QByteArray name = {};
        QByteArray to = {};
        FileId file = {};
        qint64 offset = 0;
        QByteArray bytes = {};
        mode_t mode = 0;
        int row = -1;
    };

    explicit RecordingFileSystem(const QString& root);
    ~RecordingFileSystem() override;

    // The events so far, in the order the calls returned.
    std::vector<Event> events() const;
    // Notes that the outcome of the row was reported (the run told its user).
    void markReported(int row);
    // Makes the fsync of a file fail with EIO when it answers true for the file's path below the root.
    void failFileSyncWhen(std::function<bool(const QString& path)> fails);
    // Makes the unlink of a name fail with `error`, leaving the name, when it answers true for the
    // name's path below the root.
    void failUnlinkWhen(std::function<bool(const QString& path)> fails, int error = EIO);
    // The file's path below the root now, empty when it lies elsewhere.
    QString pathOf(int fd) const;

    int createFile(int folder, const char* name, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, std::size_t size) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int syncFileRange(int fd, off_t from, off_t count, unsigned int flags) override;
    int rename(int folder, const char* from, const char* to) override;
    int renameNoReplace(int folder, const char* from, const char* to) override;
    int link(int folder, const char* from, const char* to) override;
    int unlink(int folder, const char* name) override;
    int syncFolder(int folder) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;
    int fremovexattr(int fd, const char* name) override;

private:
    // The folder's path below the root ("" for the root); false when it lies elsewhere.
    bool folderOf(int folder, QString& relative) const;
    bool fileOf(int fd, FileId& id) const;
    void add(Event event);
    void addForFile(int fd, Event::Kind kind, QByteArray name = {});
    // Records a call on names in a folder that succeeded (`done` is its answer, passed on).
    int addForFolder(int done, int folder, Event::Kind kind, QByteArray from, QByteArray to);

    QString m_root;
    FileSystemCalls* m_previous = nullptr;
    mutable std::mutex m_lock;
    std::vector<Event> m_events;
    std::function<bool(const QString&)> m_failSync;
    std::function<bool(const QString&)> m_failUnlink;
    int m_unlinkError = 0;
};
