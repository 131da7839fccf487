#include "intake/posixfolderlister.h"

#include "fileio/folderofpath.h"
#include "intake/filesystemfacts.h"
#include "intake/listingerror.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISREG(mode)) {
        return EntryKind::File;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::SymbolicLink;
    }
    return EntryKind::Other;
}

// One directory entry, looked at relative to the open folder so that no path is resolved twice.
class PosixEntry final : public ListedEntry
{
public:
    explicit PosixEntry(int folderFd)
        : m_folderFd(folderFd)
    {
    }

    void reset(const char* nativeName, unsigned char type)
    {
        m_nativeName = nativeName;
        m_nameLength = qsizetype(std::strlen(nativeName));
        m_nameDecoded = false;
        m_kind = kindOfType(type);
        const QByteArrayView raw(nativeName, m_nameLength);
        if (isAscii(raw)) {
            // An ASCII name always survives decoding, and most names are ASCII, so the name is
            // decoded only when somebody asks for it.
            return;
        }
        decodeName();
        if (QFile::encodeName(m_name) != raw) {
            // The path this name would give leads nowhere, or to another file: the entry is only
            // reported, under a name that shows its bytes.
            m_kind = m_kind == EntryKind::Folder ? EntryKind::FolderWithInvalidName
                     : m_kind == EntryKind::File ? EntryKind::FileWithInvalidName
                                                 : EntryKind::Other;
            m_name = FileSystemFacts::ShownName(raw);
        }
    }

    const QString& name() const override
    {
        if (!m_nameDecoded) {
            decodeName();
        }
        return m_name;
    }
    EntryKind kind() const override { return m_kind; }

    std::optional<int> openedFileAttributes() const override
    {
        if (m_kind != EntryKind::File && m_kind != EntryKind::FileWithInvalidName) {
            return std::nullopt;
        }
        // The open test of a name in an open folder: an O_PATH open asks for no access, so it
        // succeeds exactly when the name resolves, and the file counts only when it is a regular
        // file itself (links not followed). fstatat answers the same question, and gives the mode
        // for the attribute value, in one call instead of open, fstat and close.
        struct stat facts = {};
        if (::fstatat(m_folderFd, m_nativeName, &facts, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(facts.st_mode)) {
            return std::nullopt;
        }
        return FileSystemFacts::attributesFromMode(name(), facts.st_mode, false);
    }

private:
    EntryKind kindOfType(unsigned char type) const
    {
        switch (type) {
        case DT_DIR:
            return EntryKind::Folder;
        case DT_REG:
            return EntryKind::File;
        case DT_LNK:
            return EntryKind::SymbolicLink;
        case DT_UNKNOWN: {
            // Some file systems leave the type out; ask once.
            struct stat facts = {};
            return ::fstatat(m_folderFd, m_nativeName, &facts, AT_SYMLINK_NOFOLLOW) == 0 ? kindOfMode(facts.st_mode)
                                                                                         : EntryKind::Other;
        }
        default:
            return EntryKind::Other;
        }
    }

    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    void decodeName() const
    {
        m_name = QFile::decodeName(QByteArray::fromRawData(m_nativeName, m_nameLength));
        m_nameDecoded = true;
    }

    int m_folderFd;
    const char* m_nativeName = nullptr;
    qsizetype m_nameLength = 0;
    mutable QString m_name;
    mutable bool m_nameDecoded = false;
    EntryKind m_kind = EntryKind::Other;
};

} // namespace

void PosixFolderLister::listEntries(const QString& folder, const Visitor& visit) const
{
    const QByteArray native = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(native.isEmpty() ? nullptr : ::opendir(native.constData()));
    if (!dir) {
        throw ListingError::fromErrno(native.isEmpty() ? ENOENT : errno);
    }
    PosixEntry entry(::dirfd(dir.get()));
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir.get());
        if (!found) {
            if (errno != 0) {
                throw ListingError::fromErrno(errno);
            }
            return;
        }
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        entry.reset(name, found->d_type);
        if (!visit(entry)) {
            return;
        }
    }
}

bool PosixFolderLister::isFolder(const QString& path) const
{
    return FileSystemFacts::IsFolder(path);
}

int PosixFolderLister::attributes(const QString& path) const
{
    return FileSystemFacts::GetAttributes(path);
}

bool PosixFolderLister::isRootFolder(const QString& path) const
{
    return FileSystemFacts::IsRootFolder(path);
}

QString PosixFolderLister::walkRoot(const QString& chosen) const
{
    // The folder's own path with an empty last component: FolderOfPath then opens the folder itself.
    FolderOfPath way;
    if (const FileStatus opened = way.open(chosen + u'/'); opened || opened.error().errnoValue != ELOOP) {
        return chosen;
    }
    const QString real = QFileInfo(chosen).canonicalFilePath();
    return real.isEmpty() ? chosen : real;
}
