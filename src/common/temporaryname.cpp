/*
 * Recognizes leftover temporary-file names by their leading dot, the marker's exact place, and an
 * allowed suffix.
 */
#include "common/temporaryname.h"

#include <cstring>

namespace TemporaryName {

namespace {

bool isSuffixLetter(QChar c)
{
    const char16_t u = c.unicode();
    // A zero character is refused first because strchr would match the string's terminating NUL.
    return u != 0 && u < 0x80 && std::strchr(SuffixLetters, static_cast<char>(u)) != nullptr;
}

} // namespace

bool isTemporaryName(const QString& fileName)
{
    // "." + name (one character at least) + marker + suffix.
    const qsizetype markerAt = fileName.size() - SuffixLength - Marker.size();
    // ".a.quorrix-tmp-Ab12Cd" has 21 characters, so markerAt is 21-6-13 = 2, the shortest
    // accepted.
    if (markerAt < 2 || !fileName.startsWith(u'.') || QStringView(fileName).mid(markerAt, Marker.size()) != Marker) {
        return false;
    }
    for (qsizetype i = fileName.size() - SuffixLength; i < fileName.size(); ++i) {
        if (!isSuffixLetter(fileName[i])) {
            return false;
        }
    }
    return true;
}

} // namespace TemporaryName
