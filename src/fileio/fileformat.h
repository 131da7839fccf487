#pragma once

#include "fileio/fileresult.h"

#include <QByteArray>

#include <cstddef>
#include <span>

// Which of the program's formats a file is in, told from its first bytes only: a classic file
// begins with "ENC", a strong file with the strong format's magic (fileio/strongmagic.h); any
// other content, an empty file included, is plain. Nothing behind the first bytes is checked: a
// file that begins like one of them is the format's own code to read or refuse.
enum class FileFormat {
    Plain,
    Classic,
    Strong,
};

namespace FileFormats {

// The first bytes of every classic file.
inline const QByteArray ClassicSignature = QByteArrayLiteral("ENC");

// The most bytes formatOf() looks at.
constexpr std::size_t SniffSize = 8;

// The format the bytes (a file's first bytes, or fewer) begin with.
FileFormat formatOf(std::span<const unsigned char> start);

// The format of the open file fd, from its first bytes (read at offset 0, without moving the
// file's position). Fails only when the read fails, with the system's error.
FileResult<FileFormat> sniff(int fd);

} // namespace FileFormats
