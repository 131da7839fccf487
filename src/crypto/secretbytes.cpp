/*
 * Owns a libsodium guarded allocation. The size constructor allocates and zeroes it, and the data
 * constructor also fills it. Moves hand the pointer over and leave the source empty, and release
 * frees it for both the destructor and move assignment.
 */
#include "crypto/secretbytes.h"

#include "crypto/sodiumlibrary.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

SecretBytes::SecretBytes(std::size_t size)
{
    // An unusable library is reported the same way as no memory.
    if (!SodiumLibrary::ready()) {
        throw std::bad_alloc();
    }
    // sodium_malloc(0) still hands out a guarded page; keep empty buffers allocation-free.
    if (size == 0) {
        return;
    }
    m_data = static_cast<unsigned char*>(sodium_malloc(size));
    if (!m_data) {
        throw std::bad_alloc();
    }
    m_size = size;
    sodium_memzero(m_data, m_size);
}

SecretBytes::SecretBytes(const unsigned char* data, std::size_t size)
    : SecretBytes(size)
{
    if (size > 0) {
        std::memcpy(m_data, data, size);
    }
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        // The current buffer is freed first, so its bytes are wiped rather than left behind.
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    release();
}

void SecretBytes::release()
{
    if (m_data) {
        // sodium_free wipes the bytes before it gives the pages back.
        sodium_free(m_data);
        m_data = nullptr;
        m_size = 0;
    }
}

bool SecretBytes::equals(const unsigned char* other, std::size_t size) const
{
    // Two empty buffers count as equal without touching either pointer, which may be null.
    return size == m_size && (size == 0 || sodium_memcmp(m_data, other, size) == 0);
}
