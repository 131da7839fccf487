#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// The password-hashing parameters a strong file records in its header: Argon2id's passes (t),
// its memory in KiB (m) and the run salt. Files encrypted in one run share them, so they also
// name the run key a decrypting run can reuse.
struct StrongParameters
{
    static constexpr std::size_t RunSaltSize = 16;

    // What a reader accepts; anything else is refused before any hashing.
    static constexpr quint32 MinPasses = 1;
    static constexpr quint32 MaxPasses = 16;
    static constexpr quint32 MinMemoryKiB = 8 * 1024;
    static constexpr quint32 MaxMemoryKiB = 1024 * 1024;

    // What a writer uses: 256 MiB, or 64 MiB when the system cannot give 256 MiB.
    static constexpr quint32 WriterPasses = 3;
    static constexpr quint32 WriterMemoryKiB = 256 * 1024;
    static constexpr quint32 FallbackMemoryKiB = 64 * 1024;

    quint32 passes = WriterPasses;
    quint32 memoryKiB = WriterMemoryKiB;
    std::array<unsigned char, RunSaltSize> runSalt = {};

    bool withinBounds() const
    {
        return passes >= MinPasses && passes <= MaxPasses && memoryKiB >= MinMemoryKiB && memoryKiB <= MaxMemoryKiB;
    }

    friend bool operator==(const StrongParameters&, const StrongParameters&) = default;
};
