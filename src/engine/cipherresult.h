#pragma once

#include "fileio/fileresult.h"

#include <QString>

// What a file cipher did with one file. Both file formats answer with these outcomes, so the batch
// run decides on one set of cases whichever format did the work; the classic cipher never answers
// Unsupported, Damaged or Declined (its header holds nothing to check beyond the password, and its
// key is the password itself).
enum class CipherOutcome {
    Done,             // the destination has its new content
    AlreadyEncrypted, // encrypting a file that already begins with the signature
    NotEncrypted,     // decrypting a file that does not begin with the signature
    WrongPassword,    // the stored key text and the given one differ
    Unsupported,      // a file of a newer program
    Damaged,          // not exactly a file this program writes
    Declined,         // the run does not make the file's key (the reason is the text shown); untouched
    Failed,           // the system or the file failed us; the reason says how
    Cancelled,        // a yield said that the program is closing; every file is as it was
};

// A file cipher's answer for one call. Nothing but the outcome and its reason: a refusal's text
// follows from the outcome (a Declined one's is its reason), a failure's reason is the operating
// system's description or a short text of the program's own (FileFailure).
struct CipherResult
{
    static inline const QString AlreadyEncryptedMessage = QStringLiteral("This file is already encrypted.");
    static inline const QString NotEncryptedMessage = QStringLiteral("This file is not encrypted.");
    static inline const QString WrongPasswordMessage = QStringLiteral("Invalid Decrypt Password.");
    static inline const QString UnsupportedMessage =
        QStringLiteral("The file was encrypted by a newer version of Quorrix and cannot be opened here.");
    static inline const QString DamagedMessage = QStringLiteral("The file is damaged or was altered.");

    CipherOutcome outcome = CipherOutcome::Done;
    // Why a Failed or Cancelled call failed; empty otherwise.
    QString reason;
    // The system's error number when a system call failed (ENOSPC, EMFILE...); 0 otherwise.
    int error = 0;

    bool done() const { return outcome == CipherOutcome::Done; }
    // A refusal: the file is not one the call takes, and was not touched.
    bool refused() const
    {
        return outcome == CipherOutcome::AlreadyEncrypted || outcome == CipherOutcome::NotEncrypted ||
               outcome == CipherOutcome::WrongPassword || outcome == CipherOutcome::Unsupported ||
               outcome == CipherOutcome::Damaged || outcome == CipherOutcome::Declined;
    }
    bool cancelled() const { return outcome == CipherOutcome::Cancelled; }

    // The text shown for a refusal ("This file is already encrypted.", ...); empty for any other
    // outcome, whose text the caller words itself.
    QString message() const
    {
        switch (outcome) {
        case CipherOutcome::AlreadyEncrypted:
            return AlreadyEncryptedMessage;
        case CipherOutcome::NotEncrypted:
            return NotEncryptedMessage;
        case CipherOutcome::WrongPassword:
            return WrongPasswordMessage;
        case CipherOutcome::Unsupported:
            return UnsupportedMessage;
        case CipherOutcome::Damaged:
            return DamagedMessage;
        case CipherOutcome::Declined:
            return reason;
        default:
            return QString();
        }
    }

    static CipherResult of(CipherOutcome outcome, const QString& reason = QString()) { return {outcome, reason}; }
    static CipherResult failed(const QString& reason) { return {CipherOutcome::Failed, reason}; }
    static CipherResult failed(const FileError& error) { return {CipherOutcome::Failed, error.reason, error.errnoValue}; }
    // Done, or the file operation's failure.
    static CipherResult from(const FileStatus& status) { return status ? CipherResult() : failed(status.error()); }
};
