#pragma once

#include <QString>
#include <QStringView>

// The text cipher: turns a short text into pairs of hexadecimal digits and back. It makes the key
// text from the user's password, checks a password against an encrypted file's header, and hides
// and restores file names.
//
// Encrypting gives the start offset as two upper-case hex digits, then one pair per character (a
// value below 0x10 shows as a space and one digit), so a text of n characters becomes 2 + 2n
// characters of "0"-"9", "A"-"F" and the space. Decrypting reverses it and reads foreign pairs
// leniently. Characters are taken by their code-page codes.
//
// Failures (an empty key once a character needs it, a key longer than 32,767 characters) throw
// StatementFailure, so that they reach the caller's own failure handling.
namespace TextCipher {

enum class Direction { Encrypt, Decrypt };

// The fixed key and seed the program uses. Both are part of the encrypted file format and of
// encrypted file names: changing either makes existing files undecryptable.
inline const QString FixedKey = QStringLiteral("q");
constexpr double FixedSeed = 0.37;

QString apply(Direction direction, const QString& key, const QString& text, double seed);

// With the fixed key and seed, as every part of the program calls it.
inline QString encrypt(const QString& text)
{
    return apply(Direction::Encrypt, FixedKey, text, FixedSeed);
}
inline QString decrypt(const QString& text)
{
    return apply(Direction::Decrypt, FixedKey, text, FixedSeed);
}

// encrypt() written into memory the caller owns, for a text that must not pass through ordinary
// memory on the way (the key text of a password): encryptedLength() characters at `out`, which is
// exactly what encrypt() returns.
qsizetype encryptedLength(const QString& text);
void encryptInto(const QString& text, QChar* out);

// The lenient hexadecimal reading used when decrypting: digits in either case from the start of
// the piece, stopping at the first other character; no leading digit reads as 0.
int readHexLenient(QStringView piece);

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(QChar ch);

} // namespace TextCipher
