/*
 * Owns a heap block from aligned_alloc whose start is Alignment-aligned, and wipes then frees it
 * on release, on move-assignment or on destruction.
 */
#include "fileio/alignedbuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

AlignedBuffer::AlignedBuffer(std::size_t size)
{
    if (size == 0) {
        return;
    }
    // aligned_alloc wants a multiple of the alignment.
    m_data = static_cast<unsigned char*>(std::aligned_alloc(Alignment, alignUp(size)));
    if (!m_data) {
        throw std::bad_alloc();
    }
    // Only the allocation is rounded: a request of 5000 bytes allocates 8192, yet size() stays
    // 5000 and release wipes those 5000.
    m_size = size;
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        // The old block is wiped and freed before the other's is taken.
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

AlignedBuffer::~AlignedBuffer()
{
    release();
}

void AlignedBuffer::release()
{
    if (m_data) {
        ::explicit_bzero(m_data, m_size);
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
    }
}
