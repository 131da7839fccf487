#pragma once

#include "crypto/strongmetadata.h"
#include "crypto/strongparameters.h"
#include "fileio/fileresult.h"

#include <QString>

#include <optional>

// The answer of every strong-file operation: what happened, the reason of a failure, and what the
// operation learnt about the file on the way (its parameters once its header was read, its
// metadata once the password and the metadata checked out).
struct StrongResult
{
    enum class Outcome {
        Ok,
        NotStrong,        // the file does not begin with the strong format's magic
        AlreadyEncrypted, // encrypting a file that is already a strong file
        WrongPassword,    // the key check does not match
        Unsupported,      // another format version or key derivation (a newer program)
        Damaged,          // anything else that is not exactly a file this program writes
        Failed,           // the system failed us (reason says how): I/O, memory, a changed file
        Cancelled,        // the yield asked to stop; every file is as it was
    };

    static inline const QString AlreadyEncryptedMessage = QStringLiteral("This file is already encrypted.");
    static inline const QString NotEncryptedMessage = QStringLiteral("This file is not encrypted.");
    static inline const QString WrongPasswordMessage = QStringLiteral("Invalid Decrypt Password.");
    static inline const QString UnsupportedMessage =
        QStringLiteral("The file was encrypted by a newer version of Quorrix and cannot be opened here.");
    static inline const QString DamagedMessage = QStringLiteral("The file is damaged or was altered.");

    Outcome outcome = Outcome::Ok;
    QString reason;
    // The system's error number when a system call failed (ENOSPC, EMFILE...); 0 otherwise.
    int error = 0;
    std::optional<StrongParameters> parameters;
    std::optional<StrongMetadata> metadata;

    bool ok() const { return outcome == Outcome::Ok; }
    // The text for the user: the program's message for each outcome, the reason for a failure.
    QString message() const;

    static StrongResult of(Outcome outcome, const QString& reason = QString());
    // Failed, with the file operation's reason and error number.
    static StrongResult failed(const FileError& error);
};
