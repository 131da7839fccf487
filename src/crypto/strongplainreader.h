#pragma once

#include "crypto/strongresult.h"
#include "crypto/strongstreamlayout.h"

#include <QString>

#include <cstddef>
#include <functional>

class RunKeyCache;
class StrongSource;

// Reads a strong file's plain content without writing any file: for printing it or for checking
// it. The caller opens the file once with StrongSource (a regular file, locked while it is held,
// or a stream read once in order), looks at its header and decides whether its key may be derived; the
// reader then makes every check the cipher makes before it writes (key check, metadata and name,
// exact length) and reads the body from that same open file, chunk by chunk, in order. Each chunk
// is handed to the sink only after it authenticated, so nothing that was not written by the
// holder of the password ever reaches the sink. A chunk that fails ends the read as Damaged; what
// the sink took before stays taken.
class StrongPlainReader
{
public:
    // Takes the plain bytes of one chunk; false stops the read (the sink knows why).
    using Sink = std::function<bool(const unsigned char* data, std::size_t size)>;
    // Asked before every chunk; false stops the read.
    using GoOn = std::function<bool()>;

    explicit StrongPlainReader(qint64 chunkSize = StrongStreamLayout::ChunkSize);

    // Ok with result.metadata once the last chunk (FINAL) and the exact end checked out, and the
    // file did not change while it was read (a stream ended right after the last chunk; one that
    // goes on answers Damaged with result.metadata, all its plain bytes handed on). Cancelled when
    // the sink or goOn stopped the read.
    // `opened` is a file whose StrongSource::open answered Ok; the key comes from the cache, which
    // derives it when it has to.
    StrongResult read(StrongSource& opened, RunKeyCache& keys, const Sink& sink, const GoOn& goOn = {}) const;

private:
    qint64 m_chunkSize;
};
