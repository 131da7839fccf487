#pragma once

#include "engine/cipherresult.h"
#include "fileio/filereplacement.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InputStream;
class PendingReplacement;
class SourceFile;
class Yielder;

// The file cipher: turns one whole file into the encrypted file format and back, in place.
//
// The format: "ENC", the key text's length in decimal ASCII digits, "_", the key text (one
// code-page byte per character), then the body, each plain byte p (1-based position) enciphered
// as (byte + key byte) mod 256, where the key byte is the low 8 bits of key character
// (p mod L) + 1 XOR 0x11. No checksum, no version.
//
// Files are streamed in blocks with memory that does not grow with the file. The destination is
// replaced only when its new content is complete (a temporary file in the same folder, synced
// and renamed over it), so a failure or cancellation at any point leaves source and destination
// exactly as they were. Every call answers with a CipherResult (the three refusals, a failure
// with its reason, a cancellation), and nothing is ever thrown to the caller.
//
// The source is held under an exclusive advisory lock from its opening until the call returns
// (CheckDecrypt too), so a second run finds it in use instead of racing on it. Symbolic links are
// never followed, a source changed by another program during the call is left as it is, and the
// destination keeps its owner, group, extended attributes and mode (FileReplacement says which
// files it refuses). A destination that does not exist yet takes them from the source, so a file
// decrypted under a new name is no more open than the file it came from.
//
// Progress: after every 500th byte, one yield to the event queue and then the event. A yield
// that reports that the program is closing abandons the file in hand.
//
// The calls with the capitalised names keep the program's older interface (a true/false answer,
// the refusal's text in the caller's message, the reason in lastFailure()); they are thin wrappers
// over encrypt, decrypt and checkDecrypt.
class clsBinaryEncryptor : public QObject
{
    Q_OBJECT

public:
    static inline const QString AlreadyEncryptedMessage = CipherResult::AlreadyEncryptedMessage;
    static inline const QString NotEncryptedMessage = CipherResult::NotEncryptedMessage;
    static inline const QString InvalidPasswordMessage = CipherResult::WrongPasswordMessage;

    // Bytes between two progress events.
    static constexpr qint64 ProgressInterval = 500;

    explicit clsBinaryEncryptor(QObject* parent = nullptr);
    // Every byte the cipher writes goes through `writer`, so a test can make a disk fill up midway.
    explicit clsBinaryEncryptor(FileReplacement::Writer writer, QObject* parent = nullptr);
    ~clsBinaryEncryptor() override;

    // The yield called before every progress event; none means the work never yields.
    void setYielder(Yielder* yielder) { m_yielder = yielder; }

    // Encrypts source into destination (the same path for in place) under the key text.
    CipherResult encrypt(const QString& source, const QString& destination, const QString& keyText);
    // Decrypts source into destination after the header and password checks.
    CipherResult decrypt(const QString& source, const QString& destination, const QString& keyText);
    // Whether decrypt would take source with keyText, found out without writing anything: the same
    // header and password checks with the same outcome and reason. It neither yields nor raises
    // progress events. Done says only that the header and the password are right: the decryption
    // itself can still fail (a full disk, a file changed in between).
    CipherResult checkDecrypt(const QString& source, const QString& keyText);
    // checkDecrypt of a file the caller opened (SourceFile::open succeeded) and holds, and its plain
    // content, written nowhere: the same checks, then the body deciphered block by block
    // (BlockSize) and handed to the sink, every byte read on that one descriptor, none by the path
    // again. goOn is asked before each block is handed on; either answering false ends the call
    // Cancelled. Done when the sink took every byte and the file did not change meanwhile. No
    // yield, no progress event.
    using PlainSink = std::function<bool(const unsigned char* data, std::size_t size)>;
    CipherResult checkDecrypt(SourceFile& file, const QString& keyText);
    CipherResult readPlain(SourceFile& file, const QString& keyText, const PlainSink& sink,
                           const std::function<bool()>& goOn = {});
    // The same of a stream (standard input, a pipe) read once from its first byte: the header is
    // checked on the stream's first 64 KiB, held while it is, and the body then deciphered as it
    // comes until the stream ends. A header that reaches beyond those bytes is refused as too long
    // (no header this program writes comes near). The stream's end is its only length, so
    // readPlain's Done says that every byte up to it was handed on.
    CipherResult checkDecrypt(InputStream& stream, const QString& keyText);
    CipherResult readPlain(InputStream& stream, const QString& keyText, const PlainSink& sink,
                           const std::function<bool()>& goOn = {});

    // encrypt and decrypt up to the durable point: on Done, `pending` holds the complete new
    // content in its temporary file, not yet synced or renamed, with the source still locked. The
    // caller makes many such files durable at once and then completes each (PendingReplacement);
    // nothing is replaced before that. On any other answer `pending` stays empty.
    CipherResult encryptPending(const QString& source, const QString& destination, const QString& keyText,
                                std::unique_ptr<PendingReplacement>& pending);
    // `opened`, when given, is source already opened (as SourceFile::open opens it) by whoever
    // looked at it first: it is decrypted from that descriptor instead of opening the path again.
    CipherResult decryptPending(const QString& source, const QString& destination, const QString& keyText,
                                std::unique_ptr<PendingReplacement>& pending,
                                std::unique_ptr<SourceFile> opened = nullptr);

    // Replaces the file at path with the header (only when withHeader, built from keyText)
    // followed by data. False when the file cannot be replaced.
    bool SaveBinaryArray(const QString& path, const QByteArray& data, bool withHeader, const QString& keyText);
    // Every byte of a non-empty regular file; nothing when it is missing, unreadable or empty.
    std::optional<QByteArray> ReadBinaryArray(const QString& source);

    // encrypt, decrypt and checkDecrypt as true/false; a refusal's text goes into message
    // (left as it was otherwise).
    bool EncryptFile(const QString& source, const QString& destination, const QString& keyText, QString& message);
    bool DecryptFile(const QString& source, const QString& destination, const QString& keyText, QString& message);
    bool CheckDecrypt(const QString& source, const QString& keyText, QString& message);

    // Why the last call answered false when it set no message: the reason of its result.
    QString lastFailure() const { return m_last.done() || m_last.refused() ? QString() : m_last.reason; }
    // True when the last call stopped because the yield reported that the program is closing.
    bool lastCallCancelled() const { return m_last.cancelled(); }

    // Bytes read, enciphered and written at a time.
    static constexpr qint64 BlockSize = qint64(1) << 20;

    // What the header check reads by position: an open file, or a stream's first bytes. Defined
    // and used in clsbinaryencryptor.cpp only.
    class HeaderBytes;

signals:
    void EncryptProgress(qint64 Progress, qint64 ProgressMax);
    void DecryptProgress(qint64 Progress, qint64 ProgressMax);

private:
    using ProgressSignal = void (clsBinaryEncryptor::*)(qint64, qint64);

    // Where the enciphered body of a checked encrypted file lies.
    struct Body
    {
        qint64 offset = 0;
        qint64 length = 0;
    };

    // The work of the public operations; they may throw, the public operations never do. With
    // `pending`, the work stops before the durable point and hands the file over there.
    CipherResult encryptFile(const QString& source, const QString& destination, const QString& keyText,
                             std::unique_ptr<PendingReplacement>* pending = nullptr);
    CipherResult decryptFile(const QString& source, const QString& destination, const QString& keyText,
                             std::unique_ptr<PendingReplacement>* pending = nullptr,
                             std::unique_ptr<SourceFile> opened = nullptr);
    // Opens the source and checks its header and the password, reading only: the one parser of
    // the header, shared by decrypt and checkDecrypt. The body's place when the file is taken.
    CipherResult openEncrypted(SourceFile& file, const QString& source, const QString& keyText, Body& body);
    // The header and password checks of openEncrypted, on a file already open or a stream's start.
    static CipherResult checkEncrypted(SourceFile& file, const QString& keyText, Body& body);
    static CipherResult checkEncrypted(HeaderBytes& bytes, const QString& keyText, Body& body);
    // readPlain's work on the open file or the stream.
    CipherResult readOpenPlain(SourceFile& file, const QString& keyText, const PlainSink& sink,
                               const std::function<bool()>& goOn);
    // Reads the start of a stream (kept in `start`; `whole` when it is all there is) and checks the
    // header and the key text in it.
    static CipherResult checkStreamStart(InputStream& stream, const QString& keyText,
                                         std::vector<unsigned char>& start, bool& whole, Body& body);
    CipherResult readStreamPlain(InputStream& stream, const QString& keyText, const PlainSink& sink,
                                 const std::function<bool()>& goOn);
    CipherResult save(const QString& filename, const QByteArray& data, bool isEncryption, const QString& keyText);
    std::optional<QByteArray> read(const QString& source, QString& failure);

    // Reads count bytes from offset on, enciphers or deciphers them and writes them, with the
    // progress events; body positions count from 1 at offset.
    CipherResult streamBody(SourceFile& source, FileReplacement& out, qint64 offset, qint64 count,
                            const QString& keyText, bool enciphering);
    // Reads count bytes from offset on in blocks, enciphers or deciphers each and hands it to
    // `take` with the bytes done before it; an answer other than Done ends the walk with it.
    using BlockTaker = std::function<CipherResult(const unsigned char* data, std::size_t size, qint64 done)>;
    static CipherResult cipherBody(SourceFile& source, qint64 offset, qint64 count, const QString& keyText,
                                   bool enciphering, const BlockTaker& take);
    // The same over bytes `read` gives (up to `want` of them after the `done` first ones of the
    // body; fewer only at its end): `count` of them, or with a negative count all until the end.
    using BodyReader = std::function<FileResult<qint64>(qint64 done, unsigned char* data, qint64 want)>;
    static CipherResult cipherBody(const BodyReader& read, qint64 count, const QString& keyText, bool enciphering,
                                   const BlockTaker& take);
    // Yields and raises the event for every multiple of ProgressInterval in (from, to]; false
    // when a yield reports that the program is closing.
    bool reportProgress(ProgressSignal signal, qint64 from, qint64 to, qint64 max);
    // Checks the source, then renames the finished temporary file over the destination; with
    // `pending`, finishes the temporary file without syncing it and hands both over.
    CipherResult complete(std::unique_ptr<SourceFile>& source, std::unique_ptr<FileReplacement>& out,
                          std::unique_ptr<PendingReplacement>* pending);
    // Remembers the answer for lastFailure() and lastCallCancelled().
    const CipherResult& remember(CipherResult result);

    FileReplacement::Writer m_writer;
    Yielder* m_yielder = nullptr;
    CipherResult m_last;
};
