#include "intake/addfolder.h"

#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/temporaryname.h"
#include "common/yielder.h"
#include "intake/listingerror.h"
#include "intake/wildcardpattern.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <climits>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace AddFolder {

namespace {

using PathText::Separator;

// True when the system would refuse the folder's path (with its final separator, as it is
// listed) as too long.
bool pathTooLong(const QString& folderPath)
{
    return QFile::encodeName(folderPath).size() >= PATH_MAX;
}

QString tooLongReason()
{
    return QString::fromStdString(std::make_error_code(std::errc::filename_too_long).message());
}

bool isDotName(const QString& name)
{
    return name == u"." || name == u"..";
}

// Appends the entry to `names` when it is a file the lister hands over: a regular file (links,
// folders, FIFOs and sockets never are) that matches, is no leftover of an interrupted replacement
// and passes the open test. A file whose name can't be carried goes to `invalidNames`, when given.
void takeFile(const ListedEntry& entry, const WildcardPattern& match, NameList& names, NameList* invalidNames)
{
    const EntryKind kind = entry.kind();
    if (kind != EntryKind::File && (kind != EntryKind::FileWithInvalidName || !invalidNames)) {
        return;
    }
    // A temporary file left by a replacement that was cut short (the program was killed) is never
    // one of the user's files.
    if (match.matches(entry.name()) && !TemporaryName::isTemporaryName(entry.name())) {
        if (const std::optional<int> attributes = entry.openedFileAttributes()) {
            (kind == EntryKind::File ? names : *invalidNames).append(entry.name(), *attributes);
        }
    }
}

// What the walk's own listing of a folder found for the file step, so that the expansion reads
// each folder once: the files the lister would hand over, and the fault that ended the listing.
struct FolderFiles
{
    NameList names;
    NameList invalidNames;
    std::exception_ptr failure;
};
using FolderFilesList = std::vector<std::unique_ptr<FolderFiles>>;

// What the expansion keeps from the walk's listings: the files that match `pattern`, and those
// with names that can't be carried when somebody will hear of them.
struct FileHarvest
{
    WildcardPattern match;
    bool keepInvalidNames = false;
};

// The file lister's answer from a listing made earlier, as GetFilesInFolder gives it: a folder
// that has gone gives the placeholder, any other fault is thrown. Names that can't be carried,
// found before a fault, are handed over all the same.
NameList filesOfListing(FolderFiles& listing, NameList& invalidNames)
{
    invalidNames = std::move(listing.invalidNames);
    if (listing.failure) {
        try {
            std::rethrow_exception(listing.failure);
        } catch (const ListingError& error) {
            if (error.errorNumber() == ListingError::PathNotFound) {
                return NameList();
            }
            throw;
        }
    }
    return std::move(listing.names);
}

// One walk: the lister, the yield and the report shared by every level.
class Walk
{
public:
    // With `harvest`, every listing also keeps the folder's files for the expansion.
    Walk(Yielder& yielder, ErrorReporter& reporter, const FolderLister& lister, NotAddedList* notAdded,
         const FileHarvest* harvest = nullptr)
        : m_yielder(yielder)
        , m_reporter(reporter)
        , m_lister(lister)
        , m_notAdded(notAdded)
        , m_harvest(harvest)
    {
    }

    // `files`, when harvesting, runs alongside `folders`: the listing kept for each entry, or
    // nothing for an entry that this walk did not list. It is extended and thinned with it.
    bool level(QStringList& folders, FolderFilesList* files, bool recurse);

private:
    struct LevelPass;

    // Lists every folder of the level for its subfolders (and its files, when harvesting).
    void listFolders(LevelPass& pass);
    void listFolder(LevelPass& pass, qsizetype index, FolderFiles* listing);
    // One entry of `folder`'s listing; false when a yield asked the walk to stop.
    bool takeEntry(LevelPass& pass, const QString& folder, const ListedEntry& entry, FolderFiles* listing);
    // Appends the level's subfolders that may be entered to its folders; false when a yield
    // asked the walk to stop.
    bool mergeSubfolders(LevelPass& pass);

    // The entry test: a root folder is always entered, other folders unless their attribute
    // value is exactly hidden + system + directory (with or without reparse point). A failure to
    // read the attributes is reported and counts as passing.
    bool enterable(GuardedProcedure& proc, int line, const QString& folder) const
    {
        return proc.test(line, [&] {
            if (m_lister.isRootFolder(folder)) {
                return true;
            }
            const int value = m_lister.attributes(folder);
            return value != HiddenSystemFolder && value != HiddenSystemLinkedFolder;
        });
    }

    void notAdded(const QString& path, const QString& reason) const
    {
        if (m_notAdded) {
            m_notAdded->append(NotAdded{path, reason});
        }
    }

    Yielder& m_yielder;
    ErrorReporter& m_reporter;
    const FolderLister& m_lister;
    NotAddedList* m_notAdded;
    const FileHarvest* m_harvest;
};

// One level of the walk: its folders, the subfolders their listings find, and the entries a
// refused listing removes.
struct Walk::LevelPass
{
    LevelPass(ErrorReporter& reporter, QStringList& levelFolders, FolderFilesList* levelFiles)
        : proc(reporter, WalkProcedureId)
        , folders(levelFolders)
        , files(levelFiles)
        , inputCount(levelFolders.size())
        , removed(size_t(inputCount), 0)
    {
    }

    void removeFirstEqual(qsizetype current);
    void dropRemoved();

    GuardedProcedure proc;
    // Error-report line 100: the listing service is the lister handed in: nothing to obtain.
    QStringList& folders;
    FolderFilesList* files;
    QStringList subfolders; // error-report line 104
    FolderFilesList subfolderFiles;

    // Entries removed after a refused listing are marked and dropped in one pass at the end, so a
    // level with many refused folders stays linear. aliveBefore counts, per text, the live
    // entries before the current one: the first entry equal to the current folder is usually the
    // current one itself, and only a duplicate earlier in the list needs a search.
    const qsizetype inputCount;
    std::vector<char> removed;
    qsizetype removedCount = 0;
    QHash<QString, int> aliveBefore;
    bool stopped = false;
};

void Walk::LevelPass::removeFirstEqual(qsizetype current)
{
    const QString& folder = folders.at(current);
    int& earlier = aliveBefore[folder];
    if (earlier == 0) {
        removed[size_t(current)] = 1;
    } else {
        for (qsizetype j = 0; j < current; ++j) {
            if (!removed[size_t(j)] && folders.at(j) == folder) {
                removed[size_t(j)] = 1;
                --earlier;
                break;
            }
        }
    }
    ++removedCount;
}

void Walk::LevelPass::dropRemoved()
{
    if (removedCount == 0) {
        return;
    }
    QStringList kept;
    kept.reserve(folders.size() - removedCount);
    FolderFilesList keptFiles;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (i >= inputCount || !removed[size_t(i)]) {
            kept.append(std::move(folders[i]));
            if (files) {
                keptFiles.push_back(std::move((*files)[size_t(i)]));
            }
        }
    }
    folders = std::move(kept);
    if (files) {
        *files = std::move(keptFiles);
    }
}

bool Walk::level(QStringList& folders, FolderFilesList* files, bool recurse)
{
    LevelPass pass(m_reporter, folders, files);
    listFolders(pass);
    pass.dropRemoved();
    if (pass.stopped) {
        return false;
    }

    if (recurse && !pass.subfolders.isEmpty()) { // error-report line 150
        if (!level(pass.subfolders, files ? &pass.subfolderFiles : nullptr, true)) {
            return false;
        }
    }
    return mergeSubfolders(pass);
}

void Walk::listFolders(LevelPass& pass)
{
    for (qsizetype i = 0; i < pass.inputCount && !pass.stopped; ++i) { // error-report line 106
        const QString& folder = pass.folders.at(i);
        const auto countAlive = qScopeGuard([&] {
            if (!pass.removed[size_t(i)]) {
                ++pass.aliveBefore[folder];
            }
        });
        if (!pass.proc.test(108, [&] { return m_lister.isFolder(folder); })) {
            continue;
        }
        // Error-report line 110: any path the system takes is entered: its own limits are the only ones.
        if (!m_yielder.yieldToEvents()) { // error-report line 114
            pass.stopped = true;
            break;
        }
        if (!enterable(pass.proc, 116, folder)) {
            continue;
        }
        std::unique_ptr<FolderFiles> listing = pass.files ? std::make_unique<FolderFiles>() : nullptr;
        const auto keepListing = qScopeGuard([&] {
            if (listing && !pass.removed[size_t(i)]) {
                (*pass.files)[size_t(i)] = std::move(listing);
            }
        });
        pass.proc.step(118, [&] { listFolder(pass, i, listing.get()); });
    }
}

void Walk::listFolder(LevelPass& pass, qsizetype index, FolderFiles* listing)
{
    const QString& folder = pass.folders.at(index);
    try {
        m_lister.listEntries(folder, [&](const ListedEntry& entry) { return takeEntry(pass, folder, entry, listing); });
    } catch (const ListingError& error) {
        // Error-report lines 140 to 148: a folder the user may not read, or that has gone,
        // leaves the list; subfolders already found stay found. Any other listing fault just
        // ends this folder's listing. The file step meets the same fault when the folder's
        // turn comes.
        if (listing) {
            listing->failure = std::current_exception();
        }
        if (error.errorNumber() == ListingError::PermissionDenied ||
            error.errorNumber() == ListingError::PathNotFound) {
            pass.removeFirstEqual(index);
        }
    } catch (...) {
        if (listing) {
            listing->failure = std::current_exception();
        }
        throw;
    }
}

bool Walk::takeEntry(LevelPass& pass, const QString& folder, const ListedEntry& entry, FolderFiles* listing)
{
    const EntryKind kind = entry.kind();
    if (kind != EntryKind::Folder && kind != EntryKind::FolderWithInvalidName) {
        // Files, and links to anything, are not subfolders; the expansion may want the files.
        if (listing) {
            takeFile(entry, m_harvest->match, listing->names,
                     m_harvest->keepInvalidNames ? &listing->invalidNames : nullptr);
        }
        return true;
    }
    if (!m_yielder.yieldToEvents()) { // error-report line 120
        pass.stopped = true;
        return false;
    }
    const QString& name = entry.name(); // error-report line 122
    // Error-report lines 124 to 130: "?", control characters and every script are ordinary name
    // characters here. A name that can't be carried, or a path the system would refuse, is
    // reported instead of entered.
    if (isDotName(name)) {
        return true;
    }
    QString subfolder = folder + name + Separator;
    if (kind == EntryKind::FolderWithInvalidName) {
        notAdded(subfolder, InvalidNameReason);
    } else if (pathTooLong(subfolder)) {
        notAdded(subfolder, tooLongReason());
    } else {
        pass.subfolders.append(std::move(subfolder)); // error-report lines 132, 134
        if (pass.files) {
            pass.subfolderFiles.emplace_back();
        }
    }
    return true;
}

bool Walk::mergeSubfolders(LevelPass& pass)
{
    for (qsizetype k = 0; k < pass.subfolders.size(); ++k) { // error-report line 152
        const QString& folder = pass.subfolders.at(k);
        if (!pass.proc.test(154, [&] { return m_lister.isFolder(folder); })) {
            continue;
        }
        if (!m_yielder.yieldToEvents()) { // error-report line 156
            return false;
        }
        if (enterable(pass.proc, 158, folder)) {
            pass.folders.append(folder); // error-report line 160
            if (pass.files) {
                pass.files->push_back(std::move(pass.subfolderFiles[size_t(k)]));
            }
        }
    }
    return true;
}

} // namespace

bool GetSubDirectories2016(QStringList& folders, bool recurse, Yielder& yielder, ErrorReporter& reporter,
                           const FolderLister& lister, NotAddedList* notAdded)
{
    Walk walk(yielder, reporter, lister, notAdded);
    return walk.level(folders, nullptr, recurse);
}

NameList GetFilesInFolder(const QString& folder, const QString& pattern, const FolderLister& lister,
                          NameList* invalidNames)
{
    const QString path = folder.endsWith(Separator) ? folder : folder + Separator;
    const WildcardPattern match(pattern);
    NameList names;
    try {
        lister.listEntries(path, [&](const ListedEntry& entry) {
            takeFile(entry, match, names, invalidNames);
            return true;
        });
    } catch (const ListingError& error) {
        if (error.errorNumber() == ListingError::PathNotFound) {
            return NameList();
        }
        throw;
    }
    return names;
}

bool CollectFolderFiles(const QString& folder, const QString& pattern, const PathSink& add, Yielder& yielder,
                        ErrorReporter& reporter, const FolderLister& lister, GuardedProcedure* caller,
                        const NotAddedSink& notAdded)
{
    const auto run = [caller](int line, auto&& statement) {
        if (caller) {
            caller->step(line, statement);
        } else {
            statement();
        }
    };

    // One walk lists every folder it enters once, for its subfolders and its files together; the
    // file step takes each folder's files from that listing and lists only the folders the walk did
    // not enter (a chosen folder that is hidden + system).
    QStringList folders;
    FolderFilesList files;
    run(116, [&] {
        // A chosen folder reached through a link is walked at its real path: its files are never
        // processed through a link.
        folders = QStringList{lister.walkRoot(folder) + Separator};
        files.clear();
        files.emplace_back();
    });
    bool completed = true;
    NotAddedList folderProblems;
    const FileHarvest harvest{WildcardPattern(pattern), bool(notAdded)};
    run(118, [&] {
        Walk walk(yielder, reporter, lister, notAdded ? &folderProblems : nullptr, &harvest);
        completed = walk.level(folders, &files, true);
    });
    if (!completed) {
        return false;
    }
    for (const NotAdded& problem : std::as_const(folderProblems)) {
        notAdded(problem);
    }
    // Names that can't be carried are reported only when the "~" and attribute rules below would
    // have added them.
    const auto collectable = [](const NameList& names, int n) {
        return !names.at(n).startsWith(u'~') && names.attributesAt(n) != HiddenArchiveFile;
    };
    for (qsizetype f = 0; f < folders.size(); ++f) { // error-report line 120
        const QString& entry = folders.at(f);
        QString withoutSeparator;
        run(122, [&] { withoutSeparator = entry.left(entry.size() - 1); });
        NameList names;
        NameList invalidNames;
        run(124, [&] {
            // The names are held only until the folder's turn.
            const std::unique_ptr<FolderFiles> listing =
                size_t(f) < files.size() ? std::move(files[size_t(f)]) : nullptr;
            names = listing ? filesOfListing(*listing, invalidNames)
                            : GetFilesInFolder(withoutSeparator, pattern, lister, notAdded ? &invalidNames : nullptr);
        });
        for (int n = 1; n <= names.upperIndex(); ++n) { // error-report line 126
            const QString name = names.at(n);
            if (name.startsWith(u'~')) { // error-report line 128
                continue;
            }
            const QString path = withoutSeparator + Separator + name; // error-report line 130
            run(134, [&] {
                if (names.attributesAt(n) != HiddenArchiveFile) {
                    add(path);
                }
            });
        } // error-report line 136
        for (int n = 1; n <= invalidNames.upperIndex(); ++n) {
            if (collectable(invalidNames, n)) {
                notAdded(NotAdded{withoutSeparator + Separator + invalidNames.at(n), InvalidNameReason});
            }
        }
    }
    return true;
}

QStringList CollectFolderFiles(const QString& folder, const QString& pattern, Yielder& yielder, ErrorReporter& reporter,
                               const FolderLister& lister)
{
    QStringList paths;
    if (!CollectFolderFiles(
            folder, pattern, [&](const QString& path) { paths.append(path); }, yielder, reporter, lister)) {
        return QStringList();
    }
    return paths;
}

} // namespace AddFolder
