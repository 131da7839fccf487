#include "batch/batchfiles.h"

#include "common/guardedprocedure.h"
#include "common/yielder.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace BatchFiles {

namespace {

std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    // File names are passed through as the file system stores them, not through the code page.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

bool DeleteFileQuiet(const QString& path, Yielder& yielder)
{
    if (!yielder.yieldToEvents()) {
        return false;
    }
    const std::filesystem::path target = fsPath(path);
    std::error_code ec;
    // Only files: the plain delete never removed a folder, and an empty one must not vanish here.
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, ec);
    if (ec || std::filesystem::is_directory(status)) {
        return true;
    }
    if (std::filesystem::remove(target, ec) || !ec) {
        return true;
    }
#ifdef Q_OS_WIN
    // A read-only file refuses a plain delete there; clear the flag and try once more. On POSIX
    // unlink already removes it, since only the folder's permissions count.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
    std::filesystem::remove(target, ec);
#endif
    return true;
}

void renameFile(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) {
        failStatement(QString::fromStdString(ec.message()));
    }
}

bool renameIfFree(const QString& from, const QString& to)
{
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    // A file system that can't rename without replacing: a hard link can't be made over a name
    // that is taken either.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP) {
        return false;
    }
#endif
    // No atomic way left: look first, and accept the short window.
    std::error_code ec;
    const std::filesystem::path targetPath = fsPath(to);
    if (std::filesystem::exists(std::filesystem::symlink_status(targetPath, ec)) || ec) {
        return false;
    }
    std::filesystem::rename(fsPath(from), targetPath, ec);
    return !ec;
}

} // namespace BatchFiles
