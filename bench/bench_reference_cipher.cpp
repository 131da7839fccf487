// The reference for bench_cipher: the file cipher done the straightforward whole-file way. It
// reads the whole file into one buffer, builds the result byte by byte in a second buffer
// (working out the key character with a modulo for every byte and checking the 500-byte progress
// point), deletes the file and writes the header and the result. Positions are 32-bit, so files
// of 2 GiB and more are refused.
//
//     bench_reference_cipher encrypt|decrypt FILE KEYTEXT
//
// Unlike the straightforward way it syncs the file before it ends, so that its time compares with
// the program's, which does.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands for the yield and the progress event; called through a pointer the compiler can't see
// through, as the real handler would be.
void noProgress(std::int32_t, std::int32_t) {}
void (*volatile g_progress)(std::int32_t, std::int32_t) = noProgress;

bool readWhole(const char* path, std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    struct stat st = {};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size <= 0 || st.st_size > INT32_MAX) {
        std::fclose(file);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return ok;
}

bool deleteAndWrite(const char* path, const std::string& header, const std::vector<unsigned char>& bytes)
{
    ::unlink(path);
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
              std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
              ::fsync(::fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

int keyByte(const std::string& key, std::int32_t p)
{
    const std::int32_t length = static_cast<std::int32_t>(key.size());
    return (static_cast<unsigned char>(key[static_cast<std::size_t>(p % length)])) ^ 0x11;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: bench_reference_cipher encrypt|decrypt FILE KEYTEXT\n", stderr);
        return 2;
    }
    const std::string action = argv[1];
    const char* path = argv[2];
    const std::string key = argv[3];
    std::vector<unsigned char> a;
    if (key.empty() || !readWhole(path, a)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const std::int32_t n = static_cast<std::int32_t>(a.size());
    const bool signed_ = n >= 3 && std::memcmp(a.data(), "ENC", 3) == 0;

    if (action == "encrypt") {
        if (signed_) {
            std::fputs("This file is already encrypted.\n", stderr);
            return 1;
        }
        std::vector<unsigned char> b(a.size());
        for (std::int32_t p = 1; p <= n; ++p) {
            b[static_cast<std::size_t>(p - 1)] =
                static_cast<unsigned char>((a[static_cast<std::size_t>(p - 1)] + keyByte(key, p)) % 256);
            if (p % 500 == 0) {
                g_progress(p, n);
            }
        }
        a = {};
        const std::string header = "ENC" + std::to_string(key.size()) + "_" + key;
        return deleteAndWrite(path, header, b) ? 0 : 1;
    }
    if (action == "decrypt") {
        if (!signed_) {
            std::fputs("This file is not encrypted.\n", stderr);
            return 1;
        }
        const void* found = std::memchr(a.data() + 3, '_', a.size() - 3);
        if (!found) {
            return 1;
        }
        const std::int32_t u = static_cast<std::int32_t>(static_cast<const unsigned char*>(found) - a.data()) + 1;
        const std::int32_t length = std::atoi(std::string(a.begin() + 3, a.begin() + u - 1).c_str());
        if (u + length > n || std::string(a.begin() + u, a.begin() + u + length) != key) {
            std::fputs("Invalid Decrypt Password.\n", stderr);
            return 1;
        }
        const std::int32_t h = u + length;
        const std::int32_t m = n - h;
        if (m < 1) {
            return 1;
        }
        std::vector<unsigned char> b(static_cast<std::size_t>(m));
        for (std::int32_t p = 1; p <= m; ++p) {
            int value = a[static_cast<std::size_t>(h + p - 1)] - keyByte(key, p);
            if (value < 0) {
                value += 256;
            }
            b[static_cast<std::size_t>(p - 1)] = static_cast<unsigned char>(value);
            if (p % 500 == 0) {
                g_progress(p, m);
            }
        }
        a = {};
        return deleteAndWrite(path, std::string(), b) ? 0 : 1;
    }
    std::fputs("usage: bench_reference_cipher encrypt|decrypt FILE KEYTEXT\n", stderr);
    return 2;
}
