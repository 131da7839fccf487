/*
 * Estimates a password with zxcvbn and turns that entropy into an average time to guess and a
 * readable phrase. The QString overload encodes to UTF-8 and hands the bytes to the span overload.
 * secondsToGuess works from the stored bits alone, and describe takes any number of seconds, so it
 * can be used without an estimate.
 */
#include "crypto/passwordstrength.h"

#include "crypto/secretbytes.h"
#include "crypto/sodiumlibrary.h"

#include <QCoreApplication>

#include <sodium.h>
#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

PasswordStrength PasswordStrength::estimate(std::span<const unsigned char> utf8)
{
    // Sets libsodium up before the guarded buffer is allocated; when it cannot be, the SecretBytes
    // constructor throws std::bad_alloc.
    SodiumLibrary::ready();
    // One byte more for the terminator, so even an empty password gets a one-byte buffer holding
    // only the NUL; "abc" takes four.
    SecretBytes terminated(utf8.size() + 1);
    if (!utf8.empty()) {
        std::memcpy(terminated.data(), utf8.data(), utf8.size());
    }
    terminated.data()[utf8.size()] = 0;
    // An embedded NUL ends zxcvbn's string early: the estimate then sees fewer characters and can
    // only be lower, never flattering.
    return PasswordStrength(ZxcvbnMatch(reinterpret_cast<const char*>(terminated.data()), nullptr, nullptr));
}

PasswordStrength PasswordStrength::estimate(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    const PasswordStrength result =
        estimate(std::span(reinterpret_cast<const unsigned char*>(utf8.constData()), std::size_t(utf8.size())));
    // The UTF-8 copy lives in ordinary memory, so it is wiped as soon as the estimate is taken.
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    return result;
}

// Example: 40 bits gives 2^39, about 5.5e11 guesses, which at 1e4 a second is about 5.5e7 seconds,
// under two years.
double PasswordStrength::secondsToGuess() const
{
    // Half of 2^bits guesses; exp2 of a large entropy is simply infinite, which reads as centuries.
    return std::exp2(std::max(0.0, m_bits - 1)) / GuessesPerSecond;
}

QString PasswordStrength::describe(double seconds)
{
    struct Unit
    {
        double seconds;
        const char* one;
        const char* many;
    };
    static constexpr double Minute = 60, Hour = 3600, Day = 86400, Year = 365.25 * Day;
    // Marked for the window's translations; the command line keeps the English words.
    static const Unit units[] = {
        {Year, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 year"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n years")},
        {Year / 12, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 month"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n months")},
        {Day, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 day"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n days")},
        {Hour, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 hour"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n hours")},
        {Minute, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 minute"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n minutes")},
        {1, QT_TRANSLATE_NOOP("PasswordStrength", "about 1 second"),
         QT_TRANSLATE_NOOP("PasswordStrength", "about %n seconds")},
    };
    // Written negated so that NaN and infinity land here too, not only 100 years or more.
    if (!(seconds < 100 * Year)) {
        return QCoreApplication::translate("PasswordStrength", "centuries");
    }
    // Largest unit first, so the first one not exceeding the time wins: 5400 seconds stops at
    // hours, 1.5 rounds to 2, giving "about 2 hours".
    for (const Unit& unit : units) {
        if (seconds >= unit.seconds) {
            const int count = int(std::lround(seconds / unit.seconds));
            return count == 1 ? QCoreApplication::translate("PasswordStrength", unit.one)
                              : QCoreApplication::translate("PasswordStrength", unit.many).replace(
                                    QStringLiteral("%n"), QString::number(count));
        }
    }
    // Reached for anything under one second, zero and negatives included.
    return QCoreApplication::translate("PasswordStrength", "less than a second");
}
