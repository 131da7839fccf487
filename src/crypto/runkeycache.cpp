/*
 * Holds one normalised password and the run keys derived from it, looked up by their parameters
 * under a single mutex. obtain derives and stores a missing key, adopt stores one derived
 * elsewhere, and find and derivations only read.
 */
#include "crypto/runkeycache.h"

RunKeyCache::RunKeyCache(const QString& password)
    : m_password(RunKey::normalisePassword(password))
{
}

RunKeyCache::~RunKeyCache() = default;

const RunKey* RunKeyCache::findLocked(const StrongParameters& parameters) const
{
    // A linear scan that needs m_mutex held by the caller. Keys sit behind unique_ptr, so the
    // pointers handed out stay valid as the vector grows.
    for (const std::unique_ptr<RunKey>& key : m_keys) {
        if (key->parameters() == parameters) {
            return key.get();
        }
    }
    return nullptr;
}

const RunKey* RunKeyCache::obtain(const StrongParameters& parameters, QString* failure)
{
    // Held across the hash: a second thread asking for the same key waits for it instead of
    // hashing again.
    std::lock_guard lock(m_mutex);
    if (const RunKey* key = findLocked(parameters)) {
        return key;
    }
    std::optional<RunKey> derived = RunKey::derive(m_password, parameters, failure);
    // Nothing is cached on failure, so a later call tries the hash again.
    if (!derived) {
        return nullptr;
    }
    m_keys.push_back(std::make_unique<RunKey>(std::move(*derived)));
    return m_keys.back().get();
}

const RunKey* RunKeyCache::adopt(RunKey key)
{
    std::lock_guard lock(m_mutex);
    if (const RunKey* known = findLocked(key.parameters())) {
        return known;
    }
    m_keys.push_back(std::make_unique<RunKey>(std::move(key)));
    return m_keys.back().get();
}

const RunKey* RunKeyCache::find(const StrongParameters& parameters) const
{
    std::lock_guard lock(m_mutex);
    return findLocked(parameters);
}

int RunKeyCache::derivations() const
{
    std::lock_guard lock(m_mutex);
    // Counts every cached key, adopted ones included.
    return static_cast<int>(m_keys.size());
}
