// Fuzzes the text cipher. Decoding ("D") takes foreign text (stored key texts, file names that
// end in "_enc"), so any text must decode without a crash, read as UTF-8, as code-page bytes and
// as raw UTF-16 (lone surrogates included). And the round trip holds for every text made of the
// code page's characters 1 to 254: decoding the encoded text gives it back, and the hex form has
// 2 + 2n characters of "0"-"9", "A"-"F" and the space.

#include "engine/codepage.h"
#include "engine/textcipher.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_textcipher: invariant broken: %s\n", what);
        std::abort();
    }
}

bool isHexText(const QString& text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || c == u' ')) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);

    // Foreign text in every form it can arrive in.
    const QString utf8 = QString::fromUtf8(bytes, length);
    const QString codePage = CodePage::decode(QByteArrayView(bytes, length));
    const QString utf16(reinterpret_cast<const QChar*>(data), length / 2);
    for (const QString& text : {utf8, codePage, utf16}) {
        const QString plain = TextCipher::decrypt(text);
        // Every pair after the first gives one character.
        const qsizetype units = text.toUcs4().size();
        check(plain.size() == (units < 3 ? 0 : (units - 1) / 2), "one character per pair");
    }

    // The round trip over the code page's characters 1 to 254.
    QByteArray codes(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) {
        codes[i] = static_cast<char>(1 + static_cast<unsigned char>(bytes[i]) % 254);
    }
    const QString text = CodePage::decode(codes);
    const QString hex = TextCipher::encrypt(text);
    check(hex.size() == 2 + 2 * text.size(), "2 + 2n characters");
    check(isHexText(hex), "only hex digits and spaces");
    check(TextCipher::decrypt(hex) == text, "decoding gives the text back");
    return 0;
}
