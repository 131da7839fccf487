#pragma once

#include "engine/textcipher.h"

#include <QString>

// The text cipher under the names that older callers and the encrypted-name format's description
// use: Crypt("E" or "D", key, text, seed). Any other action gives the empty text. New code calls
// TextCipher directly.
namespace modCrypt {

inline const QString CryptKey = TextCipher::FixedKey;
constexpr double CryptSeed = TextCipher::FixedSeed;

QString Crypt(const QString& action, const QString& key, const QString& text, double seed);

} // namespace modCrypt
