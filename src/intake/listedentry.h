#pragma once

#include <QString>

#include <optional>

// What one entry of a folder is, as far as the listing can tell without following links.
enum class EntryKind {
    Folder,
    File,         // a regular file
    SymbolicLink, // to anything: never entered, never collected
    Other,        // FIFO, socket, device, or a name the program couldn't write back
};

// One entry of a folder listing, handed to the listing's visitor and valid only during the visit.
// Its kind is cheap to ask; the file facts may cost the file system a look, so they are asked
// only for the entries that need them.
class ListedEntry
{
public:
    virtual ~ListedEntry() = default;

    virtual const QString& name() const = 0;
    virtual EntryKind kind() const = 0;
    // The attribute value of the entry when it opens as a regular file (no access asked, links not
    // followed); nothing when it doesn't.
    virtual std::optional<int> openedFileAttributes() const = 0;
};
