#pragma once

#include "crypto/secretbytes.h"

#include <cstddef>
#include <span>

// The two keys of one file: K_meta (the metadata) and K_stream (the body), the 64 bytes of
// HKDF-SHA256 with the file salt as salt, the run key as input key material and the info
// "quorrix/v1 file keys". The file salt is fresh for every file, so the keys are too.
//
// Both keys and, while they are derived, HKDF's pseudo-random key live in one secret buffer. meta
// and stream view it, and stay valid when the keys are moved. A guarded allocation costs several
// system calls (map, protect, lock, and as many to give it back), which counted on runs of
// thousands of small files: when the keys go, their buffer is wiped and kept for the next keys
// derived on the same thread (one spare per thread, freed when the thread ends).
struct StrongFileKeys
{
    static constexpr std::size_t FileSaltSize = 32;
    static constexpr std::size_t KeySize = 32;

    StrongFileKeys() = default;
    StrongFileKeys(StrongFileKeys&&) noexcept = default;
    StrongFileKeys& operator=(StrongFileKeys&&) noexcept = default;
    ~StrongFileKeys();

    SecretBytes bytes;
    std::span<const unsigned char> meta;
    std::span<const unsigned char> stream;

    static StrongFileKeys derive(const SecretBytes& runKey, const unsigned char* fileSalt);
    // The same into keys, reusing their buffer when they have one, for a caller that derives the
    // keys of many files and keeps them no longer than it needs them.
    static void derive(const SecretBytes& runKey, const unsigned char* fileSalt, StrongFileKeys& keys);
};
