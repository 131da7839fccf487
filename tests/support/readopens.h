#pragma once

#include "fileio/filesystemcalls.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <utility>

// Counts the opens for reading of files named `name` (of every name, by name, too), and runs
// `afterFirstOpen` right after the first of them returned: the one moment when another file can be
// put at that name behind the back of a reader that looked at it.
class ReadOpens final : public FileSystemCalls
{
public:
    explicit ReadOpens(QByteArray name, std::function<void()> afterFirstOpen = {})
        : m_name(std::move(name))
        , m_afterFirstOpen(std::move(afterFirstOpen))
        , m_previous(FileSystemCalls::install(this))
    {
    }
    ~ReadOpens() override { FileSystemCalls::install(m_previous); }

    int openToRead(int folder, const char* name, int flags) override
    {
        const int fd = FileSystemCalls::openToRead(folder, name, flags);
        if (fd >= 0) {
            ++m_byName[QByteArray(name)];
        }
        if (fd >= 0 && m_name == name && ++m_opens == 1 && m_afterFirstOpen) {
            m_afterFirstOpen();
        }
        return fd;
    }
    int opens() const { return m_opens; }
    int opensOf(const QByteArray& name) const
    {
        const auto found = m_byName.find(name);
        return found == m_byName.end() ? 0 : found->second;
    }

private:
    QByteArray m_name;
    std::function<void()> m_afterFirstOpen;
    FileSystemCalls* m_previous;
    int m_opens = 0;
    std::map<QByteArray, int> m_byName;
};
