#pragma once

#include "cli/passwordbytes.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Where the command line gets its password: the first line of a password file (or of standard
// input, for the file "-"), else the environment variable, else a prompt on the terminal without
// echo (twice when a typing mistake would lock files under a password nobody knows). Never the
// command line. The bytes pass only through guarded memory (PasswordBytes); a password file is
// never read beyond the longest password and its line end.
//
// Every source is held to the same rules: not empty, at most 4096 bytes, valid UTF-8, and not
// beginning with a byte-order mark (decoding would drop it, and the password be another).
namespace PasswordSource {

inline const QString EnvironmentVariable = QStringLiteral("QUORRIX_PASSWORD");
// The password file that stands for standard input.
inline const QByteArray StandardInput = QByteArrayLiteral("-");

struct Request
{
    // The password file's name as the system takes it, and as it is shown.
    std::optional<QByteArray> file;
    QString fileShown;
    // Ask twice on a prompt, and take the password only when both agree.
    bool confirm = false;
};

// The password by the rules above; nothing, with the reason in `problem`, when there is none or it
// is refused.
std::optional<PasswordBytes> obtain(const Request& request, QString& problem);

// The first line of what `fd` reads, without its line end ("\n" or "\r\n"), into `password`; at
// most the longest password and its line end are read. False with errno's value in `error` when a
// read fails.
bool readFirstLine(int fd, PasswordBytes& password, int& error);

// The password as text for the run: nothing when encrypting in the classic format and the password
// holds characters that format cannot store (`problem` says so).
std::optional<QString> toText(const PasswordBytes& password, bool classicEncryption, QString& problem);

// For the strong format, whose files are opened by whoever guesses the password: how soon a weak
// password would be guessed offline, in PasswordStrength's words ("about 3 hours"); nothing for a
// password that holds out a year or more.
std::optional<QString> weakness(const PasswordBytes& password);

// Overwrites the characters of a string this program holds alone with zeros, then empties it. A
// string that shares its characters with another holder is only let go: they still belong to
// that holder, which wipes them (or not) when it is done.
void wipe(QString& text);

} // namespace PasswordSource
