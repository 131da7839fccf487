#include "common/pathtext.h"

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

constexpr char16_t SeparatorPair[] = {Separator.unicode(), Separator.unicode()};

bool hasPair(QStringView text)
{
    return text.contains(QStringView(SeparatorPair, 2));
}

} // namespace

QString NormalizePath(const QString& path)
{
    // Nearly every path has nothing to collapse: it comes back as it is, without a copy, which
    // matters when a folder walk normalizes a hundred thousand of them.
    if (path.isEmpty() || path.front() != Separator) {
        return hasPair(path) ? collapsePairs(path) : path;
    }
    qsizetype k = 1;
    while (k < path.size() && path[k] == Separator) {
        ++k;
    }
#ifdef Q_OS_WIN
    const qsizetype prefixLength = 2;
#else
    const qsizetype prefixLength = 1;
#endif
    if (k == prefixLength && !hasPair(QStringView(path).mid(k))) {
        return path;
    }
    return QString(prefixLength, Separator) + collapsePairs(QStringView(path).mid(k));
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
