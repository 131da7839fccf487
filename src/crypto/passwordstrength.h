#pragma once

#include <QString>

#include <cstddef>
#include <span>

// How long a password would hold out against someone guessing it offline, estimated with zxcvbn
// (dictionary words, names, keyboard patterns, dates, repeats and leet spellings all count for
// little), for the strong format, whose files are opened by whoever guesses the password.
//
// The estimate assumes an attacker who tries GuessesPerSecond passwords a second against the
// format's key derivation (Argon2id with 256 MiB and three passes: about that many for a rack of
// graphics cards) and finds the password after trying half of the space zxcvbn gives it.
class PasswordStrength
{
public:
    static constexpr double GuessesPerSecond = 1e4;
    // A password found sooner than this, on average, is called weak.
    static constexpr double WeakBelowSeconds = 365.25 * 24 * 3600;

    // The estimate of a password given as UTF-8 bytes (no terminator needed). The bytes are copied
    // into guarded memory for zxcvbn, which needs a terminated string, and wiped afterwards.
    static PasswordStrength estimate(std::span<const unsigned char> utf8);
    static PasswordStrength estimate(const QString& password);

    // zxcvbn's entropy of the password, in bits.
    double bits() const { return m_bits; }
    // Average seconds until the password is found.
    double secondsToGuess() const;
    bool weak() const { return secondsToGuess() < WeakBelowSeconds; }
    // "less than a second", "about 3 hours", "about 2 years", "centuries".
    QString timeToGuess() const { return describe(secondsToGuess()); }

    static QString describe(double seconds);

private:
    explicit PasswordStrength(double bits) : m_bits(bits) {}

    double m_bits = 0;
};
