#pragma once

#include "crypto/secretbytes.h"

#include <QByteArrayView>

#include <cstddef>

// A password as the command line reads it, byte by byte, into one buffer of guarded memory (kept
// out of swap, wiped when it goes) that is never copied or grown: it holds the longest password
// taken and two bytes more, so that a longer one is seen and refused without reading it whole.
class PasswordBytes
{
public:
    static constexpr std::size_t Longest = 4096;
    static constexpr std::size_t Capacity = Longest + 2;

    // Throws std::bad_alloc when no guarded memory can be had.
    PasswordBytes();

    // False when the buffer is full.
    bool append(char c);
    void chop(std::size_t count);
    bool endsWith(char c) const;
    bool isEmpty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    bool tooLong() const { return m_size > Longest; }
    QByteArrayView view() const;
    // In constant time for equally long passwords.
    bool operator==(const PasswordBytes& other) const;

private:
    SecretBytes m_buffer;
    std::size_t m_size = 0;
};
