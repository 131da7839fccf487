/*
 * Turns a password into a run key and its key check. normalisePassword fixes the password's bytes,
 * and derive checks the library and the parameters before running Argon2id into guarded memory.
 * deriveForWriting picks fresh parameters and retries once with less memory. Every path ends in
 * the private constructor, which computes the key check from the finished key. Failures come back
 * as an empty optional with an optional reason, while a failed SecretBytes allocation still throws
 * std::bad_alloc.
 */
#include "crypto/runkey.h"

#include "crypto/sodiumlibrary.h"

#include <QStringEncoder>

#include <sodium.h>

#include <utility>

namespace {

const QString NoLibrary = QStringLiteral("The cryptography library could not be started.");
const QString OutOfBounds = QStringLiteral("The key parameters are out of the accepted range.");
const QString NoMemory = QStringLiteral("Not enough memory to derive the key from the password.");

constexpr char KeyCheckLabel[] = "quorrix/v1 key check";

} // namespace

SecretBytes RunKey::normalisePassword(const QString& password)
{
    QString normalised = password.normalized(QString::NormalizationForm_C);
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace gives an upper bound for this many UTF-16 units, so the buffer may be larger
    // than the text; the exact length comes from where appendToBuffer stopped.
    SecretBytes buffer(static_cast<std::size_t>(encoder.requiredSpace(normalised.size())));
    char* end = encoder.appendToBuffer(reinterpret_cast<char*>(buffer.data()), normalised);
    const std::size_t length = static_cast<std::size_t>(end - reinterpret_cast<char*>(buffer.data()));
    // The normalised copy is ours: wipe it (data() detaches it from the caller's string first).
    if (!normalised.isEmpty()) {
        sodium_memzero(normalised.data(), static_cast<std::size_t>(normalised.size()) * sizeof(QChar));
    }
    // Copies only the encoded bytes into a buffer of exact size; the oversized one is freed, and
    // so wiped, on return.
    return SecretBytes(buffer.data(), length);
}

std::optional<RunKey> RunKey::derive(const SecretBytes& normalisedPassword, const StrongParameters& parameters,
                                     QString* failure)
{
    if (!SodiumLibrary::ready()) {
        if (failure) {
            *failure = NoLibrary;
        }
        return std::nullopt;
    }
    if (!parameters.withinBounds()) {
        if (failure) {
            *failure = OutOfBounds;
        }
        return std::nullopt;
    }
    SecretBytes key(Size);
    // An empty password still needs a valid pointer.
    static const unsigned char nothing = 0;
    const char* password =
        normalisedPassword.isEmpty() ? reinterpret_cast<const char*>(&nothing)
                                     : reinterpret_cast<const char*>(normalisedPassword.data());
    // Memory goes to libsodium in bytes, multiplied in size_t: 262144 KiB becomes 268435456 bytes,
    // that is 256 MiB.
    if (crypto_pwhash(key.data(), Size, password, normalisedPassword.size(), parameters.runSalt.data(),
                      parameters.passes, std::size_t(parameters.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        if (failure) {
            *failure = NoMemory;
        }
        return std::nullopt;
    }
    return RunKey(parameters, std::move(key));
}

std::optional<RunKey> RunKey::derive(const QString& password, const StrongParameters& parameters, QString* failure)
{
    return derive(normalisePassword(password), parameters, failure);
}

std::optional<RunKey> RunKey::deriveForWriting(const QString& password, QString* failure)
{
    // Checked before normalising because SecretBytes throws std::bad_alloc when the library is
    // unusable; this way the caller gets an empty result with its reason instead.
    if (!SodiumLibrary::ready()) {
        if (failure) {
            *failure = NoLibrary;
        }
        return std::nullopt;
    }
    return deriveForWriting(normalisePassword(password), failure);
}

std::optional<RunKey> RunKey::deriveForWriting(const SecretBytes& normalised, QString* failure)
{
    if (!SodiumLibrary::ready()) {
        if (failure) {
            *failure = NoLibrary;
        }
        return std::nullopt;
    }
    StrongParameters parameters;
    parameters.passes = StrongParameters::WriterPasses;
    parameters.memoryKiB = StrongParameters::WriterMemoryKiB;
    // Each writing run draws a new salt, so two runs with the same password still derive different
    // keys.
    randombytes_buf(parameters.runSalt.data(), parameters.runSalt.size());
    // No failure text is passed on the first try: only the fallback's reason reaches the caller.
    if (std::optional<RunKey> key = derive(normalised, parameters)) {
        return key;
    }
    // crypto_pwhash fails only when it cannot allocate its memory: try the smaller size.
    parameters.memoryKiB = StrongParameters::FallbackMemoryKiB;
    return derive(normalised, parameters, failure);
}

RunKey RunKey::fromDerived(const StrongParameters& parameters, SecretBytes key)
{
    return RunKey(parameters, std::move(key));
}

RunKey::RunKey(const StrongParameters& parameters, SecretBytes key)
    : m_parameters(parameters)
    , m_key(std::move(key))
{
    // The key check is computed once, here, so every RunKey carries one matching its key,
    // whichever way it was made.
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, m_key.data(), m_key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(KeyCheckLabel),
                                  sizeof KeyCheckLabel - 1);
    crypto_auth_hmacsha256_final(&state, m_keyCheck.data());
    // The HMAC state holds material derived from the key, so it is wiped before it leaves the
    // stack.
    sodium_memzero(&state, sizeof state);
}

// stored must point at KeyCheckSize readable bytes.
bool RunKey::matchesKeyCheck(const unsigned char* stored) const
{
    return sodium_memcmp(m_keyCheck.data(), stored, KeyCheckSize) == 0;
}
