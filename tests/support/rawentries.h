#pragma once

#include <QByteArray>
#include <QList>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

// Files and folders whose paths are given as raw bytes, such as names that are not valid UTF-8,
// which Qt (and so a QTemporaryDir) cannot name. Everything made is removed again, deepest first,
// when the object goes.
class RawEntries
{
public:
    RawEntries() = default;
    RawEntries(const RawEntries&) = delete;
    RawEntries& operator=(const RawEntries&) = delete;
    ~RawEntries()
    {
        for (auto it = m_paths.crbegin(); it != m_paths.crend(); ++it) {
            ::remove(it->constData());
        }
    }

    void file(const QByteArray& path, const QByteArray& content = "plain")
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
        m_paths << path;
    }

    void folder(const QByteArray& path)
    {
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
        m_paths << path;
    }

private:
    QList<QByteArray> m_paths;
};
