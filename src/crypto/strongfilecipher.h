#pragma once

#include "crypto/strongresult.h"
#include "crypto/strongstreamlayout.h"
#include "fileio/filereplacement.h"

#include <QObject>
#include <QString>

#include <memory>

class PendingReplacement;
class RunKey;
class RunKeyCache;
class SourceFile;
class StrongSource;
class Yielder;

// The strong file format's file operations, used by the batch run the way it uses the classic
// file cipher: one whole file in place (or to another destination), read through SourceFile and
// written through FileReplacement, so the destination is replaced only when its new content is
// complete and synced, and a failure, a refusal or a cancellation leaves every file as it was and
// no temporary file behind.
//
// Nothing is written for a file that is not exactly what this program writes: its header, key
// check, metadata, name and exact length are checked first, and its body is only renamed over
// the destination after the last chunk (tagged FINAL) and the exact end have checked out.
//
// While the cipher works on one chunk, a second thread reads (and seals or opens) the next ones.
// After every chunk the cipher yields and then emits progress. Password hashing never happens
// here for encryption (the caller passes the run's key); decryption takes keys from the run's
// cache, and the caller can fill the cache beforehand off the window's thread (readParameters,
// then RunKeyCache::obtain on a worker).
class StrongFileCipher : public QObject
{
    Q_OBJECT

public:
    enum class FileKind {
        Unreadable, // cannot be opened or read (not a regular file, no permission)
        Plain,      // neither format's signature
        Classic,    // begins with "ENC"
        Strong,     // begins with the strong format's magic
    };

    // The file name extension of hidden names, and the length of their random part.
    static inline const QString HiddenNameSuffix = QStringLiteral(".qrx");
    static constexpr int HiddenNameLength = 26;

    explicit StrongFileCipher(QObject* parent = nullptr);
    // Every byte the cipher writes goes through `writer`, so a test can make a disk fill up midway.
    explicit StrongFileCipher(FileReplacement::Writer writer, QObject* parent = nullptr);
    ~StrongFileCipher() override;

    // Which format the file's first bytes say it is in. Reads at most 8 bytes, never hashes.
    static FileKind classify(const QString& path);
    static bool isStrongFile(const QString& path) { return classify(path) == FileKind::Strong; }

    // A name that tells nothing about the file: 26 random characters of a..z and 2..7 and ".qrx".
    static QString randomHiddenName();
    // True for a name of exactly that form.
    static bool isHiddenName(const QString& name);

    // The yield called after every chunk; none means the work never yields.
    void setYielder(Yielder* yielder) { m_yielder = yielder; }

    // Encrypts source into destination (the same path for in place) under the run's key, keeping
    // storedName (a plain name) and the hidden flag in the metadata. A fresh file salt and stream
    // header per file. AlreadyEncrypted for a file in either format, by the bytes of the file as it
    // is opened here; any other file, also an empty one, is taken.
    StrongResult encrypt(const QString& source, const QString& destination, const RunKey& runKey,
                         const QString& storedName, bool nameHidden);

    // Reads the header's parameters without hashing (result.parameters), so the caller can derive
    // the run key off the window's thread before it calls inspect or decrypt.
    StrongResult readParameters(const QString& source);

    // Every check decrypt makes before it writes (magic, parameters, key check, metadata, name,
    // exact length), writing nothing: result.metadata on success.
    StrongResult inspect(const QString& source, RunKeyCache& keys);
    // readParameters and inspect in two steps on one open file, which `file` keeps open and locked
    // for decryptPending: the caller can make the key between them.
    StrongResult open(const QString& source, StrongSource& file);
    StrongResult check(StrongSource& file, RunKeyCache& keys);

    // Decrypts source into destination (the same path for in place) after inspect's checks;
    // result.metadata says the stored name and whether it was hidden, for the caller to restore.
    StrongResult decrypt(const QString& source, const QString& destination, RunKeyCache& keys);

    // encrypt and decrypt up to the durable point: when the answer is Ok, `pending` holds the
    // complete new content in its temporary file, neither synced nor renamed, with the source still
    // locked (as the classic file cipher's encryptPending). The caller makes many such files durable
    // at once and completes each; nothing is replaced before that. Otherwise `pending` stays empty.
    StrongResult encryptPending(const QString& source, const QString& destination, const RunKey& runKey,
                                const QString& storedName, bool nameHidden,
                                std::unique_ptr<PendingReplacement>& pending);
    StrongResult decryptPending(const QString& source, const QString& destination, RunKeyCache& keys,
                                std::unique_ptr<PendingReplacement>& pending);
    // decryptPending of a file opened and checked beforehand (StrongSource::check answered Ok),
    // without opening it again: what is decrypted is the very file that was checked. The source is
    // taken over, and replaced in place when destination is the path it was opened by.
    StrongResult decryptPending(std::unique_ptr<StrongSource> checked, const QString& destination,
                                std::unique_ptr<PendingReplacement>& pending);

signals:
    // After every chunk: plain bytes done of the file's plain size. Not emitted for an empty file.
    void progress(qint64 done, qint64 total);

protected:
    // A cipher whose chunks hold chunkSize plain bytes. Only the format's 1 MiB makes files that
    // other programs read; tests use small chunks to show faults on small files.
    StrongFileCipher(qint64 chunkSize, FileReplacement::Writer writer, QObject* parent);

private:
    // The work of the public operations; with `pending`, the work stops before the durable point
    // and hands the file over there.
    StrongResult encryptFile(const QString& source, const QString& destination, const RunKey& runKey,
                             const QString& storedName, bool nameHidden,
                             std::unique_ptr<PendingReplacement>* pending = nullptr);
    StrongResult decryptFile(const QString& source, const QString& destination, RunKeyCache& keys,
                             std::unique_ptr<PendingReplacement>* pending = nullptr);
    // The decryption proper, of a file that StrongSource opened and checked.
    StrongResult decryptChecked(StrongSource& checked, const QString& destination,
                                std::unique_ptr<PendingReplacement>* pending);
    bool yieldAndReport(qint64 done, qint64 total);
    // Checks the source, then renames the finished temporary file over the destination; with
    // `pending`, finishes the temporary file without syncing it and hands both over.
    StrongResult complete(std::unique_ptr<SourceFile>& source, std::unique_ptr<FileReplacement>& out,
                          std::unique_ptr<PendingReplacement>* pending);

    qint64 m_chunkSize = StrongStreamLayout::ChunkSize;
    FileReplacement::Writer m_writer;
    Yielder* m_yielder = nullptr;
};
