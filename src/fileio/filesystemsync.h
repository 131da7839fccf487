#pragma once

#include <functional>
#include <optional>

// The calls that make a group of written files durable, and which of them a file system can be
// trusted with.
//
// One syncfs writes out every dirty file of a file system and commits its journal once, but only
// where the kernel's own file system does the work: a FUSE server (ntfs-3g, sshfs, exfat-fuse...)
// is never told of a syncfs, and a network file system keeps its own promises. So syncfs stands
// for the files' fsyncs only on file systems known to honour it, told by their statfs magic;
// everywhere else, and where the type can't be told, every file is fsynced. The calls are function
// objects so that a test can report another file system and record which file was synced how.
struct FileSystemSync
{
    // The statfs type (f_type) of the file system an open file lies on; nothing when it can't be told.
    std::function<std::optional<long>(int fd)> typeOf = &statfsType;
    // syncfs(2) and fsync(2): 0, or -1 with errno set.
    std::function<int(int fd)> syncFileSystem = &realSyncfs;
    std::function<int(int fd)> syncFile = &realFsync;

    // True for ext2/3/4, xfs, btrfs, f2fs and tmpfs (which has nothing to write out).
    static bool honoursSyncfs(long type);

    static std::optional<long> statfsType(int fd);
    static int realSyncfs(int fd);
    static int realFsync(int fd);
};
