/*
 * formatOf checks the strong magic first, then the classic signature, and calls anything else
 * plain. sniff reads up to SniffSize bytes with pread from offset 0 and classifies whatever it
 * got.
 */
#include "fileio/fileformat.h"

#include "fileio/strongmagic.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace FileFormats {

// Makes sure that what sniff reads always covers the whole strong magic.
static_assert(SniffSize >= StrongMagic::Size, "the sniff reads the whole strong magic");

FileFormat formatOf(std::span<const unsigned char> start)
{
    if (StrongMagic::startsWith(start)) {
        return FileFormat::Strong;
    }
    const auto signature = std::span(reinterpret_cast<const unsigned char*>(ClassicSignature.constData()),
                                     static_cast<std::size_t>(ClassicSignature.size()));
    if (start.size() >= signature.size() && std::equal(signature.begin(), signature.end(), start.begin())) {
        return FileFormat::Classic;
    }
    return FileFormat::Plain;
}

FileResult<FileFormat> sniff(int fd)
{
    unsigned char start[SniffSize] = {};
    std::size_t got = 0;
    while (got < sizeof start) {
        const ssize_t read = ::pread(fd, start + got, sizeof start - got, static_cast<off_t>(got));
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FileError::ofErrno(errno);
        }
        // End of file: a short file is judged on the bytes it has.
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return formatOf({start, got});
}

} // namespace FileFormats
