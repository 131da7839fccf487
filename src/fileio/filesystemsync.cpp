/*
 * Decides which file systems can be trusted to sync with syncfs, reads a descriptor's file system
 * type, and sends syncfs and fsync through the installed FileSystemCalls so a test sees them.
 */
#include "fileio/filesystemsync.h"

#include "fileio/filesystemcalls.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <linux/magic.h>

bool FileSystemSync::honoursSyncfs(long type)
{
    // f_type is a signed long of the magic's bits: compare as 32-bit values.
    switch (static_cast<unsigned int>(type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    // Any other or unknown type answers false, so its files get fsync instead.
    default:
        return false;
    }
}

std::optional<long> FileSystemSync::statfsType(int fd)
{
    struct statfs facts = {};
    int result = 0;
    // fstatfs is retried while a signal interrupts it; any other failure gives no type.
    do {
        result = ::fstatfs(fd, &facts);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::nullopt;
    }
    return static_cast<long>(facts.f_type);
}

int FileSystemSync::realSyncfs(int fd)
{
    return FileSystemCalls::current().syncfs(fd);
}

int FileSystemSync::realFsync(int fd)
{
    return FileSystemCalls::current().fsync(fd);
}
