#pragma once

#include "batch/batchsink.h"
#include "fileio/batchfiles.h"
#include "fileio/filesystemsync.h"

#include <QtGlobal>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class PendingReplacement;
class Yielder;

// The rows of a run whose small files wait for one durable point together.
//
// Syncing each small file and its folder on its own costs a journal commit per file, which is
// most of the time a run over many small files takes. So the run writes the new content of a
// group of files into their temporary files, and then the group is committed: the temporary files
// are made durable together (one syncfs per file system), each file takes its name and then its
// hidden or restored name, in row order and with every check of a single file's way, each folder
// is synced once, and only then are the rows' outcomes reported, in row order. A file's name is
// thus switched to its new content only once that content is durable, and a kill at any moment
// leaves every file complete under one of its names.
//
// The group holds rows that are already finished too (a refusal, a failure), so that outcomes
// keep their row order. A file bigger than the byte budget is a group of its own; the run commits the
// group in hand before such a row. Dropped without a commit, the group removes its temporary
// files and reports nothing: every file stays as it was.
class CommitGroup
{
public:
    struct Budget
    {
        // Files written before their group is committed, at the most; fewer when the process may
        // not open enough descriptors for them.
        int files = 256;
        // Bytes of the files' sources, at the most; a bigger file is a group of its own (below 0:
        // every file does).
        qint64 bytes = qint64(64) << 20;
        // Time from the group's first file, after which the next row commits it; this is also how
        // long a row waits for its status, at the most, besides the commit itself.
        std::chrono::milliseconds time{250};
    };

    // What is left to do for a row once its file's content is durable: complete the replacement,
    // rename, set the row's outcome. Folders to sync go to the FolderSyncs.
    using Finish = std::function<void(PendingReplacement&, BatchFiles::FolderSyncs&, RowOutcome&)>;

    // Each waiting file holds its source, its temporary file and the folder they were opened in.
    static constexpr int DescriptorsPerFile = 3;
    // Kept free for the commit while files wait: each rename opens its folder and the file again,
    // and the first of them runs while every waiting file still holds its own descriptors.
    static constexpr int DescriptorsForCommit = 3;

    // `sync` makes the group's files durable (the real calls unless a test gives others).
    explicit CommitGroup(Budget budget, FileSystemSync sync = {});
    CommitGroup(const CommitGroup&) = delete;
    CommitGroup& operator=(const CommitGroup&) = delete;
    ~CommitGroup();

    bool empty() const { return m_entries.empty(); }
    // Rows whose files wait here for the commit.
    int pendingFiles() const { return m_pendingFiles; }
    // Whether a file of this size is written with a group, rather than on its own.
    bool takes(qint64 size) const { return size <= m_budget.bytes; }
    // Whether the file is the source of a row waiting here: a second row of the same file must
    // wait for this commit, as it would find the file still locked.
    bool holds(dev_t device, ino_t inode) const;

    // A row whose outcome is final; reported at the commit, after the rows before it.
    void addFinished(RowOutcome outcome);
    // A row whose file's new content waits in `content`; `finish` runs at the commit.
    void addPending(RowOutcome outcome, std::unique_ptr<PendingReplacement> content, qint64 bytes, dev_t device,
                    ino_t inode, Finish finish);
    // True when the group's files, bytes or time are used up.
    bool due() const;

    // Commits the group: the durable point (on a thread of its own while the caller keeps
    // yielding; a stop asked meanwhile does not cut the commit short), each row's finish in row
    // order, each folder synced once, then `report` for every row in row order. False when a
    // yield during the wait said that the program is closing.
    bool commit(Yielder& yielder, const std::function<void(const RowOutcome&)>& report);

private:
    struct Entry
    {
        RowOutcome outcome;
        std::unique_ptr<PendingReplacement> content;
        Finish finish;
        dev_t device = 0;
        ino_t inode = 0;
    };

    void holdReserve();
    void releaseReserve();

    Budget m_budget;
    FileSystemSync m_sync;
    std::vector<Entry> m_entries;
    // Descriptors opened on "/" while files wait, closed when the commit starts: however far the
    // waiting files fill the process's descriptors (a limit lowered meanwhile, other threads), the
    // commit finds room for its renames.
    std::vector<int> m_reserve;
    int m_pendingFiles = 0;
    qint64 m_bytes = 0;
    std::chrono::steady_clock::time_point m_started;
};
