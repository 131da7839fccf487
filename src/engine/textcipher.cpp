#include "engine/textcipher.h"

#include "common/guardedprocedure.h"
#include "engine/codepage.h"

#include <QList>

#include <cmath>
#include <sodium.h>
#include <vector>

namespace TextCipher {

namespace {

constexpr qsizetype MaxKeyLength = 32767;

std::vector<unsigned char> keyCodes(const QString& key)
{
    const QByteArray codes = CodePage::encode(key);
    if (codes.size() > MaxKeyLength) {
        failStatement(QStringLiteral("Overflow"));
    }
    return {codes.begin(), codes.end()};
}

// Advances the 1-based key position the way both directions do: 1, 2, ..., L, 1, ...
unsigned char nextKeyCode(const std::vector<unsigned char>& key, std::size_t& position)
{
    if (key.empty()) {
        failStatement(QStringLiteral("Subscript out of range"));
    }
    position = position < key.size() ? position + 1 : 1;
    return key[position - 1];
}

// Only blanks are trimmed from a pair, not other white space.
QStringView trimSpaces(QStringView piece)
{
    while (!piece.isEmpty() && piece.front() == u' ') {
        piece = piece.mid(1);
    }
    while (!piece.isEmpty() && piece.back() == u' ') {
        piece.chop(1);
    }
    return piece;
}

QString hexPair(int value, QChar fill)
{
    return QStringLiteral("%1").arg(value, 2, 16, fill).toUpper();
}

// Encrypts the code-page codes of a text, handing every pair's value and fill to `pair` in order.
template <typename Pair>
void encryptCodes(const QString& cipherKey, const QByteArray& codes, double seed, Pair&& pair)
{
    const std::vector<unsigned char> key = keyCodes(cipherKey);
    // Seed x 10000 to the nearest 32-bit integer, halves to even (nearbyint in the default mode).
    const double scaled = std::nearbyint(seed * 10000.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) {
        failStatement(QStringLiteral("Overflow"));
    }
    const auto r = static_cast<qint32>(scaled);
    int offset = r % 255 + 1;

    pair(offset, QLatin1Char('0'));
    std::size_t position = 0;
    for (const char c : codes) {
        int m = (static_cast<unsigned char>(c) + offset) % 255;
        m ^= nextKeyCode(key, position);
        pair(m, QLatin1Char(' '));
        offset = m;
    }
}

QString encryptWith(const QString& cipherKey, const QString& text, double seed)
{
    QString out;
    encryptCodes(cipherKey, CodePage::encode(text), seed, [&](int value, QChar fill) { out += hexPair(value, fill); });
    return out;
}

// The codes of a password; wiped by the caller.
QByteArray passwordCodes(const QString& text)
{
    return CodePage::encode(text);
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    }
}

QString decryptWith(const QString& cipherKey, const QString& text)
{
    const std::vector<unsigned char> key = keyCodes(cipherKey);
    const QList<uint> chars = text.toUcs4();
    // Work on code points so that a character outside the Basic Multilingual Plane is one
    // character, as everywhere else.
    QString units;
    for (uint c : chars) {
        units.append(c <= 0xFFFF ? QChar(static_cast<char16_t>(c)) : QChar(u'?'));
    }
    if (units.size() < 3) {
        return {};
    }
    int offset = readHexLenient(QStringView(units).left(2));
    QString out;
    std::size_t position = 0;
    for (qsizetype p = 2; p < units.size(); p += 2) {
        const int v = readHexLenient(trimSpaces(QStringView(units).mid(p, 2)));
        const int t = nextKeyCode(key, position) ^ v;
        const int code = t <= offset ? t + 255 - offset : t - offset;
        out.append(CodePage::charOf(static_cast<unsigned char>(code)));
        offset = v;
    }
    return out;
}

} // namespace

int hexDigitValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

int readHexLenient(QStringView piece)
{
    int value = 0;
    for (QChar ch : piece) {
        const int digit = hexDigitValue(ch);
        if (digit < 0) {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

qsizetype encryptedLength(const QString& text)
{
    QByteArray codes = passwordCodes(text);
    const qsizetype length = 2 + 2 * codes.size();
    wipe(codes);
    return length;
}

void encryptInto(const QString& text, QChar* out)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    QByteArray codes = passwordCodes(text);
    try {
        // With the fixed key and seed every value lies in 0 to 255: two digits, as hexPair makes them.
        encryptCodes(FixedKey, codes, FixedSeed, [&](int value, QChar fill) {
            *out++ = value < 0x10 ? fill : QChar(Digits[(value >> 4) & 0xF]);
            *out++ = QChar(Digits[value & 0xF]);
        });
    } catch (...) {
        wipe(codes);
        throw;
    }
    wipe(codes);
}

QString apply(Direction direction, const QString& key, const QString& text, double seed)
{
    return direction == Direction::Encrypt ? encryptWith(key, text, seed) : decryptWith(key, text);
}

} // namespace TextCipher
