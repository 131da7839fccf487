#pragma once

#include "intake/folderlister.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A folder tree held in memory, for the faults a real tree can't show when the tests run as
// root: refused and vanishing folders, listing faults part-way through, attribute values the
// platform never produces, names the file system would refuse. Paths are absolute; a final "/"
// and doubled separators are ignored when looking a node up.
class FakeFolderLister final : public FolderLister
{
public:
    struct Node
    {
        EntryKind kind = EntryKind::Folder;
        QStringList children;              // names, in listing order
        std::optional<int> attributeValue; // instead of the value the kind and name give
        bool opens = true;                 // files: passes the open test

        // A listing fault: thrown from the listing numbered failFromListing onwards (1 = every
        // listing), after failAfterEntries entries were handed out.
        std::optional<int> listingError; // ListingError number
        bool unexpectedFault = false;    // throws a plain std::runtime_error instead
        int failFromListing = 1;
        int failAfterEntries = 0;
        bool attributesFail = false;

        int listings = 0;
    };

    FakeFolderLister();

    // Adds a node (and any missing parent folders), appended to its parent's listing order.
    Node& addFolder(const QString& path);
    Node& addFile(const QString& path);
    // Any other kind of entry, such as a folder whose name can't be carried.
    Node& addEntry(const QString& path, EntryKind kind);
    Node& node(const QString& path);

    void listEntries(const QString& folder, const Visitor& visit) const override;
    bool isFolder(const QString& path) const override;
    int attributes(const QString& path) const override;
    bool isRootFolder(const QString& path) const override;

    // Every folder listed, in order, by its key (no final "/").
    mutable QStringList listed;

private:
    static QString key(const QString& path);
    Node& add(const QString& path, EntryKind kind);
    int valueOf(const QString& key, const Node& node) const;

    mutable QHash<QString, Node> m_nodes;
};
