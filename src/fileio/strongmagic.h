#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

// The first eight bytes of every file in the strong format: 89 'Q' 'R' 'X' CR LF 1A LF. The
// format sniff (fileio/fileformat.h) tells a strong file by them; the strong format's own code
// reads the header behind them.
namespace StrongMagic {

inline constexpr std::size_t Size = 8;
inline constexpr std::array<unsigned char, Size> Bytes = {0x89, 0x51, 0x52, 0x58, 0x0D, 0x0A, 0x1A, 0x0A};

// True when the bytes begin with the magic.
inline bool startsWith(std::span<const unsigned char> bytes)
{
    return bytes.size() >= Size && std::equal(Bytes.begin(), Bytes.end(), bytes.begin());
}

} // namespace StrongMagic
