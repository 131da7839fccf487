/*
 * Reads encrypted files to print or verify them, without changing them. open decides whether the
 * path is a file or a stream, reads the format and a strong header from that one open, and has the
 * run key admitted and derived. It returns Strong, Classic, Refused or Stopped, with a status when
 * refused. printPlain and verify then read the content from the same Input: the strong format
 * through StrongPlainReader with the run's keys, the classic one through clsBinaryEncryptor with
 * the key text. The stop callback is asked after every failure, so one caused by a signal ends as
 * Stopped, without a failure line.
 */
#include "cli/contentreading.h"

#include "batch/batchrun.h"
#include "batch/costlykeyadmission.h"
#include "batch/strongrunkey.h"
#include "cli/consoleoutput.h"
#include "cli/stoprequestyielder.h"
#include "crypto/strongplainreader.h"
#include "crypto/strongsource.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/keytext.h"
#include "fileio/fileformat.h"
#include "fileio/inputstream.h"
#include "fileio/sourcefile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using Outcome = StrongResult::Outcome;

// Writes all of it, however the system cuts it up; the system's error number, 0 on success.
int writeAll(int fd, const unsigned char* data, std::size_t size)
{
    // A short write advances the pointer and loops: writing 100 bytes that return 60 leads to a
    // second write of the remaining 40.
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            // A write broken off by a signal before writing anything is retried rather than
            // reported.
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
    // Only a system failure gets the caller's prefix; refusals and damage carry their own message.
    return result.outcome == Outcome::Failed ? failedPrefix + result.reason : result.message();
}

QString classicStatus(const CipherResult& result, const QString& failedPrefix)
{
    // A refusal keeps its own message, and every other failure is prefixed.
    return result.refused() ? result.message() : failedPrefix + result.reason;
}

const QString DecryptFailedPrefix = BatchRun::DecryptFailed + QStringLiteral(": ");

// Whether `path` is read as a stream: standard input, or what the path leads to is neither a
// regular file nor a folder. A path that cannot be looked at is left to the file's open to report.
bool isStream(const QString& path)
{
    // Checked before stat, so "-" is never looked up as a file name.
    if (path == ContentReading::StandardInput) {
        return true;
    }
    struct stat facts = {};
    // When stat fails the result is false, and the path takes the file route, whose open reports
    // the error.
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 && !S_ISREG(facts.st_mode) &&
           !S_ISDIR(facts.st_mode);
}

} // namespace

struct ContentReading::Input
{
    // Always there: a strong stream is read through it too.
    StrongSource source;
    // Used only when streamed is set; otherwise the content comes from source's file.
    InputStream stream;
    bool streamed = false;
};

// m_yielder is declared first, so it exists when m_runKey is built from it.
ContentReading::ContentReading(const QString& password, bool allowCostly, ConsoleOutput& output,
                               std::function<bool()> stopRequested, int standardInput)
    : m_yielder(std::make_unique<StopRequestYielder>(stopRequested))
    , m_runKey(std::make_unique<StrongRunKey>(password, *m_yielder))
    , m_keyText(std::make_unique<KeyText>(password))
    , m_cipher(std::make_unique<clsBinaryEncryptor>())
    , m_costlyKeys(std::make_unique<CostlyKeyAdmission>([allowCostly] {
        // allowCostly is captured by value, so the admission keeps the choice made at
        // construction.
        return allowCostly ? BatchSource::CostlyKeys::Allow : BatchSource::CostlyKeys::Refuse;
    }))
    , m_output(output)
    , m_stopRequested(std::move(stopRequested))
    , m_standardInput(standardInput)
{
    // The admission lambda uses m_costlyKeys, which this object owns, so it lives as long as
    // m_runKey.
    m_runKey->setKeyAdmission([this](const StrongParameters& parameters) { return m_costlyKeys->admit(parameters); });
}

ContentReading::~ContentReading() = default;

ContentReading::Readable ContentReading::open(Input& input, const QString& path, const QString& failedPrefix,
                                              const QString& refusedLead, QString& status)
{
    // The stop is asked first: a read or open broken by a signal ends as Stopped and leaves status
    // untouched.
    const auto failed = [&](const QString& reason) {
        if (m_stopRequested()) {
            return Readable::Stopped; // a read or open the stop's signal broke off
        }
        status = failedPrefix + reason;
        return Readable::Refused;
    };
    StrongSource& source = input.source;
    StrongResult header;
    if (isStream(path)) {
        InputStream& stream = input.stream;
        input.streamed = true;
        if (path == StandardInput) {
            // Standard input is taken from the descriptor given to the constructor, not opened by
            // name.
            stream.adopt(m_standardInput);
        } else if (const FileStatus opened = stream.open(path); !opened) {
            return failed(opened.error().reason);
        }
        stream.setStopRequested(m_stopRequested);
        unsigned char start[FileFormats::SniffSize] = {};
        // These bytes alone decide the format of a stream; a negative count is a read failure.
        const qint64 got = stream.peek(start, sizeof start);
        if (got < 0) {
            return failed(stream.lastError().reason);
        }
        switch (FileFormats::formatOf({start, static_cast<std::size_t>(got)})) {
        case FileFormat::Classic:
            return Readable::Classic;
        case FileFormat::Plain:
            status = CipherResult::NotEncryptedMessage;
            return Readable::Refused;
        case FileFormat::Strong:
            // A strong stream's header is read from the stream that was just peeked at.
            header = source.open(stream, path);
            break;
        }
    } else {
        header = source.open(path, SourceFile::Links::Follow);
    }
    switch (header.outcome) {
    case Outcome::Ok:
        break;
    case Outcome::NotStrong: {
        // The sniff uses the descriptor that source already opened, so the format comes from the
        // same open as the header.
        const FileResult<FileFormat> format = FileFormats::sniff(source.file().descriptor());
        if (!format) {
            return failed(format.error().reason);
        }
        if (*format == FileFormat::Classic) {
            return Readable::Classic;
        }
        status = CipherResult::NotEncryptedMessage;
        return Readable::Refused;
    }
    case Outcome::Failed:
        return failed(header.reason);
    // Any other header outcome is a strong file with a bad header, refused with its own message.
    default:
        // A strong file whose header is not right.
        status = header.message();
        return Readable::Refused;
    }
    // The hash runs on a thread of its own while the stop is asked after; a dear key only when
    // the admission lets it.
    const CipherResult key = m_runKey->admitReadingKey(*header.parameters);
    switch (key.outcome) {
    case CipherOutcome::Done:
        return Readable::Strong;
    case CipherOutcome::Cancelled:
        return Readable::Stopped;
    case CipherOutcome::Declined:
        status = key.reason;
        // The reason text is rewritten for the command: verify passes "Not verified", so its
        // refusal reads "Not verified" where decrypt's would say "Not decrypted".
        status.replace(QStringLiteral("Not decrypted"), refusedLead);
        return Readable::Refused;
    default:
        return failed(key.reason);
    }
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
        // Bytes are counted only after a whole write succeeded, and a false return tells the
        // reader to stop.
        written += writeError == 0 ? qint64(size) : 0;
        return writeError == 0;
    };
    const auto goOn = [this] { return !m_stopRequested(); };
    // Whatever stopped the read: the output, a signal, or the file itself.
    const auto ended = [&](bool cancelled, const QString& status) {
        // A closed reader is checked first and ends quietly; any other write error is named before
        // a stop or the file's own status.
        if (writeError == EPIPE) {
            return Printed::OutputClosed;
        }
        if (writeError != 0) {
            return fail(CannotWriteOutput.arg(QString::fromLocal8Bit(std::strerror(writeError))));
        }
        if (cancelled || m_stopRequested()) {
            return Printed::Stopped;
        }
        return fail(status);
    };

    Input input;
    QString status;
    switch (open(input, path, DecryptFailedPrefix, QStringLiteral("Not decrypted"), status)) {
    case Readable::Refused:
        return fail(status);
    case Readable::Stopped:
        return Printed::Stopped;
    case Readable::Strong: {
        // Chunks reach sink only after each is authenticated, so everything written is authentic.
        const StrongResult result = StrongPlainReader().read(input.source, m_runKey->keys(), sink, goOn);
        if (result.ok()) {
            return Printed::Done;
        }
        status = strongStatus(result, DecryptFailedPrefix);
        // A stream that goes on after its last chunk was written whole: nothing is missing then.
        const bool whole = result.metadata && quint64(written) == result.metadata->plainSize;
        // For example, with plainSize 4096, writing 1024 bytes before the damage appends
        // PartlyWritten; writing all 4096 bytes does not.
        if (result.outcome == Outcome::Damaged && written > 0 && !whole) {
            status += PartlyWritten;
        }
        return ended(result.outcome == Outcome::Cancelled, status);
    }
    case Readable::Classic: {
        // A stream is read from input.stream, a file from the descriptor that open already holds.
        const CipherResult result = input.streamed
                                        ? m_cipher->readPlain(input.stream, m_keyText->text(), sink, goOn)
                                        : m_cipher->readPlain(input.source.file(), m_keyText->text(), sink, goOn);
        if (result.done()) {
            return Printed::Done;
        }
        return ended(result.cancelled(), classicStatus(result, DecryptFailedPrefix));
    }
    }
    // Reached only if the switch matches none of the four values.
    return Printed::Failed;
}

bool ContentReading::verify(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const auto report = [&](bool passed, const QString& status) {
        m_output.fileOutcome(passed, native, status);
        return passed;
    };
    Input input;
    QString status;
    switch (open(input, path, NotVerifiedPrefix, QStringLiteral("Not verified"), status)) {
    case Readable::Refused:
        return report(false, status);
    case Readable::Stopped:
        return false;
    case Readable::Strong: {
        // The sink discards every chunk but still accepts it, so the whole file is authenticated
        // without output.
        const StrongResult result = StrongPlainReader().read(
            input.source, m_runKey->keys(), [](const unsigned char*, std::size_t) { return true; },
            [this] { return !m_stopRequested(); });
        if (result.ok()) {
            return report(true, VerifiedStrong);
        }
        // A stop prints no line, as the header promises.
        if (result.outcome == Outcome::Cancelled || m_stopRequested()) {
            return false;
        }
        return report(false, strongStatus(result, NotVerifiedPrefix));
    }
    case Readable::Classic: {
        const CipherResult result = input.streamed ? m_cipher->checkDecrypt(input.stream, m_keyText->text())
                                                   : m_cipher->checkDecrypt(input.source.file(), m_keyText->text());
        if (result.done()) {
            return report(true, VerifiedClassic);
        }
        // The classic check is given no stop callback, so the stop is asked only once it has
        // returned.
        if (m_stopRequested()) {
            return false;
        }
        return report(false, classicStatus(result, NotVerifiedPrefix));
    }
    }
    return false;
}
