#include "engine/bytecipher.h"

#include "engine/codepage.h"

#include <algorithm>
#include <cstring>

namespace ByteCipher {

namespace {

// The inner loops run over runs of a fixed length, so that even the cheapest vectorisation cost
// model (GCC at -O2) turns them into vector adds without a scalar remainder inside the run.
constexpr std::size_t Run = 64;

} // namespace

std::vector<unsigned char> keyBytes(QStringView keyText)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(keyText.size()));
    for (const QChar ch : keyText) {
        bytes.push_back(static_cast<unsigned char>((ch.unicode() & 0xFF) ^ 0x11));
    }
    return bytes;
}

std::vector<unsigned char> expandKey(const std::vector<unsigned char>& keyBytes, std::size_t blockSize)
{
    const std::size_t length = keyBytes.size();
    std::vector<unsigned char> expanded(blockSize + length);
    // The key once, then the filled part copied after itself, doubling each time: a handful of
    // copies rather than a division per byte, which counted on many small files.
    std::copy(keyBytes.begin(), keyBytes.end(), expanded.begin());
    for (std::size_t filled = length; filled > 0 && filled < expanded.size();) {
        const std::size_t step = std::min(filled, expanded.size() - filled);
        std::memcpy(expanded.data() + filled, expanded.data(), step);
        filled += step;
    }
    return expanded;
}

void encipher(unsigned char* __restrict data, const unsigned char* __restrict key, std::size_t size)
{
    std::size_t i = 0;
    for (; i + Run <= size; i += Run) {
        for (std::size_t j = 0; j < Run; ++j) {
            data[i + j] = static_cast<unsigned char>(data[i + j] + key[i + j]);
        }
    }
    for (; i < size; ++i) {
        data[i] = static_cast<unsigned char>(data[i] + key[i]);
    }
}

void decipher(unsigned char* __restrict data, const unsigned char* __restrict key, std::size_t size)
{
    std::size_t i = 0;
    for (; i + Run <= size; i += Run) {
        for (std::size_t j = 0; j < Run; ++j) {
            data[i + j] = static_cast<unsigned char>(data[i + j] - key[i + j]);
        }
    }
    for (; i < size; ++i) {
        data[i] = static_cast<unsigned char>(data[i] - key[i]);
    }
}

QByteArray header(QStringView keyText)
{
    const QByteArray key = CodePage::encode(keyText);
    return QByteArrayLiteral("ENC") + QByteArray::number(key.size()) + '_' + key;
}

} // namespace ByteCipher
