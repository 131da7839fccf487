/*
 * Works out which file contents a crash could leave behind, given a recorded sequence of
 * file-system events. The constructor snapshots the regular files under a root as the durable
 * starting state, each keyed by device and inode. explore replays the events into a Model in which
 * writes and folder-entry changes stay pending until a file, folder or whole-system sync makes
 * them durable. At each moment it visits the states reached by keeping a prefix of every pending
 * list, and visits each distinct state once, together with the marked rows seen so far.
 * everythingKept gives the final fully synced state, materialise writes a state into a folder, and
 * read loads a folder back as a state.
 */
#include "crashstates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace {

using Event = RecordingFileSystem::Event;
using Kind = Event::Kind;

// The model's files are numbered in the order they appear: an inode freed and reused by a new file
// is a new file.
struct Write
{
    // Where bytes land; a write past the current end grows the content (see applyWrite).
    qint64 offset = 0;
    QByteArray bytes;
};

struct ModelFile
{
    // What survives any crash; pending holds the unsynced writes in the order they were issued,
    // and a crash keeps some prefix of them.
    QByteArray durable;
    std::vector<Write> pending;
};

struct EntryChange
{
    Kind kind;
    QByteArray name;
    // The new name for Rename and Link.
    QByteArray to;
    int file = -1; // Create
};

struct ModelFolder
{
    // Maps each entry name to a model file number; the pending changes likewise survive a crash
    // only as a prefix.
    std::map<QByteArray, int> durable;
    std::vector<EntryChange> pending;
};

// Grows content with zero bytes when the write ends beyond it: writing 4 bytes at offset 10 into 6
// bytes gives 14 bytes, with zeros at 6 to 9.
void applyWrite(QByteArray& content, const Write& write)
{
    const qint64 end = write.offset + write.bytes.size();
    if (content.size() < end) {
        content.resize(end, '\0');
    }
    std::copy(write.bytes.begin(), write.bytes.end(), content.begin() + write.offset);
}

// Rename moves the file to the new name, replacing any entry already there, and Link adds a second
// name for the same file; either does nothing if the name is absent, and the kinds not listed
// leave entries unchanged.
void applyChange(std::map<QByteArray, int>& entries, const EntryChange& change)
{
    switch (change.kind) {
    case Kind::Create:
        entries[change.name] = change.file;
        break;
    case Kind::Rename:
        if (const auto found = entries.find(change.name); found != entries.end()) {
            const int file = found->second;
            entries.erase(found);
            entries[change.to] = file;
        }
        break;
    case Kind::Link:
        if (const auto found = entries.find(change.name); found != entries.end()) {
            entries[change.to] = found->second;
        }
        break;
    case Kind::Unlink:
        entries.erase(change.name);
        break;
    default:
        break;
    }
}

class Model
{
public:
    std::vector<ModelFile> files;
    // Keyed by folder path relative to the root, with the empty path for the root itself.
    std::map<QString, ModelFolder> folders;
    std::map<RecordingFileSystem::FileId, int> byId;
    std::vector<int> reported;

    // Gives an unseen id a new empty file; such a file has no folder entry, so it never appears in
    // a state.
    int fileOf(const RecordingFileSystem::FileId& id)
    {
        const auto found = byId.find(id);
        if (found != byId.end()) {
            return found->second;
        }
        files.emplace_back();
        return byId[id] = int(files.size()) - 1;
    }

    void syncFile(ModelFile& file)
    {
        for (const Write& write : file.pending) {
            applyWrite(file.durable, write);
        }
        file.pending.clear();
    }
    void syncFolder(ModelFolder& folder)
    {
        for (const EntryChange& change : folder.pending) {
            applyChange(folder.durable, change);
        }
        folder.pending.clear();
    }

    void apply(const Event& event)
    {
        switch (event.kind) {
        case Kind::Create: {
            files.emplace_back();
            // The id is mapped to the new number even if it was known, so later writes go to the
            // new file; the entry itself waits in its folder's pending list.
            const int file = byId[event.file] = int(files.size()) - 1;
            folders[event.folder].pending.push_back({Kind::Create, event.name, {}, file});
            break;
        }
        case Kind::Write:
            files[std::size_t(fileOf(event.file))].pending.push_back({event.offset, event.bytes});
            break;
        case Kind::FileSync:
            syncFile(files[std::size_t(fileOf(event.file))]);
            break;
        // Makes every pending write and entry change durable.
        case Kind::SystemSync:
            for (ModelFile& file : files) {
                syncFile(file);
            }
            for (auto& [path, folder] : folders) {
                syncFolder(folder);
            }
            break;
        case Kind::Rename:
        case Kind::Link:
        case Kind::Unlink:
            folders[event.folder].pending.push_back({event.kind, event.name, event.to, -1});
            break;
        case Kind::FolderSync:
            syncFolder(folders[event.folder]);
            break;
        case Kind::Mark:
            // Records the row the mark names; the number of marks also goes into the fingerprint.
            reported.push_back(event.row);
            break;
        case Kind::Hint:
        case Kind::Chmod:
        case Kind::Chown:
        case Kind::Attribute:
            break;
        }
    }

    // The state that keeps `kept[i]` unsynced steps of the i-th folder with changes pending, then
    // of the i-th file with writes pending.
    CrashStates::State state(const std::vector<QString>& pendingFolders, const std::vector<int>& pendingFiles,
                             const std::vector<int>& kept) const
    {
        CrashStates::State out;
        std::map<int, int> writesKept;
        for (std::size_t i = 0; i < pendingFiles.size(); ++i) {
            // The kept counts for files follow those for folders, so the i-th pending file uses
            // kept[pendingFolders.size() + i].
            writesKept[pendingFiles[i]] = kept[pendingFolders.size() + i];
        }
        std::size_t folderIndex = 0;
        // Visits folders in map order, the same order explore built pendingFolders in, so a single
        // index keeps the two in step.
        for (const auto& [path, folder] : folders) {
            std::map<QByteArray, int> entries = folder.durable;
            if (folderIndex < pendingFolders.size() && pendingFolders[folderIndex] == path) {
                for (int i = 0; i < kept[folderIndex]; ++i) {
                    applyChange(entries, folder.pending[std::size_t(i)]);
                }
                ++folderIndex;
            }
            // Only files reached through an entry appear, and the writes kept for a file apply
            // under each of its names.
            for (const auto& [name, number] : entries) {
                const ModelFile& file = files[std::size_t(number)];
                QByteArray content = file.durable;
                const auto keptWrites = writesKept.find(number);
                const int writes = keptWrites == writesKept.end() ? 0 : keptWrites->second;
                for (int i = 0; i < writes; ++i) {
                    applyWrite(content, file.pending[std::size_t(i)]);
                }
                // Entries in the root have no leading folder or slash.
                out[path.isEmpty() ? QFile::decodeName(name) : path + u'/' + QFile::decodeName(name)] = content;
            }
        }
        return out;
    }
};

// The files there before the run, all durable.
Model initialModel(const CrashStates::State& initial, const std::map<RecordingFileSystem::FileId, QString>& ids)
{
    Model model;
    for (const auto& [id, relative] : ids) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        const int number = model.fileOf(id);
        model.files[std::size_t(number)].durable = initial.at(relative);
        model.folders[folder].durable[QFile::encodeName(relative.mid(slash + 1))] = number;
    }
    return model;
}

QByteArray fingerprint(const CrashStates::State& state, std::size_t reported)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(qulonglong(reported)));
    for (const auto& [path, content] : state) {
        // The zero separators and the content length keep different path and content splits from
        // hashing the same bytes.
        hash.addData(path.toUtf8() + '\0' + QByteArray::number(content.size()) + '\0');
        hash.addData(content);
    }
    return hash.result();
}

} // namespace

CrashStates::CrashStates(const QString& root)
{
    const QString base = QDir(root).canonicalPath();
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat facts = {};
        // lstat skips links and other non-regular entries, and its device and inode form the
        // FileId that events refer to.
        if (::lstat(QFile::encodeName(path).constData(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
            continue;
        }
        QFile file(path);
        const QString relative = path.mid(base.size() + 1);
        // An unreadable file starts out as empty content.
        m_initial[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        m_initialIds[{facts.st_dev, facts.st_ino}] = relative;
    }
}

int CrashStates::explore(const std::vector<Event>& events,
                         const std::function<void(const State&, const std::vector<int>&)>& visit) const
{
    Model model = initialModel(m_initial, m_initialIds);
    QRandomGenerator random(seed);
    std::set<QByteArray> seen;
    int visited = 0;
    const auto visitOnce = [&](const State& state) {
        if (seen.insert(fingerprint(state, model.reported.size())).second) {
            ++visited;
            visit(state, model.reported);
        }
    };
    // Moment 0 comes before any event and moment n after the n-th; at each moment, every pending
    // folder and then every pending file gets a limit equal to its pending count.
    for (std::size_t moment = 0; moment <= events.size(); ++moment) {
        if (moment > 0) {
            model.apply(events[moment - 1]);
        }
        std::vector<QString> pendingFolders;
        std::vector<int> pendingFiles;
        std::vector<int> limits;
        for (const auto& [path, folder] : model.folders) {
            if (!folder.pending.empty()) {
                pendingFolders.push_back(path);
                limits.push_back(int(folder.pending.size()));
            }
        }
        for (std::size_t i = 0; i < model.files.size(); ++i) {
            if (!model.files[i].pending.empty()) {
                pendingFiles.push_back(int(i));
            }
        }
        for (const int file : pendingFiles) {
            limits.push_back(int(model.files[std::size_t(file)].pending.size()));
        }
        // The product of (limit + 1) over all limits, held in a double so large products can't
        // overflow; limits 2 and 3 give 12 states.
        double combinations = 1;
        for (const int limit : limits) {
            combinations *= limit + 1;
        }
        std::vector<int> kept(limits.size(), 0);
        if (combinations <= exhaustiveUpTo) {
            // Every combination, counted like an odometer.
            for (;;) {
                visitOnce(model.state(pendingFolders, pendingFiles, kept));
                std::size_t digit = 0;
                // Increments digit 0 and carries into the next digit whenever one passes its
                // limit; once every digit has wrapped back to zero, all combinations have been
                // visited.
                while (digit < kept.size() && ++kept[digit] > limits[digit]) {
                    kept[digit++] = 0;
                }
                if (digit == kept.size()) {
                    break;
                }
            }
            continue;
        }
        // Too many to enumerate: visit nothing kept, then everything kept, then samplesPerMoment
        // random prefixes drawn from the fixed seed, so runs repeat.
        visitOnce(model.state(pendingFolders, pendingFiles, kept));
        visitOnce(model.state(pendingFolders, pendingFiles, limits));
        for (int sample = 0; sample < samplesPerMoment; ++sample) {
            for (std::size_t i = 0; i < limits.size(); ++i) {
                kept[i] = int(random.bounded(limits[i] + 1));
            }
            visitOnce(model.state(pendingFolders, pendingFiles, kept));
        }
    }
    // Counts only the states that were new to visit.
    return visited;
}

CrashStates::State CrashStates::everythingKept(const std::vector<Event>& events) const
{
    Model model = initialModel(m_initial, m_initialIds);
    for (const Event& event : events) {
        model.apply(event);
    }
    // The final system sync makes everything durable, so state needs no kept counts.
    model.apply(Event{Event::Kind::SystemSync});
    return model.state({}, {}, {});
}

bool CrashStates::materialise(const State& state, const QString& folder)
{
    for (const auto& [path, content] : state) {
        const QString full = folder + u'/' + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        // Returns false at the first file it can't write in full, leaving the files already
        // written in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return false;
        }
    }
    return true;
}

CrashStates::State CrashStates::read(const QString& folder)
{
    State out;
    const QString base = QDir(folder).canonicalPath();
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // No lstat filter here; an unreadable file reads as a marker text, so it differs from an
        // empty one.
        out[path.mid(base.size() + 1)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return out;
}
