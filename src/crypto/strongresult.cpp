/*
 * Builds results and turns them into text for the user: of() sets an outcome with an optional
 * reason, and failed() adds a file error's errno to a Failed result.
 */
#include "crypto/strongresult.h"

#include "fileio/filefailure.h"

QString StrongResult::message() const
{
    // Every outcome but Failed gets a fixed text and ignores reason; Failed leaves the switch and
    // returns reason as it was given.
    switch (outcome) {
    case Outcome::Ok:
        return QString();
    case Outcome::NotStrong:
        return NotEncryptedMessage;
    case Outcome::AlreadyEncrypted:
        return AlreadyEncryptedMessage;
    case Outcome::WrongPassword:
        return WrongPasswordMessage;
    case Outcome::Unsupported:
        return UnsupportedMessage;
    case Outcome::Damaged:
        return DamagedMessage;
    case Outcome::Cancelled:
        return FileFailure::Cancelled;
    case Outcome::Failed:
        break;
    }
    return reason;
}

StrongResult StrongResult::of(Outcome outcome, const QString& reason)
{
    StrongResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

StrongResult StrongResult::failed(const FileError& error)
{
    StrongResult result = of(Outcome::Failed, error.reason);
    result.error = error.errnoValue;
    return result;
}
