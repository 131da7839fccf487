/*
 * Reads, builds and opens the 412-byte header. parse checks the fields that need no key, in an
 * order that reports a newer version before a short read. build lays the fields out and seals the
 * metadata under K_meta with bytes 0..123 as additional data. openMetadata reverses that seal and
 * hands the plain bytes to StrongMetadata::decode for its field rules.
 */
#include "crypto/strongheader.h"

#include "crypto/runkey.h"
#include "crypto/sodiumlibrary.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t VersionAt = 8;
constexpr std::size_t KeyDerivationAt = 9;
constexpr std::size_t ReservedAt = 10;
constexpr std::size_t PassesAt = 12;
constexpr std::size_t MemoryAt = 16;

static_assert(StrongHeader::MetadataSize == StrongMetadata::PlainSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(StrongHeader::MetadataAt + StrongHeader::MetadataSize == StrongHeader::Size);

// Little-endian: the bytes 01 00 00 00 give 1.
quint32 readU32(const unsigned char* bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// Low byte first: 65536 is written as 00 00 01 00.
void writeU32(unsigned char* bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// The metadata's key is unique to its file (the file salt is), so one fixed nonce is safe.
constexpr std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> MetadataNonce = {};

} // namespace

std::optional<StrongHeader> StrongHeader::parse(std::span<const unsigned char> bytes, Problem& problem)
{
    if (!startsWithMagic(bytes)) {
        problem = Problem::NotStrong;
        return std::nullopt;
    }
    // Version and key derivation are checked only when their byte is present, so a short prefix
    // that names another version is reported Unsupported rather than Damaged.
    if (bytes.size() > VersionAt && (bytes[VersionAt] != Version)) {
        problem = Problem::Unsupported;
        return std::nullopt;
    }
    if (bytes.size() > KeyDerivationAt && bytes[KeyDerivationAt] != KeyDerivationArgon2id) {
        problem = Problem::Unsupported;
        return std::nullopt;
    }
    // Only after the magic, version and key derivation are accepted does a short read count as
    // damage.
    if (bytes.size() < Size) {
        problem = Problem::Damaged;
        return std::nullopt;
    }
    StrongHeader header;
    // The header keeps its own copy of the bytes, and the fields are read from that copy.
    std::copy_n(bytes.begin(), Size, header.m_bytes.begin());
    const unsigned char* b = header.m_bytes.data();
    header.m_parameters.passes = readU32(b + PassesAt);
    header.m_parameters.memoryKiB = readU32(b + MemoryAt);
    std::memcpy(header.m_parameters.runSalt.data(), b + RunSaltAt, StrongParameters::RunSaltSize);
    // The reserved bytes and the bounds that StrongParameters decides are checked after the fields
    // are parsed; either failing refuses the whole header.
    if (b[ReservedAt] != 0 || b[ReservedAt + 1] != 0 || !header.m_parameters.withinBounds()) {
        problem = Problem::Damaged;
        return std::nullopt;
    }
    problem = Problem::None;
    return header;
}

std::optional<std::array<unsigned char, StrongHeader::Size>>
StrongHeader::build(const RunKey& runKey, const unsigned char* fileSalt, const unsigned char* streamHeader,
                    std::span<const unsigned char> metaKey, const StrongMetadata& metadata)
{
    const std::optional<std::array<unsigned char, StrongMetadata::PlainSize>> plain = metadata.encode();
    // Fails without writing when encode refuses the name, the key is not 32 bytes, or libsodium is
    // not ready.
    if (!plain || metaKey.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES || !SodiumLibrary::ready()) {
        return std::nullopt;
    }
    std::array<unsigned char, Size> bytes = {};
    unsigned char* b = bytes.data();
    std::copy(Magic.begin(), Magic.end(), b);
    b[VersionAt] = Version;
    b[KeyDerivationAt] = KeyDerivationArgon2id;
    writeU32(b + PassesAt, runKey.parameters().passes);
    writeU32(b + MemoryAt, runKey.parameters().memoryKiB);
    std::memcpy(b + RunSaltAt, runKey.parameters().runSalt.data(), StrongParameters::RunSaltSize);
    // The lengths come from the layout offsets: 68 - 36 = 32 bytes of file salt, and 92 - 68 = 24
    // bytes of stream header.
    std::memcpy(b + FileSaltAt, fileSalt, StreamHeaderAt - FileSaltAt);
    std::memcpy(b + StreamHeaderAt, streamHeader, KeyCheckAt - StreamHeaderAt);
    std::memcpy(b + KeyCheckAt, runKey.keyCheck().data(), RunKey::KeyCheckSize);
    unsigned long long sealedLength = 0;
    // Every field is written before sealing because bytes 0..123 are the additional data: changing
    // any parameter, salt, stream header or key check afterwards makes openMetadata fail. The
    // plain metadata plus the 16-byte tag fill exactly the 288 bytes to the end.
    crypto_aead_xchacha20poly1305_ietf_encrypt(b + MetadataAt, &sealedLength, plain->data(), plain->size(), b,
                                               MetadataAt, nullptr, MetadataNonce.data(), metaKey.data());
    return bytes;
}

std::optional<StrongMetadata> StrongHeader::openMetadata(std::span<const unsigned char> metaKey) const
{
    std::array<unsigned char, StrongMetadata::PlainSize> plain = {};
    unsigned long long plainLength = 0;
    // The key size is tested first, so decryption never reads a short key. A length other than the
    // full plain size is refused as well.
    if (metaKey.size() != crypto_aead_xchacha20poly1305_ietf_KEYBYTES ||
        crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, m_bytes.data() + MetadataAt,
                                                   MetadataSize, m_bytes.data(), MetadataAt, MetadataNonce.data(),
                                                   metaKey.data()) != 0 ||
        plainLength != plain.size()) {
        return std::nullopt;
    }
    return StrongMetadata::decode(plain.data());
}
