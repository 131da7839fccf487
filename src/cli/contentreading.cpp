#include "cli/contentreading.h"

#include "batch/batchrun.h"
#include "batch/costlykeyadmission.h"
#include "cli/consoleoutput.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongplainreader.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/keytext.h"
#include "fileio/filefailure.h"
#include "fileio/sourcefile.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using FileKind = StrongFileCipher::FileKind;
using Outcome = StrongResult::Outcome;

// Writes all of it, however the system cuts it up; the system's error number, 0 on success.
int writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return 0;
}

// Why a file that is neither format's nor plain could not be looked at.
QString unreadableReason(const QString& path)
{
    SourceFile file;
    return file.open(path) ? FileFailure::Changed : file.failure();
}

QString strongStatus(const StrongResult& result, const QString& failedPrefix)
{
    return result.outcome == Outcome::Failed ? failedPrefix + result.reason : result.message();
}

QString classicStatus(const CipherResult& result, const QString& failedPrefix)
{
    return result.refused() ? result.message() : failedPrefix + result.reason;
}

const QString DecryptFailedPrefix = BatchRun::DecryptFailed + QStringLiteral(": ");

} // namespace

ContentReading::ContentReading(const QString& password, bool allowCostly, ConsoleOutput& output,
                               std::function<bool()> stopRequested)
    : m_keys(std::make_unique<RunKeyCache>(password))
    , m_keyText(std::make_unique<KeyText>(password))
    , m_cipher(std::make_unique<clsBinaryEncryptor>())
    , m_costlyKeys(std::make_unique<CostlyKeyAdmission>([allowCostly] {
        return allowCostly ? BatchSource::CostlyKeys::Allow : BatchSource::CostlyKeys::Refuse;
    }))
    , m_output(output)
    , m_stopRequested(std::move(stopRequested))
{
}

ContentReading::~ContentReading() = default;

QString ContentReading::strongRefusal(const QString& path, const QString& failedPrefix, const QString& refusedLead)
{
    const StrongResult header = StrongFileCipher().readParameters(path);
    if (!header.ok()) {
        return strongStatus(header, failedPrefix);
    }
    QString refusal = m_costlyKeys->admit(*header.parameters);
    return refusal.replace(QStringLiteral("Not decrypted"), refusedLead);
}

ContentReading::Printed ContentReading::printPlain(const QString& path, int fd)
{
    const QByteArray native = QFile::encodeName(path);
    const auto fail = [&](const QString& status) {
        m_output.fileOutcome(false, native, status);
        return Printed::Failed;
    };
    int writeError = 0;
    qint64 written = 0;
    const auto sink = [&](const unsigned char* data, std::size_t size) {
        writeError = writeAll(fd, data, size);
        written += writeError == 0 ? qint64(size) : 0;
        return writeError == 0;
    };
    const auto goOn = [this] { return !m_stopRequested(); };
    // Whatever stopped the read: the output, a signal, or the file itself.
    const auto ended = [&](bool cancelled, const QString& status) {
        if (writeError == EPIPE) {
            return Printed::OutputClosed;
        }
        if (writeError != 0) {
            return fail(CannotWriteOutput.arg(QString::fromLocal8Bit(std::strerror(writeError))));
        }
        if (cancelled) {
            return Printed::Stopped;
        }
        return fail(status);
    };

    switch (StrongFileCipher::classify(path)) {
    case FileKind::Unreadable:
        return fail(DecryptFailedPrefix + unreadableReason(path));
    case FileKind::Plain:
        return fail(CipherResult::NotEncryptedMessage);
    case FileKind::Strong: {
        if (const QString refusal = strongRefusal(path, DecryptFailedPrefix, QStringLiteral("Not decrypted"));
            !refusal.isEmpty()) {
            return fail(refusal);
        }
        const StrongResult result = StrongPlainReader().read(path, *m_keys, sink, goOn);
        if (result.ok()) {
            return Printed::Done;
        }
        QString status = strongStatus(result, DecryptFailedPrefix);
        if (result.outcome == Outcome::Damaged && written > 0) {
            status += PartlyWritten;
        }
        return ended(result.outcome == Outcome::Cancelled, status);
    }
    case FileKind::Classic: {
        const CipherResult result = m_cipher->readPlain(path, m_keyText->text(), sink, goOn);
        if (result.done()) {
            return Printed::Done;
        }
        return ended(result.cancelled(), classicStatus(result, DecryptFailedPrefix));
    }
    }
    return Printed::Failed;
}

bool ContentReading::verify(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const auto report = [&](bool passed, const QString& status) {
        m_output.fileOutcome(passed, native, status);
        return passed;
    };
    switch (StrongFileCipher::classify(path)) {
    case FileKind::Unreadable:
        return report(false, NotVerifiedPrefix + unreadableReason(path));
    case FileKind::Plain:
        return report(false, CipherResult::NotEncryptedMessage);
    case FileKind::Strong: {
        if (const QString refusal = strongRefusal(path, NotVerifiedPrefix, QStringLiteral("Not verified"));
            !refusal.isEmpty()) {
            return report(false, refusal);
        }
        const StrongResult result = StrongPlainReader().read(
            path, *m_keys, [](const unsigned char*, std::size_t) { return true; },
            [this] { return !m_stopRequested(); });
        if (result.outcome == Outcome::Cancelled) {
            return false;
        }
        return result.ok() ? report(true, VerifiedStrong) : report(false, strongStatus(result, NotVerifiedPrefix));
    }
    case FileKind::Classic: {
        const CipherResult result = m_cipher->checkDecrypt(path, m_keyText->text());
        return result.done() ? report(true, VerifiedClassic) : report(false, classicStatus(result, NotVerifiedPrefix));
    }
    }
    return false;
}
