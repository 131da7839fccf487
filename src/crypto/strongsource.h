#pragma once

#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongmetadata.h"
#include "crypto/strongresult.h"

#include <QString>

#include <memory>
#include <optional>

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

    // The open file; its folder and descriptor are what a replacement is made beside and from.
    SourceFile& file() { return *m_file; }
    // Hands the open file over (to a pending replacement, which keeps it locked until the commit).
    std::unique_ptr<SourceFile> takeFile();

private:
    QString m_path;
    std::unique_ptr<SourceFile> m_file;
    std::optional<StrongHeader> m_header;
    const RunKey* m_runKey = nullptr;
    std::optional<StrongMetadata> m_metadata;
    StrongFileKeys m_fileKeys;
};
