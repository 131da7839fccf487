/*
 * Converts between text and single bytes: code points below 0x80 and from 0xA0 to 0xFF are their
 * own byte, and only 0x80 to 0x9F go through High. encode and decode walk code point by code point
 * through codeOf and charOf.
 */
#include "engine/codepage.h"

#include <QList>

#include <array>

namespace CodePage {

namespace {

// The characters of bytes 0x80 to 0x9F; the rest of the table equals Latin-1.
// 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined in Windows-1252 and map to themselves.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

unsigned char codeOf(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    // A linear scan of 32 entries: U+20AC is found at index 0 and gives 0x80, while U+0100 matches
    // nothing and falls through to 63.
    for (std::size_t i = 0; i < High.size(); ++i) {
        if (High[i] == codePoint) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return Unrepresentable;
}

QChar charOf(unsigned char code)
{
    if (code >= 0x80 && code <= 0x9F) {
        return QChar(High[code - 0x80]);
    }
    return QChar(code);
}

bool canEncode(QStringView text)
{
    for (char32_t codePoint : text.toUcs4()) {
        // A literal "?" also codes to 63, so it is excused.
        if (codeOf(codePoint) == Unrepresentable && codePoint != Unrepresentable) {
            return false;
        }
    }
    return true;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins a surrogate pair into one code point, so it yields one byte (63), and the
    // reserve by UTF-16 length is never too small.
    for (char32_t codePoint : text.toUcs4()) {
        out.append(static_cast<char>(codeOf(codePoint)));
    }
    return out;
}

QString decode(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        out.append(charOf(static_cast<unsigned char>(byte)));
    }
    return out;
}

} // namespace CodePage
