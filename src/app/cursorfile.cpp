#include "app/cursorfile.h"

#include <QtEndian>

namespace {

// The file header: reserved (0), type (2 for a cursor), image count; then one 16-byte entry per
// image, whose bytes 4 to 7 hold the hot spot's x and y, all little-endian.
constexpr qsizetype HeaderSize = 6;
constexpr qsizetype EntrySize = 16;
constexpr quint16 CursorType = 2;

quint16 word(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

std::optional<QPoint> cursorHotSpot(const QByteArray& contents)
{
    if (contents.size() < HeaderSize + EntrySize || word(contents, 0) != 0 || word(contents, 2) != CursorType ||
        word(contents, 4) == 0) {
        return std::nullopt;
    }
    return QPoint(word(contents, HeaderSize + 4), word(contents, HeaderSize + 6));
}
