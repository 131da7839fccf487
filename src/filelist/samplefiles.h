#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DialogService;
class FileListModel;
class SettingsStore;
class Yielder;

// The sample files that ship in the "Samples" folder beside the program: their full paths are
// recorded once, scrambled, in the setting "Snapshot", and "Load Sample/Example Files" puts the ones
// that still exist under their recorded names into the list.
//
// An installed program folder cannot be written by its users, so its samples could be listed but
// never encrypted. When the program folder is not writable, the samples are copied once into the
// user's data folder (QStandardPaths::AppDataLocation + "/Samples") and recorded and opened there.
// A record whose sample folder no longer exists (the program was moved, or the copy deleted) is
// taken again when the samples are loaded; a record whose folder is still there is kept as it is,
// so a sample whose name was hidden is skipped until its name is restored.
//
// The record: the entries joined with "|", scrambled (ScrambleSetting) with the key of the setting
// "SnapshotKey", by default "plumtide".
// Linux paths may hold characters the code page cannot carry, and "|" itself, so each entry is
// escaped before the entries are joined: every character outside the code page, code 0, "|" and
// the escape character U+007F itself are written as U+007F followed by six upper-case hex digits
// of the character's Unicode value (surrogate pairs as one value, a lone surrogate as its own
// 16-bit value). Every other character is kept, so a path made only of code-page characters
// (without "|" or U+007F) is recorded exactly as the plain record of older versions is. The escaped
// text holds only code-page characters, which the scrambling and the settings store carry back
// character for character; unescaping after unscrambling restores the path exactly.
namespace SampleFiles {

// The scrambling key when the setting "SnapshotKey" is absent.
inline const QString SnapshotKey = QStringLiteral("plumtide");
inline const QString Question = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?");
// Shown, with the folder's path, when no file browser opened the sample folder.
inline const QString FolderNotOpened = QStringLiteral("The folder of the sample files could not be opened: %1");
// The text the loader reads in place of a missing record (the Boolean false as text).
inline const QString MissingRecord = QStringLiteral("False");
constexpr char16_t Escape = 0x7F;

// The names (without folder) of the entries of a folder that match a pattern; nothing when the folder
// is missing. The window passes the folder walk's GetFilesInFolder.
using ListFolder = std::function<QStringList(const QString& folder, const QString& pattern)>;
// True when the path's modification time can be read; never fails. The window passes FileExists.
using FileExistsCheck = std::function<bool(const QString& path)>;

QString escapeEntry(const QString& path);
// Malformed escapes (from a record this program did not write) are kept as they stand.
QString unescapeEntry(const QString& entry);

// The files of a folder that match a pattern, by the folder walk's GetFilesInFolder.
QStringList listWithFolderWalk(const QString& folder, const QString& pattern);

// True when the program folder can hold the samples that are encrypted and decrypted in it: the
// user may write to it and its owner write bit is set (root may write anywhere, and an owner who
// cleared the bit meant the folder to stay as it is).
bool programFolderWritable(const QString& programFolder);

// The folder the user's copy of the samples goes to: the data folder + "/Samples".
QString userSampleFolder();

// The sample folder for building paths and opening it: the program folder + "/Samples/", or the
// user's copy + "/" when the program folder is not writable.
QString sampleFolder(const QString& programFolder);

// Records the sample folder's current files in "Snapshot" (an empty record for a missing or empty
// folder), after copying the program's samples to the user's folder when the program folder is not
// writable and the copy does not exist yet. Failures (a record longer than 32,767 characters:
// "Overflow"; a copy that cannot be made) propagate to the caller. When the yield reports that the
// program is closing, nothing is written.
void TakeSampleSnapshot(const QString& programFolder, SettingsStore& settings, Yielder& yielder,
                        const ListFolder& listSampleFolder = listWithFolderWalk);

// Takes the record again when its sample folder is gone, appends each recorded file that exists and
// is not listed yet, exactly as recorded, then asks whether to open the sample folder and opens it on
// Yes. Failures propagate to the caller; rows added before a failure stay. When the yield reports
// that the program is closing, nothing is added or asked.
void LoadSampleFiles(FileListModel& list, const QString& programFolder, SettingsStore& settings,
                     DialogService& dialogs, Yielder& yielder, const FileExistsCheck& fileExists,
                     const ListFolder& listSampleFolder = listWithFolderWalk);

} // namespace SampleFiles
