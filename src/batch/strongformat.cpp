#include "batch/strongformat.h"

#include "batch/strongrunkey.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongresult.h"
#include "crypto/strongsource.h"
#include "fileio/pendingreplacement.h"
#include "fileio/sourcefile.h"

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
    return {CipherOutcome::Failed, result.reason, result.error};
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

std::unique_ptr<StrongSource> StrongFormat::takeOpened(const QString& path)
{
    std::unique_ptr<StrongSource> opened = std::move(m_opened);
    return opened && opened->path() == path ? std::move(opened) : nullptr;
}

bool StrongFormat::recognises(const QString& path)
{
    m_opened.reset();
    m_unrecognised.reset();
    auto file = std::make_unique<StrongSource>();
    const StrongResult opened = m_cipher->open(path, *file);
    switch (opened.outcome) {
    case StrongResult::Outcome::Ok:
        m_opened = std::move(file);
        return true;
    case StrongResult::Outcome::Unsupported:
    case StrongResult::Outcome::Damaged:
        // The magic is there: the inspection says what is wrong with the rest.
        return true;
    case StrongResult::Outcome::NotStrong:
        m_unrecognised = file->takeFile();
        return false;
    default:
        // A file that can't be opened or read: the classic way reports it.
        return false;
    }
}

std::unique_ptr<SourceFile> StrongFormat::takeUnrecognised()
{
    return std::move(m_unrecognised);
}

FormatCipher::Inspection StrongFormat::inspect(const QString& path)
{
    Inspection inspection;
    std::unique_ptr<StrongSource> file = takeOpened(path);
    StrongResult result;
    if (file) {
        result.parameters = file->header().parameters();
    } else {
        file = std::make_unique<StrongSource>();
        result = m_cipher->open(path, *file);
    }
    if (result.ok()) {
        // The hash this may take runs with the file held open and locked.
        inspection.result = m_keys.admitReadingKey(*result.parameters);
        if (!inspection.result.done()) {
            return inspection;
        }
        result = m_cipher->check(*file, m_keys.keys());
    }
    inspection.result = answerOf(result);
    if (result.ok()) {
        if (result.metadata->nameHidden) {
            inspection.sealedName = result.metadata->name;
        }
        m_opened = std::move(file);
    }
    return inspection;
}

CipherResult StrongFormat::encrypt(const QString& path, bool hideName, std::unique_ptr<PendingReplacement>& pending)
{
    m_opened.reset();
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
    // Inspected before: the file is still open from there, checked, and is decrypted as it is.
    if (std::unique_ptr<StrongSource> inspected = takeOpened(source); inspected && inspected->checked()) {
        return answerOf(m_cipher->decryptPending(std::move(inspected), destination, pending));
    }
    // Otherwise the key is in the run's keys, or the cipher refuses the file there.
    return answerOf(m_cipher->decryptPending(source, destination, m_keys.keys(), pending));
}
