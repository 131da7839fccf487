#include "engine/clsbinaryencryptor.h"

#include "common/guardedprocedure.h"
#include "common/yielder.h"
#include "engine/bytecipher.h"
#include "engine/codepage.h"
#include "engine/filefailure.h"
#include "engine/filereplacement.h"
#include "engine/modcrypt.h"
#include "engine/sourcefile.h"

#include <QMetaMethod>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

namespace {

constexpr qint64 MaxHeaderLength = 32767;
constexpr qint64 HeaderScanBlock = 64 * 1024;

const QString KeyMissing = QStringLiteral("The key text is empty.");
const QString KeyTooLong = QStringLiteral("The key text is longer than 32,767 characters.");
const QString HeaderWouldBeTooLong = QStringLiteral("The key text is too long: the file could not be decrypted again.");
const QString NoSeparator = QStringLiteral("The header has no \"_\" after the signature.");
const QString KeyLengthTooLarge = QStringLiteral("The key length in the header is larger than 32,767.");
const QString KeyCutShort = QStringLiteral("The file ends inside the key text.");
const QString HeaderTooLong = QStringLiteral("The header is longer than 32,767 bytes.");
const QString NoBody = QStringLiteral("The file holds a header and no data.");
const QString Unexpected = QStringLiteral("Unexpected failure.");

bool startsWithSignature(const char* bytes)
{
    return bytes[0] == 'E' && bytes[1] == 'N' && bytes[2] == 'C';
}

// Runs the work so that nothing escapes: any exception becomes a false answer with its text.
template <typename Work>
auto runGuarded(QString& failure, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const StatementFailure& e) {
        failure = e.description();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = Unexpected;
    }
    return {};
}

} // namespace

clsBinaryEncryptor::clsBinaryEncryptor(QObject* parent)
    : QObject(parent)
{
}

clsBinaryEncryptor::~clsBinaryEncryptor() = default;

std::error_code clsBinaryEncryptor::writeBytes(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {errno, std::system_category()};
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

bool clsBinaryEncryptor::SaveBinaryArray(const QString& Filename, const QByteArray& WriteData, bool isEncryption,
                                         const QString& pPassword)
{
    CallState state;
    const bool done =
        runGuarded(state.failure, [&] { return save(Filename, WriteData, isEncryption, pPassword, state); });
    m_lastFailure = done ? QString() : state.failure;
    m_cancelled = false;
    return done;
}

std::optional<QByteArray> clsBinaryEncryptor::ReadBinaryArray(const QString& Source)
{
    CallState state;
    std::optional<QByteArray> bytes = runGuarded(state.failure, [&] { return read(Source, state); });
    m_lastFailure = bytes ? QString() : state.failure;
    m_cancelled = false;
    return bytes;
}

bool clsBinaryEncryptor::EncryptFile(const QString& Source, const QString& Destination, const QString& Password,
                                     QString& pErrorMessage)
{
    CallState state;
    const bool done =
        runGuarded(state.failure, [&] { return encrypt(Source, Destination, Password, pErrorMessage, state); });
    m_lastFailure = done ? QString() : state.failure;
    m_cancelled = state.cancelled;
    return done;
}

bool clsBinaryEncryptor::DecryptFile(const QString& Source, const QString& Destination, const QString& Password,
                                     QString& pErrorMessage)
{
    CallState state;
    const bool done =
        runGuarded(state.failure, [&] { return decrypt(Source, Destination, Password, pErrorMessage, state); });
    m_lastFailure = done ? QString() : state.failure;
    m_cancelled = state.cancelled;
    return done;
}

bool clsBinaryEncryptor::CheckDecrypt(const QString& Source, const QString& Password, QString& pErrorMessage)
{
    CallState state;
    const bool accepted = runGuarded(state.failure, [&] {
        SourceFile file;
        return openEncrypted(file, Source, Password, pErrorMessage, state).has_value();
    });
    m_lastFailure = accepted ? QString() : state.failure;
    m_cancelled = false;
    return accepted;
}

std::optional<QByteArray> clsBinaryEncryptor::read(const QString& source, CallState& state)
{
    SourceFile file;
    if (!file.open(source)) {
        state.failure = file.failure();
        return std::nullopt;
    }
    if (file.size() == 0) {
        state.failure = FileFailure::Empty;
        return std::nullopt;
    }
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 got = file.readAt(0, bytes.data(), bytes.size());
    if (got < 0) {
        state.failure = file.failure();
        return std::nullopt;
    }
    if (got != bytes.size() || !file.unchanged()) {
        state.failure = FileFailure::Changed;
        return std::nullopt;
    }
    return bytes;
}

bool clsBinaryEncryptor::save(const QString& filename, const QByteArray& data, bool isEncryption,
                              const QString& password, CallState& state)
{
    if (isEncryption && password.size() > ByteCipher::MaxKeyLength) {
        state.failure = KeyTooLong;
        return false;
    }
    FileReplacement out([this](int fd, const char* bytes, std::size_t size) { return writeBytes(fd, bytes, size); });
    const bool done = out.begin(filename) && (!isEncryption || out.write(ByteCipher::header(password))) &&
                      out.write(data) && out.finish() && out.replace();
    if (!done) {
        state.failure = out.failure();
    }
    return done;
}

bool clsBinaryEncryptor::encrypt(const QString& source, const QString& destination, const QString& password,
                                 QString& message, CallState& state)
{
    SourceFile file;
    if (!file.open(source)) {
        state.failure = file.failure();
        return false;
    }
    const qint64 size = file.size();
    if (size == 0) {
        state.failure = FileFailure::Empty;
        return false;
    }
    if (size >= 3) {
        char signature[3];
        const qint64 got = file.readAt(0, signature, 3);
        if (got < 0) {
            state.failure = file.failure();
            return false;
        }
        if (got != 3) {
            state.failure = FileFailure::Changed;
            return false;
        }
        if (startsWithSignature(signature)) {
            message = AlreadyEncryptedMessage;
            return false;
        }
    }
    if (password.isEmpty()) {
        state.failure = KeyMissing;
        return false;
    }
    if (password.size() > ByteCipher::MaxKeyLength) {
        state.failure = KeyTooLong;
        return false;
    }
    // Decryption refuses a header over 32,767 bytes, so a key that makes one would lock the file
    // for good: refuse it before anything is written.
    const QByteArray header = ByteCipher::header(password);
    if (header.size() > MaxHeaderLength) {
        state.failure = HeaderWouldBeTooLong;
        return false;
    }

    FileReplacement out([this](int fd, const char* bytes, std::size_t count) { return writeBytes(fd, bytes, count); });
    if (!out.begin(destination, file.descriptor()) || !out.write(header)) {
        state.failure = out.failure();
        return false;
    }
    return streamBody(file, out, 0, size, password, true, state) && complete(file, out, state);
}

bool clsBinaryEncryptor::decrypt(const QString& source, const QString& destination, const QString& password,
                                 QString& message, CallState& state)
{
    SourceFile file;
    const std::optional<Body> body = openEncrypted(file, source, password, message, state);
    if (!body) {
        return false;
    }
    FileReplacement out([this](int fd, const char* bytes, std::size_t count) { return writeBytes(fd, bytes, count); });
    if (!out.begin(destination, file.descriptor())) {
        state.failure = out.failure();
        return false;
    }
    return streamBody(file, out, body->offset, body->length, password, false, state) && complete(file, out, state);
}

std::optional<clsBinaryEncryptor::Body> clsBinaryEncryptor::openEncrypted(SourceFile& file, const QString& source,
                                                                          const QString& password, QString& message,
                                                                          CallState& state)
{
    if (!file.open(source)) {
        state.failure = file.failure();
        return std::nullopt;
    }
    const qint64 size = file.size();
    if (size == 0) {
        state.failure = FileFailure::Empty;
        return std::nullopt;
    }
    std::vector<char> scan(static_cast<std::size_t>(std::min(size, HeaderScanBlock)));
    qint64 got = file.readAt(0, scan.data(), static_cast<qint64>(scan.size()));
    if (got < 0) {
        state.failure = file.failure();
        return std::nullopt;
    }
    if (got != static_cast<qint64>(scan.size())) {
        state.failure = FileFailure::Changed;
        return std::nullopt;
    }
    if (size < 3 || !startsWithSignature(scan.data())) {
        message = NotEncryptedMessage;
        return std::nullopt;
    }

    // The first "_" from the fourth byte on, however far into the file it lies. The bytes before
    // it hold the key length: its leading digits count (leading zeros too), the rest is ignored.
    qint64 separator = -1; // 0-based offset of the "_"
    qint64 keyLength = 0;
    bool inDigits = true;
    for (qint64 blockStart = 0; separator < 0 && blockStart < size;) {
        for (qint64 i = blockStart == 0 ? 3 : 0; i < got; ++i) {
            const char c = scan[static_cast<std::size_t>(i)];
            if (c == '_') {
                separator = blockStart + i;
                break;
            }
            if (inDigits && c >= '0' && c <= '9') {
                // Stop adding once over the limit, so a long run of digits can't overflow.
                if (keyLength <= ByteCipher::MaxKeyLength) {
                    keyLength = keyLength * 10 + (c - '0');
                }
            } else {
                inDigits = false;
            }
        }
        blockStart += got;
        if (separator < 0 && blockStart < size) {
            got = file.readAt(blockStart, scan.data(), std::min(size - blockStart, HeaderScanBlock));
            if (got <= 0) {
                state.failure = got < 0 ? file.failure() : FileFailure::Changed;
                return std::nullopt;
            }
        }
    }
    if (separator < 0) {
        state.failure = NoSeparator;
        return std::nullopt;
    }
    if (keyLength > ByteCipher::MaxKeyLength) {
        state.failure = KeyLengthTooLarge;
        return std::nullopt;
    }
    if (separator + 1 + keyLength > size) {
        state.failure = KeyCutShort;
        return std::nullopt;
    }
    QByteArray storedKey(keyLength, Qt::Uninitialized);
    got = file.readAt(separator + 1, storedKey.data(), keyLength);
    if (got != keyLength) {
        state.failure = got < 0 ? file.failure() : FileFailure::Changed;
        return std::nullopt;
    }

    // The password check compares what the stored key text and the given one decode to.
    const QString storedPlain =
        modCrypt::Crypt(QStringLiteral("D"), modCrypt::CryptKey, CodePage::decode(storedKey), modCrypt::CryptSeed);
    const QString givenPlain = modCrypt::Crypt(QStringLiteral("D"), modCrypt::CryptKey, password, modCrypt::CryptSeed);
    if (storedPlain != givenPlain) {
        message = InvalidPasswordMessage;
        return std::nullopt;
    }

    const qint64 headerLength = separator + 1 + keyLength;
    if (headerLength > MaxHeaderLength) {
        state.failure = HeaderTooLong;
        return std::nullopt;
    }
    const qint64 bodyLength = size - headerLength;
    if (bodyLength < 1) {
        state.failure = NoBody;
        return std::nullopt;
    }
    // The body is deciphered with the given key text, not the stored one.
    if (password.isEmpty()) {
        state.failure = KeyMissing;
        return std::nullopt;
    }
    if (password.size() > ByteCipher::MaxKeyLength) {
        state.failure = KeyTooLong;
        return std::nullopt;
    }
    return Body{headerLength, bodyLength};
}

bool clsBinaryEncryptor::streamBody(SourceFile& source, FileReplacement& out, qint64 offset, qint64 count,
                                    const QString& keyText, bool enciphering, CallState& state)
{
    const std::vector<unsigned char> key = ByteCipher::keyBytes(keyText);
    const std::size_t block = static_cast<std::size_t>(std::min(count, BlockSize));
    const std::vector<unsigned char> expandedKey = ByteCipher::expandKey(key, block);
    std::vector<unsigned char> buffer(block);
    const ProgressSignal signal =
        enciphering ? &clsBinaryEncryptor::EncryptProgress : &clsBinaryEncryptor::DecryptProgress;

    for (qint64 done = 0; done < count;) {
        const qint64 want = std::min(count - done, static_cast<qint64>(block));
        const qint64 got = source.readAt(offset + done, buffer.data(), want);
        if (got != want) {
            state.failure = got < 0 ? source.failure() : FileFailure::Changed;
            return false;
        }
        const unsigned char* blockKey = expandedKey.data() + ByteCipher::keyOffset(done, key.size());
        if (enciphering) {
            ByteCipher::encipher(buffer.data(), blockKey, static_cast<std::size_t>(got));
        } else {
            ByteCipher::decipher(buffer.data(), blockKey, static_cast<std::size_t>(got));
        }
        if (!reportProgress(signal, done, done + got, count)) {
            state.failure = FileFailure::Cancelled;
            state.cancelled = true;
            return false;
        }
        if (!out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got))) {
            state.failure = out.failure();
            return false;
        }
        done += got;
    }
    return true;
}

bool clsBinaryEncryptor::reportProgress(ProgressSignal signal, qint64 from, qint64 to, qint64 max)
{
    // Looked up per block: a handler may connect or disconnect during a yield.
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(signal));
    if (!m_yielder && !listened) {
        return true;
    }
    for (qint64 position = (from / ProgressInterval + 1) * ProgressInterval; position <= to;
         position += ProgressInterval) {
        if (m_yielder && !m_yielder->yieldToEvents()) {
            return false;
        }
        if (listened) {
            emit(this->*signal)(position, max);
        }
    }
    return true;
}

bool clsBinaryEncryptor::complete(SourceFile& source, FileReplacement& out, CallState& state)
{
    if (!out.finish()) {
        state.failure = out.failure();
        return false;
    }
    // Another program may have written to the source meanwhile; its change must not be lost.
    if (!source.unchanged()) {
        state.failure = source.failure();
        return false;
    }
    if (!out.replace()) {
        state.failure = out.failure();
        return false;
    }
    return true;
}
