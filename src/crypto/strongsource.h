#pragma once

#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongmetadata.h"
#include "crypto/strongresult.h"
#include "fileio/sourcefile.h"

#include <QString>

#include <memory>
#include <optional>

class InputStream;
class RunKey;
class RunKeyCache;
class SourceFile;

// A strong file opened for reading and checked in two steps, the one way every reader of the
// format opens a file: the cipher's inspect and decrypt, and the plain reader.
//
// open() opens the file as the cipher opens every source (regular files only, no link followed,
// locked while this object holds it) and reads its header: its parameters come out without any
// hashing, so the caller can decide whether their key may be derived at all. check() then takes
// the key from the run's cache and makes every check a reader makes before it trusts the file:
// key check, metadata and name, and the exact length of a body of the stored plain size. The file
// stays open and locked in between, so what is read after check() is the very file that was
// checked, and anything another program does to its path meanwhile shows in SourceFile::unchanged.
//
// A stream (standard input, a pipe) is read the same way, in order and once: the header from its
// first bytes, then the body chunk by chunk. It has no size to check in advance; the body's exact
// length shows as it is read, since the authenticated metadata gives the plain size and so the
// length of every chunk, and the stream must end right after the last one (finishBody).
class StrongSource
{
public:
    StrongSource();
    StrongSource(const StrongSource&) = delete;
    StrongSource& operator=(const StrongSource&) = delete;
    ~StrongSource();

    // Ok with result.parameters; NotStrong, Unsupported or Damaged by the header; Failed when the
    // file cannot be opened or read.
    StrongResult open(const QString& path);
    // The same from a stream's first bytes (`stream` must outlive this object); `path` is only
    // what the stream is called. Opening a path follows its links when `links` says so.
    StrongResult open(InputStream& stream, const QString& path);
    StrongResult open(const QString& path, SourceFile::Links links);
    // After an Ok open: Ok with result.parameters and result.metadata; WrongPassword, Damaged, or
    // Failed when the key cannot be derived, each with result.parameters. The cache derives the
    // key when it has none for the file's parameters. chunkSize: the plain bytes of a whole chunk.
    StrongResult check(RunKeyCache& keys, qint64 chunkSize);

    // The path given to open.
    const QString& path() const { return m_path; }
    // Valid after an Ok open.
    const StrongHeader& header() const { return *m_header; }
    // Valid after an Ok check.
    const RunKey& runKey() const { return *m_runKey; }
    const StrongMetadata& metadata() const { return *m_metadata; }
    // The file's keys, derived once by check() for the metadata and kept for the body.
    const StrongFileKeys& fileKeys() const { return m_fileKeys; }
    bool checked() const { return m_metadata.has_value(); }

    // The `length` sealed bytes of the body at `offset` (after the header), read in order: fewer
    // only at the end, -1 when a read fails (failure() says why).
    qint64 readBody(qint64 offset, unsigned char* data, qint64 length);
    // After the body's last chunk: Ok when a file did not change while it was read, or a stream
    // ends right there; else Failed (the file changed, a read failed) or Damaged (the stream goes
    // on).
    StrongResult finishBody();
    QString failure() const;

    // Whether a stream is read instead of a file.
    bool streamed() const { return m_stream != nullptr; }
    // The open file; its folder and descriptor are what a replacement is made beside and from.
    // Not for a stream.
    SourceFile& file() { return *m_file; }
    // Hands the open file over (to a pending replacement, which keeps it locked until the commit).
    std::unique_ptr<SourceFile> takeFile();

private:
    StrongResult parseHeader(const unsigned char* bytes, qint64 got);

    QString m_path;
    std::unique_ptr<SourceFile> m_file;
    InputStream* m_stream = nullptr;
    std::optional<StrongHeader> m_header;
    const RunKey* m_runKey = nullptr;
    std::optional<StrongMetadata> m_metadata;
    StrongFileKeys m_fileKeys;
};
