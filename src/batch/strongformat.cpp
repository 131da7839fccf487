#include "batch/strongformat.h"

#include "batch/strongrunkey.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongresult.h"
#include "fileio/pendingreplacement.h"

namespace {

CipherResult answerOf(const StrongResult& result)
{
    switch (result.outcome) {
    case StrongResult::Outcome::Ok:
        return CipherResult();
    case StrongResult::Outcome::NotStrong:
        return CipherResult::of(CipherOutcome::NotEncrypted);
    case StrongResult::Outcome::AlreadyEncrypted:
        return CipherResult::of(CipherOutcome::AlreadyEncrypted);
    case StrongResult::Outcome::WrongPassword:
        return CipherResult::of(CipherOutcome::WrongPassword);
    case StrongResult::Outcome::Unsupported:
        return CipherResult::of(CipherOutcome::Unsupported);
    case StrongResult::Outcome::Damaged:
        return CipherResult::of(CipherOutcome::Damaged);
    case StrongResult::Outcome::Cancelled:
        return CipherResult::of(CipherOutcome::Cancelled, result.message());
    case StrongResult::Outcome::Failed:
        break;
    }
    return CipherResult::failed(result.reason);
}

} // namespace

StrongFormat::StrongFormat(StrongRunKey& keys, Yielder& yielder, Progress progress)
    : m_keys(keys)
    , m_cipher(std::make_unique<StrongFileCipher>())
    , m_progress(std::move(progress))
{
    m_cipher->setYielder(&yielder);
    QObject::connect(m_cipher.get(), &StrongFileCipher::progress, m_cipher.get(), [this](qint64 done, qint64 total) {
        if (m_progress) {
            m_progress(done, total);
        }
    });
}

StrongFormat::~StrongFormat() = default;

FormatCipher::Inspection StrongFormat::inspect(const QString& path)
{
    Inspection inspection;
    StrongResult result = m_cipher->readParameters(path);
    if (result.ok()) {
        inspection.result = m_keys.admitReadingKey(*result.parameters);
        if (!inspection.result.done()) {
            return inspection;
        }
        result = m_cipher->inspect(path, m_keys.keys());
    }
    inspection.result = answerOf(result);
    if (result.ok() && result.metadata->nameHidden) {
        inspection.sealedName = result.metadata->name;
    }
    return inspection;
}

CipherResult StrongFormat::encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending)
{
    // Before the key is made, a look at the file's first bytes spares a list of encrypted files the
    // hash; once it is made, the cipher's own look on the descriptor it encrypts is enough.
    const RunKey* key = m_keys.madeWritingKey();
    if (!key) {
        switch (StrongFileCipher::classify(path)) {
        case StrongFileCipher::FileKind::Strong:
        case StrongFileCipher::FileKind::Classic:
            // Either format counts: encrypting an encrypted file again would only bury it deeper.
            return CipherResult::of(CipherOutcome::AlreadyEncrypted);
        case StrongFileCipher::FileKind::Unreadable:
        case StrongFileCipher::FileKind::Plain:
            break;
        }
        if (m_keys.passwordEmpty()) {
            return CipherResult::of(CipherOutcome::Declined, StrongRunKey::EmptyPasswordStatus);
        }
        CipherResult why;
        key = m_keys.writingKey(why);
        if (!key) {
            return why;
        }
    }
    // The cipher looks at the file's first bytes again on the descriptor it encrypts: another run
    // may have encrypted it while the key was made.
    return answerOf(m_cipher->encryptPending(path, path, *key, PathText::GetFileName(path), hideName, pending));
}

CipherResult StrongFormat::decrypt(const QString& source, const QString& destination,
                                   std::unique_ptr<PendingReplacement>& pending)
{
    // Inspected before: the key is in the run's keys, or the cipher refuses the file there.
    return answerOf(m_cipher->decryptPending(source, destination, m_keys.keys(), pending));
}
