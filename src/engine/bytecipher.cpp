#include "engine/bytecipher.h"

#include "engine/codepage.h"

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
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        expanded[i] = keyBytes[i % length];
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
