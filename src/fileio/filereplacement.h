#pragma once

#include "common/temporaryname.h"
#include "fileio/alignedbuffer.h"
#include "fileio/fileresult.h"
#include "fileio/folderofpath.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

// Replaces a file's content so that the old content is never lost before the new one is complete.
//
// The new content goes into a hidden temporary file beside the destination
// (".<name>.quorrix-tmp-XXXXXX", created exclusively); when it is complete it is synced to disk,
// given the old file's owner, group, extended attributes (ACLs included) and permission bits, and
// renamed over the destination, and the folder is synced. A failure or an abandoned replacement
// removes the temporary file, so the destination is exactly as it was.
//
// The destination's folder is opened once, without following a link on the way (FolderOfPath), and
// every look, creation, rename and removal after that goes by name relative to it.
//
// Refused, before anything is written: a destination that is a symbolic link or lies behind one
// (links are never followed, so a link swapped in can't lead the write elsewhere), not a regular file, read-only
// (owner write bit clear), or has other hard links (they would keep the old content); one owned by
// another user when this process may not give files away, and one whose group this process may
// not give. Refused at the end: a destination that changed in any way since begin() (another
// file, a link put in its place, another size, modification or change time), and an attribute
// that can't be copied (dropping an ACL could widen access).
//
// A destination that does not exist yet is created without ever replacing a name that appears
// meanwhile. It takes its owner, group, attributes and mode from the file it is made from, when
// the caller names one; otherwise it gets the usual mode of a new file. A name that appears while
// the content is written is never replaced (NameTaken). A caller that restores a file's name
// (keepSourceNameWhenTaken) has the name only ever created: whatever has it when the replacement
// begins, or takes it before the rename, stays as it is, and the new content replaces the file it
// is made from under that file's own name instead.
//
// The old content is never shrunk or overwritten: a program still reading it keeps every byte.
// The last close of a big file that no name refers to frees its blocks in one long go, so that
// close is left to a thread of its own (DeferredClose). Each write starts its write-out at once
// and waits for what was written well before, so little is left for the final sync.
//
// A replacement made with Cache::Bypassed writes a big file straight to the disk (O_DIRECT) from
// a staging buffer of its own, in aligned blocks: copying gigabytes into the page cache costs more
// than the disk takes to store them, and the bytes are synced at the end in any case. The last
// partial block goes through the cache. A file system that does not take such writes gets ordinary
// ones, as does a file that never fills the staging buffer.
//
// A replacement can also leave the durable point to its caller (deferSync): finish() then keeps the
// temporary file open and unsynced, the caller makes it durable (sync(), or one syncfs for many
// files), and replace() renames it without syncing the folder, which the caller syncs once for all
// the files it renamed there. The name is still switched only after the content is durable.
//
// The bytes themselves go through the writer the owner gives, which is where fault tests cut in.
struct stat;

class FileReplacement
{
public:
    // Writes all bytes to the open file descriptor or says why it could not.
    using Writer = std::function<std::error_code(int fd, const char* data, std::size_t size)>;

    enum class Cache {
        Kept,     // ordinary writes, started on their way to the disk as they come
        Bypassed, // direct writes once the file passes one staging buffer
    };

    explicit FileReplacement(Writer writer, Cache cache = Cache::Kept);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Abandons a replacement that was begun and not completed.
    ~FileReplacement();

    // The writer of real files: write(2) until every byte is written, again after an interruption.
    static std::error_code writeAll(int fd, const char* data, std::size_t size);


    // Looks at the file to replace, creates the temporary file beside it and gives it the owner
    // and group it will keep. madeFrom, when not -1, is an open file whose access a destination
    // that does not exist yet takes over (it stays the caller's, and must stay open until the
    // replacement is done); when it is the destination itself, it is not opened again.
    bool begin(const QString& destination, int madeFrom = -1);
    // The same with the destination's folder open already and the destination's name in it (a
    // replacement in place passes the folder the source was opened in: SourceFile::folder()).
    bool begin(const FolderOfPath& destination, int madeFrom = -1);
    bool write(const char* data, std::size_t size);
    bool write(const QByteArray& data) { return write(data.constData(), static_cast<std::size_t>(data.size())); }
    // Leaves the sync of the temporary file and of the folder to the caller; called before begin().
    void deferSync() { m_deferSync = true; }
    // Called before begin() with a madeFrom other than the destination: the destination is only
    // ever created; when its name is taken, at begin() or by the time of replace(), the new content
    // replaces the file madeFrom refers to under its name in sourceFolder, as long as that name
    // still refers to it unchanged.
    void keepSourceNameWhenTaken(const FolderOfPath& sourceFolder) { m_sourceFolder = sourceFolder; }
    // True once the new content went (or goes) to the source's name because the destination's was taken.
    bool keptSourceName() const { return m_keptSourceName; }
    // Gives the temporary file the old file's extended attributes and mode, syncs and closes it
    // (with deferSync: neither, and lets go of the old file, which replace() no longer reads).
    bool finish();
    // With deferSync, after finish(): syncs the temporary file to disk.
    bool sync();
    // The open temporary file after a deferred finish(), -1 otherwise.
    int descriptor() const { return m_fd; }
    // Renames the temporary file over the destination, unless the destination changed; a
    // destination that did not exist is given its name only if nothing has taken it meanwhile.
    // With deferSync the caller has made the content durable and syncs the folder itself.
    bool replace();
    // The destination's folder, as replace() syncs it, and the destination's name in it.
    const FolderOfPath& folder() const;
    // Removes the temporary file; the destination stays as it was.
    void abandon();

    // Written bytes not yet known to be on disk, at the most, before the final sync.
    static constexpr qint64 WriteBehindLimit = qint64(16) << 20;
    // Direct writes: their alignment (of memory, file offset and length) and the staging buffer.
    static constexpr std::size_t DirectAlignment = AlignedBuffer::Alignment;
    static constexpr std::size_t StagingSize = std::size_t(1) << 20;

    // Why the last call failed, with the system's error where a call failed.
    const FileError& lastError() const { return m_failure; }
    QString failure() const { return m_failure.reason; }
    // Bytes written to the new file so far.
    qint64 written() const { return m_written; }

private:
    bool fail(int error);
    bool fail(const std::error_code& error);
    bool fail(const QString& description);
    bool fail(FileError error);
    // An extended attribute that could not be carried over.
    bool failAttribute(const QByteArray& name, int error);
    bool resolveTarget(int madeFrom);
    // The destination's name is taken: fails with NameTaken, or turns to the source's name.
    bool nameTaken();
    // After the destination's name was taken by the time of the rename: renames the new content
    // over the source under its own name, if the caller allowed it and the source is unchanged.
    bool replaceSource();
    // Renames the temporary file over `name` in the folder while that name still refers to the file
    // whose look is `expected`, unchanged.
    bool renameOver(const char* name, const struct stat& expected);
    // The refusals of an existing destination, by its look in m_targetStat.
    bool checkTarget();
    bool createTemporary();
    bool keepOwner();
    bool copyAttributes();
    bool writeThrough(const char* data, std::size_t size);
    void writeBehind(qint64 from, qint64 to);
    bool stage(const char* data, std::size_t size);
    bool writeStaged(std::size_t size);
    bool flushStaged();
    void stopDirect();
    void releaseOld();

    Writer m_writer;
    Cache m_cache;
    // While bypassing the cache: the staging buffer, how many bytes it holds, and whether the
    // file takes direct writes (unknown until the buffer first fills).
    AlignedBuffer m_staging;
    std::size_t m_staged = 0;
    enum class Direct { Untried, On, Off } m_direct = Direct::Untried;
    // The destination's folder and name; the temporary file's name in that folder.
    FolderOfPath m_folder;
    QByteArray m_temporary;
    int m_fd = -1;
    // Bytes written to the temporary file, and how many of them are known to be on disk.
    qint64 m_written = 0;
    qint64 m_settled = 0;
    // The file at the destination, held open from begin() through the rename; -1 when none.
    int m_oldFd = -1;
    std::unique_ptr<struct stat> m_targetStat;
    // The file whose owner, group, attributes and mode the new content takes, and its look;
    // -1 when the new file simply gets the usual mode of a new file.
    int m_accessFd = -1;
    std::unique_ptr<struct stat> m_accessStat;
    bool m_replaced = false;
    // A file was at the destination at begin(): it is replaced, not created.
    bool m_hadTarget = false;
    // The destination is the file madeFrom refers to (a replacement in place): that descriptor,
    // the caller's, stands for the old file.
    bool m_targetIsSource = false;
    bool m_deferSync = false;
    // Where the source lies, when its name may take the new content (keepSourceNameWhenTaken).
    FolderOfPath m_sourceFolder;
    bool m_keptSourceName = false;
    FileError m_failure;
};
