/*
 * Opens the folder holding a path's last component without following links, either with one
 * openat2 call or by walking each component with O_NOFOLLOW. The descriptor is kept in a
 * shared_ptr whose deleter closes it. open splits the path and first tries the thread's innermost
 * Reuse scope. Otherwise it opens the folder and, when a scope is active, records it there so that
 * later opens of the same folder path share it. Reuse scopes form a per-thread stack through
 * t_reuse and m_outer, so they must end in the reverse order of their creation.
 */
#include "fileio/folderofpath.h"

#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/filesystemcalls.h"

#include <QFile>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Cleared when the kernel turns out not to know openat2 (before 5.6, or a filter that hides it).
std::atomic<bool> g_kernelWalk{true};
// Set only by setComponentWalk; while true, open skips openat2 and always walks the components.
std::atomic<bool> g_componentWalkForced{false};

int closeKeepingErrno(int fd)
{
    // Saves errno so that the failing call's error survives the close; it always returns -1, so a
    // caller can return it as its failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

// -1 with errno ENOSYS when the kernel has no openat2.
int openByKernel(const char* folder)
{
    struct open_how how = {};
    how.flags = FolderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder, &how, sizeof how);
        // EAGAIN is retried until the call succeeds or fails in another way; any other errno,
        // ENOSYS included, goes back to the caller.
        if (fd >= 0 || errno != EAGAIN) {
            return static_cast<int>(fd);
        }
    }
}

// One open per component, none of them following a link; ELOOP when one is a link.
int openByComponents(const QByteArray& folder)
{
    // An absolute path starts from the root and a relative one from the current folder; for
    // example, "a/b" opens ".", then "a", then "b", each one replacing the one before.
    int fd = ::open(folder.startsWith('/') ? "/" : ".", FolderFlags);
    if (fd < 0) {
        return -1;
    }
    for (const QByteArray& component : folder.split('/')) {
        // A leading, doubled or trailing slash gives empty pieces ("/a//b" splits into "", "a",
        // "", "b"); these and "." are skipped, while ".." is opened like any other name.
        if (component.isEmpty() || component == ".") {
            continue;
        }
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing; O_DIRECTORY then refuses
        // it as not a folder, so the look after a refusal says which it was.
        const int next = ::openat(fd, component.constData(), FolderFlags | O_NOFOLLOW);
        if (next < 0) {
            struct stat look = {};
            // The fstatat runs only after ENOTDIR, and only a link turns errno into ELOOP; a real
            // non-folder keeps ENOTDIR.
            if (errno == ENOTDIR && ::fstatat(fd, component.constData(), &look, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(look.st_mode)) {
                errno = ELOOP;
            }
            // The folder reached so far is closed, and the openat error (or the ELOOP set above)
            // is kept.
            return closeKeepingErrno(fd);
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// The innermost reuse scope of this thread, if any.
thread_local FolderOfPath::Reuse* t_reuse = nullptr;

} // namespace

// Pushes this scope: it becomes the thread's innermost one and keeps the previous one, which its
// destructor restores.
FolderOfPath::Reuse::Reuse()
    : m_outer(std::exchange(t_reuse, this))
{
}

FolderOfPath::Reuse::Reuse(const FolderOfPath& seed)
    : Reuse()
{
    // Only an open seed is taken; a closed one leaves the scope empty, as the default constructor
    // does.
    if (seed.m_folder) {
        m_folderPath = seed.m_folderPath;
        m_folder = seed.m_folder;
    }
}

FolderOfPath::Reuse::~Reuse()
{
    t_reuse = m_outer;
}

void FolderOfPath::setComponentWalk(bool on)
{
    g_componentWalkForced = on;
}

int FolderOfPath::fd() const
{
    return m_folder ? *m_folder : -1;
}

namespace {

FileError folderFailure(int error)
{
    // Only ELOOP gets its own failure kind, since it is what both walks report for a link on the
    // way.
    return error == ELOOP ? FileError::because(FileFailure::ThroughSymbolicLink, ELOOP) : FileError::ofErrno(error);
}

} // namespace

// The old folder is dropped first, even for an empty path. For example, "a/b/c" gives leaf "c" and
// folder "a/b"; "c" gives "."; "/c" gives "/"; "a/" gives an empty leaf and folder "a".
std::optional<QByteArray> FolderOfPath::forgetAndSplit(const QByteArray& path)
{
    m_folder.reset();
    m_folderPath.clear();
    if (path.isEmpty()) {
        m_leaf.clear();
        return std::nullopt;
    }
    const qsizetype slash = path.lastIndexOf('/');
    m_leaf = path.mid(slash + 1);
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

void FolderOfPath::hold(int fd, const QByteArray& folder)
{
    // The descriptor lives in a heap int that every copy and Reuse scope shares, and the deleter
    // closes it only when the last of them lets go.
    m_folder = std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
    m_folderPath = folder;
}

FileStatus FolderOfPath::open(const QString& path)
{
    return open(QFile::encodeName(path));
}

FileStatus FolderOfPath::open(const QByteArray& path)
{
    const std::optional<QByteArray> folder = forgetAndSplit(path);
    if (!folder) {
        return folderFailure(ENOENT);
    }
    // Paths are matched by exact bytes, so "a/./b" and "a/b" are each walked on their own.
    if (t_reuse && t_reuse->m_folder && t_reuse->m_folderPath == *folder) {
        m_folder = t_reuse->m_folder;
        m_folderPath = *folder;
        return {};
    }

    const int fd = DeferredClose::openWithRoom([&folder] {
        int opened = -1;
        // A kernel without openat2 (ENOSYS) clears g_kernelWalk for every later open in the
        // process, and this open falls back to the component walk at once; any other openat2
        // failure is final.
        if (g_kernelWalk && !g_componentWalkForced) {
            opened = openByKernel(folder->constData());
            if (opened < 0 && errno == ENOSYS) {
                g_kernelWalk = false;
            }
        }
        if (opened < 0 && (!g_kernelWalk || g_componentWalkForced)) {
            opened = openByComponents(*folder);
        }
        return opened;
    });
    if (fd < 0) {
        return folderFailure(errno);
    }
    hold(fd, *folder);
    // The folder just walked replaces whatever the scope held, so the next open of the same folder
    // path reuses it.
    if (t_reuse) {
        t_reuse->m_folderPath = *folder;
        t_reuse->m_folder = m_folder;
    }
    return {};
}

FileStatus FolderOfPath::openFollowingLinks(const QByteArray& path)
{
    const std::optional<QByteArray> folder = forgetAndSplit(path);
    if (!folder) {
        return folderFailure(ENOENT);
    }
    // Follows links, and is neither taken from nor stored in a Reuse scope.
    const int fd = DeferredClose::openWithRoom([&folder] { return ::open(folder->constData(), FolderFlags); });
    if (fd < 0) {
        return FileError::ofErrno(errno);
    }
    hold(fd, *folder);
    return {};
}

FileResult<FolderOfPath::Identity> FolderOfPath::identity() const
{
    // Fails with EBADF until an open has succeeded.
    if (!m_folder) {
        return FileError::ofErrno(EBADF);
    }
    struct stat facts = {};
    if (::fstat(*m_folder, &facts) != 0) {
        return FileError::ofErrno(errno);
    }
    return Identity{facts.st_dev, facts.st_ino};
}

bool FolderOfPath::sync() const
{
    if (!m_folder) {
        return false;
    }
    return FileSystemCalls::current().syncFolder(*m_folder) == 0;
}
