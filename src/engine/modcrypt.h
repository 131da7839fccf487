#pragma once

#include <QString>

// The text cipher: turns a short text into pairs of hexadecimal digits and back. It makes the key
// text from the user's password, checks a password against an encrypted file's header, and hides
// and restores file names.
//
// "E" gives the start offset as two upper-case hex digits, then one pair per character (a value
// below 0x10 shows as a space and one digit), so a text of n characters becomes 2 + 2n characters
// of "0"-"9", "A"-"F" and the space. "D" reverses it and reads foreign pairs leniently. Any other
// action gives the empty text. Characters are taken by their code-page codes.
//
// Failures (an empty key once a character needs it, a key longer than 32,767 characters) throw
// StatementFailure, so that they reach the caller's own failure handling.
namespace modCrypt {

// The fixed key and seed every caller passes. Both are part of the encrypted file format and of
// encrypted file names: changing either makes existing files undecryptable.
inline const QString CryptKey = QStringLiteral("q");
constexpr double CryptSeed = 0.37;

QString Crypt(const QString& Action, const QString& CipherKey, const QString& Text, double Seed);

// The lenient hexadecimal reading used by "D": digits in either case from the start of the
// piece, stopping at the first other character; no leading digit reads as 0.
int readHexLenient(QStringView piece);

// The value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigitValue(QChar ch);

} // namespace modCrypt
