#pragma once

#include "fileio/fileresult.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Bytes read once, in order, from what cannot be read by position: standard input, a pipe, a
// process substitution, a character device. Nothing of it is kept but the few bytes peeked at, so
// a stream of any length passes through in the caller's steps. No lock, no size, no second look:
// a stream is what it gives, and a reader that needs its end reads until it comes.
class InputStream
{
public:
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream();

    // Opens the path for reading, following links, as any reader does: a FIFO waits for its
    // writer. Fails with the system's error.
    FileStatus open(const QString& path);
    // Reads from a descriptor someone else holds (standard input); it is never closed here.
    void adopt(int fd);

    // Asked when a read is interrupted by a signal: true ends the read as failed (FileFailure::
    // Cancelled) instead of waiting on, so that a stop is honoured while the writer is silent.
    void setStopRequested(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }

    // The next `size` bytes; fewer only at the end of the stream. -1 when a read fails.
    qint64 read(void* data, qint64 size);
    // The next `size` bytes as read() would give them, left to be read again; fewer only at the
    // end. -1 when a read fails.
    qint64 peek(void* data, qint64 size);

    // Why the last read failed.
    const FileError& lastError() const { return m_failure; }

private:
    // Reads from the descriptor itself, past what was peeked at.
    qint64 readFromDescriptor(char* data, qint64 size);

    int m_fd = -1;
    bool m_owned = false;
    QByteArray m_peeked;
    std::function<bool()> m_stopRequested;
    FileError m_failure;
};
