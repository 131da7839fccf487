#include "engine/noreplacerename.h"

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

std::error_code renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    // EINVAL: the file system does not support the flag; ENOSYS: the kernel has no renameat2.
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    return renameNoReplaceByLink(from, to);
}

std::error_code renameNoReplaceByLink(const QByteArray& from, const QByteArray& to)
{
    if (::link(from.constData(), to.constData()) != 0) {
        return lastError();
    }
    if (::unlink(from.constData()) != 0) {
        // Take the new name back rather than leave one file under two names.
        const std::error_code error = lastError();
        ::unlink(to.constData());
        return error;
    }
    return {};
}
