#pragma once

#include <cstddef>

// A buffer for direct I/O: its start aligned as the disk wants it, its bytes wiped when it goes
// (it may have held a plain file's content). Move-only.
class AlignedBuffer
{
public:
    // Direct reads and writes: the alignment of their memory, file offset and length.
    static constexpr std::size_t Alignment = 4096;

    AlignedBuffer() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit AlignedBuffer(std::size_t size);
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    ~AlignedBuffer();

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // value rounded up to a multiple of Alignment.
    static constexpr std::size_t alignUp(std::size_t value) { return (value + Alignment - 1) / Alignment * Alignment; }

private:
    void release();

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
