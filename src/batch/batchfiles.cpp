#include "batchfiles.h"

#include "guardedprocedure.h"
#include "yielder.h"

#include <QFile>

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

} // namespace BatchFiles
