#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <vector>

// The body cipher of the encrypted file format, block-wise.
//
// The body byte at 1-based position p takes the key byte of key character (p mod L) + 1, that is
// the low 8 bits of the character's UTF-16 code unit XOR 0x11, and is enciphered as
// (byte + key byte) mod 256. Instead of working that out per byte, the key bytes are laid out
// once, repeated, over a buffer one block plus one key longer than a block; a block then reads
// its key bytes from a fixed offset into that buffer, and the inner loop is a plain byte add or
// subtract that the compiler vectorises.
namespace ByteCipher {

// The largest key text the format can describe: its length is a 16-bit signed number.
constexpr qsizetype MaxKeyLength = 32767;

// The key bytes, one per UTF-16 code unit of the key text.
std::vector<unsigned char> keyBytes(QStringView keyText);

// The key bytes repeated over blockSize + L bytes (L = keyBytes.size(), at least 1).
std::vector<unsigned char> expandKey(const std::vector<unsigned char>& keyBytes, std::size_t blockSize);

// Where in the expanded key the block that begins at the 0-based body offset starts.
inline std::size_t keyOffset(qint64 bodyOffset, std::size_t keyLength)
{
    return static_cast<std::size_t>((bodyOffset + 1) % static_cast<qint64>(keyLength));
}

// (byte + key) mod 256 and (byte - key) mod 256, in place; data and key must not overlap.
void encipher(unsigned char* data, const unsigned char* key, std::size_t size);
void decipher(unsigned char* data, const unsigned char* key, std::size_t size);

// The header of an encrypted file: "ENC", the key text's length in decimal, "_", the key text as
// code-page bytes. The length written is the number of key bytes that follow, so the header can
// always be read back.
QByteArray header(QStringView keyText);

} // namespace ByteCipher
