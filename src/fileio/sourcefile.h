#pragma once

#include "fileio/fileresult.h"
#include "fileio/folderofpath.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A regular file opened for reading by the file cipher, and locked while it is in hand.
//
// Only regular files are opened: the path is looked at (without following a symbolic link)
// before it is opened, and it is opened without blocking and without following a link, so a
// FIFO, a device, a folder or a link is refused instead of hanging the program or leading it to a
// file elsewhere. The file's folder is opened first without following a link on the way
// (FolderOfPath), and both the open and the later looks go by name relative to it. The open file gets an exclusive advisory lock (flock); a file that another run
// or program has locked is refused as in use. The file's identity, size, modification and change
// times are remembered, so the caller can tell before it replaces anything whether another
// program wrote to the file, or put another file or a link at its path, while it was being read
// (a program that puts the modification time back still changes the change time). The lock is
// released and the file closed when the object goes.
struct stat;

class SourceFile
{
public:
    SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    // Whether a symbolic link on the path (the folders on the way, or the file itself) is refused
    // or followed. Only what changes nothing may follow one: the reading commands.
    enum class Links { Refuse, Follow };

    // Fails with the reason (and the system's error, where a call failed) when the path is not a
    // regular file that can be opened and locked. Following links, the file is the one the path
    // leads to, and unchanged() asks whether the path still leads to it.
    FileStatus open(const QString& path, Links links = Links::Refuse);
    // The size when the file was opened.
    qint64 size() const;
    // The file's look when it was opened.
    const struct stat& facts() const;
    // The open file, -1 before a successful open.
    int descriptor() const { return m_fd; }

    // Reads up to size bytes at offset; fewer only at the end of the file. -1 on a read error.
    qint64 readAt(qint64 offset, void* data, qint64 size);

    // True when the path still names the file opened (not a link or another file), with its size,
    // modification and change times as they were when it was opened.
    bool unchanged();

    // The folder the file was opened in, and its name there.
    const FolderOfPath& folder() const { return m_folder; }

    // Why the last operation failed (open, readAt, unchanged), with the system's error where a
    // call failed.
    const FileError& lastError() const { return m_failure; }
    QString failure() const { return m_failure.reason; }

private:
    FileError fail(FileError error);
    FileStatus lock();

    int m_fd = -1;
    Links m_links = Links::Refuse;
    FolderOfPath m_folder;
    // What the file looked like when it was opened.
    std::unique_ptr<struct stat> m_stat;
    FileError m_failure;
};
