#include "engine/pendingreplacement.h"

#include "engine/filefailure.h"
#include "engine/filereplacement.h"
#include "engine/sourcefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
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

void PendingReplacement::settleAll(const std::vector<PendingReplacement*>& files)
{
    // The files by the file system they lie on.
    std::map<dev_t, std::vector<PendingReplacement*>> byDevice;
    for (PendingReplacement* file : files) {
        struct stat facts = {};
        if (::fstat(file->m_out->descriptor(), &facts) != 0) {
            file->m_failure = FileFailure::describe(errno);
            continue;
        }
        byDevice[facts.st_dev].push_back(file);
    }
    for (auto& [device, group] : byDevice) {
        // syncfs writes out and waits for every dirty file of the file system and commits its
        // journal once. It reports a write-back error of any file there, so then each file's own
        // fsync tells which.
        if (::syncfs(group.front()->m_out->descriptor()) == 0) {
            for (PendingReplacement* file : group) {
                file->m_settled = true;
            }
            continue;
        }
        for (PendingReplacement* file : group) {
            file->m_settled = file->m_out->sync();
            if (!file->m_settled) {
                file->m_failure = file->m_out->failure();
            }
        }
    }
}

CipherResult PendingReplacement::complete()
{
    if (!m_settled) {
        return CipherResult::failed(m_failure.isEmpty() ? FileFailure::describe(EIO) : m_failure);
    }
    // Another program may have written to the source meanwhile; its change must not be lost.
    if (!m_source->unchanged()) {
        return CipherResult::failed(m_source->failure());
    }
    if (!m_out->replace()) {
        return CipherResult::failed(m_out->failure());
    }
    return CipherResult();
}

const FolderOfPath& PendingReplacement::folder() const
{
    return m_out->folder();
}

bool PendingReplacement::sourceUnchanged()
{
    return m_source->unchanged();
}

QString PendingReplacement::sourceFailure() const
{
    return m_source->failure();
}

const FolderOfPath& PendingReplacement::sourceFolder() const
{
    return m_source->folder();
}

const struct stat& PendingReplacement::sourceFacts() const
{
    return m_source->facts();
}
