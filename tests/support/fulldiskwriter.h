#pragma once

#include "fileio/filereplacement.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

// The writer of a disk that has room for only so many bytes of any one new file: a write past that
// point fails with "No space left on device", as on a disk that fills up midway. The room counts
// per file (from the file's own write position), so a smaller file after a large one still fits,
// as it would on a disk whose space the failed file gave back. Give it to a file cipher in place of
// the real writer.
inline FileReplacement::Writer fullDiskWriter(qint64 room)
{
    return [room](int fd, const char* data, std::size_t size) {
        const qint64 at = ::lseek(fd, 0, SEEK_CUR);
        const auto fits = static_cast<std::size_t>(std::clamp<qint64>(room - at, 0, static_cast<qint64>(size)));
        if (fits > 0) {
            if (const std::error_code error = FileReplacement::writeAll(fd, data, fits)) {
                return error;
            }
        }
        return fits < size ? std::error_code(ENOSPC, std::system_category()) : std::error_code();
    };
}
