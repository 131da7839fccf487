#include "batch/commitgroup.h"

#include "common/yielder.h"
#include "engine/pendingreplacement.h"

#include <sys/resource.h>

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

CommitGroup::CommitGroup(Budget budget, FileSystemSync sync)
    : m_budget(budget)
    , m_sync(std::move(sync))
{
    // Each waiting file holds two descriptors (its source and its temporary file): a group keeps
    // to a quarter of what the process may open, whatever the budget says.
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const rlim_t room = std::max<rlim_t>(limit.rlim_cur / 4, 16);
        m_budget.files = static_cast<int>(std::min<rlim_t>(rlim_t(std::max(m_budget.files, 1)), room));
    }
}

CommitGroup::~CommitGroup() = default;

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

    std::vector<PendingReplacement*> contents;
    for (const Entry& entry : entries) {
        if (entry.content) {
            contents.push_back(entry.content.get());
        }
    }
    bool goOn = true;
    if (!contents.empty()) {
        // The wait for the disk can be long for a group of big files: the window keeps answering.
        const auto settle = [&contents, &sync = m_sync] {
            try {
                PendingReplacement::settleAll(contents, sync);
            } catch (...) {
                // A file not settled fails at its completion, and is left as it was.
            }
        };
        std::future<void> settled;
        try {
            settled = std::async(std::launch::async, settle);
        } catch (const std::system_error&) {
            settle(); // no thread to be had: the caller waits
        }
        while (settled.valid() && settled.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (goOn) {
                goOn = yielder.yieldToEvents();
            }
        }
        if (settled.valid()) {
            settled.get();
        }
    }

    BatchFiles::FolderSyncs folders;
    for (Entry& entry : entries) {
        if (entry.content) {
            try {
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
