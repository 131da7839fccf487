/*
 * Keeps an in-memory folder tree as a hash from a normalized path key to a Node and serves it
 * through the FolderLister calls. Tests build the tree with addFolder, addFile or addEntry, which
 * all go through add and create missing parents. They then set fault fields on the returned Node,
 * or on node(path), before the code under test lists it. listEntries hands each child to the
 * visitor as a FakeEntry, counts the listing, records its key in listed and throws any configured
 * fault at the configured point. attributes and the opened-file attributes both come from valueOf,
 * so they agree for a node.
 */
#include "fakefolderlister.h"

#include "common/pathtext.h"
#include "intake/listingerror.h"

#include <stdexcept>

namespace {

// Holds its own copies of name, kind and attributes; listEntries passes it as a temporary, so
// name()'s reference lasts only for the visitor call.
class FakeEntry final : public ListedEntry
{
public:
    FakeEntry(const QString& name, EntryKind kind, std::optional<int> attributes)
        : m_name(name)
        , m_kind(kind)
        , m_attributes(attributes)
    {
    }

    const QString& name() const override { return m_name; }
    EntryKind kind() const override { return m_kind; }
    std::optional<int> openedFileAttributes() const override { return m_attributes; }

private:
    QString m_name;
    EntryKind m_kind;
    std::optional<int> m_attributes;
};

} // namespace

FakeFolderLister::FakeFolderLister()
{
    m_nodes.insert(QStringLiteral("/"), Node{});
}

QString FakeFolderLister::key(const QString& path)
{
    QString k = PathText::NormalizePath(PathText::NormalizePath(path));
    // Strips every final "/" but stops at one character, so "/a/b/" keys as "/a/b" while the root
    // keeps the key "/".
    while (k.size() > 1 && k.endsWith(u'/')) {
        k.chop(1);
    }
    return k;
}

FakeFolderLister::Node& FakeFolderLister::add(const QString& path, EntryKind kind)
{
    const QString k = key(path);
    const qsizetype slash = k.lastIndexOf(u'/');
    // For "/a" the slash is at 0 and the parent is "/"; for "/a/b" it is "/a" and the child name
    // is "b".
    const QString parent = slash == 0 ? QStringLiteral("/") : k.left(slash);
    if (!m_nodes.contains(parent)) {
        addFolder(parent);
    }
    // Adding the same path again appends its name a second time, so the listing hands it out
    // twice, and only the kind is reset.
    m_nodes[parent].children.append(k.mid(slash + 1));
    // The reference is taken after any parent insertion; later insertions into the hash can
    // invalidate it, so callers should finish setting up a node before adding others.
    Node& created = m_nodes[k];
    created.kind = kind;
    return created;
}

FakeFolderLister::Node& FakeFolderLister::addFolder(const QString& path)
{
    return add(path, EntryKind::Folder);
}

FakeFolderLister::Node& FakeFolderLister::addFile(const QString& path)
{
    return add(path, EntryKind::File);
}

FakeFolderLister::Node& FakeFolderLister::addEntry(const QString& path, EntryKind kind)
{
    return add(path, kind);
}

FakeFolderLister::Node& FakeFolderLister::node(const QString& path)
{
    // An unknown path gets a default Node (a Folder) that is not linked into any parent's
    // children.
    return m_nodes[key(path)];
}

int FakeFolderLister::valueOf(const QString& k, const Node& n) const
{
    if (n.attributeValue) {
        return *n.attributeValue;
    }
    // A set attributeValue wins; otherwise a folder gives 16, any other kind 32, and a name
    // starting with "." adds 2, so "/x/.rc" as a file gives 34.
    int value = n.kind == EntryKind::Folder ? 16 : 32;
    if (PathText::GetFileName(k).startsWith(u'.')) {
        value |= 2;
    }
    return value;
}

void FakeFolderLister::listEntries(const QString& folder, const Visitor& visit) const
{
    const QString k = key(folder);
    // Recorded before the existence check, so a listing that throws PathNotFound still appears in
    // listed.
    listed.append(k);
    const auto found = m_nodes.find(k);
    if (found == m_nodes.end() || found->kind != EntryKind::Folder) {
        throw ListingError(ListingError::PathNotFound, QStringLiteral("No such file or directory"));
    }
    Node& n = *found;
    ++n.listings;
    // With failFromListing 2, the first listing of this folder runs clean and every later one
    // faults.
    const bool faulty = (n.listingError || n.unexpectedFault) && n.listings >= n.failFromListing;
    const auto fail = [&] {
        if (n.unexpectedFault) {
            throw std::runtime_error("Automation error");
        }
        const int number = *n.listingError;
        throw ListingError(number, number == ListingError::PermissionDenied ? QStringLiteral("Permission denied")
                                   : number == ListingError::PathNotFound ? QStringLiteral("No such file or directory")
                                                                          : QStringLiteral("Input/output error"));
    };
    const QStringList children = n.children; // the visitor may look other nodes up
    int handedOut = 0;
    for (const QString& name : children) {
        // failAfterEntries 0 throws before the first entry, and 1 throws after one entry.
        if (faulty && handedOut == n.failAfterEntries) {
            fail();
        }
        const QString childKey = k == u"/" ? k + name : k + u'/' + name;
        const Node& child = m_nodes[childKey];
        std::optional<int> attributes;
        // Only files that pass the open test carry attributes; folders, links and other kinds get
        // none.
        if (child.kind == EntryKind::File && child.opens) {
            attributes = valueOf(childKey, child);
        }
        ++handedOut;
        if (!visit(FakeEntry(name, child.kind, attributes))) {
            return;
        }
    }
    // Catches the case where the folder has no more than failAfterEntries children: with 3
    // children and failAfterEntries 3 or 5, the fault comes after all 3. A visitor that stops
    // early never reaches it.
    if (faulty && handedOut <= n.failAfterEntries) {
        fail();
    }
}

bool FakeFolderLister::isFolder(const QString& path) const
{
    const auto found = m_nodes.constFind(key(path));
    return found != m_nodes.constEnd() && found->kind == EntryKind::Folder;
}

int FakeFolderLister::attributes(const QString& path) const
{
    const QString k = key(path);
    const auto found = m_nodes.constFind(k);
    if (found == m_nodes.constEnd()) {
        throw std::runtime_error("File not found");
    }
    if (found->attributesFail) {
        throw std::runtime_error("Permission denied");
    }
    return valueOf(k, *found);
}

bool FakeFolderLister::isRootFolder(const QString& path) const
{
    return key(path) == u"/";
}
