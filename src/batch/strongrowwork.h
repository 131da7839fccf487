#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>

class RunKey;
class RunKeyCache;
class SecretBytes;
class StrongFileCipher;
struct StrongParameters;
class Yielder;

// One row of a batch run in the strong format: the row's file encrypted under the run's key, or a
// strong file decrypted, its name hidden or restored, and the status the row shows.
//
// The password is hashed once per run, on a thread of its own while the caller keeps yielding:
// for encryption when the first file needs the key, for decryption whenever a file names
// parameters that the run has not derived a key for yet (files of one run share them), and then
// only when the key admission lets it (a file's parameters can ask for a costly hash). A stop
// abandons a hash in hand at once: the thread owns a copy of the password in guarded memory, and
// drops it and the key it made when it ends.
//
// Names: a hidden name is 26 random characters and ".qrx"; the real name lives only inside the
// file's authenticated metadata. No rename ever replaces anything: a taken name leaves the file
// under the name it has, with its new content, and the status says so. Decrypting a hidden name
// writes the plain file under the restored name first and removes the encrypted one only then.
class StrongRowWork
{
public:
    enum class Kind {
        Done,      // done; the status may say that the name was kept
        Refused,   // left as it was: already encrypted, not encrypted, wrong password, damaged
        Failed,    // left as it was: the system failed (the status gives the reason)
        Cancelled, // a yield said that the program is closing; the file is as it was
    };

    struct Result
    {
        Result(Kind resultKind, QString resultStatus, QString resultPath, bool keptName = false,
               QString resultDetail = QString())
            : kind(resultKind)
            , status(std::move(resultStatus))
            , path(std::move(resultPath))
            , nameKept(keptName)
            , detail(std::move(resultDetail))
        {
        }

        Kind kind = Kind::Done;
        QString status;
        // The file's path after the row (differs after a rename).
        QString path;
        // Done, and the file keeps the name it had (the status says why).
        bool nameKept = false;
        // Why the name was kept, or for a failure the system's reason: the status without the
        // done or failure text before it. Empty otherwise.
        QString detail;
    };

    // Progress of the file in hand: plain bytes done of its size.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    StrongRowWork(const QString& password, Yielder& yielder, Progress progress);
    StrongRowWork(const StrongRowWork&) = delete;
    StrongRowWork& operator=(const StrongRowWork&) = delete;
    ~StrongRowWork();

    // Text the run shows while the password is being hashed.
    static inline const QString PreparingKeyText = QStringLiteral("Preparing the key...");
    // Status when a strong file is met with an empty password (the run refuses to encrypt with one
    // before any file; decrypting meets strong files row by row).
    static inline const QString EmptyPasswordStatus =
        QStringLiteral("Strong encryption needs a password: the file was left as it was.");

    Result encrypt(const QString& path, bool hideName);
    // Classic files are not taken here: the caller routes by StrongFileCipher::classify.
    Result decrypt(const QString& path);

    // Called before a hash starts (for example to show PreparingKeyText on the bar).
    void setPreparingKey(std::function<void()> preparing) { m_preparing = std::move(preparing); }
    // Asked before a key is derived for a file's parameters (never for the writer's own): an
    // empty text lets the hash go on, any other refuses the file with that status, unchanged.
    using KeyAdmission = std::function<QString(const StrongParameters& parameters)>;
    void setKeyAdmission(KeyAdmission admission) { m_admission = std::move(admission); }
    // How many times the password was hashed so far.
    int hashes() const;

private:
    bool ensureWritingKey(QString& failure, bool& cancelled);
    Result renameHidden(const QString& path, const QString& doneText);

    // The password as the hash takes it, in secret memory.
    std::unique_ptr<SecretBytes> m_password;
    Yielder& m_yielder;
    std::unique_ptr<StrongFileCipher> m_cipher;
    std::unique_ptr<RunKeyCache> m_cache;
    std::unique_ptr<RunKey> m_writingKey;
    int m_writingHashes = 0;
    Progress m_progress;
    std::function<void()> m_preparing;
    KeyAdmission m_admission;
};
