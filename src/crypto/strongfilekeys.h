#pragma once

#include "crypto/secretbytes.h"

#include <cstddef>

// The two keys of one file: K_meta (the metadata) and K_stream (the body), the 64 bytes of
// HKDF-SHA256 with the file salt as salt, the run key as input key material and the info
// "quorrix/v1 file keys". The file salt is fresh for every file, so the keys are too.
struct StrongFileKeys
{
    static constexpr std::size_t FileSaltSize = 32;
    static constexpr std::size_t KeySize = 32;

    SecretBytes meta;
    SecretBytes stream;

    static StrongFileKeys derive(const SecretBytes& runKey, const unsigned char* fileSalt);
};
