/*
 * Answers path questions with POSIX stat calls and turns the answers into Windows-style attribute
 * bits. GetAttributes strips final separators, looks at the entry itself with lstat, asks stat for
 * a link's target mode, and hands both to attributesFromMode. IsFolder and FileExists follow links
 * and answer false on any failure. ShownName checks the bytes one sequence at a time with
 * CanCarryName's decode-encode round trip.
 */
#include "intake/filesystemfacts.h"

#include "common/pathtext.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace FileSystemFacts {

namespace {

// The path without its final separators, so that lstat looks at a link itself rather than at
// what it points to (a trailing "/" makes the kernel follow it). The root stays "/".
QString withoutFinalSeparators(const QString& path)
{
    qsizetype end = path.size();
    // The test end > 1 keeps the first character, so "///" becomes "/" and "/a//" becomes "/a".
    while (end > 1 && path[end - 1] == PathText::Separator) {
        --end;
    }
    return path.left(end);
}

} // namespace

int attributesFromMode(QStringView name, mode_t mode, bool isLink)
{
    int value = 0;
    if (S_ISDIR(mode)) {
        value |= DirectoryAttribute;
    } else if (S_ISREG(mode)) {
        value |= ArchiveAttribute;
    }
    // A mode of 0 stands for an unreachable link target; without this test such a link would also
    // count as read-only.
    if (mode != 0 && (mode & S_IWUSR) == 0) {
        value |= ReadOnlyAttribute;
    }
    if (name.startsWith(u'.')) {
        value |= HiddenAttribute;
    }
    if (isLink) {
        value |= ReparsePointAttribute;
    }
    return value;
}

int GetAttributes(const QString& path)
{
    const QString plain = withoutFinalSeparators(path);
    const QByteArray native = QFile::encodeName(plain);
    struct stat facts = {};
    // An empty path would leave errno meaningless, so it is reported as ENOENT without calling
    // lstat.
    if (native.isEmpty() || ::lstat(native.constData(), &facts) != 0) {
        throw std::system_error(native.isEmpty() ? ENOENT : errno, std::generic_category());
    }
    const bool isLink = S_ISLNK(facts.st_mode);
    mode_t mode = facts.st_mode;
    if (isLink) {
        struct stat target = {};
        // A dangling link gets mode 0, so a link "x" whose target is missing gives 1024 and
        // nothing else.
        mode = ::stat(native.constData(), &target) == 0 ? target.st_mode : 0;
    }
    return attributesFromMode(PathText::GetFileName(plain), mode, isLink);
}

bool IsFolder(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    struct stat facts = {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    struct stat facts = {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0;
}

bool IsRootFolder(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    for (const QChar c : path) {
        if (c != PathText::Separator) {
            return false;
        }
    }
    return true;
}

bool CanCarryName(QByteArrayView native)
{
    return QFile::encodeName(QFile::decodeName(native.toByteArray())) == native;
}

QString ShownName(QByteArrayView native)
{
    QString shown;
    shown.reserve(native.size());
    qsizetype i = 0;
    while (i < native.size()) {
        // The length a well-formed sequence with this lead byte has; 0 for a byte that can't lead.
        const auto lead = static_cast<unsigned char>(native[i]);
        // Examples: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4; a continuation byte
        // such as 0x80 gives 0.
        const qsizetype length = lead < 0x80             ? 1
                                 : (lead & 0xE0) == 0xC0 ? 2
                                 : (lead & 0xF0) == 0xE0 ? 3
                                 : (lead & 0xF8) == 0xF0 ? 4
                                                         : 0;
        // A sequence that runs past the end or fails the round trip escapes only its lead byte and
        // resumes at the next byte, so a stray 0xFF becomes "\xFF" while the rest still decodes.
        if (length > 0 && i + length <= native.size() && CanCarryName(native.sliced(i, length))) {
            shown += QString::fromUtf8(native.sliced(i, length));
            i += length;
        } else {
            shown += QStringLiteral("\\x") + QString::number(lead, 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return shown;
}

} // namespace FileSystemFacts
