#pragma once

#include <sys/stat.h>

// True when two looks at a file saw the same file (device and inode) with the same size,
// modification time and change time. The change time can't be set back by a program, so a
// write whose modification time was put back (touch -m -d) still shows.
inline bool sameFileAndStamps(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
