// The cost of the seam that every file-changing system call of fileio goes through
// (FileSystemCalls), against the same system calls made directly, in the same invocation:
//  - streaming: a 64 MiB file written in 4 KiB writes (the cipher's smallest blocks), then fsynced;
//  - small files: 2,000 files each created, written, given a mode, renamed and removed.
// Each side runs five times, alternating, and the best time of each is compared; a ratio near
// 1.00 means the seam costs nothing that can be measured.
//
// Usage: bench_filesystemcalls [folder]   (default: a temporary folder)

#include "fileio/filesystemcalls.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr std::size_t Block = 4096;
constexpr int StreamBlocks = (64 << 20) / int(Block);
constexpr int SmallFiles = 2000;

// The calls as fileio makes them, and the system calls themselves.
struct Seamed
{
    static int create(int folder, const char* name)
    {
        return FileSystemCalls::current().createFile(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    static ssize_t write(int fd, const char* data, std::size_t size)
    {
        return FileSystemCalls::current().write(fd, data, size);
    }
    static int fsync(int fd) { return FileSystemCalls::current().fsync(fd); }
    static int fchmod(int fd) { return FileSystemCalls::current().fchmod(fd, 0644); }
    static int rename(int folder, const char* from, const char* to)
    {
        return FileSystemCalls::current().rename(folder, from, to);
    }
    static int unlink(int folder, const char* name) { return FileSystemCalls::current().unlink(folder, name); }
};

struct Direct
{
    static int create(int folder, const char* name)
    {
        return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    static ssize_t write(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
    static int fsync(int fd) { return ::fsync(fd); }
    static int fchmod(int fd) { return ::fchmod(fd, 0644); }
    static int rename(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }
    static int unlink(int folder, const char* name) { return ::unlinkat(folder, name, 0); }
};

template <class Calls>
qint64 stream(int folder)
{
    const QByteArray block(Block, 'x');
    QElapsedTimer timer;
    timer.start();
    const int fd = Calls::create(folder, "stream");
    for (int i = 0; i < StreamBlocks; ++i) {
        if (Calls::write(fd, block.constData(), Block) != ssize_t(Block)) {
            std::perror("write");
            return -1;
        }
    }
    Calls::fsync(fd);
    ::close(fd);
    const qint64 elapsed = timer.nsecsElapsed();
    Calls::unlink(folder, "stream");
    return elapsed;
}

template <class Calls>
qint64 smallFiles(int folder)
{
    const QByteArray content(300, 'y');
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < SmallFiles; ++i) {
        const QByteArray temporary = ".f" + QByteArray::number(i) + ".tmp";
        const QByteArray name = "f" + QByteArray::number(i);
        const int fd = Calls::create(folder, temporary.constData());
        Calls::write(fd, content.constData(), std::size_t(content.size()));
        Calls::fchmod(fd);
        ::close(fd);
        Calls::rename(folder, temporary.constData(), name.constData());
        Calls::unlink(folder, name.constData());
    }
    return timer.nsecsElapsed();
}

void compare(const char* what, const std::function<qint64()>& seamed, const std::function<qint64()>& direct)
{
    qint64 bestSeamed = std::numeric_limits<qint64>::max();
    qint64 bestDirect = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        bestDirect = std::min(bestDirect, direct());
        bestSeamed = std::min(bestSeamed, seamed());
    }
    std::printf("%-40s direct %9.2f ms   through the seam %9.2f ms   ratio %.3f\n", what, bestDirect / 1e6,
                bestSeamed / 1e6, double(bestSeamed) / double(bestDirect));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-XXXXXX") : QString());
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const int folder = ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    compare(
        "64 MiB in 4 KiB writes, fsynced", [folder] { return stream<Seamed>(folder); },
        [folder] { return stream<Direct>(folder); });
    compare(
        "2,000 small files replaced and removed", [folder] { return smallFiles<Seamed>(folder); },
        [folder] { return smallFiles<Direct>(folder); });
    ::close(folder);
    return 0;
}
