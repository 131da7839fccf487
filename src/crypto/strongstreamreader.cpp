/*
 * Opens secretstream chunks in the order a writer sealed them, with the chunk count fixed up front
 * from the authenticated plain size. nextSealedLength tells the caller how many bytes to read, and
 * pull checks that length, the tag and the plain length, moving m_next on only on success. Once
 * m_refused is set, nothing clears it.
 */
#include "crypto/strongstreamreader.h"

#include "crypto/sodiumlibrary.h"

#include <stdexcept>

StrongStreamReader::StrongStreamReader(std::span<const unsigned char> streamKey, const unsigned char* header, quint64 plainSize,
                                       qint64 chunkSize)
    : m_plainSize(plainSize)
    , m_chunkSize(chunkSize)
    , m_count(StrongStreamLayout::chunkCount(plainSize, chunkSize))
{
    if (!SodiumLibrary::ready() || streamKey.size() != crypto_secretstream_xchacha20poly1305_KEYBYTES ||
        chunkSize < 1) {
        throw std::invalid_argument("secretstream cannot start");
    }
    // A header that libsodium rejects does not throw; it marks the reader refused, so the first
    // pull fails.
    m_refused = crypto_secretstream_xchacha20poly1305_init_pull(&m_state, header, streamKey.data()) != 0;
}

StrongStreamReader::~StrongStreamReader()
{
    sodium_memzero(&m_state, sizeof m_state);
}

qint64 StrongStreamReader::nextSealedLength() const
{
    if (m_refused || m_next == m_count) {
        return 0;
    }
    return StrongStreamLayout::plainChunkLength(m_plainSize, m_chunkSize, m_next) + StrongStreamLayout::Overhead;
}

bool StrongStreamReader::pull(const unsigned char* sealed, std::size_t length, unsigned char* plain)
{
    if (m_refused || m_next == m_count || static_cast<qint64>(length) != nextSealedLength()) {
        m_refused = true;
        return false;
    }
    unsigned char tag = 0;
    unsigned long long plainLength = 0;
    // For example, 2.5 MiB plain with 1 MiB chunks gives a count of 3: chunks 0 and 1 must carry
    // MESSAGE, and chunk 2 must carry FINAL.
    const unsigned char expectedTag = m_next + 1 == m_count ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                            : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    if (crypto_secretstream_xchacha20poly1305_pull(&m_state, plain, &plainLength, &tag, sealed, length, nullptr, 0) !=
            0 ||
        tag != expectedTag || plainLength + StrongStreamLayout::Overhead != length) {
        m_refused = true;
        return false;
    }
    ++m_next;
    return true;
}
