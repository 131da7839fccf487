#pragma once

#include "crypto/secretbytes.h"

#include <cstddef>
#include <span>

// HKDF with HMAC-SHA256 (RFC 5869), built on libsodium's HMAC-SHA256: the library we use has no
// HKDF of its own. The pseudo-random key and the output stay in secret memory.
namespace Hkdf {

constexpr std::size_t HashLength = 32;
// RFC 5869: at most 255 blocks of output.
constexpr std::size_t MaxOutputLength = 255 * HashLength;

// PRK = HMAC-SHA256(key = salt, message = input key material).
SecretBytes extract(std::span<const unsigned char> salt, std::span<const unsigned char> inputKeyMaterial);
// The same into prk (secret memory of the caller's).
void extract(std::span<const unsigned char> salt, std::span<const unsigned char> inputKeyMaterial,
             std::span<unsigned char, HashLength> prk);

// The first length bytes of T(1) | T(2) | ..., T(i) = HMAC-SHA256(PRK, T(i-1) | info | i).
// length must be 1..MaxOutputLength.
SecretBytes expand(std::span<const unsigned char> pseudoRandomKey, std::span<const unsigned char> info,
                   std::size_t length);
// The same into out (secret memory of the caller's, not overlapping the PRK), out.size() bytes.
void expand(std::span<const unsigned char> pseudoRandomKey, std::span<const unsigned char> info,
            std::span<unsigned char> out);

} // namespace Hkdf
