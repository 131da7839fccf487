#include "cli/quotedpath.h"

#include <QFile>

namespace QuotedPath {

namespace {

// Characters that draw nothing and yet change what the screen shows around them.
bool isInvisibleLayoutCharacter(char32_t c)
{
    // The direction marks (Arabic letter mark, left-to-right, right-to-left), the embeddings and
    // overrides, the isolates, and the line and paragraph separators.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The length of the well-formed UTF-8 sequence at `i` and its character; 0 when there is none.
qsizetype decodeAt(QByteArrayView bytes, qsizetype i, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    const qsizetype length = (lead & 0xE0) == 0xC0   ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
    if (length == 0 || i + length > bytes.size()) {
        return 0;
    }
    const QString text = QString::fromUtf8(bytes.sliced(i, length));
    // Overlong forms, surrogates and values past U+10FFFF come back as U+FFFD, which is never
    // what those bytes say when they are a real U+FFFD (EF BF BD).
    if (text.isEmpty() || QFile::encodeName(text) != bytes.sliced(i, length)) {
        return 0;
    }
    c = text.size() == 2 ? QChar::surrogateToUcs4(text[0], text[1]) : text[0].unicode();
    return length;
}

QString hex(unsigned value, int digits)
{
    return QString::number(value, 16).rightJustified(digits, u'0');
}

bool needsQuoting(QByteArrayView native)
{
    if (native.startsWith(' ') || native.endsWith(' ') || native.startsWith('"')) {
        return true;
    }
    for (qsizetype i = 0; i < native.size();) {
        char32_t c = 0;
        const qsizetype length = decodeAt(native, i, c);
        if (length == 0 || c == u'\\' || isControl(c) || isInvisibleLayoutCharacter(c)) {
            return true;
        }
        i += length;
    }
    return false;
}

} // namespace

QString quoteBytes(QByteArrayView native)
{
    if (!needsQuoting(native)) {
        return QString::fromUtf8(native);
    }
    QString quoted = QStringLiteral("\"");
    for (qsizetype i = 0; i < native.size();) {
        char32_t c = 0;
        const qsizetype length = decodeAt(native, i, c);
        if (length == 0) {
            quoted += QStringLiteral("\\x") + hex(static_cast<unsigned char>(native[i]), 2);
            ++i;
            continue;
        }
        i += length;
        switch (c) {
        case u'\\': quoted += QStringLiteral("\\\\"); break;
        case u'"': quoted += QStringLiteral("\\\""); break;
        case 0x07: quoted += QStringLiteral("\\a"); break;
        case 0x08: quoted += QStringLiteral("\\b"); break;
        case 0x09: quoted += QStringLiteral("\\t"); break;
        case 0x0A: quoted += QStringLiteral("\\n"); break;
        case 0x0B: quoted += QStringLiteral("\\v"); break;
        case 0x0C: quoted += QStringLiteral("\\f"); break;
        case 0x0D: quoted += QStringLiteral("\\r"); break;
        case 0x1B: quoted += QStringLiteral("\\e"); break;
        default:
            if (c < 0x20 || c == 0x7F) {
                quoted += QStringLiteral("\\x") + hex(unsigned(c), 2);
            } else if (isControl(c) || isInvisibleLayoutCharacter(c)) {
                quoted += QStringLiteral("\\u") + hex(unsigned(c), 4);
            } else {
                quoted += QString::fromUcs4(&c, 1);
            }
        }
    }
    return quoted + u'"';
}

QString quote(const QString& path)
{
    return quoteBytes(QFile::encodeName(path));
}

QByteArray fromShownName(const QString& shown)
{
    // ShownName writes "\x" only for bytes from 0x80 up: every ASCII byte is valid UTF-8.
    QByteArray bytes;
    qsizetype start = 0;
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    };
    for (qsizetype i = 0; i + 3 < shown.size(); ++i) {
        if (shown[i] != u'\\' || shown[i + 1] != u'x' || !isHexDigit(shown[i + 2]) || !isHexDigit(shown[i + 3])) {
            continue;
        }
        const uint value = shown.mid(i + 2, 2).toUInt(nullptr, 16);
        if (value >= 0x80) {
            bytes += QFile::encodeName(shown.mid(start, i - start));
            bytes += char(value);
            start = i + 4;
            i += 3;
        }
    }
    return bytes + QFile::encodeName(shown.mid(start));
}

} // namespace QuotedPath
