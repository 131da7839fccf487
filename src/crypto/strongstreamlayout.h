#pragma once

#include <QtGlobal>

#include <optional>

// How a strong file's body is cut into chunks. Every chunk but the last holds exactly chunkSize
// plain bytes; the last holds 1..chunkSize (an empty file has one empty chunk). Each chunk grows
// by Overhead bytes when sealed (a one-byte tag and a 16-byte authenticator).
namespace StrongStreamLayout {

// The chunk size of the file format. Other sizes exist only inside tests.
constexpr qint64 ChunkSize = qint64(1) << 20;
constexpr qint64 Overhead = 17;

// max(1, ceil(plainSize / chunkSize)).
inline quint64 chunkCount(quint64 plainSize, qint64 chunkSize)
{
    const quint64 chunk = static_cast<quint64>(chunkSize);
    return plainSize == 0 ? 1 : (plainSize - 1) / chunk + 1;
}

// Plain bytes in chunk index (0-based) of a body of plainSize bytes.
inline qint64 plainChunkLength(quint64 plainSize, qint64 chunkSize, quint64 index)
{
    const quint64 count = chunkCount(plainSize, chunkSize);
    if (index + 1 < count) {
        return chunkSize;
    }
    return static_cast<qint64>(plainSize - (count - 1) * static_cast<quint64>(chunkSize));
}

// plainSize + Overhead x chunkCount: the body's exact length, or nothing when it would not fit
// into a file offset.
inline std::optional<qint64> bodyLength(quint64 plainSize, qint64 chunkSize)
{
    constexpr quint64 Limit = quint64(1) << 62;
    if (plainSize > Limit) {
        return std::nullopt;
    }
    return static_cast<qint64>(plainSize + static_cast<quint64>(Overhead) * chunkCount(plainSize, chunkSize));
}

} // namespace StrongStreamLayout
