#include "batch/commitgroup.h"

#include "common/yielder.h"
#include "common/yieldingwait.h"
#include "fileio/folderofpath.h"
#include "fileio/pendingreplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// The descriptors the process has open now; 0 when that can't be told.
rlim_t openDescriptors()
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) {
        return 0;
    }
    rlim_t count = 0;
    while (const struct dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(folder);
    // Less the one that listed them.
    return count > 0 ? count - 1 : 0;
}

} // namespace

CommitGroup::CommitGroup(Budget budget, FileSystemSync sync)
    : m_budget(budget)
    , m_sync(std::move(sync))
{
    // The group's files take at most half of the descriptors still free, whatever the budget says:
    // the rest is for the file in hand, the folders synced at the commit, the closes still queued
    // and whatever else the program opens meanwhile. Still at least one file: a file that finds no
    // descriptor left has the group before it committed and is tried again alone.
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const rlim_t open = std::min(openDescriptors(), limit.rlim_cur);
        const rlim_t room = (limit.rlim_cur - open) / 2 / DescriptorsPerFile;
        m_budget.files = static_cast<int>(std::clamp<rlim_t>(room, 1, rlim_t(std::max(m_budget.files, 1))));
    }
}

CommitGroup::~CommitGroup()
{
    releaseReserve();
}

void CommitGroup::holdReserve()
{
    // Without room for it the group is as good as full: its next file finds no descriptor, and
    // the group before that file is committed.
    while (m_reserve.size() < std::size_t(DescriptorsForCommit)) {
        const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        m_reserve.push_back(fd);
    }
}

void CommitGroup::releaseReserve()
{
    for (const int fd : std::exchange(m_reserve, {})) {
        ::close(fd);
    }
}

bool CommitGroup::holds(dev_t device, ino_t inode) const
{
    for (const Entry& entry : m_entries) {
        if (entry.content && entry.device == device && entry.inode == inode) {
            return true;
        }
    }
    return false;
}

void CommitGroup::addFinished(RowOutcome outcome)
{
    if (m_entries.empty()) {
        m_started = std::chrono::steady_clock::now();
    }
    m_entries.push_back(Entry{std::move(outcome), nullptr, nullptr, 0, 0});
}

void CommitGroup::addPending(RowOutcome outcome, std::unique_ptr<PendingReplacement> content, qint64 bytes,
                             dev_t device, ino_t inode, Finish finish)
{
    if (m_entries.empty()) {
        m_started = std::chrono::steady_clock::now();
    }
    if (m_pendingFiles == 0) {
        holdReserve();
    }
    m_entries.push_back(Entry{std::move(outcome), std::move(content), std::move(finish), device, inode});
    ++m_pendingFiles;
    m_bytes += bytes;
}

bool CommitGroup::due() const
{
    return !m_entries.empty() &&
           (m_pendingFiles >= m_budget.files || m_bytes >= m_budget.bytes ||
            std::chrono::steady_clock::now() - m_started >= m_budget.time);
}

bool CommitGroup::commit(Yielder& yielder, const std::function<void(const RowOutcome&)>& report)
{
    std::vector<Entry> entries = std::exchange(m_entries, {});
    m_pendingFiles = 0;
    m_bytes = 0;
    releaseReserve();

    std::vector<PendingReplacement*> contents;
    for (const Entry& entry : entries) {
        if (entry.content) {
            contents.push_back(entry.content.get());
        }
    }
    bool goOn = true;
    if (!contents.empty()) {
        // The wait for the disk can be long for a group of big files: the window keeps answering.
        goOn = runWhileYielding(yielder, [&contents, &sync = m_sync] {
                   try {
                       PendingReplacement::settleAll(contents, sync);
                   } catch (...) {
                       // A file not settled fails at its completion, and is left as it was.
                   }
                   return true;
               }).has_value();
    }

    BatchFiles::FolderSyncs folders;
    for (Entry& entry : entries) {
        if (entry.content) {
            try {
                // The file's renames go on in the folder its content was written in.
                const FolderOfPath::Reuse writtenIn(entry.content->folder());
                entry.finish(*entry.content, folders, entry.outcome);
            } catch (...) {
                // The finish reports its own failures through the run's steps; nothing else may
                // keep the rows after it from their commit.
            }
            // Its temporary file is gone or renamed; its source's lock goes now.
            entry.content.reset();
        }
    }
    folders.syncAll();
    for (const Entry& entry : entries) {
        report(entry.outcome);
    }
    return goOn;
}
