#pragma once

#include <cstddef>
#include <span>

// An owned buffer of secret bytes (a key, a normalised password) in libsodium's guarded memory:
// kept out of swap where the system allows, fenced by guard pages, and wiped when it is freed.
// Move-only, so a secret is never copied into memory nobody wipes. Allocation failure throws
// std::bad_alloc, which the file cipher turns into a failed result at its edge.
class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const unsigned char* data, std::size_t size);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // A view for the functions that take key bytes, which do not care where the secret lives.
    std::span<const unsigned char> view() const { return {m_data, m_size}; }
    operator std::span<const unsigned char>() const { return view(); }

    // Constant-time comparison of equally long buffers; false when the sizes differ.
    bool equals(const unsigned char* other, std::size_t size) const;

private:
    void release();

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
