/*
 * Reads a descriptor strictly in order, keeping the bytes peeked at in m_peeked so that read hands
 * those out first and then continues from the descriptor. readFromDescriptor loops until it has
 * the requested count, reaches the end of the stream or fails, and it records a failure in
 * m_failure.
 */
#include "fileio/inputstream.h"

#include "fileio/filefailure.h"
#include "fileio/filesystemcalls.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

InputStream::~InputStream()
{
    // An adopted descriptor is never closed; only one opened by open() is.
    if (m_owned && m_fd >= 0) {
        ::close(m_fd);
    }
}

FileStatus InputStream::open(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    m_fd = FileSystemCalls::current().openToRead(AT_FDCWD, native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_failure = FileError::ofErrno(errno);
        return m_failure;
    }
    m_owned = true;
    return {};
}

void InputStream::adopt(int fd)
{
    m_fd = fd;
    m_owned = false;
}

qint64 InputStream::readFromDescriptor(char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_fd, data + done, static_cast<std::size_t>(size - done));
        if (got < 0) {
            // Without a stop callback, every EINTR is retried.
            if (errno == EINTR && !(m_stopRequested && m_stopRequested())) {
                continue;
            }
            // Bytes already read in this call are not counted; the caller sees only -1.
            m_failure = errno == EINTR ? FileError::because(FileFailure::Cancelled, EINTR) : FileError::ofErrno(errno);
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

qint64 InputStream::read(void* data, qint64 size)
{
    auto* out = static_cast<char*>(data);
    // Peeked bytes come first; for example, with 3 peeked and a size of 10, those 3 are copied and
    // then 7 are read from the descriptor.
    const qint64 fromPeeked = std::min<qint64>(size, m_peeked.size());
    if (fromPeeked > 0) {
        std::memcpy(out, m_peeked.constData(), static_cast<std::size_t>(fromPeeked));
        m_peeked.remove(0, fromPeeked);
    }
    const qint64 rest = readFromDescriptor(out + fromPeeked, size - fromPeeked);
    return rest < 0 ? -1 : fromPeeked + rest;
}

qint64 InputStream::peek(void* data, qint64 size)
{
    if (m_peeked.size() < size) {
        const qsizetype had = m_peeked.size();
        m_peeked.resize(size);
        const qint64 got = readFromDescriptor(m_peeked.data() + had, size - had);
        // The buffer grows to size for the read and is then cut back to what arrived, so at the
        // end of the stream a repeated peek tries the descriptor again, and a failed read keeps
        // what had been peeked before.
        m_peeked.resize(had + std::max<qint64>(got, 0));
        if (got < 0) {
            return -1;
        }
    }
    const qint64 available = std::min<qint64>(size, m_peeked.size());
    std::memcpy(data, m_peeked.constData(), static_cast<std::size_t>(available));
    return available;
}
