// Fuzzes the path texts: NormalizePath, GetFileName and GetFilePath take whatever the user drops,
// types or a dialog answers.
//
// What holds for NormalizePath on POSIX, checked here:
// - it never makes a text longer, and removes nothing but separators (the other characters stay,
//   in order);
// - a leading run of separators becomes exactly one, so the result never begins with two;
// - every other run of k separators becomes ceil(k / 2) (pairs collapse left to right);
// - it never makes a doubled separator where the input had none: a text without a run of three
//   or more separators comes out without any doubled separator, and is then left as it is by a
//   second pass (the rule is not idempotent in general: "a///b" becomes "a//b", then "a/b").
// And a path is always its folder part followed by its file name, which holds no separator.

#include "common/pathtext.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_normalizepath: invariant broken: %s\n", what);
        std::abort();
    }
}

constexpr QChar Sep = PathText::Separator;

QString withoutSeparators(QString text)
{
    return text.remove(Sep);
}

// The lengths of the runs of separators in the text, in order.
QList<qsizetype> separatorRuns(const QString& text)
{
    QList<qsizetype> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != Sep) {
            ++i;
            continue;
        }
        qsizetype k = 0;
        while (i < text.size() && text[i] == Sep) {
            ++k;
            ++i;
        }
        runs.append(k);
    }
    return runs;
}

qsizetype longestRun(const QString& text)
{
    qsizetype longest = 0;
    for (const qsizetype run : separatorRuns(text)) {
        longest = std::max(longest, run);
    }
    return longest;
}

void checkPath(const QString& path)
{
    const QString normal = PathText::NormalizePath(path);
    check(normal.size() <= path.size(), "never longer");
    check(withoutSeparators(normal) == withoutSeparators(path), "only separators removed");
    check(path.isEmpty() == normal.isEmpty(), "empty only when the input is");
#ifndef Q_OS_WIN
    check(!normal.startsWith(QString(2, Sep)), "never begins with two separators");
#endif

    const QList<qsizetype> before = separatorRuns(path);
    const QList<qsizetype> after = separatorRuns(normal);
    check(before.size() == after.size(), "every run of separators stays a run");
    for (qsizetype r = 0; r < before.size(); ++r) {
        const bool leading = r == 0 && path.startsWith(Sep);
#ifdef Q_OS_WIN
        const qsizetype expected = leading ? 2 : (before[r] + 1) / 2;
#else
        const qsizetype expected = leading ? 1 : (before[r] + 1) / 2;
#endif
        check(after[r] == expected, "a run of k separators becomes ceil(k / 2), a leading run one");
    }
    if (longestRun(path) < 3) {
#ifndef Q_OS_WIN
        check(longestRun(normal) < 2, "no doubled separator made");
#endif
        check(PathText::NormalizePath(normal) == normal, "a normal path stays as it is");
    }

    for (const QString& text : {path, normal}) {
        const QString name = PathText::GetFileName(text);
        const QString folder = PathText::GetFilePath(text);
        check(!name.contains(Sep), "a file name holds no separator");
        check(folder + name == text, "folder part and file name make the path");
        check(folder.isEmpty() || folder.endsWith(Sep), "the folder part ends with its separator");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    checkPath(QString::fromUtf8(bytes, static_cast<qsizetype>(size)));
    // Raw UTF-16, with lone surrogates and every code unit possible.
    checkPath(QString(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2)));
    return 0;
}
