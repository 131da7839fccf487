#pragma once

#include "engine/cipherresult.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class RunKey;
class RunKeyCache;
class SecretBytes;
struct StrongParameters;
class Yielder;

// The strong format's keys of one batch run, made from the run's password.
//
// The password is hashed once per run, on a thread of its own while the caller keeps yielding:
// for encryption when the first file needs the key, for decryption whenever a file names
// parameters that the run has not derived a key for yet (files of one run share them), and then
// only when the key admission lets it (a file's parameters can ask for a costly hash). A stop
// abandons a hash in hand at once: the thread owns a copy of the password in guarded memory, and
// drops it and the key it made when it ends. The keys are wiped when this object goes.
class StrongRunKey
{
public:
    StrongRunKey(const QString& password, Yielder& yielder);
    StrongRunKey(const StrongRunKey&) = delete;
    StrongRunKey& operator=(const StrongRunKey&) = delete;
    ~StrongRunKey();

    // Text the run shows while the password is being hashed.
    static inline const QString PreparingKeyText = QStringLiteral("Preparing the key...");
    // The reason of a Declined answer when strong encryption is asked for with an empty password.
    static inline const QString EmptyPasswordStatus =
        QStringLiteral("Strong encryption needs a password: the file was left as it was.");

    bool passwordEmpty() const;
    // How many of these are alive in the process: a run's own is gone, its keys wiped, once the
    // run ends.
    static int alive() { return s_alive.load(); }

    // The key files are written under, hashed on first need. Without it, `why` says what became of
    // the hash: Cancelled when a yield said stop, Failed with the reason otherwise.
    const RunKey* writingKey(CipherResult& why);
    // The key files are written under when it is made already; none otherwise.
    const RunKey* madeWritingKey() const { return m_writingKey.get(); }
    // Makes sure that `keys()` holds a key for these parameters: Done, Declined with the admission's
    // text, Cancelled, or Failed with the reason.
    CipherResult admitReadingKey(const StrongParameters& parameters);
    // The keys derived for reading so far.
    RunKeyCache& keys() { return *m_cache; }

    // Called before a hash starts (for example to show PreparingKeyText on the bar); false stops
    // the run there (the hash answers Cancelled).
    void setPreparingKey(std::function<bool()> preparing) { m_preparing = std::move(preparing); }
    // Asked before a key is derived for a file's parameters (never for the writer's own): an
    // empty text lets the hash go on, any other refuses the file with that status, unchanged.
    using KeyAdmission = std::function<QString(const StrongParameters& parameters)>;
    void setKeyAdmission(KeyAdmission admission) { m_admission = std::move(admission); }
    // How many times the password was hashed so far.
    int hashes() const;

private:
    static inline std::atomic<int> s_alive{0};
    bool preparing();

    // The password as the hash takes it, in secret memory.
    std::unique_ptr<SecretBytes> m_password;
    Yielder& m_yielder;
    std::unique_ptr<RunKeyCache> m_cache;
    std::unique_ptr<RunKey> m_writingKey;
    int m_writingHashes = 0;
    std::function<bool()> m_preparing;
    KeyAdmission m_admission;
};
