#include "cli/contentreading.h"

#include "batch/batchrun.h"
#include "batch/costlykeyadmission.h"
#include "cli/consoleoutput.h"
#include "crypto/runkeycache.h"
#include "crypto/strongplainreader.h"
#include "crypto/strongsource.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/keytext.h"
#include "fileio/fileformat.h"
#include "fileio/sourcefile.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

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

ContentReading::Readable ContentReading::open(StrongSource& source, const QString& path, const QString& failedPrefix,
                                              const QString& refusedLead, QString& status)
{
    const StrongResult header = source.open(path);
    switch (header.outcome) {
    case Outcome::Ok:
        break;
    case Outcome::NotStrong: {
        const FileResult<FileFormat> format = FileFormats::sniff(source.file().descriptor());
        if (!format) {
            status = failedPrefix + format.error().reason;
            return Readable::Refused;
        }
        if (*format == FileFormat::Classic) {
            return Readable::Classic;
        }
        status = CipherResult::NotEncryptedMessage;
        return Readable::Refused;
    }
    default:
        // A file that cannot be opened or read, or a strong one whose header is not right.
        status = strongStatus(header, failedPrefix);
        return Readable::Refused;
    }
    status = m_costlyKeys->admit(*header.parameters);
    if (!status.isEmpty()) {
        status.replace(QStringLiteral("Not decrypted"), refusedLead);
        return Readable::Refused;
    }
    return Readable::Strong;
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

    StrongSource source;
    QString status;
    switch (open(source, path, DecryptFailedPrefix, QStringLiteral("Not decrypted"), status)) {
    case Readable::Refused:
        return fail(status);
    case Readable::Strong: {
        const StrongResult result = StrongPlainReader().read(source, *m_keys, sink, goOn);
        if (result.ok()) {
            return Printed::Done;
        }
        status = strongStatus(result, DecryptFailedPrefix);
        if (result.outcome == Outcome::Damaged && written > 0) {
            status += PartlyWritten;
        }
        return ended(result.outcome == Outcome::Cancelled, status);
    }
    case Readable::Classic: {
        const CipherResult result = m_cipher->readPlain(source.file(), m_keyText->text(), sink, goOn);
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
    StrongSource source;
    QString status;
    switch (open(source, path, NotVerifiedPrefix, QStringLiteral("Not verified"), status)) {
    case Readable::Refused:
        return report(false, status);
    case Readable::Strong: {
        const StrongResult result = StrongPlainReader().read(
            source, *m_keys, [](const unsigned char*, std::size_t) { return true; },
            [this] { return !m_stopRequested(); });
        if (result.outcome == Outcome::Cancelled) {
            return false;
        }
        return result.ok() ? report(true, VerifiedStrong) : report(false, strongStatus(result, NotVerifiedPrefix));
    }
    case Readable::Classic: {
        const CipherResult result = m_cipher->checkDecrypt(source.file(), m_keyText->text());
        return result.done() ? report(true, VerifiedClassic) : report(false, classicStatus(result, NotVerifiedPrefix));
    }
    }
    return false;
}
