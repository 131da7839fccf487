#pragma once

#include "recordingfilesystem.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// The states a power cut may leave a folder tree in, at any moment of a recorded run.
//
// A small model of what the usual POSIX guarantees promise, not a file system: each file is its
// durable bytes and the writes made since its last fsync, each folder its durable entries and the
// creations, renames, links and removals made since its last sync. A cut keeps any prefix of each
// file's unsynced writes and any prefix of each folder's unsynced entry changes, independently of
// one another; a syncfs makes everything before it durable, and sync_file_range nothing. The
// states are taken after every recorded call: all of them where a moment leaves few, a seeded
// sample (with the two extremes: nothing unsynced kept, everything kept) where it leaves many.
// States seen already at an earlier moment with as many rows reported are not visited again.
class CrashStates
{
public:
    // Every file by its path below the root, with its bytes.
    using State = std::map<QString, QByteArray>;
    using Event = RecordingFileSystem::Event;

    // Takes the files under root as they are now, before the run: all of them durable.
    explicit CrashStates(const QString& root);

    // States with more combinations than this at one moment are sampled, this many of them.
    int exhaustiveUpTo = 64;
    int samplesPerMoment = 12;
    quint32 seed = 20261213;

    // Visits every state; `reported` is how many rows the run had reported before the cut (its
    // Mark events), so a check knows what the user was told. Answers the number of states visited.
    int explore(const std::vector<Event>& events,
                const std::function<void(const State& state, const std::vector<int>& reported)>& visit) const;
    // What the folder tree holds when every recorded call is kept.
    State everythingKept(const std::vector<Event>& events) const;

    // Writes the state's files into an empty folder, and reads a folder tree back as a state.
    static bool materialise(const State& state, const QString& folder);
    static State read(const QString& folder);

private:
    State m_initial;
    std::map<RecordingFileSystem::FileId, QString> m_initialIds;
};
