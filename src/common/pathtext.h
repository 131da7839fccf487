#pragma once

#include <QChar>
#include <QString>

// Pure text operations on paths; none of them touches a file.
namespace PathText {

// The native separator: "/" here, "\" on Windows.
#ifdef Q_OS_WIN
inline constexpr QChar Separator = u'\\';
#else
inline constexpr QChar Separator = u'/';
#endif

// Collapses doubled separators pair by pair, left to right without overlap (two become one,
// three become two). A path that begins with separators keeps exactly one on POSIX (two on
// Windows, where a leading pair names a network share).
QString NormalizePath(const QString& path);

// The part after the last separator; the whole text when there is none.
QString GetFileName(const QString& path);
// The part up to and including the last separator; empty when there is none.
QString GetFilePath(const QString& path);

} // namespace PathText
