/*
 * Keeps a password's bytes in one buffer sized once, at Capacity, in the constructor. append fills
 * it up to that size, chop and endsWith trim a line end, and view and operator== read only the
 * first m_size bytes.
 */
#include "cli/passwordbytes.h"

#include "batch/batchrun.h"

#include <sodium.h>

#include <algorithm>

static_assert(PasswordBytes::Longest == std::size_t(BatchRun::MaxPasswordBytes), "the run's own bound");

PasswordBytes::PasswordBytes()
    : m_buffer(Capacity)
{
}

bool PasswordBytes::append(char c)
{
    if (m_size == Capacity) {
        return false;
    }
    m_buffer.data()[m_size++] = static_cast<unsigned char>(c);
    return true;
}

void PasswordBytes::chop(std::size_t count)
{
    // Clamping to m_size keeps a count larger than the size from wrapping the unsigned value:
    // chop(5) on 2 bytes leaves 0.
    m_size -= std::min(count, m_size);
}

bool PasswordBytes::endsWith(char c) const
{
    return m_size > 0 && m_buffer.data()[m_size - 1] == static_cast<unsigned char>(c);
}

QByteArrayView PasswordBytes::view() const
{
    return QByteArrayView(m_buffer.data(), qsizetype(m_size));
}

bool PasswordBytes::operator==(const PasswordBytes& other) const
{
    return m_size == other.m_size && (m_size == 0 || sodium_memcmp(m_buffer.data(), other.m_buffer.data(), m_size) == 0);
}
