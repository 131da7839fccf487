#pragma once

#include "fileio/alignedbuffer.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <span>

// Reads the ranges of a big file in order, for the file ciphers: from the page cache when they
// are already there, straight from the disk (O_DIRECT) when they are not. Reading gigabytes
// through the cache costs more than the disk takes to deliver them, and the cipher reads each
// byte once. A file system that does not take direct reads is read the ordinary way. The
// descriptor's flags are put back when the reader goes.
class BulkReader
{
public:
    // fd: an open regular file, which stays the caller's.
    explicit BulkReader(int fd);
    BulkReader(const BulkReader&) = delete;
    BulkReader& operator=(const BulkReader&) = delete;
    ~BulkReader();

    // The buffer size that holds a range of up to maxSize bytes wherever it starts.
    static std::size_t bufferSize(std::size_t maxSize)
    {
        return AlignedBuffer::alignUp(maxSize) + AlignedBuffer::Alignment;
    }

    // Up to size bytes at offset, read into buffer (of at least bufferSize(size) bytes); fewer
    // only at the end of the file. Nothing (failure() says why) on a read error.
    std::optional<std::span<const unsigned char>> read(qint64 offset, std::size_t size, AlignedBuffer& buffer);

    QString failure() const { return m_failure; }

private:
    enum class Mode {
        TryCache, // look in the page cache first
        Direct,   // the file is not (all) in the cache: read around it
        Ordinary, // the file system takes no direct reads
    };

    qint64 readFully(int flags, unsigned char* data, std::size_t size, qint64 offset);
    bool setDirect(bool on);

    int m_fd;
    Mode m_mode = Mode::TryCache;
    bool m_flagSet = false;
    QString m_failure;
};
