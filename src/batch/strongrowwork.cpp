#include "batch/strongrowwork.h"

#include "batch/batchrun.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "common/yieldingwait.h"
#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/secretbytes.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongresult.h"
#include "fileio/batchfiles.h"

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace {

constexpr int HiddenNameAttempts = 8;

// What a hash on a worker hands back: the key, or why there is none.
struct Derived
{
    std::optional<RunKey> key;
    QString failure;
};

using Result = StrongRowWork::Result;
using Kind = StrongRowWork::Kind;

// A failure: the usual failure text, then what went wrong when that is known.
Result failedWith(const QString& failureText, const QString& reason, const QString& path)
{
    return {Kind::Failed, reason.isEmpty() ? failureText : failureText + QStringLiteral(": ") + reason, path, false,
            reason};
}

// A row done whose file keeps the name it has; the note (" Name kept: ...") follows the done text.
Result doneNameKept(const QString& doneText, const QString& note, const QString& path)
{
    return {Kind::Done, doneText + note, path, true, note.trimmed()};
}

// A file the cipher did not finish: the refusals speak for themselves, failures say what went
// wrong after the usual failure text.
Result unfinished(const StrongResult& result, const QString& failureText, const QString& path)
{
    switch (result.outcome) {
    case StrongResult::Outcome::Failed:
        return failedWith(failureText, result.reason, path);
    case StrongResult::Outcome::Cancelled:
        return {Kind::Cancelled, result.message(), path};
    default:
        return {Kind::Refused, result.message(), path};
    }
}

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StatementFailure& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure.");
    }
}

} // namespace

StrongRowWork::StrongRowWork(const QString& password, Yielder& yielder, Progress progress)
    : m_password(std::make_unique<SecretBytes>(RunKey::normalisePassword(password)))
    , m_yielder(yielder)
    , m_cipher(std::make_unique<StrongFileCipher>())
    , m_cache(std::make_unique<RunKeyCache>(password))
    , m_progress(std::move(progress))
{
    m_cipher->setYielder(&m_yielder);
    QObject::connect(m_cipher.get(), &StrongFileCipher::progress, m_cipher.get(), [this](qint64 done, qint64 total) {
        if (m_progress) {
            m_progress(done, total);
        }
    });
}

StrongRowWork::~StrongRowWork() = default;

int StrongRowWork::hashes() const
{
    return m_writingHashes + m_cache->derivations();
}

bool StrongRowWork::ensureWritingKey(QString& failure, bool& cancelled)
{
    if (m_writingKey) {
        return true;
    }
    if (m_preparing) {
        m_preparing();
    }
    // The worker owns its copy of the password: a stop leaves it running without us.
    auto password = std::make_shared<const SecretBytes>(m_password->data(), m_password->size());
    std::optional<Derived> derived = runUnlessStopped(m_yielder, [password] {
        Derived result;
        result.key = RunKey::deriveForWriting(*password, &result.failure);
        return result;
    });
    ++m_writingHashes;
    if (!derived) {
        cancelled = true;
        return false;
    }
    if (!derived->key) {
        failure = derived->failure;
        return false;
    }
    m_writingKey = std::make_unique<RunKey>(std::move(*derived->key));
    return true;
}

StrongRowWork::Result StrongRowWork::encrypt(const QString& path, bool hideName)
{
    const QString encryptFailed = BatchRun::EncryptFailed;
    switch (StrongFileCipher::classify(path)) {
    case StrongFileCipher::FileKind::Strong:
    case StrongFileCipher::FileKind::Classic:
        // Either format counts: encrypting an encrypted file again would only bury it deeper.
        return {Kind::Refused, StrongResult::AlreadyEncryptedMessage, path};
    case StrongFileCipher::FileKind::Unreadable:
    case StrongFileCipher::FileKind::Plain:
        break;
    }
    if (m_password->size() == 0) {
        return {Kind::Refused, EmptyPasswordStatus, path};
    }
    QString failure;
    bool cancelled = false;
    if (!ensureWritingKey(failure, cancelled)) {
        if (cancelled) {
            return {Kind::Cancelled, QString(), path};
        }
        return failedWith(encryptFailed, failure, path);
    }
    const StrongResult result = m_cipher->encrypt(path, path, *m_writingKey, PathText::GetFileName(path), hideName);
    if (!result.ok()) {
        return unfinished(result, encryptFailed, path);
    }
    if (!hideName) {
        return {Kind::Done, BatchRun::DoneEncrypting, path};
    }
    return renameHidden(path, BatchRun::DoneEncrypting);
}

StrongRowWork::Result StrongRowWork::renameHidden(const QString& path, const QString& doneText)
{
    // A random name is almost never taken; when it is, another one is drawn.
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        const QString target = PathText::GetFilePath(path) + StrongFileCipher::randomHiddenName();
        try {
            const BatchFiles::Rename renamed = BatchFiles::renameProcessedFile(path, target, FileFormat::Strong);
            if (renamed == BatchFiles::Rename::Done) {
                return {Kind::Done, doneText, target};
            }
            if (renamed == BatchFiles::Rename::NameTooLong) {
                // Every random name has the same length: another draw would fail the same way.
                return doneNameKept(doneText, BatchRun::HiddenNameTooLong, path);
            }
        } catch (...) {
            // The content is encrypted; only the name could not be hidden.
            return doneNameKept(doneText, QStringLiteral(" Name kept: ") + describe(std::current_exception()), path);
        }
    }
    return doneNameKept(doneText, BatchRun::NameTaken, path);
}

StrongRowWork::Result StrongRowWork::decrypt(const QString& path)
{
    const QString decryptFailed = BatchRun::DecryptFailed;
    StrongResult result = m_cipher->readParameters(path);
    if (!result.ok()) {
        return unfinished(result, decryptFailed, path);
    }
    const StrongParameters parameters = *result.parameters;
    if (!m_cache->find(parameters)) {
        // The parameters come from the file: whoever made it chose what the hash costs us.
        if (m_admission) {
            const QString refusal = m_admission(parameters);
            if (!refusal.isEmpty()) {
                return {Kind::Refused, refusal, path};
            }
        }
        if (m_preparing) {
            m_preparing();
        }
        auto password = std::make_shared<const SecretBytes>(m_password->data(), m_password->size());
        std::optional<Derived> derived = runUnlessStopped(m_yielder, [password, parameters] {
            Derived result;
            result.key = RunKey::derive(*password, parameters, &result.failure);
            return result;
        });
        if (!derived) {
            return {Kind::Cancelled, QString(), path};
        }
        if (!derived->key) {
            return failedWith(decryptFailed, derived->failure, path);
        }
        m_cache->adopt(std::move(*derived->key));
    }

    // Everything is checked before anything is written: the password, the metadata, the name.
    result = m_cipher->inspect(path, *m_cache);
    if (!result.ok()) {
        return unfinished(result, decryptFailed, path);
    }
    const StrongMetadata metadata = *result.metadata;
    const QString restoredPath = PathText::GetFilePath(path) + metadata.name;
    const bool restore = metadata.nameHidden && restoredPath != path;
    const std::optional<struct stat> before = BatchFiles::factsOf(path);
    const bool nameTaken = restore && BatchFiles::nameTaken(restoredPath);
    if (!restore || nameTaken || !before) {
        result = m_cipher->decrypt(path, path, *m_cache);
        if (!result.ok()) {
            return unfinished(result, decryptFailed, path);
        }
        return nameTaken ? doneNameKept(BatchRun::DoneDecrypting, BatchRun::NameTaken, path)
                         : Result{Kind::Done, BatchRun::DoneDecrypting, path};
    }
    // The plain file appears under the restored name (never replacing anything) before the
    // encrypted one goes, so a kill in between leaves both.
    result = m_cipher->decrypt(path, restoredPath, *m_cache);
    if (!result.ok()) {
        return unfinished(result, decryptFailed, path);
    }
    try {
        BatchFiles::removeDecryptedSource(path, *before);
    } catch (...) {
        return {Kind::Done,
                BatchRun::DoneDecrypting + QStringLiteral(" The encrypted file was kept: ") +
                    describe(std::current_exception()),
                restoredPath};
    }
    return {Kind::Done, BatchRun::DoneDecrypting, restoredPath};
}
