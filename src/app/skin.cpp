#include "app/skin.h"

#include <QStringDecoder>

QString skinStyleSheet(const QByteArray& contents)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(contents);
    if (decoder.hasError() || text.trimmed().isEmpty()) {
        return {};
    }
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
    if (inComment || depth != 0 || !sawRule) {
        return {};
    }
    return text;
}
