#include "filelist/samplefiles.h"

#include "common/dialogservice.h"
#include "common/pathtext.h"
#include "common/settingsstore.h"
#include "engine/codepage.h"
#include "engine/modcrypt.h"
#include "filelist/filelistmodel.h"
#include "filelist/scramblesetting.h"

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
        const int nibble = modCrypt::hexDigitValue(digit);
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

QString sampleFolder(const QString& programFolder)
{
    return programFolder + PathText::Separator + QStringLiteral("Samples") + PathText::Separator;
}

void TakeSampleSnapshot(const QString& programFolder, SettingsStore& settings, Yielder& yielder,
                        const ListFolder& listSampleFolder)
{
    const QStringList names =
        listSampleFolder(programFolder + PathText::Separator + QStringLiteral("Samples"), QStringLiteral("*.*"));
    QStringList entries;
    entries.reserve(names.size());
    for (const QString& name : names) {
        entries.append(escapeEntry(sampleFolder(programFolder) + name));
    }
    QString record;
    try {
        record = ScrambleSetting(entries.join(Separator), SnapshotKey, yielder);
    } catch (const ScrambleAbandoned&) {
        return;
    }
    settings.WriteSetting(SettingsStore::Snapshot, record);
}

void LoadSampleFiles(FileListModel& list, const QString& programFolder, const SettingsStore& settings,
                     DialogService& dialogs, Yielder& yielder, const FileExistsCheck& fileExists)
{
    const QString record = settings.ReadSetting(SettingsStore::Snapshot, MissingRecord);
    QString plain;
    try {
        plain = UnscrambleSetting(record, SnapshotKey, yielder);
    } catch (const ScrambleAbandoned&) {
        return;
    }
    if (!plain.isEmpty()) {
        for (const QString& escaped : plain.split(Separator)) {
            const QString entry = unescapeEntry(escaped);
            if (fileExists(entry) && !list.IsInList(entry)) {
                list.AddFileRow(entry);
            }
        }
    }

    const auto answer = dialogs.messageBox(Question, QString(), DialogService::Buttons::YesNo,
                                           DialogService::Icon::None, DialogService::Answer::Yes);
    if (answer == DialogService::Answer::Yes) {
        dialogs.openFolder(sampleFolder(programFolder));
    }
}

} // namespace SampleFiles
