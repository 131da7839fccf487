#include "fileio/noreplacerename.h"

#include "fileio/filesystemcalls.h"
#include "fileio/folderofpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

std::error_code lastError()
{
    return {errno, std::system_category()};
}

} // namespace

std::error_code renameNoReplace(const FolderOfPath& folder, const QByteArray& from, const QByteArray& to)
{
    const int fd = folder.fd();
    if (fd < 0) {
        return {EBADF, std::system_category()};
    }
    if (FileSystemCalls::current().renameNoReplace(fd, from.constData(), to.constData()) == 0) {
        return {};
    }
    // EINVAL: the file system does not support the flag; ENOSYS: the kernel has no renameat2.
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    return renameNoReplaceByLink(folder, from, to);
}

std::error_code renameNoReplaceByLink(const FolderOfPath& folder, const QByteArray& from, const QByteArray& to)
{
    const int fd = folder.fd();
    if (fd < 0) {
        return {EBADF, std::system_category()};
    }
    // linkat does not follow a link at `from` (no AT_SYMLINK_FOLLOW): a link is renamed as itself.
    if (FileSystemCalls::current().link(fd, from.constData(), to.constData()) != 0) {
        return lastError();
    }
    if (FileSystemCalls::current().unlink(fd, from.constData()) != 0) {
        // Take the new name back rather than leave one file under two names.
        const std::error_code error = lastError();
        FileSystemCalls::current().unlink(fd, to.constData());
        return error;
    }
    return {};
}
