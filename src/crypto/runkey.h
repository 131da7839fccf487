#pragma once

#include "crypto/secretbytes.h"
#include "crypto/strongparameters.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The key one run derives from the password: Argon2id v1.3 with one lane over the password in
// Unicode normal form C as UTF-8 (never trimmed), the run salt, t passes and m KiB, 32 bytes. It
// encrypts nothing itself; every file derives its own keys from it and a fresh file salt. It also
// carries its key check, HMAC-SHA256(K_run, "quorrix/v1 key check"), which a file stores so that a
// wrong password is told apart from a damaged file.
//
// Deriving takes a good part of a second and up to m of memory, and uses no Qt GUI class and no
// shared state: call it off the window's thread.
class RunKey
{
public:
    static constexpr std::size_t Size = 32;
    static constexpr std::size_t KeyCheckSize = 32;

    // The password as the hash takes it: NFC, UTF-8, in secret memory.
    static SecretBytes normalisePassword(const QString& password);

    // Derives the key for these parameters; nothing (with the reason) when they are out of the
    // accepted bounds or the system cannot give the memory.
    static std::optional<RunKey> derive(const SecretBytes& normalisedPassword, const StrongParameters& parameters,
                                        QString* failure = nullptr);
    static std::optional<RunKey> derive(const QString& password, const StrongParameters& parameters,
                                        QString* failure = nullptr);
    // The writer's key: a fresh random run salt, t = 3 and m = 256 MiB, or 64 MiB when 256 MiB
    // cannot be had.
    static std::optional<RunKey> deriveForWriting(const QString& password, QString* failure = nullptr);
    static std::optional<RunKey> deriveForWriting(const SecretBytes& normalisedPassword, QString* failure = nullptr);

    // A key derived elsewhere under these parameters, taken as it is: for the known-answer tests
    // and the fuzz targets, which must not spend a hash on every input.
    static RunKey fromDerived(const StrongParameters& parameters, SecretBytes key);

    const StrongParameters& parameters() const { return m_parameters; }
    const SecretBytes& key() const { return m_key; }
    const std::array<unsigned char, KeyCheckSize>& keyCheck() const { return m_keyCheck; }
    // Constant-time comparison with a stored key check.
    bool matchesKeyCheck(const unsigned char* stored) const;

private:
    RunKey(const StrongParameters& parameters, SecretBytes key);

    StrongParameters m_parameters;
    SecretBytes m_key;
    std::array<unsigned char, KeyCheckSize> m_keyCheck = {};
};
