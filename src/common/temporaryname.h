#pragma once

#include <QString>

// The names of the temporary files that a file replacement writes beside its destination:
// ".", at least one character of the destination's name, the marker, and six letters or digits.
// A process killed mid-replacement leaves such a file behind; the program's folder listings skip
// these names so that a leftover is never taken for a user's file.
namespace TemporaryName {

// The marker in the names of temporary files.
inline const QString Marker = QStringLiteral(".quorrix-tmp-");

// The random part's length and the characters it is drawn from.
constexpr int SuffixLength = 6;
inline constexpr char SuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// True when a file name (no folder part) has the exact form of a temporary file's name.
bool isTemporaryName(const QString& fileName);

} // namespace TemporaryName
