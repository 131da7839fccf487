#include "common/standardoutput.h"

#include <cerrno>
#include <cstring>

int StandardOutput::writeFlushed(FILE* stream, QByteArrayView bytes)
{
    errno = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    if ((size != 0 && std::fwrite(bytes.data(), 1, size, stream) != size) || std::fflush(stream) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

QString StandardOutput::close(int earlierFailure)
{
    // A failed flush leaves the stream's error mark, also where nobody kept its reason.
    const bool failedBefore = earlierFailure != 0 || std::ferror(stdout) != 0;
    int failure = earlierFailure;
    errno = 0;
    if (std::fflush(stdout) != 0 && failure == 0) {
        failure = errno;
    }
    // The close can be the first to hear of a failed write (NFS reports it there). A standard
    // output that was never open (`>&-`) is no failure when nothing was printed to it.
    errno = 0;
    if (std::fclose(stdout) != 0 && failure == 0 && (failedBefore || errno != EBADF)) {
        failure = errno;
    }
    if (failure == 0 && !failedBefore) {
        return QString();
    }
    if (failure == 0) {
        return QStringLiteral("write error");
    }
    return QStringLiteral("write error: %1").arg(QString::fromLocal8Bit(std::strerror(failure)));
}
