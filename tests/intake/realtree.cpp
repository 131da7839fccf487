#include "realtree.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ftw.h>
#include <stdexcept>

namespace RealTree {

namespace {

void check(bool ok, const char* what, const QString& path)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + " failed for " + path.toStdString() + ": " + std::strerror(errno));
    }
}

void parentOf(const QString& path)
{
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
    const QByteArray native = QFile::encodeName(folderPath) + '/' + name;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(fd >= 0, "open", folderPath);
    ::close(fd);
    return folderPath + u'/' + QFile::decodeName(name);
}

void removeAll(const QString& folderPath)
{
    const auto removeOne = [](const char* path, const struct stat*, int, FTW* at) {
        return at->level == 0 ? 0 : ::remove(path);
    };
    ::nftw(QFile::encodeName(folderPath).constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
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
