#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

// What the file benchmarks share: their input files and their size arguments.

// Pseudo-random bytes (xorshift64*), synced so that their write-back doesn't fall into a step.
inline bool makeFile(const std::string& path, std::int64_t size, std::uint64_t seed = 0)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (std::int64_t written = 0; written < size;) {
        for (std::uint64_t& word : block) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            word = state * 0x2545F4914F6CDD1Dull;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        if (written == 0) {
            bytes[0] = 'p'; // never "ENC"
        }
        const std::int64_t count = std::min<std::int64_t>(size - written, static_cast<std::int64_t>(block.size() * 8));
        if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), file) != static_cast<std::size_t>(count)) {
            std::fclose(file);
            return false;
        }
        written += count;
    }
    const bool ok = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

inline std::int64_t parseSize(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    std::int64_t unit = 1;
    if (end && (*end == 'K' || *end == 'k')) {
        unit = 1 << 10;
    } else if (end && (*end == 'M' || *end == 'm')) {
        unit = 1 << 20;
    } else if (end && (*end == 'G' || *end == 'g')) {
        unit = 1 << 30;
    }
    return static_cast<std::int64_t>(value * static_cast<double>(unit));
}
