/*
 * The real system calls behind FileSystemCalls, each a direct forward to the POSIX or Linux call
 * with its answer and errno untouched, and the one process-wide pointer that current() reads and
 * install() swaps. The pointer starts at a built-in object of real calls and never holds null, so
 * current() can always be dereferenced. A test object put in place with install() then sees every
 * call that fileio makes through current(), until install(nullptr) brings the real ones back.
 */
#include "fileio/filesystemcalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

// The default calls; install() falls back to them for nullptr, which keeps g_calls from ever being
// null.
FileSystemCalls g_realCalls;
std::atomic<FileSystemCalls*> g_calls{&g_realCalls};

} // namespace

FileSystemCalls& FileSystemCalls::current()
{
    // Acquire pairs with the exchange in install(), so a thread that sees a newly installed object
    // also sees it fully constructed.
    return *g_calls.load(std::memory_order_acquire);
}

FileSystemCalls* FileSystemCalls::install(FileSystemCalls* calls)
{
    FileSystemCalls* const previous = g_calls.exchange(calls ? calls : &g_realCalls, std::memory_order_acq_rel);
    // Answers nullptr rather than the built-in object, so a caller can pass the answer straight
    // back to install() to restore what was there.
    return previous == &g_realCalls ? nullptr : previous;
}

int FileSystemCalls::createFile(int folder, const char* name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

int FileSystemCalls::openToRead(int folder, const char* name, int flags)
{
    return ::openat(folder, name, flags);
}

ssize_t FileSystemCalls::write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

int FileSystemCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileSystemCalls::syncfs(int fd)
{
    return ::syncfs(fd);
}

int FileSystemCalls::syncFileRange(int fd, off_t from, off_t count, unsigned int flags)
{
#ifdef __linux__
    return ::sync_file_range(fd, from, count, flags);
#else
    (void)fd;
    (void)from;
    (void)count;
    (void)flags;
    // Off Linux the hint is skipped and success reported; durability rests on fsync alone.
    return 0;
#endif
}

int FileSystemCalls::rename(int folder, const char* from, const char* to)
{
    // Both names lie in the same folder; an existing file at `to` is replaced in one step.
    return ::renameat(folder, from, folder, to);
}

int FileSystemCalls::renameNoReplace(int folder, const char* from, const char* to)
{
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

int FileSystemCalls::link(int folder, const char* from, const char* to)
{
    // Flags 0: a symbolic link at `from` is linked itself, not followed.
    return ::linkat(folder, from, folder, to, 0);
}

int FileSystemCalls::unlink(int folder, const char* name)
{
    return ::unlinkat(folder, name, 0);
}

int FileSystemCalls::syncFolder(int folder)
{
    // An O_PATH descriptor can't be synced; the folder itself is opened through it for that.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int synced = ::fsync(fd);
    // errno is saved across close() so the caller sees fsync's error, not close's.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

int FileSystemCalls::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int FileSystemCalls::fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

int FileSystemCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return ::fsetxattr(fd, name, value, size, flags);
}

int FileSystemCalls::fremovexattr(int fd, const char* name)
{
    return ::fremovexattr(fd, name);
}
