/*
 * Implements HKDF over libsodium's HMAC-SHA-256. Extract keys an HMAC with the salt and runs it
 * over the input key material to get the pseudorandom key. Expand chains HMAC blocks keyed by that
 * pseudorandom key. Each allocating overload sizes a SecretBytes buffer and fills it through the
 * matching span overload. Every HMAC state is wiped when it leaves scope.
 */
#include "crypto/hkdf.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Hkdf {

namespace {

// The HMAC state holds key-derived pads: wiped when it goes.
class HmacState
{
public:
    HmacState(const unsigned char* key, std::size_t keyLength)
    {
        crypto_auth_hmacsha256_init(&m_state, key, keyLength);
    }
    // Zeroing on destruction clears the key-derived pads; copying is deleted so no copy of the
    // state escapes the wipe.
    ~HmacState() { sodium_memzero(&m_state, sizeof m_state); }
    HmacState(const HmacState&) = delete;
    HmacState& operator=(const HmacState&) = delete;

    void update(const unsigned char* data, std::size_t size)
    {
        crypto_auth_hmacsha256_update(&m_state, data, size);
    }
    void finish(unsigned char* out) { crypto_auth_hmacsha256_final(&m_state, out); }

private:
    crypto_auth_hmacsha256_state m_state;
};

} // namespace

SecretBytes extract(std::span<const unsigned char> salt, std::span<const unsigned char> inputKeyMaterial)
{
    SecretBytes prk(HashLength);
    extract(salt, inputKeyMaterial, std::span<unsigned char, HashLength>(prk.data(), HashLength));
    return prk;
}

void extract(std::span<const unsigned char> salt, std::span<const unsigned char> inputKeyMaterial,
             std::span<unsigned char, HashLength> prk)
{
    HmacState hmac(salt.data(), salt.size());
    hmac.update(inputKeyMaterial.data(), inputKeyMaterial.size());
    hmac.finish(prk.data());
}

SecretBytes expand(std::span<const unsigned char> pseudoRandomKey, std::span<const unsigned char> info,
                   std::size_t length)
{
    // Checked here before allocating, so an out-of-range length throws without building a buffer.
    if (length == 0 || length > MaxOutputLength) {
        throw std::invalid_argument("HKDF output length out of range");
    }
    SecretBytes out(length);
    expand(pseudoRandomKey, info, std::span<unsigned char>(out.data(), out.size()));
    return out;
}

void expand(std::span<const unsigned char> pseudoRandomKey, std::span<const unsigned char> info,
            std::span<unsigned char> out)
{
    const std::size_t length = out.size();
    if (length == 0 || length > MaxOutputLength) {
        throw std::invalid_argument("HKDF output length out of range");
    }
    // Whole blocks go straight into out, where the next block finds the one before; only a last
    // partial block needs room of its own.
    SecretBytes partial;
    const unsigned char* previous = nullptr;
    std::size_t done = 0;
    // Block i is HMAC(prk, T(i-1) | info | i), with no previous block for i = 1. For 40 bytes,
    // block 1 fills out[0..32) and block 2 supplies the last 8 through partial.
    for (unsigned counter = 1; done < length; ++counter) {
        HmacState hmac(pseudoRandomKey.data(), pseudoRandomKey.size());
        if (previous) {
            hmac.update(previous, HashLength);
        }
        hmac.update(info.data(), info.size());
        const unsigned char counterByte = static_cast<unsigned char>(counter);
        hmac.update(&counterByte, 1);
        if (length - done >= HashLength) {
            hmac.finish(out.data() + done);
            previous = out.data() + done;
            done += HashLength;
        } else {
            // Finishing always writes a whole hash, more than out has left, so it goes into a full
            // hash-sized buffer first.
            partial = SecretBytes(HashLength);
            hmac.finish(partial.data());
            std::memcpy(out.data() + done, partial.data(), length - done);
            done = length;
        }
    }
}

} // namespace Hkdf
