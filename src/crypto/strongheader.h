#pragma once

#include "crypto/secretbytes.h"
#include "crypto/strongmetadata.h"
#include "crypto/strongparameters.h"
#include "fileio/strongmagic.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

class RunKey;

// The 412-byte header of a strong file (integers little-endian):
//
//     0   8  magic 89 51 52 58 0D 0A 1A 0A
//     8   1  version, 1
//     9   1  key derivation, 1 (Argon2id v1.3, one lane, 32-byte output)
//    10   2  reserved, 0
//    12   4  t, Argon2id passes
//    16   4  m, Argon2id memory in KiB
//    20  16  run salt
//    36  32  file salt
//    68  24  secretstream header of the body
//    92  32  key check, HMAC-SHA256(K_run, "quorrix/v1 key check")
//   124 288  metadata sealed with XChaCha20-Poly1305 (IETF AEAD) under K_meta, a nonce of 24 zero
//            bytes and bytes 0..123 as additional data
//
// Parsing checks everything that needs no key first, so that a file from a newer version or with
// absurd parameters is refused before the password is hashed.
class StrongHeader
{
public:
    static constexpr std::size_t Size = 412;
    static constexpr std::size_t MagicSize = StrongMagic::Size;
    static constexpr std::array<unsigned char, MagicSize> Magic = StrongMagic::Bytes;
    static constexpr unsigned char Version = 1;
    static constexpr unsigned char KeyDerivationArgon2id = 1;

    static constexpr std::size_t RunSaltAt = 20;
    static constexpr std::size_t FileSaltAt = 36;
    static constexpr std::size_t StreamHeaderAt = 68;
    static constexpr std::size_t KeyCheckAt = 92;
    static constexpr std::size_t MetadataAt = 124;
    static constexpr std::size_t MetadataSize = 288;

    enum class Problem {
        None,
        NotStrong,   // no magic
        Unsupported, // another version or key derivation: made by a newer program
        Damaged,     // cut short, reserved bytes set, parameters out of bounds
    };

    // True when the bytes begin with the magic.
    static bool startsWithMagic(std::span<const unsigned char> bytes) { return StrongMagic::startsWith(bytes); }

    // Checks what needs no key: size, magic, version, key derivation, reserved bytes, t and m.
    static std::optional<StrongHeader> parse(std::span<const unsigned char> bytes, Problem& problem);

    // The header of a new file. Nothing when the metadata's name is not a plain name.
    static std::optional<std::array<unsigned char, Size>> build(const RunKey& runKey, const unsigned char* fileSalt,
                                                                const unsigned char* streamHeader,
                                                                std::span<const unsigned char> metaKey,
                                                                const StrongMetadata& metadata);

    const StrongParameters& parameters() const { return m_parameters; }
    const unsigned char* fileSalt() const { return m_bytes.data() + FileSaltAt; }
    const unsigned char* streamHeader() const { return m_bytes.data() + StreamHeaderAt; }
    const unsigned char* keyCheck() const { return m_bytes.data() + KeyCheckAt; }
    const std::array<unsigned char, Size>& bytes() const { return m_bytes; }

    // Authenticates and opens the metadata with the file's K_meta; nothing when it does not
    // authenticate or breaks a rule of its fields.
    std::optional<StrongMetadata> openMetadata(std::span<const unsigned char> metaKey) const;

private:
    StrongHeader() = default;

    std::array<unsigned char, Size> m_bytes = {};
    StrongParameters m_parameters;
};
