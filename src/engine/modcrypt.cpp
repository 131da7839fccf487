/*
 * Maps the one-letter actions onto TextCipher: exactly "E" encrypts and "D" decrypts,
 * case-sensitively; the seed matters only when encrypting.
 */
#include "engine/modcrypt.h"

namespace modCrypt {

QString Crypt(const QString& action, const QString& key, const QString& text, double seed)
{
    if (action == QLatin1String("E")) {
        return TextCipher::apply(TextCipher::Direction::Encrypt, key, text, seed);
    }
    if (action == QLatin1String("D")) {
        return TextCipher::apply(TextCipher::Direction::Decrypt, key, text, seed);
    }
    return {};
}

} // namespace modCrypt
