// Fuzzes the strong format's header parser and everything checked before a body is read: the
// fields that need no key, the key check, the metadata's authentication and field rules, and the
// exact length. The input is a whole file. The run key is injected (the vectors' key, whatever
// the header's parameters say), so no input costs a password hash; the seeds are the committed
// vector files, which that key opens.
//
// Invariants: a parse succeeds only for a header with the magic, version 1, key derivation 1,
// zero reserved bytes and parameters within bounds; a header whose metadata opens is rebuilt byte
// for byte from what was read (so no two headers read alike); and metadata field rules are
// checked on the raw 272 bytes as well: whatever decodes encodes back to the same bytes.

#include "crypto/runkey.h"
#include "crypto/secretbytes.h"
#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongmetadata.h"
#include "crypto/strongstreamlayout.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_strongheader: invariant broken: %s\n", what);
        std::abort();
    }
}

// The vectors' run key (tests/crypto/vectors/vectors.json).
const QByteArray InjectedKey = QByteArray::fromHex("68f0247a89a486c62f8f3e31bdb7b3a27562a8cbef77026903f4eb5f04100dec");

// The injected key under the header's parameters (which a rebuilt header carries). Kept from one
// input to the next while the parameters stay, so that an input costs parsing and checking, not
// a guarded allocation and a key check HMAC.
const RunKey& injectedKey(const StrongParameters& parameters)
{
    static std::optional<RunKey> key;
    if (!key || key->parameters() != parameters) {
        key.reset();
        key.emplace(RunKey::fromDerived(
            parameters, SecretBytes(reinterpret_cast<const unsigned char*>(InjectedKey.constData()), RunKey::Size)));
    }
    return *key;
}

quint32 u32(const uint8_t* bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

void fuzzMetadataFields(const uint8_t* data, std::size_t size)
{
    if (size < StrongMetadata::PlainSize) {
        return;
    }
    const std::optional<StrongMetadata> metadata = StrongMetadata::decode(data);
    if (metadata) {
        const auto again = metadata->encode();
        check(again && std::equal(again->begin(), again->end(), data), "decoded metadata encodes back alike");
        check(StrongMetadata::isPlainName(metadata->name), "a decoded name is a plain name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzzMetadataFields(data, size);

    StrongHeader::Problem problem = StrongHeader::Problem::None;
    const std::optional<StrongHeader> header = StrongHeader::parse({data, size}, problem);
    const bool magic = size >= 8 && std::equal(StrongHeader::Magic.begin(), StrongHeader::Magic.end(), data);
    check((problem == StrongHeader::Problem::NotStrong) == !magic, "not strong exactly without the magic");
    check(header.has_value() == (problem == StrongHeader::Problem::None), "a header exactly when no problem");
    if (!header) {
        return 0;
    }
    check(size >= StrongHeader::Size && data[8] == 1 && data[9] == 1 && data[10] == 0 && data[11] == 0,
          "fixed fields as the format says");
    const quint32 passes = u32(data + 12);
    const quint32 memory = u32(data + 16);
    check(passes >= 1 && passes <= 16 && memory >= 8192 && memory <= 1048576, "parameters within bounds");
    check(header->parameters().passes == passes && header->parameters().memoryKiB == memory, "parameters read");

    const RunKey& runKey = injectedKey(header->parameters());
    if (!runKey.matchesKeyCheck(header->keyCheck())) {
        return 0;
    }
    // One secret buffer for the file keys of every input.
    static StrongFileKeys keys;
    StrongFileKeys::derive(runKey.key(), header->fileSalt(), keys);
    const std::optional<StrongMetadata> metadata = header->openMetadata(keys.meta);
    if (!metadata) {
        return 0;
    }
    const auto rebuilt = StrongHeader::build(runKey, header->fileSalt(), header->streamHeader(), keys.meta, *metadata);
    check(rebuilt && std::equal(rebuilt->begin(), rebuilt->end(), data), "an opened header rebuilds byte for byte");
    const std::optional<qint64> body =
        StrongStreamLayout::bodyLength(metadata->plainSize, StrongStreamLayout::ChunkSize);
    const bool exact = body && static_cast<qint64>(size) - static_cast<qint64>(StrongHeader::Size) == *body;
    check(!exact || metadata->plainSize <= size, "an exact length never promises more than the file holds");
    return 0;
}
