#pragma once

#include "fileio/fileresult.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>

// The folder that holds a path's last component, opened without following a symbolic link on the
// way there, and that last component's name in it.
//
// Every operation on a file the program processes (look, open, create, rename, remove, sync of the
// folder) goes relative to this folder's descriptor with the name, never by the whole path again:
// a folder swapped for a link while a run is under way then cannot lead the run to files elsewhere.
// The last component itself is the caller's to look at without following it (AT_SYMLINK_NOFOLLOW,
// O_NOFOLLOW), as a link there has a reason of its own.
//
// The folder is opened in one step by the kernel (openat2 with RESOLVE_NO_SYMLINKS) where it has
// that call, else component by component from "/" (an absolute path) or the current folder (a
// relative one), each opened with O_NOFOLLOW. A ".." is not a link: it is taken to the parent of
// the folder reached so far, as the kernel takes it, in both ways. The descriptor is an O_PATH one,
// so a folder that may be searched but not read is still reached; copies share it.
class FolderOfPath
{
public:
    FolderOfPath() = default;

    // A folder's device and inode, which say whether two of these are the same folder.
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        auto operator<=>(const Identity&) const = default;
    };

    // Opens the folder of path. Fails when a folder on the way is a symbolic link (ELOOP, with
    // FileFailure::ThroughSymbolicLink) or can't be opened (the system's error and description).
    FileStatus open(const QByteArray& path);
    FileStatus open(const QString& path);
    // Opens the folder of path following every link on the way, as any program that only reads
    // does: for the reading commands, which change nothing. Never reused from or kept for a turn.
    FileStatus openFollowingLinks(const QByteArray& path);

    bool isOpen() const { return static_cast<bool>(m_folder); }
    // The folder's descriptor, -1 before a successful open.
    int fd() const;
    // The last component: what follows the last "/" (empty for a path that ends in one).
    const QByteArray& leaf() const { return m_leaf; }
    const char* name() const { return m_leaf.constData(); }

    // True when both hold the one open folder (copies of one open, or one reused in a turn).
    bool sameOpenFolder(const FolderOfPath& other) const { return m_folder && m_folder == other.m_folder; }

    // The folder's device and inode; fails when the folder can't be looked at.
    FileResult<Identity> identity() const;

    // Makes the folder's entries durable (its renames, creations and removals). False when the
    // folder could not be synced; the caller decides what that costs.
    bool sync() const;

    // Tests: walk component by component even where the kernel could do it in one step.
    static void setComponentWalk(bool on);

    // While one of these lives on a thread, opening the folder of a path whose folder is the one
    // opened last under it gives that same open folder again instead of walking the path anew:
    // the several looks, opens and renames of one file's turn then all work in one folder, as if
    // its path had been walked once. A folder swapped for a link after that walk cannot move the
    // turn elsewhere: it goes on in the folder it reached without a link. The next turn walks
    // again. Seeded with an open folder, the scope starts from that one (a file committed in the
    // folder its content was written in). Scopes nest: an inner one starts afresh and the outer
    // one holds again when it ends.
    class Reuse
    {
    public:
        Reuse();
        explicit Reuse(const FolderOfPath& seed);
        ~Reuse();
        Reuse(const Reuse&) = delete;
        Reuse& operator=(const Reuse&) = delete;

    private:
        friend class FolderOfPath;
        Reuse* m_outer = nullptr;
        QByteArray m_folderPath;
        std::shared_ptr<const int> m_folder;
    };

private:
    // Lets go of the folder held and takes the path's last component as the leaf: the folder's
    // path, or nothing for an empty path.
    std::optional<QByteArray> forgetAndSplit(const QByteArray& path);
    // Holds the folder just opened, closing it when the last copy goes.
    void hold(int fd, const QByteArray& folder);

    std::shared_ptr<const int> m_folder;
    QByteArray m_folderPath;
    QByteArray m_leaf;
};
