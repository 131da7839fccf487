/*
 * Checks a skin's style sheet, tells a dark palette from a light one, and recognises the shipped
 * light skin by its exact bytes.
 */
#include "app/skin.h"

#include <QFile>
#include <QPalette>
#include <QStringDecoder>

QString skinStyleSheet(const QByteArray& contents)
{
    // Stateless decoding with an error check means any invalid UTF-8 makes the whole sheet
    // rejected.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(contents);
    if (decoder.hasError() || text.trimmed().isEmpty()) {
        return {};
    }
    // Only braces outside comments count; a closing brace before its opening one, as in "} a {",
    // fails at once.
    int depth = 0;
    bool inComment = false;
    bool sawRule = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (inComment) {
            if (c == u'*' && next == u'/') {
                inComment = false;
                ++i;
            }
            continue;
        }
        if (c == u'/' && next == u'*') {
            inComment = true;
            ++i;
        } else if (c == u'{') {
            ++depth;
            sawRule = true;
        } else if (c == u'}') {
            if (--depth < 0) {
                return {};
            }
        }
    }
    // An unclosed comment, unbalanced braces or a sheet without any rule all give an empty result.
    if (inComment || depth != 0 || !sawRule) {
        return {};
    }
    return text;
}

bool paletteIsDark(const QPalette& palette)
{
    // Dark means the window background is less light than its text.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

bool isShippedSkin(const QByteArray& contents)
{
    // The program carries a copy of the light skin it ships; a skin the user edited differs from it.
    QFile shipped(QStringLiteral(":/skin/shipped-light.cjs"));
    return shipped.open(QIODevice::ReadOnly) && shipped.readAll() == contents;
}
