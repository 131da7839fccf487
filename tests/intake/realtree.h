#pragma once

#include <QString>
#include <QStringList>

// Builds real entries inside a test's temporary folder. A step that fails throws
// std::runtime_error, which Qt Test reports as a failure of the test function.
namespace RealTree {

// Creates the folder and any missing parents; returns its path.
QString folder(const QString& path);
// Creates a file with the given permission bits (and its parent folders); returns its path.
QString file(const QString& path, unsigned mode = 0644, const QByteArray& content = "x");
QString symlink(const QString& target, const QString& linkPath);
QString fifo(const QString& path);
QString socket(const QString& path);
// Creates a file whose name is the given bytes, bypassing any text conversion.
QString rawNamedFile(const QString& folderPath, const QByteArray& name);
// Creates an entry whose path is the given bytes: a file (with the permission bits), a folder, or
// a symbolic link to `target`.
void rawFile(const QByteArray& nativePath, unsigned mode = 0644);
void rawFolder(const QByteArray& nativePath);
void rawSymlink(const QByteArray& target, const QByteArray& nativePath);
// Creates `levels` nested folders named `name` below `base`, each holding a file `fileName`. Works
// relative to open folders, so the whole path may be longer than the system takes at once.
void nestedFolders(const QString& base, const QString& name, int levels, const QString& fileName);

// Removes everything inside the folder, whatever its names, depth and permission bits.
void removeAll(const QString& folderPath);

// The names the file system hands out for the folder, in its own order (no "." and "..").
QStringList platformOrder(const QString& folderPath);

} // namespace RealTree
