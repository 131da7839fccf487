#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// The facts about files and folders that the intake, the window and the sample loader ask for,
// with the Windows-style attribute values the program's exact-value rules are written against.
// Attribute values are computed from POSIX facts: directory 16 for a folder, archive 32 for a
// regular file, hidden 2 when the name begins with ".", read-only 1 when the owner write bit is
// clear, reparse point 1024 when the path itself is a symbolic link, and system 4 never.
//
// Links: every question except the attribute value follows symbolic links, so a link to a folder
// is a folder and a link to a file can be opened. It is the folder walk, not these facts, that
// refuses to step into links it finds (see FolderLister).
namespace FileSystemFacts {

inline constexpr int ReadOnlyAttribute = 1;
inline constexpr int HiddenAttribute = 2;
inline constexpr int SystemAttribute = 4;
inline constexpr int DirectoryAttribute = 16;
inline constexpr int ArchiveAttribute = 32;
inline constexpr int ReparsePointAttribute = 1024;

// The attribute value of an entry named `name` whose (followed) mode is `mode`; `isLink` adds the
// reparse point. A mode of 0 stands for a link whose target can't be reached.
int attributesFromMode(QStringView name, mode_t mode, bool isLink);

// The attribute value of `path` (a final "/" allowed). Throws std::system_error when the path
// can't be examined; the error's message is the platform's description.
int GetAttributes(const QString& path);

// True when `path` (a final "/" allowed) names an existing folder, or a link to one. False on
// any failure.
bool IsFolder(const QString& path);

// True when the modification time of `path` can be read. Never fails.
bool FileExists(const QString& path);

// True when `path` is the root folder: nothing but separators.
bool IsRootFolder(const QString& path);

// True when a name or path as the file system holds it (bytes) can be carried as text: it
// decodes and encodes back to the same bytes, which is the case exactly when it is valid UTF-8.
// Any other name cannot be named again by the program, so it is never listed, only reported.
bool CanCarryName(QByteArrayView native);

// The bytes as text that can be shown: valid UTF-8 as its characters, every other byte as
// "\xNN" (two upper-case hex digits). Only for messages; it never names the file again.
QString ShownName(QByteArrayView native);

} // namespace FileSystemFacts
