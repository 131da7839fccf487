#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// What a strong file keeps about itself inside its authenticated, encrypted metadata: the file's
// name (also when the name on disk is hidden), whether it was hidden, and the plain size.
//
// The 272 plain bytes: flags (bit 0: the name was hidden on disk; the other bits zero), a zero
// byte, the name's length in UTF-8 bytes as u16 (1..255), the plain size as u64, a zero u32, and
// the name in UTF-8 padded with zero bytes to 256. Integers are little-endian.
struct StrongMetadata
{
    static constexpr std::size_t PlainSize = 272;
    static constexpr std::size_t MaxNameBytes = 255;
    static constexpr unsigned char NameHiddenFlag = 0x01;

    QString name;
    bool nameHidden = false;
    quint64 plainSize = 0;

    // A name that can be restored as one entry of a folder: valid UTF-8 of 1..255 bytes, no "/",
    // no NUL, and neither "." nor "..".
    static bool isPlainName(const QByteArray& utf8);
    static bool isPlainName(const QString& name);

    // The 272 bytes; nothing when the name is not a plain name.
    std::optional<std::array<unsigned char, PlainSize>> encode() const;
    // Reads the 272 bytes back; nothing when any field is out of its rules (a flag bit other than
    // bit 0, a non-zero reserved or padding byte, a name that is not a plain name).
    static std::optional<StrongMetadata> decode(const unsigned char* bytes);
};
