/*
 * Seals a body in order under the stream key, with the chunk count fixed from plainSize at
 * construction. The constructor fills m_header, which the file must store so that a reader can
 * start; nextPlainLength gives each chunk's size, and push seals only a chunk of exactly that
 * size, tagging the last one FINAL.
 */
#include "crypto/strongstreamwriter.h"

#include "crypto/sodiumlibrary.h"

#include <stdexcept>

StrongStreamWriter::StrongStreamWriter(std::span<const unsigned char> streamKey, quint64 plainSize, qint64 chunkSize)
    : m_plainSize(plainSize)
    , m_chunkSize(chunkSize)
    , m_count(StrongStreamLayout::chunkCount(plainSize, chunkSize))
{
    if (!SodiumLibrary::ready() || streamKey.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
        chunkSize < 1) {
        throw std::invalid_argument("secretstream cannot start");
    }
    crypto_secretstream_xchacha20poly1305_init_push(&m_state, m_header.data(), streamKey.data());
}

StrongStreamWriter::~StrongStreamWriter()
{
    sodium_memzero(&m_state, sizeof m_state);
}

qint64 StrongStreamWriter::nextPlainLength() const
{
    return finished() ? 0 : StrongStreamLayout::plainChunkLength(m_plainSize, m_chunkSize, m_next);
}

bool StrongStreamWriter::push(const unsigned char* plain, std::size_t length, unsigned char* out)
{
    // With plainSize 0, the count is 1 and nextPlainLength is 0, so one empty push seals a 17-byte
    // FINAL chunk and finished() turns true.
    if (finished() || static_cast<qint64>(length) != nextPlainLength()) {
        return false;
    }
    const unsigned char tag = m_next + 1 == m_count ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                    : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    crypto_secretstream_xchacha20poly1305_push(&m_state, out, nullptr, plain, length, nullptr, 0, tag);
    ++m_next;
    return true;
}
