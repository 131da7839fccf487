#pragma once

#include "fileio/fileresult.h"
#include "fileio/filesystemsync.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class FileReplacement;
class FolderOfPath;
class SourceFile;
struct stat;

// One file's new content, complete in its temporary file beside the destination but neither
// durable nor under its name yet, while its source stays open and locked.
//
// Many of these are made durable together (settleAll: one syncfs per file system instead of a
// journal commit per file), and only then does each take its name (complete), with every check a
// replacement makes at its end: the source is still the same file with the same size and times,
// and the destination changed in no way since it was looked at. The source's lock is held until
// the object goes, so no other run takes the file between its writing and its renames. Dropped
// before complete(), it removes its temporary file and leaves source and destination as they were.
class PendingReplacement
{
public:
    PendingReplacement(std::unique_ptr<SourceFile> source, std::unique_ptr<FileReplacement> out);
    PendingReplacement(const PendingReplacement&) = delete;
    PendingReplacement& operator=(const PendingReplacement&) = delete;
    ~PendingReplacement();

    // Makes the temporary files durable: one syncfs for each file system they lie on that is known
    // to honour it, and an fsync of each file anywhere else (from a few threads at once, so that
    // the disk or the server can take them together). When a syncfs fails, an fsync of each file
    // there says which ones failed. A file that failed keeps its reason, and its complete()
    // answers with it. Safe to call off the window's thread: it touches only these objects.
    static void settleAll(const std::vector<PendingReplacement*>& files, const FileSystemSync& sync = {});

    // Threads that fsync the files of a file system that syncfs can't be trusted with, at the most.
    static constexpr int SyncThreads = 8;

    // After settleAll: checks the source and the destination and renames the temporary file onto
    // the destination. The folder is not synced: the caller syncs each folder once (folder()).
    FileStatus complete();

    // The destination's folder, opened without following a link on the way.
    const FolderOfPath& folder() const;
    // True when the destination was another name, taken meanwhile, so that the new content replaced
    // the source under its own name (FileReplacement::keepSourceNameWhenTaken).
    bool keptSourceName() const;
    // True while the source's path still names the file that was read, as it was.
    bool sourceUnchanged();
    // The folder the source was opened in, and its name there.
    const FolderOfPath& sourceFolder() const;
    // The source's look when it was opened.
    const struct stat& sourceFacts() const;

private:
    static void syncEach(const std::vector<PendingReplacement*>& files, const FileSystemSync& sync);

    std::unique_ptr<SourceFile> m_source;
    std::unique_ptr<FileReplacement> m_out;
    bool m_settled = false;
    FileError m_failure;
};
