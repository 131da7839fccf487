#pragma once

#include <QString>

#include <optional>

// What one entry of a folder is, as far as the listing can tell without following links.
//
// A name whose bytes are not valid UTF-8 can't be carried as text, so the program could never
// name that entry again. A folder or regular file with such a name has a kind of its own, so that
// nobody takes it for a usable entry and the walk can report it instead of dropping it.
enum class EntryKind {
    Folder,
    File,                  // a regular file
    SymbolicLink,          // to anything: never entered, never collected
    Other,                 // FIFO, socket, device, or a link or other entry whose name can't be carried
    FolderWithInvalidName, // a folder whose name can't be carried: reported, never entered
    FileWithInvalidName,   // a regular file whose name can't be carried: reported, never collected
};

// One entry of a folder listing, handed to the listing's visitor and valid only during the visit.
// Its kind is cheap to ask; the file facts may cost the file system a look, so they are asked
// only for the entries that need them.
class ListedEntry
{
public:
    virtual ~ListedEntry() = default;

    // The entry's name. For the two kinds with an invalid name it is the name as it can be shown
    // (see FileSystemFacts::ShownName), which leads nowhere.
    virtual const QString& name() const = 0;
    virtual EntryKind kind() const = 0;
    // The attribute value of the entry when it opens as a regular file (no access asked, links not
    // followed); nothing when it doesn't. Asked of a file with an invalid name too, so that the
    // report leaves out what the collection would have left out anyway.
    virtual std::optional<int> openedFileAttributes() const = 0;
};
