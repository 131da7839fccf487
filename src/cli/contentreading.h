#pragma once

#include <QString>

#include <functional>
#include <memory>

class ConsoleOutput;
class CostlyKeyAdmission;
class KeyText;
class RunKeyCache;
class StrongSource;
class clsBinaryEncryptor;

// The command line's reading commands, which never write or rename a file: "decrypt --stdout"
// writes one file's plain content to the output, "verify" checks files through and prints a line
// for each. Both formats are read. Each file is opened once: its format, a strong file's header,
// the key check and the content are all read from that one open (and locked) file, so what is
// printed or verified is the very file that was looked at. A strong file's key is derived only
// when it may be (a key dearer than Quorrix's own needs allowCostly, and a run derives at most 8
// of them); keys of files from one run are derived once.
class ContentReading
{
public:
    enum class Printed {
        Done,
        Failed,       // the file was refused or is damaged; a line on the error stream says why
        OutputClosed, // the reader of the output went away (a closed pipe); nothing more is said
        Stopped,      // a stop signal; the program ends by it
    };

    // The password is taken into guarded memory at once (the strong format's normalised password
    // and the classic key text, neither hashed yet); the caller's copy can be wiped then.
    ContentReading(const QString& password, bool allowCostly, ConsoleOutput& output,
                   std::function<bool()> stopRequested);
    ~ContentReading();

    // Writes the plain content of the file at `path` to the descriptor `fd`. A strong file's
    // chunks are written only after each authenticated: a damaged file ends the output early, with
    // a failure line; what was written before stays written.
    Printed printPlain(const QString& path, int fd);

    // Checks the file through, writing nothing: a strong file completely (every chunk, the
    // metadata with its name), a classic one as far as it can be (its header and the password). One
    // line: the status on the output stream when it passed, on the error stream when not. True
    // when it passed; false also when a stop asked to end.
    bool verify(const QString& path);

    static inline const QString VerifiedStrong = QStringLiteral("Verified: the whole file is authentic.");
    static inline const QString VerifiedClassic =
        QStringLiteral("Verified: the password is right. The classic format cannot show whether the content was "
                       "changed.");
    static inline const QString NotVerifiedPrefix = QStringLiteral("Could not be verified: ");
    static inline const QString PartlyWritten =
        QStringLiteral(" The output stops before the damage: what was written is authentic, but incomplete.");
    static inline const QString CannotWriteOutput = QStringLiteral("Cannot write the plain content: %1");

private:
    // What an opened file is to be read as.
    enum class Readable {
        Strong,  // a strong file whose key may be derived
        Classic, // begins like a classic file
        Refused, // the status says why not
    };

    // Opens the file at `path` into `source`, the one open of the file: its format, a strong
    // file's header and the decision whether its key may be derived (a dear key needs allowCostly)
    // all come from that descriptor, and so does everything read after. `failedPrefix` leads a
    // system failure; `refusedLead` replaces "Not decrypted" in a refusal of a dear key.
    Readable open(StrongSource& source, const QString& path, const QString& failedPrefix, const QString& refusedLead,
                  QString& status);

    std::unique_ptr<RunKeyCache> m_keys;
    std::unique_ptr<KeyText> m_keyText;
    std::unique_ptr<clsBinaryEncryptor> m_cipher;
    // The dear keys let through, by the batch run's rules.
    std::unique_ptr<CostlyKeyAdmission> m_costlyKeys;
    ConsoleOutput& m_output;
    std::function<bool()> m_stopRequested;
};
