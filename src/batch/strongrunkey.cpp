/*
 * Makes and holds one run's strong keys: the writing key once, on first need, and one reading key
 * for each new set of file parameters. Both are hashed off-thread through runUnlessStopped while
 * the caller yields. Before a hash, both paths ask the preparing callback, and a false answer
 * returns Cancelled. Reading also asks the admission callback first. Construction and destruction
 * move the live-instance counter up and down.
 */
#include "batch/strongrunkey.h"

#include "common/yielder.h"
#include "common/yieldingwait.h"
#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/secretbytes.h"
#include "fileio/filefailure.h"

#include <memory>
#include <optional>

namespace {

// What a hash on a worker hands back: the key, or why there is none.
struct Derived
{
    // Empty when the hash failed; failure then holds the reason.
    std::optional<RunKey> key;
    QString failure;
};

} // namespace

StrongRunKey::StrongRunKey(const QString& password, Yielder& yielder)
    : m_password(std::make_unique<SecretBytes>(RunKey::normalisePassword(password)))
    , m_yielder(yielder)
    , m_cache(std::make_unique<RunKeyCache>(password))
{
    ++s_alive;
}

StrongRunKey::~StrongRunKey()
{
    --s_alive;
}

bool StrongRunKey::passwordEmpty() const
{
    return m_password->size() == 0;
}

int StrongRunKey::hashes() const
{
    return m_writingHashes + m_cache->derivations();
}

bool StrongRunKey::preparing()
{
    // With no callback set, a hash may always start.
    return !m_preparing || m_preparing();
}

const RunKey* StrongRunKey::writingKey(CipherResult& why)
{
    // Once made, the writing key serves every later file without another hash.
    if (m_writingKey) {
        return m_writingKey.get();
    }
    if (!preparing()) {
        why = CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
        return nullptr;
    }
    // The worker owns its copy of the password: a stop leaves it running without us.
    auto password = std::make_shared<const SecretBytes>(m_password->data(), m_password->size());
    std::optional<Derived> derived = runUnlessStopped(m_yielder, [password] {
        Derived result;
        result.key = RunKey::deriveForWriting(*password, &result.failure);
        return result;
    });
    // Counted even when a stop abandoned the hash, so hashes() includes a started but cancelled
    // writing hash.
    ++m_writingHashes;
    if (!derived) {
        why = CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
        return nullptr;
    }
    if (!derived->key) {
        why = CipherResult::failed(derived->failure);
        return nullptr;
    }
    m_writingKey = std::make_unique<RunKey>(std::move(*derived->key));
    return m_writingKey.get();
}

CipherResult StrongRunKey::admitReadingKey(const StrongParameters& parameters)
{
    // A key already derived for these parameters needs neither admission nor a hash.
    if (m_cache->find(parameters)) {
        return CipherResult();
    }
    // The parameters come from the file: whoever made it chose what the hash costs us.
    if (m_admission) {
        const QString refusal = m_admission(parameters);
        if (!refusal.isEmpty()) {
            return CipherResult::of(CipherOutcome::Declined, refusal);
        }
    }
    if (!preparing()) {
        return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
    }
    auto password = std::make_shared<const SecretBytes>(m_password->data(), m_password->size());
    // The parameters are captured by value, so the worker keeps its own copy if a stop leaves it
    // running.
    std::optional<Derived> derived = runUnlessStopped(m_yielder, [password, parameters] {
        Derived result;
        result.key = RunKey::derive(*password, parameters, &result.failure);
        return result;
    });
    if (!derived) {
        return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
    }
    if (!derived->key) {
        return CipherResult::failed(derived->failure);
    }
    // Later files naming the same parameters find this key and skip the hash.
    m_cache->adopt(std::move(*derived->key));
    return CipherResult();
}
