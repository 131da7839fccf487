/*
 * Builds real file-system entries for tests through POSIX calls, turning QString paths into native
 * bytes with QFile::encodeName. Every failing step goes through check, which throws
 * std::runtime_error with the system's error text. The raw variants take byte paths so that names
 * skip text conversion. nestedFolders and removeInside work relative to open folder descriptors
 * with the *at calls, so they never form a whole path. platformOrder reports names in the order
 * readdir gives them.
 */
#include "realtree.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace RealTree {

namespace {

// Reads errno only when it throws, so it must follow the failing call before any other call that
// could change errno.
void check(bool ok, const char* what, const QString& path)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + " failed for " + path.toStdString() + ": " + std::strerror(errno));
    }
}

void parentOf(const QString& path)
{
    // For "/t/a.txt" the parent is "/t"; for "/x" it is empty and nothing is created.
    const QString parent = path.left(path.lastIndexOf(u'/'));
    if (!parent.isEmpty()) {
        check(QDir().mkpath(parent), "mkpath", parent);
    }
}

} // namespace

QString folder(const QString& path)
{
    check(QDir().mkpath(path), "mkpath", path);
    return path;
}

QString file(const QString& path, unsigned mode, const QByteArray& content)
{
    parentOf(path);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "open", path);
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    check(written, "write", path);
    // The mode is set by chmod after writing, so a 0444 or 0000 file still gets its content, and
    // unlike open's mode it is not reduced by the umask.
    check(::chmod(native.constData(), mode) == 0, "chmod", path);
    return path;
}

QString symlink(const QString& target, const QString& linkPath)
{
    parentOf(linkPath);
    check(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData()) == 0, "symlink",
          linkPath);
    return linkPath;
}

QString fifo(const QString& path)
{
    parentOf(path);
    check(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0, "mkfifo", path);
    return path;
}

QString socket(const QString& path)
{
    parentOf(path);
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed, and a strictly shorter name leaves room for the terminating NUL in
    // sun_path.
    check(size_t(native.size()) < sizeof(address.sun_path), "socket path length", path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    check(fd >= 0, "socket", path);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd); // the socket file stays behind
    check(bound, "bind", path);
    return path;
}

QString rawNamedFile(const QString& folderPath, const QByteArray& name)
{
    // The folder must already exist; unlike file(), no parents are made.
    const QByteArray native = QFile::encodeName(folderPath) + '/' + name;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "open", folderPath);
    ::close(fd);
    return folderPath + u'/' + QFile::decodeName(name);
}

void rawFile(const QByteArray& nativePath, unsigned mode)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Latin-1 turns each byte into one character, so any native path can be shown in the message.
    check(fd >= 0, "open", QString::fromLatin1(nativePath));
    ::close(fd);
    check(::chmod(nativePath.constData(), mode) == 0, "chmod", QString::fromLatin1(nativePath));
}

void rawFolder(const QByteArray& nativePath)
{
    check(::mkdir(nativePath.constData(), 0755) == 0, "mkdir", QString::fromLatin1(nativePath));
}

void rawSymlink(const QByteArray& target, const QByteArray& nativePath)
{
    check(::symlink(target.constData(), nativePath.constData()) == 0, "symlink", QString::fromLatin1(nativePath));
}

void nestedFolders(const QString& base, const QString& name, int levels, const QString& fileName)
{
    const QByteArray nativeName = QFile::encodeName(name);
    const QByteArray nativeFile = QFile::encodeName(fileName);
    // Exactly one folder descriptor is held at a time: each level creates the folder, opens it and
    // then closes the previous one. With levels 0 nothing is created.
    int at = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(at >= 0, "open", base);
    for (int level = 0; level < levels; ++level) {
        const bool made = ::mkdirat(at, nativeName.constData(), 0755) == 0;
        const int next = made ? ::openat(at, nativeName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(at);
        // If mkdirat fails, next is -1, and the old descriptor is already closed before check
        // throws.
        check(next >= 0, "mkdirat", name);
        at = next;
        const int fd = ::openat(at, nativeFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(fd >= 0, "openat", fileName);
        ::close(fd);
    }
    ::close(at);
}

namespace {

// Empties the open folder `fd`, depth first, without ever forming a whole path.
void removeInside(int fd)
{
    // Works on a duplicate because closedir closes the descriptor it was given, and the caller
    // still needs fd.
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) {
        return;
    }
    QList<QByteArray> names;
    while (const dirent* found = ::readdir(dir)) {
        const QByteArray name(found->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(dir);
    // All names are read before anything is removed, so removal never runs while the folder is
    // being read.
    for (const QByteArray& name : std::as_const(names)) {
        struct stat facts = {};
        if (::fstatat(fd, name.constData(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(facts.st_mode)) {
            ::fchmodat(fd, name.constData(), 0755, 0);
            // fstatat does not follow links and O_NOFOLLOW is set, so a link to a folder is
            // unlinked rather than walked into.
            const int inner = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeInside(inner);
                ::close(inner);
            }
            ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.constData(), 0);
        }
    }
}

} // namespace

// The folder itself stays, and a folder that can't be opened is left as is without error.
void removeAll(const QString& folderPath)
{
    const int fd = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        removeInside(fd);
        ::close(fd);
    }
}

QStringList platformOrder(const QString& folderPath)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folderPath).constData());
    check(dir != nullptr, "opendir", folderPath);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..") {
            names.append(name);
        }
    }
    ::closedir(dir);
    return names;
}

} // namespace RealTree
