/*
 * Encodes and decodes the plain metadata: a flags byte, a zero byte, a two-byte name length, an
 * eight-byte plain size, four zero bytes, and a 256-byte name field padded with zeros, all
 * integers little-endian. encode and decode both go through isPlainName, so a name that one side
 * refuses the other rejects as well.
 */
#include "crypto/strongmetadata.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t FlagsAt = 0;
constexpr std::size_t ZeroByteAt = 1;
constexpr std::size_t NameLengthAt = 2;
constexpr std::size_t PlainSizeAt = 4;
constexpr std::size_t ZeroWordAt = 12;
constexpr std::size_t NameAt = 16;
constexpr std::size_t NameField = 256;

bool allZero(const unsigned char* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

} // namespace

bool StrongMetadata::isPlainName(const QByteArray& utf8)
{
    // Empty names, names over the limit, "." and "..", and any slash or NUL byte are refused
    // before decoding.
    if (utf8.isEmpty() || utf8.size() > static_cast<qsizetype>(MaxNameBytes) || utf8 == "." || utf8 == ".." ||
        utf8.contains('/') || utf8.contains('\0')) {
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(utf8);
    // The bytes must decode without error and re-encode to themselves, so invalid or overlong
    // UTF-8 is refused.
    return !decoder.hasError() && decoded.toUtf8() == utf8;
}

bool StrongMetadata::isPlainName(const QString& name)
{
    // A lone surrogate has no UTF-8 form: it would come back as another name.
    const QByteArray utf8 = name.toUtf8();
    return isPlainName(utf8) && QString::fromUtf8(utf8) == name;
}

std::optional<std::array<unsigned char, StrongMetadata::PlainSize>> StrongMetadata::encode() const
{
    if (!isPlainName(name)) {
        return std::nullopt;
    }
    const QByteArray utf8 = name.toUtf8();
    std::array<unsigned char, PlainSize> bytes = {};
    bytes[FlagsAt] = nameHidden ? NameHiddenFlag : 0;
    // Low byte first: a 200-byte name is stored as C8 00.
    bytes[NameLengthAt] = static_cast<unsigned char>(utf8.size() & 0xFF);
    bytes[NameLengthAt + 1] = static_cast<unsigned char>(utf8.size() >> 8);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[PlainSizeAt + i] = static_cast<unsigned char>(plainSize >> (8 * i));
    }
    std::memcpy(bytes.data() + NameAt, utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return bytes;
}

std::optional<StrongMetadata> StrongMetadata::decode(const unsigned char* bytes)
{
    // Only the hidden-name bit may be set in the flags, and the reserved byte and word must be
    // zero.
    if ((bytes[FlagsAt] & ~NameHiddenFlag) != 0 || bytes[ZeroByteAt] != 0 || !allZero(bytes + ZeroWordAt, 4)) {
        return std::nullopt;
    }
    const std::size_t nameLength = bytes[NameLengthAt] | (std::size_t(bytes[NameLengthAt + 1]) << 8);
    // The padding after the name must be all zero, so each name has exactly one encoding.
    if (nameLength < 1 || nameLength > MaxNameBytes || !allZero(bytes + NameAt + nameLength, NameField - nameLength)) {
        return std::nullopt;
    }
    const QByteArray utf8(reinterpret_cast<const char*>(bytes + NameAt), static_cast<qsizetype>(nameLength));
    if (!isPlainName(utf8)) {
        return std::nullopt;
    }
    StrongMetadata metadata;
    metadata.nameHidden = (bytes[FlagsAt] & NameHiddenFlag) != 0;
    metadata.name = QString::fromUtf8(utf8);
    for (std::size_t i = 0; i < 8; ++i) {
        metadata.plainSize |= quint64(bytes[PlainSizeAt + i]) << (8 * i);
    }
    return metadata;
}
