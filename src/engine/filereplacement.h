#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <system_error>

// Replaces a file's content so that the old content is never lost before the new one is complete.
//
// The new content goes into a hidden temporary file beside the destination
// (".<name>.quorrix-tmp-XXXXXX", created exclusively); when it is complete it is synced to disk,
// given the old file's owner and permission bits, and renamed over the destination, and the
// folder is synced. A destination that is a symbolic link has its target replaced, and the link
// stays. A failure or an abandoned replacement removes the temporary file, so the destination is
// exactly as it was. An existing destination that is read-only (owner write bit clear) or not a
// regular file is refused, and so is one that changed between begin() and replace().
//
// Nothing blocks for long on a big file. Each write starts its write-out at once and waits for
// what was written well before, so little is left for the final sync (which still gives the
// guarantee). The replaced old file is held open through the rename, so that its blocks are not
// freed in one long go; once no name refers to it any more, releaseReplaced() frees them in steps.
//
// The bytes themselves go through the writer the owner gives, which is where fault tests cut in.
class FileReplacement
{
public:
    // Writes all bytes to the open file descriptor or says why it could not.
    using Writer = std::function<std::error_code(int fd, const char* data, std::size_t size)>;

    explicit FileReplacement(Writer writer);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Abandons a replacement that was begun and not completed.
    ~FileReplacement();

    // The marker in the names of temporary files.
    static inline const QString TemporaryMarker = QStringLiteral(".quorrix-tmp-");

    // True when a file name (no folder part) has the exact form of the temporary files made here:
    // ".", at least one character of the destination's name, the marker, and six letters or digits.
    // A process killed mid-replacement leaves such a file behind; the program's folder listings
    // skip these names so that a leftover is never taken for a user's file.
    static bool isTemporaryName(const QString& fileName);

    // Finds the file to replace and creates the temporary file beside it.
    bool begin(const QString& destination);
    bool write(const char* data, std::size_t size);
    bool write(const QByteArray& data) { return write(data.constData(), static_cast<std::size_t>(data.size())); }
    // Syncs and closes the temporary file and gives it the old file's owner and mode.
    bool finish();
    // Renames the temporary file over the destination, unless the destination changed.
    bool replace();
    // After replace(): when no name refers to the old file any more, frees its blocks in steps
    // from the end, calling yield between steps, then lets it go. A yield that answers false
    // leaves the rest to the close. A file still reachable by a name (another hard link, such as
    // a source given under another name) is never touched.
    void releaseReplaced(const std::function<bool()>& yield);
    // Removes the temporary file; the destination stays as it was.
    void abandon();

    // Written bytes not yet known to be on disk, at the most, before the final sync.
    static constexpr qint64 WriteBehindLimit = qint64(16) << 20;
    // Bytes of the replaced file freed at a time.
    static constexpr qint64 ReleaseStep = qint64(32) << 20;

    QString failure() const { return m_failure; }

private:
    bool fail(int error);
    bool fail(const QString& description);
    bool resolveTarget(const QString& destination);
    bool createTemporary();
    void writeBehind(qint64 from, qint64 to);
    void holdReplaced();
    void closeReplaced();

    Writer m_writer;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    // Bytes written to the temporary file, and how many of them are known to be on disk.
    qint64 m_written = 0;
    qint64 m_settled = 0;
    // The old file at the destination, held open for writing through the rename; -1 when none.
    int m_replacedFd = -1;
    bool m_targetExists = false;
    struct stat m_targetStat = {};
    bool m_replaced = false;
    QString m_failure;
};
