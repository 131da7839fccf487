/*
 * Derives a file's K_meta and K_stream from the run key and the file salt with HKDF, and recycles
 * their secret buffer within a thread. derive writes both keys into the first 64 bytes of one
 * buffer by extract and then expand, and wipes the pseudo-random key at the end. The destructor
 * wipes a full-sized buffer and parks it as the thread's spare when none is parked, so the next
 * derive on that thread takes it instead of allocating.
 */
#include "crypto/strongfilekeys.h"

#include "crypto/hkdf.h"

#include <sodium.h>

#include <utility>

namespace {

// K_meta, K_stream, then the pseudo-random key (wiped once the keys are made).
constexpr std::size_t PrkAt = 2 * StrongFileKeys::KeySize;
// The two keys first, then room for the pseudo-random key that extract produces.
constexpr std::size_t BufferSize = PrkAt + Hkdf::HashLength;

// The buffer of keys that went, wiped, for the next keys of this thread.
SecretBytes& spareBuffer()
{
    thread_local SecretBytes spare;
    return spare;
}

} // namespace

StrongFileKeys::~StrongFileKeys()
{
    // A buffer of any other size, such as that of keys never derived, is neither wiped nor kept.
    if (bytes.size() != BufferSize) {
        return;
    }
    sodium_memzero(bytes.data(), bytes.size());
    // Only one spare is kept per thread; a buffer that finds the slot taken is freed with the
    // keys.
    if (SecretBytes& spare = spareBuffer(); spare.isEmpty()) {
        spare = std::move(bytes);
    }
}

StrongFileKeys StrongFileKeys::derive(const SecretBytes& runKey, const unsigned char* fileSalt)
{
    StrongFileKeys keys;
    derive(runKey, fileSalt, keys);
    return keys;
}

void StrongFileKeys::derive(const SecretBytes& runKey, const unsigned char* fileSalt, StrongFileKeys& keys)
{
    static constexpr unsigned char Info[] = "quorrix/v1 file keys";
    if (keys.bytes.size() != BufferSize) {
        SecretBytes& spare = spareBuffer();
        // An empty or odd-sized spare means a fresh allocation.
        keys.bytes = spare.size() == BufferSize ? std::move(spare) : SecretBytes(BufferSize);
    }
    unsigned char* const b = keys.bytes.data();
    const std::span<unsigned char, Hkdf::HashLength> prk(b + PrkAt, Hkdf::HashLength);
    Hkdf::extract({fileSalt, FileSaltSize}, runKey.view(), prk);
    Hkdf::expand(prk, {Info, sizeof Info - 1}, std::span<unsigned char>(b, PrkAt));
    sodium_memzero(prk.data(), prk.size());
    keys.meta = {b, KeySize};
    keys.stream = {b + KeySize, KeySize};
}
