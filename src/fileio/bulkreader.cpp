/*
 * Reads each range in one of three modes, which only ever move forward: TryCache asks for the
 * whole range without waiting (RWF_NOWAIT) and switches to Direct on a shortfall; Direct reads the
 * aligned blocks around the range and returns the slice that was asked for; Ordinary reads
 * plainly. readFully loops preadv2 for all three modes. setDirect keeps m_flagSet matching whether
 * this reader set O_DIRECT, so the destructor can clear it again.
 */
#include "fileio/bulkreader.h"

#include "fileio/filefailure.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

BulkReader::BulkReader(int fd)
    : m_fd(fd)
{
}

BulkReader::~BulkReader()
{
    // Clears O_DIRECT only when this reader set it; a failure is ignored.
    setDirect(false);
}

bool BulkReader::setDirect(bool on)
{
#ifdef O_DIRECT
    if (on == m_flagSet) {
        return true;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0) {
        return false;
    }
    m_flagSet = on;
    return true;
#else
    // Without O_DIRECT, switching it off always succeeds and switching it on always fails, which
    // sends read() to Ordinary mode.
    return !on;
#endif
}

// Reads until size bytes, the end of the file or an error: the bytes read, or -1 with errno.
qint64 BulkReader::readFully(int flags, unsigned char* data, std::size_t size, qint64 offset)
{
    std::size_t done = 0;
    while (done < size) {
        iovec part = {data + done, size - done};
        const ssize_t got = ::preadv2(m_fd, &part, 1, offset + static_cast<qint64>(done), flags);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // What was read before a "would wait" still counts.
            if (errno == EAGAIN && done > 0) {
                break;
            }
            return -1;
        }
        // End of file: a short count, which read() passes on as fewer bytes.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<qint64>(done);
}

std::optional<std::span<const unsigned char>> BulkReader::read(qint64 offset, std::size_t size,
                                                              AlignedBuffer& into)
{
    // The buffer must hold the range plus up to one alignment of lead bytes; a smaller buffer
    // fails with EINVAL's description before any read.
    if (into.size() < bufferSize(size)) {
        m_failure = FileFailure::describe(EINVAL);
        return std::nullopt;
    }
    unsigned char* const buffer = into.data();
    constexpr std::size_t Alignment = AlignedBuffer::Alignment;
#ifdef RWF_NOWAIT
    if (m_mode == Mode::TryCache) {
        // Only what the cache holds; anything else would have to wait for the disk.
        const qint64 got = readFully(RWF_NOWAIT, buffer, size, offset);
        if (got == static_cast<qint64>(size)) {
            return std::span<const unsigned char>(buffer, size);
        }
        if (got < 0 && errno != EAGAIN) {
            m_mode = Mode::Ordinary; // no such flag here
        } else {
            m_mode = setDirect(true) ? Mode::Direct : Mode::Ordinary;
        }
    }
#else
    if (m_mode == Mode::TryCache) {
        m_mode = setDirect(true) ? Mode::Direct : Mode::Ordinary;
    }
#endif
    if (m_mode == Mode::Direct) {
        // For example, were Alignment 4096, offset 5000 gives start 4096 and lead 904, and the
        // read covers alignUp(904 + size) bytes from 4096.
        const qint64 start = offset / static_cast<qint64>(Alignment) * static_cast<qint64>(Alignment);
        const std::size_t lead = static_cast<std::size_t>(offset - start);
        const qint64 got = readFully(0, buffer, AlignedBuffer::alignUp(lead + size), start);
        if (got >= 0) {
            // The lead bytes before offset are skipped. A read that ends inside the lead gives an
            // empty span, and one that reaches past the range is cut to size.
            const std::size_t have = static_cast<std::size_t>(got) > lead ? static_cast<std::size_t>(got) - lead : 0;
            return std::span<const unsigned char>(buffer + lead, std::min(size, have));
        }
        // Any other error fails this read and keeps Direct mode.
        if (errno != EINVAL) {
            m_failure = FileFailure::describe(errno);
            return std::nullopt;
        }
        // The file system took the flag and refuses the reads.
        setDirect(false);
        m_mode = Mode::Ordinary;
    }
    // Ordinary mode, or the fallback from Direct: reads the range itself into the start of the
    // buffer.
    const qint64 got = readFully(0, buffer, size, offset);
    if (got < 0) {
        m_failure = FileFailure::describe(errno);
        return std::nullopt;
    }
    return std::span<const unsigned char>(buffer, static_cast<std::size_t>(got));
}
