#pragma once

#include "crypto/secretbytes.h"
#include "crypto/strongstreamlayout.h"

#include <sodium.h>

#include <array>
#include <cstddef>
#include <span>

// Seals a strong file's body: libsodium's secretstream (XChaCha20-Poly1305) under the file's
// stream key, without additional data, one chunk at a time in order. Every chunk but the last is
// tagged MESSAGE and the last FINAL, so a reader can tell a body cut short at a chunk boundary.
// The chunk size is a parameter only so that tests can show faults on small files.
class StrongStreamWriter
{
public:
    static constexpr std::size_t HeaderSize = crypto_secretstream_xchacha20poly1305_HEADERBYTES;

    // Starts the stream: the header (the random stream nonce) is what the file stores.
    StrongStreamWriter(std::span<const unsigned char> streamKey, quint64 plainSize,
                       qint64 chunkSize = StrongStreamLayout::ChunkSize);
    StrongStreamWriter(const StrongStreamWriter&) = delete;
    StrongStreamWriter& operator=(const StrongStreamWriter&) = delete;
    ~StrongStreamWriter();

    const std::array<unsigned char, HeaderSize>& header() const { return m_header; }
    // Plain bytes the next chunk must hold; 0 also for the one chunk of an empty body.
    qint64 nextPlainLength() const;
    bool finished() const { return m_next == m_count; }

    // Seals the next chunk into out (room for length + Overhead bytes). False, writing nothing,
    // when length is not nextPlainLength() or the stream is finished.
    bool push(const unsigned char* plain, std::size_t length, unsigned char* out);

private:
    crypto_secretstream_xchacha20poly1305_state m_state;
    std::array<unsigned char, HeaderSize> m_header = {};
    quint64 m_plainSize;
    qint64 m_chunkSize;
    quint64 m_count;
    quint64 m_next = 0;
};
