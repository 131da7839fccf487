#pragma once

#include <QString>

#include <sys/stat.h>

#include <cstddef>

// A regular file opened for reading by the file cipher. Only regular files are opened: the path
// is checked before it is opened, and it is opened without blocking, so a FIFO, a device or a
// folder is refused instead of hanging the program. It remembers the file's size and
// modification time, so the caller can tell before it replaces anything whether the file changed
// (another program wrote to it) while it was being read. The file is closed when the object goes.
class SourceFile
{
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    bool open(const QString& path);
    // The size when the file was opened.
    qint64 size() const { return m_stat.st_size; }

    // Reads up to size bytes at offset; fewer only at the end of the file. -1 on a read error.
    qint64 readAt(qint64 offset, void* data, qint64 size);

    // True when the file at the path is still the one opened, with its size and modification
    // time as they were when it was opened.
    bool unchanged();

    // Why the last operation failed.
    QString failure() const { return m_failure; }

private:
    bool fail(int error);

    int m_fd = -1;
    QByteArray m_path;
    struct stat m_stat = {};
    QString m_failure;
};
