#pragma once

#include <QString>

class Yielder;

// The two file operations of the batch run besides the file cipher.
namespace BatchFiles {

// Yields to the event queue once, then deletes the file, also when it is read-only. Every failure
// (a missing file, a folder, no permission) is ignored. False when the yield said that the program
// is closing; nothing is deleted then, and the caller must touch no further file.
bool DeleteFileQuiet(const QString& path, Yielder& yielder);

// Renames a file within its folder. Throws StatementFailure with the operating system's
// description ("File name too long", "Permission denied", ...) when that fails.
void renameFile(const QString& from, const QString& to);

// Renames a file within its folder only while nothing has the new name, so nothing is ever
// replaced. Never throws; false when the file was not renamed.
bool renameIfFree(const QString& from, const QString& to);

} // namespace BatchFiles

using BatchFiles::DeleteFileQuiet;
