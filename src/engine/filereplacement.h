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
    // Removes the temporary file; the destination stays as it was.
    void abandon();

    QString failure() const { return m_failure; }

private:
    bool fail(int error);
    bool fail(const QString& description);
    bool resolveTarget(const QString& destination);
    bool createTemporary();

    Writer m_writer;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_targetExists = false;
    struct stat m_targetStat = {};
    bool m_replaced = false;
    QString m_failure;
};
