#include "fileio/pendingreplacement.h"

#include "fileio/filefailure.h"
#include "fileio/filereplacement.h"
#include "fileio/sourcefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

PendingReplacement::PendingReplacement(std::unique_ptr<SourceFile> source, std::unique_ptr<FileReplacement> out)
    : m_source(std::move(source))
    , m_out(std::move(out))
{
}

// The temporary file goes before the source's lock is let go.
PendingReplacement::~PendingReplacement()
{
    m_out.reset();
    m_source.reset();
}

void PendingReplacement::settleAll(const std::vector<PendingReplacement*>& files, const FileSystemSync& sync)
{
    // The files by the file system they lie on.
    std::map<dev_t, std::vector<PendingReplacement*>> byDevice;
    for (PendingReplacement* file : files) {
        struct stat facts = {};
        if (::fstat(file->m_out->descriptor(), &facts) != 0) {
            file->m_failure = FileError::ofErrno(errno);
            continue;
        }
        byDevice[facts.st_dev].push_back(file);
    }
    std::vector<PendingReplacement*> oneByOne;
    for (auto& [device, group] : byDevice) {
        // syncfs writes out and waits for every dirty file of the file system and commits its
        // journal once. It reports a write-back error of any file there, so then each file's own
        // fsync tells which.
        const int fd = group.front()->m_out->descriptor();
        const std::optional<long> type = sync.typeOf(fd);
        if (type && FileSystemSync::honoursSyncfs(*type) && sync.syncFileSystem(fd) == 0) {
            for (PendingReplacement* file : group) {
                file->m_settled = true;
            }
            continue;
        }
        oneByOne.insert(oneByOne.end(), group.begin(), group.end());
    }
    syncEach(oneByOne, sync);
}

void PendingReplacement::syncEach(const std::vector<PendingReplacement*>& files, const FileSystemSync& sync)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&files, &sync, &next] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            PendingReplacement& file = *files[i];
            file.m_settled = sync.syncFile(file.m_out->descriptor()) == 0;
            if (!file.m_settled) {
                file.m_failure = FileError::ofErrno(errno);
            }
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(SyncThreads, files.size()) - (files.empty() ? 0 : 1);
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no thread to be had: the others, and this one, do the rest
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

FileStatus PendingReplacement::complete()
{
    if (!m_settled) {
        return m_failure.reason.isEmpty() ? FileError::ofErrno(EIO) : m_failure;
    }
    // Another program may have written to the source meanwhile; its change must not be lost.
    if (!m_source->unchanged()) {
        return m_source->lastError();
    }
    if (!m_out->replace()) {
        return m_out->lastError();
    }
    return {};
}

const FolderOfPath& PendingReplacement::folder() const
{
    return m_out->folder();
}

bool PendingReplacement::keptSourceName() const
{
    return m_out->keptSourceName();
}

bool PendingReplacement::sourceUnchanged()
{
    return m_source->unchanged();
}

const FolderOfPath& PendingReplacement::sourceFolder() const
{
    return m_source->folder();
}

const struct stat& PendingReplacement::sourceFacts() const
{
    return m_source->facts();
}
