#pragma once

#include "crypto/secretbytes.h"
#include "crypto/strongstreamlayout.h"

#include <sodium.h>

#include <cstddef>
#include <span>

// Opens a strong file's body chunk by chunk, in order, and refuses anything but the exact form a
// writer makes: every chunk must authenticate, hold exactly the expected number of bytes for a
// body of the authenticated plain size, and carry MESSAGE, except the last, which must carry
// FINAL. After a refusal the reader stays refused.
class StrongStreamReader
{
public:
    StrongStreamReader(std::span<const unsigned char> streamKey, const unsigned char* header, quint64 plainSize,
                       qint64 chunkSize = StrongStreamLayout::ChunkSize);
    StrongStreamReader(const StrongStreamReader&) = delete;
    StrongStreamReader& operator=(const StrongStreamReader&) = delete;
    ~StrongStreamReader();

    // Sealed bytes the next chunk must have; 0 when finished.
    qint64 nextSealedLength() const;
    bool finished() const { return !m_refused && m_next == m_count; }
    bool refused() const { return m_refused; }

    // Opens the next chunk into plain (room for length - Overhead bytes). False when the chunk
    // is refused; plain then holds nothing to be used.
    bool pull(const unsigned char* sealed, std::size_t length, unsigned char* plain);

private:
    crypto_secretstream_xchacha20poly1305_state m_state;
    quint64 m_plainSize;
    qint64 m_chunkSize;
    quint64 m_count;
    quint64 m_next = 0;
    bool m_refused = false;
};
