#include "pathtext.h"

namespace PathText {

namespace {

QString collapsePairs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        if (text[i] == Separator && i + 1 < text.size() && text[i + 1] == Separator) {
            ++i; // the pair becomes one separator; the scan goes on after it
        }
    }
    return out;
}

} // namespace

QString NormalizePath(const QString& path)
{
    if (path.isEmpty() || path.front() != Separator) {
        return collapsePairs(path);
    }
    qsizetype k = 1;
    while (k < path.size() && path[k] == Separator) {
        ++k;
    }
#ifdef Q_OS_WIN
    const QString prefix(2, Separator);
#else
    const QString prefix(1, Separator);
#endif
    return prefix + collapsePairs(QStringView(path).mid(k));
}

QString GetFileName(const QString& path)
{
    const qsizetype at = path.lastIndexOf(Separator);
    return at < 0 ? path : path.mid(at + 1);
}

QString GetFilePath(const QString& path)
{
    const qsizetype at = path.lastIndexOf(Separator);
    return at < 0 ? QString() : path.left(at + 1);
}

} // namespace PathText
