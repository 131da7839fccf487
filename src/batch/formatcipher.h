#pragma once

#include "engine/cipherresult.h"

#include <QString>

#include <memory>
#include <optional>

class PendingReplacement;

// One encrypted file format as the batch run uses it: each row's file goes through the same steps
// whichever format it is in. Every call answers one CipherResult and never throws; a Cancelled
// answer means a yield said that the program is closing, and the file is as it was.
//
// The new content is never put in place here: encrypt and decrypt stop at the durable point, with
// the content complete in its temporary file and the source still locked (PendingReplacement), and
// the run makes many such files durable at once before each takes its name.
class FormatCipher
{
public:
    // What a decryption would do with a file, found out before anything is written.
    struct Inspection
    {
        CipherResult result;
        // The plain name stored inside the file when its name was hidden, for the run to restore.
        std::optional<QString> sealedName;
    };

    virtual ~FormatCipher() = default;

    // Whether the file would decrypt (its format, the password or key) and the name sealed in it.
    // A format whose header is checked as the file is decrypted may answer Done without reading.
    virtual Inspection inspect(const QString& path) = 0;
    // Encrypts the file in place. `hideName`: the file is to take a hidden name, which the format
    // may note inside the file.
    virtual CipherResult encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending) = 0;
    // Decrypts source into destination (the same path for in place). A destination that does not
    // exist yet takes the source's owner, group, mode and attributes.
    virtual CipherResult decrypt(const QString& source, const QString& destination,
                                 std::unique_ptr<PendingReplacement>& pending) = 0;
};
