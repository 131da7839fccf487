// Fuzzes the strong format's body decoder. Input: one byte giving the chunk size (1 + the byte
// mod 64, so that short inputs hold several chunks), the plain size as u16, the 24-byte stream
// header, then the sealed body. The stream key is fixed; the seeds were sealed under it, so the
// fuzzer starts from bodies that open.
//
// Invariants: the decoder asks for exactly the chunk lengths of a body of that plain size; it
// opens a body only when the input holds exactly that body (no byte missing, none after), each
// chunk opening into length - 17 plain bytes; once refused it stays refused.

#include "crypto/secretbytes.h"
#include "crypto/strongstreamlayout.h"
#include "crypto/strongstreamreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_strongbody: invariant broken: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t Prefix = 1 + 2 + 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < Prefix) {
        return 0;
    }
    static const SecretBytes key = [] {
        unsigned char bytes[32];
        for (unsigned char i = 0; i < 32; ++i) {
            bytes[i] = i;
        }
        return SecretBytes(bytes, sizeof bytes);
    }();
    const qint64 chunkSize = 1 + data[0] % 64;
    const quint64 plainSize = data[1] | (quint64(data[2]) << 8);
    const uint8_t* body = data + Prefix;
    const std::size_t bodySize = size - Prefix;

    StrongStreamReader reader(key, data + 3, plainSize, chunkSize);
    const quint64 count = StrongStreamLayout::chunkCount(plainSize, chunkSize);
    std::vector<unsigned char> plain;
    std::size_t at = 0;
    quint64 opened = 0;
    quint64 plainBytes = 0;
    for (quint64 index = 0; index < count; ++index) {
        const qint64 length = reader.nextSealedLength();
        check(length == StrongStreamLayout::plainChunkLength(plainSize, chunkSize, index) + 17,
              "the decoder asks for the layout's chunk length");
        if (at + static_cast<std::size_t>(length) > bodySize) {
            // Hand over what is left: a short chunk must be refused.
            plain.resize(bodySize - at + 1);
            check(!reader.pull(body + at, bodySize - at, plain.data()), "a short chunk is refused");
            break;
        }
        plain.resize(static_cast<std::size_t>(length));
        if (!reader.pull(body + at, static_cast<std::size_t>(length), plain.data())) {
            break;
        }
        at += static_cast<std::size_t>(length);
        plainBytes += static_cast<quint64>(length) - 17;
        ++opened;
    }
    if (reader.finished()) {
        check(opened == count && plainBytes == plainSize, "a finished body has every chunk and byte");
        check(reader.nextSealedLength() == 0, "nothing more is asked for after FINAL");
        plain.resize(bodySize + 1);
        check(!reader.pull(body, bodySize, plain.data()), "nothing is taken after FINAL");
    } else {
        check(reader.refused() && opened < count, "an unfinished body was refused");
        plain.resize(bodySize + 1);
        check(!reader.pull(body, bodySize, plain.data()), "a refused decoder stays refused");
    }
    const bool exact = reader.finished() && at == bodySize;
    check(!exact || StrongStreamLayout::bodyLength(plainSize, chunkSize) == static_cast<qint64>(bodySize),
          "an exact body has the layout's length");
    return 0;
}
