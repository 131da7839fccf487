#pragma once

#include <QString>

#include <unistd.h>

#include <functional>
#include <memory>

class ConsoleOutput;
class CostlyKeyAdmission;
class KeyText;
class StopRequestYielder;
class StrongRunKey;
class clsBinaryEncryptor;

// The command line's reading commands, which never write or rename a file: "decrypt --stdout"
// writes one file's plain content to the output, "verify" checks files through and prints a line
// for each. Both formats are read. Each file is opened once: its format, a strong file's header,
// the key check and the content are all read from that one open (and locked) file, so what is
// printed or verified is the very file that was looked at. A strong file's key is derived only
// when it may be (a key dearer than Quorrix's own needs allowCostly, and a run derives at most 8
// of them); keys of files from one run are derived once, as the batch run derives them
// (StrongRunKey): on a thread of their own, abandoned at once when a stop is asked for.
//
// Since they change nothing, both follow symbolic links as any reader does, and both read "-" as
// standard input. A path that leads to something other than a regular file or a folder (a pipe,
// /dev/stdin, a process substitution, a character device) is read as a stream too: once, in
// order, never held whole. A strong stream's chunks are each authenticated before they are
// handed on, and the stream must end right after its last chunk.
class ContentReading
{
public:
    enum class Printed {
        Done,
        Failed,       // the file was refused or is damaged; a line on the error stream says why
        OutputClosed, // the reader of the output went away (a closed pipe); nothing more is said
        Stopped,      // a stop signal; the program ends by it
    };

    // The path that stands for standard input.
    static inline const QString StandardInput = QStringLiteral("-");

    // The password is taken into guarded memory at once (the strong format's normalised password
    // and the classic key text, neither hashed yet); the caller's copy can be wiped then.
    // `standardInput` is what "-" reads.
    ContentReading(const QString& password, bool allowCostly, ConsoleOutput& output,
                   std::function<bool()> stopRequested, int standardInput = STDIN_FILENO);
    ~ContentReading();

    // Writes the plain content of the file at `path` to the descriptor `fd`. A strong file's
    // chunks are written only after each authenticated: a damaged file ends the output early, with
    // a failure line; what was written before stays written.
    Printed printPlain(const QString& path, int fd);

    // Checks the file through, writing nothing: a strong file completely (every chunk, the
    // metadata with its name), a classic one as far as it can be (its header and the password). One
    // line: the status on the output stream when it passed, on the error stream when not. True
    // when it passed; false also when a stop asked to end (no line then).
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
        Strong,  // a strong file whose key is derived
        Classic, // begins like a classic file
        Refused, // the status says why not
        Stopped, // a stop came first
    };
    // One file or stream being read (contentreading.cpp).
    struct Input;

    // Opens what `path` names into `input`, the one open of it: its format, a strong file's header
    // and the decision whether its key may be derived (a dear key needs allowCostly) all come from
    // that descriptor, and so does everything read after; a strong file's key is derived then.
    // `failedPrefix` leads a system failure; `refusedLead` replaces "Not decrypted" in a refusal
    // of a dear key.
    Readable open(Input& input, const QString& path, const QString& failedPrefix, const QString& refusedLead,
                  QString& status);

    // The yield of the hashes: a stop abandons one at once.
    std::unique_ptr<StopRequestYielder> m_yielder;
    std::unique_ptr<StrongRunKey> m_runKey;
    std::unique_ptr<KeyText> m_keyText;
    std::unique_ptr<clsBinaryEncryptor> m_cipher;
    // The dear keys let through, by the batch run's rules.
    std::unique_ptr<CostlyKeyAdmission> m_costlyKeys;
    ConsoleOutput& m_output;
    std::function<bool()> m_stopRequested;
    int m_standardInput;
};
