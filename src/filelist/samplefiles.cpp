#include "filelist/samplefiles.h"

#include "common/dialogservice.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/settingsstore.h"
#include "engine/codepage.h"
#include "engine/textcipher.h"
#include "filelist/filelistmodel.h"
#include "filelist/scramblesetting.h"
#include "intake/addfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace SampleFiles {

namespace {

constexpr QChar Separator = u'|';
constexpr int EscapeDigits = 6;
constexpr char32_t MaxCodePoint = 0x10FFFF;

bool needsEscape(char32_t codePoint)
{
    if (codePoint == 0 || codePoint == Escape || codePoint == Separator.unicode()) {
        return true;
    }
    return CodePage::codeOf(codePoint) == CodePage::Unrepresentable && codePoint != U'?';
}

// The value of exactly six hex digits, or nothing when any of them is not a hex digit or the value is not a
// Unicode code point.
std::optional<char32_t> readEscapedValue(QStringView digits)
{
    char32_t value = 0;
    for (const QChar digit : digits) {
        const int nibble = TextCipher::hexDigitValue(digit);
        if (nibble < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(nibble);
    }
    if (value > MaxCodePoint) {
        return std::nullopt;
    }
    return value;
}

void appendCodePoint(QString& out, char32_t codePoint)
{
    if (codePoint > 0xFFFF) {
        out.append(QChar::highSurrogate(codePoint));
        out.append(QChar::lowSurrogate(codePoint));
    } else {
        out.append(QChar(static_cast<char16_t>(codePoint)));
    }
}

} // namespace

QString escapeEntry(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        char32_t codePoint = path.at(i).unicode();
        // A surrogate pair is one character; a lone surrogate keeps its own value so it comes back as it was.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(path.at(i), path.at(i + 1));
            ++i;
        }
        if (needsEscape(codePoint)) {
            out.append(QChar(Escape));
            out.append(
                QStringLiteral("%1").arg(static_cast<uint>(codePoint), EscapeDigits, 16, QLatin1Char('0')).toUpper());
        } else {
            appendCodePoint(out, codePoint);
        }
    }
    return out;
}

QString unescapeEntry(const QString& entry)
{
    QString out;
    out.reserve(entry.size());
    for (qsizetype i = 0; i < entry.size(); ++i) {
        if (entry.at(i) == QChar(Escape) && i + EscapeDigits < entry.size()) {
            if (const auto value = readEscapedValue(QStringView(entry).mid(i + 1, EscapeDigits))) {
                appendCodePoint(out, *value);
                i += EscapeDigits;
                continue;
            }
        }
        out.append(entry.at(i));
    }
    return out;
}

QStringList listWithFolderWalk(const QString& folder, const QString& pattern)
{
    const NameList names = AddFolder::GetFilesInFolder(folder, pattern);
    QStringList out;
    for (int i = 1; i <= names.upperIndex(); ++i) {
        out << names.at(i);
    }
    return out;
}

bool programFolderWritable(const QString& programFolder)
{
    const QFileInfo folder(programFolder);
    return folder.isWritable() && folder.permission(QFileDevice::WriteOwner);
}

QString userSampleFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + PathText::Separator +
           QStringLiteral("Samples");
}

QString sampleFolder(const QString& programFolder)
{
    if (!programFolderWritable(programFolder)) {
        return userSampleFolder() + PathText::Separator;
    }
    return programFolder + PathText::Separator + QStringLiteral("Samples") + PathText::Separator;
}

namespace {

[[noreturn]] void failCopy(const QString& folder, const QString& reason)
{
    failStatement(QStringLiteral("The sample files could not be copied to %1: %2").arg(folder, reason));
}

// Copies the program's samples into the user's folder unless that folder exists: the copy is made
// in a temporary folder beside it and renamed into place whole, so an interrupted copy is never
// taken for a finished one. Copies are writable by their owner, so they can be encrypted.
void copySamplesOnce(const QString& programFolder, const ListFolder& listSampleFolder)
{
    const QString target = userSampleFolder();
    if (QFileInfo::exists(target)) {
        return;
    }
    const QString source = programFolder + PathText::Separator + QStringLiteral("Samples");
    if (!QFileInfo(source).isDir()) {
        return;
    }
    const QString parent = QFileInfo(target).path();
    if (!QDir().mkpath(parent)) {
        failCopy(target, QStringLiteral("the folder %1 cannot be made").arg(parent));
    }
    QTemporaryDir staging(parent + QStringLiteral("/Samples-XXXXXX"));
    if (!staging.isValid()) {
        failCopy(target, staging.errorString());
    }
    for (const QString& name : listSampleFolder(source, QStringLiteral("*.*"))) {
        QFile file(source + PathText::Separator + name);
        const QString copy = staging.path() + PathText::Separator + name;
        if (!file.copy(copy)) {
            failCopy(target, name + QStringLiteral(": ") + file.errorString());
        }
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Without write permission for others, as a folder of the user's own files.
    QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
    if (QDir().rename(staging.path(), target)) {
        staging.setAutoRemove(false);
    } else if (!QFileInfo(target).isDir()) {
        failCopy(target, QStringLiteral("the copy cannot be moved into place"));
    }
    // Otherwise another instance of the program made the copy first; it is used as it is.
}

// True when the record names files and the folder of none of them exists any more.
bool recordedFolderGone(const QStringList& entries)
{
    if (entries.isEmpty()) {
        return false;
    }
    for (const QString& entry : entries) {
        const qsizetype cut = entry.lastIndexOf(PathText::Separator);
        if (cut < 0 || QFileInfo(entry.left(cut + 1)).isDir()) {
            return false;
        }
    }
    return true;
}

// The key the record is scrambled with: the setting "SnapshotKey", "plumtide" when it is absent.
QString snapshotKey(const SettingsStore& settings)
{
    return settings.ReadSetting(SettingsStore::SnapshotKey, SnapshotKey);
}

// The record's entries, unscrambled and unescaped; nothing for an empty record. Throws
// ScrambleAbandoned when the program is closing.
QStringList recordedEntries(const QString& record, const SettingsStore& settings, Yielder& yielder)
{
    const QString plain = UnscrambleSetting(record, snapshotKey(settings), yielder);
    QStringList entries;
    if (!plain.isEmpty()) {
        for (const QString& escaped : plain.split(Separator)) {
            entries << unescapeEntry(escaped);
        }
    }
    return entries;
}

} // namespace

void TakeSampleSnapshot(const QString& programFolder, SettingsStore& settings, Yielder& yielder,
                        const ListFolder& listSampleFolder)
{
    if (!programFolderWritable(programFolder)) {
        copySamplesOnce(programFolder, listSampleFolder);
    }
    const QString folder = sampleFolder(programFolder);
    const QStringList names = listSampleFolder(folder.chopped(1), QStringLiteral("*.*"));
    QStringList entries;
    entries.reserve(names.size());
    for (const QString& name : names) {
        entries.append(escapeEntry(folder + name));
    }
    QString record;
    try {
        record = ScrambleSetting(entries.join(Separator), snapshotKey(settings), yielder);
    } catch (const ScrambleAbandoned&) {
        return;
    }
    settings.WriteSetting(SettingsStore::Snapshot, record);
}

void LoadSampleFiles(FileListModel& list, const QString& programFolder, SettingsStore& settings, DialogService& dialogs,
                     Yielder& yielder, const FileExistsCheck& fileExists, const ListFolder& listSampleFolder)
{
    QStringList entries;
    try {
        const QString record = settings.ReadSetting(SettingsStore::Snapshot, MissingRecord);
        entries = recordedEntries(record, settings, yielder);
        // The text read in place of a missing record names no folder; only a written record is taken again.
        if (record != MissingRecord && recordedFolderGone(entries)) {
            TakeSampleSnapshot(programFolder, settings, yielder, listSampleFolder);
            entries = recordedEntries(settings.ReadSetting(SettingsStore::Snapshot, MissingRecord), settings, yielder);
        }
    } catch (const ScrambleAbandoned&) {
        return;
    }
    for (const QString& entry : entries) {
        if (fileExists(entry) && !list.IsInList(entry)) {
            list.AddFileRow(entry);
        }
    }

    const auto answer = dialogs.messageBox(Question, QString(), DialogService::Buttons::YesNo,
                                           DialogService::Icon::None, DialogService::Answer::Yes);
    if (answer == DialogService::Answer::Yes) {
        const QString folder = sampleFolder(programFolder);
        // Without a file browser (or with one that refuses) the user would otherwise wait for a
        // folder that never shows; the path lets them open it themselves.
        if (!dialogs.openFolder(folder)) {
            dialogs.messageBox(FolderNotOpened.arg(QDir::toNativeSeparators(folder)), QString(),
                               DialogService::Buttons::Ok, DialogService::Icon::Warning);
        }
    }
}

} // namespace SampleFiles
