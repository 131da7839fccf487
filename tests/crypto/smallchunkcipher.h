#pragma once

#include "crypto/strongfilecipher.h"
#include "fileio/filereplacement.h"

#include <functional>

// The strong file cipher with small chunks, so that tests can cut, swap and flip chunks of small
// files, and with a writer a test can make fail midway (a full disk).
class SmallChunkCipher : public StrongFileCipher
{
public:
    explicit SmallChunkCipher(qint64 chunkSize)
        : StrongFileCipher(
              chunkSize, [this](int fd, const char* data, std::size_t size) { return write(fd, data, size); }, nullptr)
    {
    }

    // Called before each write with the bytes written so far; an error fails that write.
    std::function<std::error_code(qint64 writtenSoFar)> writeFault;

private:
    std::error_code write(int fd, const char* data, std::size_t size)
    {
        if (writeFault) {
            if (const std::error_code error = writeFault(m_written)) {
                return error;
            }
        }
        m_written += static_cast<qint64>(size);
        return FileReplacement::writeAll(fd, data, size);
    }

    qint64 m_written = 0;
};
