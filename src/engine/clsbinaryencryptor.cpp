/*
 * Implements the classic file cipher: encrypting and decrypting files by path, checking a file's
 * header and password, and reading a classic file's plain bytes from an open file or from a
 * stream. Each public entry shown runs its work through runGuarded, so no exception escapes, and
 * stores the answer in m_last through remember. The header check reads through HeaderBytes, so an
 * open file and a stream's buffered start share one parser. Every body passes through cipherBody,
 * which reads blocks through a BodyReader, ciphers them with the expanded key and hands them to a
 * BlockTaker that writes, reports progress or feeds a sink. Written output goes into a
 * FileReplacement that complete finishes and either puts in place or hands back as a
 * PendingReplacement.
 */
#include "engine/clsbinaryencryptor.h"

#include "common/guardedprocedure.h"
#include "common/yielder.h"
#include "common/yieldingwait.h"
#include "engine/bytecipher.h"
#include "engine/codepage.h"
#include "engine/modcrypt.h"
#include "fileio/filefailure.h"
#include "fileio/fileformat.h"
#include "fileio/filereplacement.h"
#include "fileio/inputstream.h"
#include "fileio/pendingreplacement.h"
#include "fileio/sourcefile.h"

#include <QMetaMethod>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <sodium.h>
#include <utility>
#include <vector>

namespace {

// The whole header's limit: signature, digits, "_" and the key bytes together.
constexpr qint64 MaxHeaderLength = 32767;
// The header is scanned this many bytes at a time; a stream's start holds one byte more.
constexpr qint64 HeaderScanBlock = 64 * 1024;

// Reasons for the format's own failures, which carry no system error number.
const QString KeyMissing = QStringLiteral("The key text is empty.");
const QString KeyTooLong = QStringLiteral("The key text is longer than 32,767 characters.");
const QString HeaderWouldBeTooLong = QStringLiteral("The key text is too long: the file could not be decrypted again.");
const QString NoSeparator = QStringLiteral("The header has no \"_\" after the signature.");
const QString KeyLengthTooLarge = QStringLiteral("The key length in the header is larger than 32,767.");
const QString KeyCutShort = QStringLiteral("The file ends inside the key text.");
const QString HeaderTooLong = QStringLiteral("The header is longer than 32,767 bytes.");
const QString NoBody = QStringLiteral("The file holds a header and no data.");
const QString Unexpected = QStringLiteral("Unexpected failure.");

// Runs the work so that nothing escapes: any exception becomes a failure with its text.
template <typename Work>
CipherResult runGuarded(Work&& work)
{
    try {
        return work();
    } catch (const StatementFailure& e) {
        return CipherResult::failed(e.description());
    } catch (const std::exception& e) {
        return CipherResult::failed(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return CipherResult::failed(Unexpected);
    }
}

// The older interface's answer: true when done, the refusal's text in the caller's message.
bool answer(const CipherResult& result, QString& message)
{
    // Only a refusal fills the message; on a failure or cancellation the caller's message is left
    // as it was, and the false return alone tells of it.
    if (result.refused()) {
        message = result.message();
    }
    return result.done();
}

// Where the classic header's "_" lies (0-based; -1 when there is none) and the key length that the
// bytes before it give.
struct KeyField
{
    // Stays -1 when the scan reaches the end without finding "_".
    qint64 separator = -1;
    qint64 keyLength = 0;
};

} // namespace

// The bytes a header check reads, from an open file or from a stream's first bytes; checkEncrypted
// and findKeyField read only through this interface.
class clsBinaryEncryptor::HeaderBytes
{
public:
    virtual ~HeaderBytes() = default;
    // The whole length; for a stream longer than its bytes held, Unbounded.
    virtual qint64 size() const = 0;
    // Up to `size` bytes at `offset`; fewer only at the end. -1 when they cannot be read
    // (lastError says why).
    virtual qint64 readAt(qint64 offset, void* data, qint64 size) = 0;
    virtual FileError lastError() const = 0;

    // Longer than any header and body this program can be asked about by position.
    static constexpr qint64 Unbounded = std::numeric_limits<qint64>::max() / 4;
};

namespace {

// The header check's bytes of an open file.
class FileHeaderBytes final : public clsBinaryEncryptor::HeaderBytes
{
public:
    explicit FileHeaderBytes(SourceFile& file)
        : m_file(file)
    {
    }
    qint64 size() const override { return m_file.size(); }
    // Passes straight to the file, so a short or failed read is judged by the check itself.
    qint64 readAt(qint64 offset, void* data, qint64 size) override { return m_file.readAt(offset, data, size); }
    FileError lastError() const override { return m_file.lastError(); }

private:
    SourceFile& m_file;
};

// A stream's first bytes: the whole stream when it ended within them, else its start, of which
// the header must be part (a read beyond them finds a header too long for the format).
class StreamHeaderBytes final : public clsBinaryEncryptor::HeaderBytes
{
public:
    StreamHeaderBytes(const std::vector<unsigned char>& start, bool whole)
        : m_start(start)
        , m_whole(whole)
    {
    }
    // A start that is not the whole stream reports Unbounded, so the size checks (key cut short,
    // body present) pass, and a read past the held bytes fails instead.
    qint64 size() const override { return m_whole ? held() : Unbounded; }
    qint64 readAt(qint64 offset, void* data, qint64 size) override
    {
        // Example: 100 bytes held, offset 90, size 20 leaves 10 available; for a whole stream
        // those 10 are given as its end, otherwise the read answers -1.
        const qint64 available = std::max<qint64>(0, held() - offset);
        if (size > available && !m_whole) {
            return -1;
        }
        const qint64 given = std::min(size, available);
        if (given > 0) {
            std::memcpy(data, m_start.data() + offset, static_cast<std::size_t>(given));
        }
        return given;
    }
    // A read here fails only past the held start, which means the header did not fit in it.
    FileError lastError() const override { return FileError::because(HeaderTooLong); }

private:
    qint64 held() const { return static_cast<qint64>(m_start.size()); }

    const std::vector<unsigned char>& m_start;
    bool m_whole;
};

// The first "_" from the fourth byte on, however far into the file it lies. The bytes before
// it hold the key length: its leading digits count (leading zeros too), the rest is ignored.
// `scan` holds the file's first `got` bytes and is reused for the blocks after them.
CipherResult findKeyField(clsBinaryEncryptor::HeaderBytes& file, qint64 size, std::vector<char>& scan, qint64 got,
                          KeyField& field)
{
    bool inDigits = true;
    // Ends at the first "_" or at the end of the bytes; the first block is the one the caller
    // already read.
    for (qint64 blockStart = 0; field.separator < 0 && blockStart < size;) {
        // The first block's three signature bytes are skipped.
        for (qint64 i = blockStart == 0 ? 3 : 0; i < got; ++i) {
            const char c = scan[static_cast<std::size_t>(i)];
            if (c == '_') {
                field.separator = blockStart + i;
                break;
            }
            if (inDigits && c >= '0' && c <= '9') {
                // Stop adding once over the limit, so a long run of digits can't overflow.
                if (field.keyLength <= ByteCipher::MaxKeyLength) {
                    field.keyLength = field.keyLength * 10 + (c - '0');
                }
            } else {
                inDigits = false;
            }
        }
        blockStart += got;
        // The next block is read only while no "_" was found and bytes remain; a read of nothing
        // means the file ended earlier than its size said.
        if (field.separator < 0 && blockStart < size) {
            got = file.readAt(blockStart, scan.data(), std::min(size - blockStart, HeaderScanBlock));
            if (got <= 0) {
                return got < 0 ? CipherResult::failed(file.lastError()) : CipherResult::failed(FileFailure::Changed);
            }
        }
    }
    return CipherResult();
}

// A stream's first bytes, as many as the header check may look at, and one more to tell whether
// they are the whole stream. False when the read fails.
bool readStreamStart(InputStream& stream, std::vector<unsigned char>& start, bool& whole)
{
    // One byte more than the scan looks at: getting all of them shows the stream goes on beyond
    // the header's reach.
    start.resize(static_cast<std::size_t>(HeaderScanBlock + 1));
    const qint64 got = stream.read(start.data(), static_cast<qint64>(start.size()));
    if (got < 0) {
        return false;
    }
    start.resize(static_cast<std::size_t>(got));
    // Example: a 500-byte stream gives 500 bytes and counts as whole; a longer one gives 65537
    // bytes and does not.
    whole = got <= HeaderScanBlock;
    return true;
}

} // namespace

// Writes through FileReplacement::writeAll; the second constructor takes another writer.
clsBinaryEncryptor::clsBinaryEncryptor(QObject* parent)
    : clsBinaryEncryptor(&FileReplacement::writeAll, parent)
{
}

clsBinaryEncryptor::clsBinaryEncryptor(FileReplacement::Writer writer, QObject* parent)
    : QObject(parent)
    , m_writer(std::move(writer))
{
}

clsBinaryEncryptor::~clsBinaryEncryptor() = default;

// Each entry shown here answers through this, so m_last holds the latest call's result.
const CipherResult& clsBinaryEncryptor::remember(CipherResult result)
{
    m_last = std::move(result);
    return m_last;
}

CipherResult clsBinaryEncryptor::encrypt(const QString& source, const QString& destination, const QString& keyText)
{
    return remember(runGuarded([&] { return encryptFile(source, destination, keyText); }));
}

CipherResult clsBinaryEncryptor::decrypt(const QString& source, const QString& destination, const QString& keyText)
{
    return remember(runGuarded([&] { return decryptFile(source, destination, keyText); }));
}

CipherResult clsBinaryEncryptor::encryptPending(const QString& source, const QString& destination,
                                                const QString& keyText, std::unique_ptr<PendingReplacement>& pending)
{
    // Cleared first, so a failed call never leaves an earlier replacement behind.
    pending.reset();
    return remember(runGuarded([&] { return encryptFile(source, destination, keyText, &pending); }));
}

CipherResult clsBinaryEncryptor::decryptPending(const QString& source, const QString& destination,
                                                const QString& keyText, std::unique_ptr<PendingReplacement>& pending,
                                                std::unique_ptr<SourceFile> opened)
{
    pending.reset();
    return remember(
        runGuarded([&] { return decryptFile(source, destination, keyText, &pending, std::move(opened)); }));
}

CipherResult clsBinaryEncryptor::checkDecrypt(const QString& source, const QString& keyText)
{
    // The SourceFile lives only for the check, so the file is not held open for a later call.
    return remember(runGuarded([&] {
        SourceFile file;
        Body body;
        return openEncrypted(file, source, keyText, body);
    }));
}

CipherResult clsBinaryEncryptor::checkDecrypt(SourceFile& file, const QString& keyText)
{
    // Checks a file the caller already opened and keeps open, as readPlain then needs.
    return remember(runGuarded([&] {
        Body body;
        return checkEncrypted(file, keyText, body);
    }));
}

CipherResult clsBinaryEncryptor::readPlain(SourceFile& file, const QString& keyText, const PlainSink& sink,
                                           const std::function<bool()>& goOn)
{
    return remember(runGuarded([&] { return readOpenPlain(file, keyText, sink, goOn); }));
}

CipherResult clsBinaryEncryptor::checkDecrypt(InputStream& stream, const QString& keyText)
{
    // Reads up to HeaderScanBlock + 1 bytes of the stream for the check; those bytes are dropped
    // with it.
    return remember(runGuarded([&] {
        std::vector<unsigned char> start;
        bool whole = false;
        Body body;
        return checkStreamStart(stream, keyText, start, whole, body);
    }));
}

CipherResult clsBinaryEncryptor::readPlain(InputStream& stream, const QString& keyText, const PlainSink& sink,
                                           const std::function<bool()>& goOn)
{
    return remember(runGuarded([&] { return readStreamPlain(stream, keyText, sink, goOn); }));
}

CipherResult clsBinaryEncryptor::checkStreamStart(InputStream& stream, const QString& keyText,
                                                  std::vector<unsigned char>& start, bool& whole, Body& body)
{
    // A failed read of the start is the stream's own failure, not a refusal.
    if (!readStreamStart(stream, start, whole)) {
        return CipherResult::failed(stream.lastError());
    }
    StreamHeaderBytes bytes(start, whole);
    return checkEncrypted(bytes, keyText, body);
}

CipherResult clsBinaryEncryptor::readStreamPlain(InputStream& stream, const QString& keyText, const PlainSink& sink,
                                                 const std::function<bool()>& goOn)
{
    std::vector<unsigned char> start;
    bool whole = false;
    Body body;
    if (CipherResult checked = checkStreamStart(stream, keyText, start, whole, body); !checked.done()) {
        return checked;
    }
    // The body: what of it the start holds, then the stream as it comes.
    const qint64 held = static_cast<qint64>(start.size());
    // The stream is positioned just past the held bytes, so body bytes come from the start first
    // and then from the stream. Example: 65537 bytes held, body offset 20, first block of 1048576
    // bytes: 65517 are copied, the rest are asked of the stream; later blocks lie past the start
    // and read the stream only.
    const BodyReader read = [&](qint64 done, unsigned char* data, qint64 want) -> FileResult<qint64> {
        const qint64 offset = body.offset + done;
        const qint64 fromStart = std::clamp<qint64>(held - offset, 0, want);
        if (fromStart > 0) {
            std::memcpy(data, start.data() + offset, static_cast<std::size_t>(fromStart));
        }
        // A whole stream has nothing beyond the held bytes; the short count then ends cipherBody's
        // loop.
        if (fromStart == want || whole) {
            return fromStart;
        }
        const qint64 got = stream.read(data + fromStart, want - fromStart);
        if (got < 0) {
            return stream.lastError();
        }
        return fromStart + got;
    };
    // Only a whole stream's body length is known; otherwise -1 makes cipherBody read until a block
    // comes back short.
    return cipherBody(read, whole ? body.length : -1, keyText, false,
                      [&](const unsigned char* data, std::size_t size, qint64) {
                          // goOn is asked before each deciphered block goes to the sink; either
                          // refusal ends as Cancelled.
                          if ((goOn && !goOn()) || !sink(data, size)) {
                              return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
                          }
                          return CipherResult();
                      });
}

CipherResult clsBinaryEncryptor::readOpenPlain(SourceFile& file, const QString& keyText, const PlainSink& sink,
                                               const std::function<bool()>& goOn)
{
    Body body;
    if (CipherResult checked = checkEncrypted(file, keyText, body); !checked.done()) {
        return checked;
    }
    // The body is read at the offset and length the check found, through the same open file.
    const CipherResult read = cipherBody(file, body.offset, body.length, keyText, false,
                                         [&](const unsigned char* data, std::size_t size, qint64) {
                                             if ((goOn && !goOn()) || !sink(data, size)) {
                                                 return CipherResult::of(CipherOutcome::Cancelled,
                                                                         FileFailure::Cancelled);
                                             }
                                             return CipherResult();
                                         });
    if (!read.done()) {
        return read;
    }
    // Another program may have replaced or rewritten the file while it was read.
    return file.unchanged() ? CipherResult() : CipherResult::failed(file.lastError());
}

bool clsBinaryEncryptor::EncryptFile(const QString& Source, const QString& Destination, const QString& Password,
                                     QString& pErrorMessage)
{
    // The result is remembered by encrypt, so LastResult-style callers and this boolean answer
    // agree.
    return answer(encrypt(Source, Destination, Password), pErrorMessage);
}

bool clsBinaryEncryptor::DecryptFile(const QString& Source, const QString& Destination, const QString& Password,
                                     QString& pErrorMessage)
{
    return answer(decrypt(Source, Destination, Password), pErrorMessage);
}

bool clsBinaryEncryptor::CheckDecrypt(const QString& Source, const QString& Password, QString& pErrorMessage)
{
    return answer(checkDecrypt(Source, Password), pErrorMessage);
}

// With isEncryption only the header goes before the data; the data is written unchanged.
bool clsBinaryEncryptor::SaveBinaryArray(const QString& Filename, const QByteArray& WriteData, bool isEncryption,
                                         const QString& pPassword)
{
    // Empty or failing key and write steps come back as false, with the reason kept in m_last.
    return remember(runGuarded([&] { return save(Filename, WriteData, isEncryption, pPassword); })).done();
}

std::optional<QByteArray> clsBinaryEncryptor::ReadBinaryArray(const QString& Source)
{
    std::optional<QByteArray> bytes;
    remember(runGuarded([&] {
        QString failure;
        bytes = read(Source, failure);
        return bytes ? CipherResult() : CipherResult::failed(failure);
    }));
    return bytes;
}

// Reads the whole file into memory in one read; a short read or a change during it is reported as
// Changed.
std::optional<QByteArray> clsBinaryEncryptor::read(const QString& source, QString& failure)
{
    SourceFile file;
    if (!file.open(source)) {
        failure = file.failure();
        return std::nullopt;
    }
    // An empty file is a failure, so a present result always holds at least one byte.
    if (file.size() == 0) {
        failure = FileFailure::Empty;
        return std::nullopt;
    }
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 got = file.readAt(0, bytes.data(), bytes.size());
    if (got < 0) {
        failure = file.failure();
        return std::nullopt;
    }
    if (got != bytes.size() || !file.unchanged()) {
        failure = FileFailure::Changed;
        return std::nullopt;
    }
    return bytes;
}

CipherResult clsBinaryEncryptor::save(const QString& filename, const QByteArray& data, bool isEncryption,
                                      const QString& keyText)
{
    // The header's length field is a 16-bit signed number, so a longer key text cannot be stored
    // in it.
    if (isEncryption && keyText.size() > ByteCipher::MaxKeyLength) {
        return CipherResult::failed(KeyTooLong);
    }
    FileReplacement out(m_writer);
    // Each step runs only when the one before it succeeded; the new file is put in place only
    // after finish.
    const bool done = out.begin(filename) && (!isEncryption || out.write(ByteCipher::header(keyText))) &&
                      out.write(data) && out.finish() && out.replace();
    return done ? CipherResult() : CipherResult::failed(out.lastError());
}

CipherResult clsBinaryEncryptor::encryptFile(const QString& source, const QString& destination,
                                             const QString& password, std::unique_ptr<PendingReplacement>* pending)
{
    // Held in a unique_ptr so complete can move it into a PendingReplacement.
    auto held = std::make_unique<SourceFile>();
    SourceFile& file = *held;
    if (!file.open(source)) {
        return CipherResult::failed(file.lastError());
    }
    const qint64 size = file.size();
    if (size == 0) {
        return CipherResult::failed(FileFailure::Empty);
    }
    // A file shorter than three bytes is taken as plain without sniffing.
    if (size >= 3) {
        // Either format's start: a strong file is not encrypted a second time either.
        const FileResult<FileFormat> format = FileFormats::sniff(file.descriptor());
        if (!format) {
            return CipherResult::failed(format.error());
        }
        if (*format != FileFormat::Plain) {
            return CipherResult::of(CipherOutcome::AlreadyEncrypted);
        }
    }
    // Checked after the format, so an encrypted file is refused as such even when no password is
    // given.
    if (password.isEmpty()) {
        return CipherResult::failed(KeyMissing);
    }
    if (password.size() > ByteCipher::MaxKeyLength) {
        return CipherResult::failed(KeyTooLong);
    }
    // Decryption refuses a header over 32,767 bytes, so a key that makes one would lock the file
    // for good: refuse it before anything is written.
    const QByteArray header = ByteCipher::header(password);
    // Example: a 32767-character key of one code-page byte per character gives 3 + 5 + 1 + 32767 =
    // 32776 bytes and is refused; with one byte each, 32758 characters is the longest that fits
    // exactly.
    if (header.size() > MaxHeaderLength) {
        return CipherResult::failed(HeaderWouldBeTooLong);
    }

    auto replacement = std::make_unique<FileReplacement>(m_writer);
    FileReplacement& out = *replacement;
    if (pending) {
        out.deferSync();
    }
    // In place, the new content goes into the very folder the source was read from.
    if (!(source == destination ? out.begin(file.folder(), file.descriptor())
                                  : out.begin(destination, file.descriptor())) || !out.write(header)) {
        // A failed start of the new file or of its header write ends the call before any body byte
        // is read.
        return CipherResult::failed(out.lastError());
    }
    // The whole source from offset 0 is the body; enciphering adds the key bytes to it.
    const CipherResult streamed = streamBody(file, out, 0, size, password, true);
    return streamed.done() ? complete(held, replacement, pending) : streamed;
}

CipherResult clsBinaryEncryptor::decryptFile(const QString& source, const QString& destination,
                                             const QString& password, std::unique_ptr<PendingReplacement>* pending,
                                             std::unique_ptr<SourceFile> opened)
{
    // A caller may pass a file it already opened; openEncrypted then skips opening by path.
    auto held = opened ? std::move(opened) : std::make_unique<SourceFile>();
    SourceFile& file = *held;
    Body body;
    if (CipherResult opened = openEncrypted(file, source, password, body); !opened.done()) {
        return opened;
    }
    auto replacement = std::make_unique<FileReplacement>(m_writer);
    FileReplacement& out = *replacement;
    if (pending) {
        out.deferSync();
        // A run decrypting into the restored name never replaces a file that has it meanwhile: the
        // file is decrypted under the name it has instead.
        out.keepSourceNameWhenTaken(file.folder());
    }
    if (!(source == destination ? out.begin(file.folder(), file.descriptor())
                                  : out.begin(destination, file.descriptor()))) {
        return CipherResult::failed(out.lastError());
    }
    // Deciphers only the body, which starts after the key text and runs to the file's end.
    const CipherResult streamed = streamBody(file, out, body.offset, body.length, password, false);
    return streamed.done() ? complete(held, replacement, pending) : streamed;
}

CipherResult clsBinaryEncryptor::openEncrypted(SourceFile& file, const QString& source, const QString& password,
                                               Body& body)
{
    // A descriptor below zero marks a file not yet open.
    if (file.descriptor() < 0 && !file.open(source)) {
        return CipherResult::failed(file.lastError());
    }
    return checkEncrypted(file, password, body);
}

CipherResult clsBinaryEncryptor::checkEncrypted(SourceFile& file, const QString& password, Body& body)
{
    FileHeaderBytes bytes(file);
    return checkEncrypted(bytes, password, body);
}

CipherResult clsBinaryEncryptor::checkEncrypted(HeaderBytes& file, const QString& password, Body& body)
{
    const qint64 size = file.size();
    if (size == 0) {
        return CipherResult::failed(FileFailure::Empty);
    }
    // At most one scan block; a smaller file is read whole in this first read.
    std::vector<char> scan(static_cast<std::size_t>(std::min(size, HeaderScanBlock)));
    qint64 got = file.readAt(0, scan.data(), static_cast<qint64>(scan.size()));
    if (got < 0) {
        return CipherResult::failed(file.lastError());
    }
    // Fewer bytes than the size promised means the file shrank since the size was taken.
    if (got != static_cast<qint64>(scan.size())) {
        return CipherResult::failed(FileFailure::Changed);
    }
    const auto start = std::span(reinterpret_cast<const unsigned char*>(scan.data()), scan.size());
    // The format is judged from these first bytes only; anything but the classic format is
    // NotEncrypted.
    if (FileFormats::formatOf(start) != FileFormat::Classic) {
        return CipherResult::of(CipherOutcome::NotEncrypted);
    }

    KeyField field;
    if (CipherResult scanned = findKeyField(file, size, scan, got, field); !scanned.done()) {
        return scanned;
    }
    const qint64 separator = field.separator;
    const qint64 keyLength = field.keyLength;
    // Checked after the scan so a missing "_" is told apart from a failed read.
    if (separator < 0) {
        return CipherResult::failed(NoSeparator);
    }
    if (keyLength > ByteCipher::MaxKeyLength) {
        return CipherResult::failed(KeyLengthTooLarge);
    }
    // Example: "ENC5_ab" has "_" at 4 and key length 5: 4 + 1 + 5 = 10 is more than the 7 bytes
    // held, so the key text is cut short.
    if (separator + 1 + keyLength > size) {
        return CipherResult::failed(KeyCutShort);
    }
    QByteArray storedKey(keyLength, Qt::Uninitialized);
    // The stored key text starts right after "_"; a short read means the file shrank.
    got = file.readAt(separator + 1, storedKey.data(), keyLength);
    if (got != keyLength) {
        return got < 0 ? CipherResult::failed(file.lastError()) : CipherResult::failed(FileFailure::Changed);
    }

    // The password check compares what the stored key text and the given one decode to.
    const QString storedPlain =
        modCrypt::Crypt(QStringLiteral("D"), modCrypt::CryptKey, CodePage::decode(storedKey), modCrypt::CryptSeed);
    const QString givenPlain = modCrypt::Crypt(QStringLiteral("D"), modCrypt::CryptKey, password, modCrypt::CryptSeed);
    if (storedPlain != givenPlain) {
        return CipherResult::of(CipherOutcome::WrongPassword);
    }

    // Checked only once the password matched, so a wrong password is answered as such first.
    const qint64 headerLength = separator + 1 + keyLength;
    if (headerLength > MaxHeaderLength) {
        return CipherResult::failed(HeaderTooLong);
    }
    const qint64 bodyLength = size - headerLength;
    // A header that reaches the end leaves nothing to decipher.
    if (bodyLength < 1) {
        return CipherResult::failed(NoBody);
    }
    // The body is deciphered with the given key text, not the stored one.
    if (password.isEmpty()) {
        return CipherResult::failed(KeyMissing);
    }
    if (password.size() > ByteCipher::MaxKeyLength) {
        return CipherResult::failed(KeyTooLong);
    }
    // For a stream not held whole the length is Unbounded less the header and is not used; only
    // the offset matters then.
    body = Body{headerLength, bodyLength};
    return CipherResult();
}

CipherResult clsBinaryEncryptor::streamBody(SourceFile& source, FileReplacement& out, qint64 offset, qint64 count,
                                            const QString& keyText, bool enciphering)
{
    // Encryption and decryption report on their own signals.
    const ProgressSignal signal =
        enciphering ? &clsBinaryEncryptor::EncryptProgress : &clsBinaryEncryptor::DecryptProgress;
    return cipherBody(source, offset, count, keyText, enciphering,
                      [&](const unsigned char* data, std::size_t size, qint64 done) {
                          // The block's body positions before and after it, from which the
                          // progress steps are worked out.
                          const qint64 to = done + static_cast<qint64>(size);
                          if (!reportProgress(signal, done, to, count)) {
                              return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
                          }
                          // A write failure ends the body with the replacement's own reason.
                          if (!out.write(reinterpret_cast<const char*>(data), size)) {
                              return CipherResult::failed(out.lastError());
                          }
                          return CipherResult();
                      });
}

CipherResult clsBinaryEncryptor::cipherBody(SourceFile& source, qint64 offset, qint64 count, const QString& keyText,
                                            bool enciphering, const BlockTaker& take)
{
    // Reads at the body's offset plus what is done; a short read is left for cipherBody to judge
    // against the count.
    const BodyReader read = [&](qint64 done, unsigned char* data, qint64 want) -> FileResult<qint64> {
        const qint64 got = source.readAt(offset + done, data, want);
        if (got < 0) {
            return source.lastError();
        }
        return got;
    };
    return cipherBody(read, count, keyText, enciphering, take);
}

CipherResult clsBinaryEncryptor::cipherBody(const BodyReader& read, qint64 count, const QString& keyText,
                                            bool enciphering, const BlockTaker& take)
{
    // A negative count means reading on until the source gives a short block.
    const bool untilEnd = count < 0;
    std::vector<unsigned char> key = ByteCipher::keyBytes(keyText);
    // Example: a 10-byte body uses a 10-byte buffer and a key expanded to 10 + L bytes; a read
    // until the end always uses 1 MiB.
    const std::size_t block = static_cast<std::size_t>(untilEnd ? BlockSize : std::min(count, BlockSize));
    std::vector<unsigned char> expandedKey = ByteCipher::expandKey(key, block);
    // The key bytes give the key text, and so the password, back: wiped however the file ends.
    const auto wipeKey = qScopeGuard([&] {
        sodium_memzero(key.data(), key.size());
        sodium_memzero(expandedKey.data(), expandedKey.size());
    });
    std::vector<unsigned char> buffer(block);
    for (qint64 done = 0; untilEnd || done < count;) {
        const qint64 want = untilEnd ? static_cast<qint64>(block) : std::min(count - done, static_cast<qint64>(block));
        const FileResult<qint64> reading = read(done, buffer.data(), want);
        if (!reading) {
            return CipherResult::failed(reading.error());
        }
        const qint64 got = *reading;
        // With a known count a short read means the file shrank; when reading until the end it
        // marks the end.
        if (got != want && !untilEnd) {
            return CipherResult::failed(FileFailure::Changed);
        }
        if (got == 0) {
            break;
        }
        // Each block starts where the key cycle stands at its body offset, so the bytes come out
        // as if ciphered one at a time.
        const unsigned char* blockKey = expandedKey.data() + ByteCipher::keyOffset(done, key.size());
        if (enciphering) {
            ByteCipher::encipher(buffer.data(), blockKey, static_cast<std::size_t>(got));
        } else {
            ByteCipher::decipher(buffer.data(), blockKey, static_cast<std::size_t>(got));
        }
        // done is the block's body offset, which streamBody uses for progress; anything but Done
        // from the taker ends the loop with that result.
        if (CipherResult taken = take(buffer.data(), static_cast<std::size_t>(got), done); !taken.done()) {
            return taken;
        }
        done += got;
        // Reading until the end, a block shorter than asked is the last one.
        if (got < want) {
            break; // the stream's end
        }
    }
    return CipherResult();
}

bool clsBinaryEncryptor::reportProgress(ProgressSignal signal, qint64 from, qint64 to, qint64 max)
{
    // Looked up per block: a handler may connect or disconnect during a yield.
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(signal));
    // With neither a yielder nor a listener there is no step to take.
    if (!m_yielder && !listened) {
        return true;
    }
    // Steps at each multiple of ProgressInterval above from and up to to: for an interval of 100,
    // from 250 and to 520 give 300, 400 and 500, so a block smaller than the interval may give
    // none.
    for (qint64 position = (from / ProgressInterval + 1) * ProgressInterval; position <= to;
         position += ProgressInterval) {
        // A false yield means the program is closing; the caller turns this into Cancelled.
        if (m_yielder && !m_yielder->yieldToEvents()) {
            return false;
        }
        if (listened) {
            emit(this->*signal)(position, max);
        }
    }
    return true;
}

CipherResult clsBinaryEncryptor::complete(std::unique_ptr<SourceFile>& heldSource,
                                          std::unique_ptr<FileReplacement>& replacement,
                                          std::unique_ptr<PendingReplacement>* pending)
{
    SourceFile& source = *heldSource;
    FileReplacement& out = *replacement;
    bool finished = false;
    // Only a direct replacement of at least WriteBehindLimit bytes, with a yielder, finishes
    // beside the caller; a pending one and a small file finish in place.
    if (m_yielder && !pending && out.written() >= FileReplacement::WriteBehindLimit) {
        // The last sync of a big file can take a good part of a second: it runs beside the caller,
        // which keeps yielding. Closing meanwhile leaves the file as it was (the new one is dropped).
        const std::optional<bool> synced = runWhileYielding(*m_yielder, [&out] { return out.finish(); });
        // No value means a yield stopped the wait; the new file is then not put in place.
        if (!synced) {
            return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
        }
        finished = *synced;
    } else {
        finished = out.finish();
    }
    if (!finished) {
        return CipherResult::failed(out.lastError());
    }
    // The source and the finished replacement move into the pending object; this call answers Done
    // without replacing anything.
    if (pending) {
        // The source is checked again when the file takes its name, after the durable point.
        *pending = std::make_unique<PendingReplacement>(std::move(heldSource), std::move(replacement));
        return CipherResult();
    }
    // Another program may have written to the source meanwhile; its change must not be lost.
    if (!source.unchanged()) {
        return CipherResult::failed(source.lastError());
    }
    // Runs only after the source check, so the new content takes the name only over a source that
    // stayed as it was read.
    if (!out.replace()) {
        return CipherResult::failed(out.lastError());
    }
    return CipherResult();
}
