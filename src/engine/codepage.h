#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The program's single-byte code page: Windows-1252, fixed, as one table of our own. Every byte
// maps to one character and back; the five bytes Windows-1252 leaves undefined map to the
// control characters of the same value. A character outside the table encodes as "?" (63), and
// a character outside the Basic Multilingual Plane counts as one character.
//
// Used wherever text becomes one-byte codes: key texts, the encrypted file header, the text
// cipher and the scrambled settings record. Never used for file-system calls.
namespace CodePage {

constexpr unsigned char Unrepresentable = '?';

// The code of one Unicode code point, or 63 when the table has no byte for it.
unsigned char codeOf(char32_t codePoint);
// The character of one byte.
QChar charOf(unsigned char code);

// True when every character of the text has a byte of its own in the table, so encode() keeps
// it ("?" itself included); false when any character would become "?".
bool canEncode(QStringView text);

// The codes of every character of the text, one per code point.
QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);

} // namespace CodePage
