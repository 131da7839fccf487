#pragma once

#include "crypto/runkey.h"
#include "crypto/secretbytes.h"
#include "crypto/strongparameters.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// The run keys one decrypting run has derived, by (t, m, run salt), all from the one password the
// run was given. Files encrypted in one run share their parameters, so a run over 10,000 of them
// hashes the password once. The password and every key sit in secret memory and are wiped when
// the cache goes, at the end of the run.
//
// Safe to use from several threads: the batch can derive on a worker thread (obtain) while the
// window's thread only looks up what is there (find).
class RunKeyCache
{
public:
    explicit RunKeyCache(const QString& password);
    RunKeyCache(const RunKeyCache&) = delete;
    RunKeyCache& operator=(const RunKeyCache&) = delete;
    ~RunKeyCache();

    // The key for these parameters, derived now when it is not cached yet (this blocks for the
    // hash); nullptr with the reason when it cannot be derived. The key stays valid as long as
    // the cache.
    const RunKey* obtain(const StrongParameters& parameters, QString* failure = nullptr);
    // Keeps a key derived elsewhere (on a worker that owns a copy of the password) under its
    // parameters, unless one is there already; the key kept.
    const RunKey* adopt(RunKey key);
    // The cached key, or nullptr; never hashes.
    const RunKey* find(const StrongParameters& parameters) const;
    // How many keys were derived (for the one-hash-per-run guarantee and its tests).
    int derivations() const;

private:
    const RunKey* findLocked(const StrongParameters& parameters) const;

    mutable std::mutex m_mutex;
    SecretBytes m_password;
    std::vector<std::unique_ptr<RunKey>> m_keys;
};
