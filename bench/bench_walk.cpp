// Times the folder expansion (walk + file lister + exclusions, with a yield that does nothing)
// over a generated tree, against a reference that visits the same tree with nftw, looks at every
// entry once (lstat) and keeps the path of every regular file. Both run in the same invocation,
// alternately, on a warm cache; the medians and their ratio are printed.
//
//     bench_walk [--files N] [--folders M] [--runs R] [--keep DIR]

#include "common/errorreporter.h"
#include "common/yielder.h"
#include "intake/addfolder.h"
#include "benchfiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <vector>

namespace {

class CountingReporter final : public ErrorReporter
{
public:
    void ReportError(const QString& procedureId, int line, const QString& description) override
    {
        ++reports;
        std::fprintf(stderr, "report: %s at line %d: %s\n", qPrintable(procedureId), line, qPrintable(description));
    }
    int reports = 0;
};

// Folder 0 is the root; folder i hangs under folder (i - 1) / 10, so 1,000 folders make a tree
// four levels deep. Files are dealt out round-robin.
bool buildTree(const QString& root, int folderCount, int fileCount)
{
    std::vector<QByteArray> folders;
    folders.push_back(QFile::encodeName(root));
    for (int i = 1; i < folderCount; ++i) {
        const QByteArray path = folders[size_t((i - 1) / 10)] + "/d" + QByteArray::number(i);
        if (::mkdir(path.constData(), 0755) != 0) {
            std::perror(path.constData());
            return false;
        }
        folders.push_back(path);
    }
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray path = folders[size_t(i % folderCount)] + "/f" + QByteArray::number(i) + ".txt";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            std::perror(path.constData());
            return false;
        }
        ::close(fd);
    }
    return true;
}

std::vector<std::string>* g_referencePaths = nullptr;

int referenceVisit(const char* path, const struct stat* facts, int type, FTW*)
{
    if (type == FTW_F && S_ISREG(facts->st_mode)) {
        g_referencePaths->emplace_back(path);
    }
    return 0;
}

size_t runReference(const QString& root)
{
    std::vector<std::string> paths;
    g_referencePaths = &paths;
    ::nftw(QFile::encodeName(root).constData(), referenceVisit, 64, FTW_PHYS);
    return paths.size();
}

size_t runCollect(const QString& root, const QString& pattern, CountingReporter& reporter)
{
    NoOpYielder yielder;
    return size_t(AddFolder::CollectFolderFiles(root, pattern, yielder, reporter).size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int fileCount = 100000;
    int folderCount = 1000;
    int runs = 5;
    QString keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--files") {
            fileCount = std::atoi(argv[i + 1]);
        } else if (option == "--folders") {
            folderCount = std::atoi(argv[i + 1]);
        } else if (option == "--runs") {
            runs = std::atoi(argv[i + 1]);
        } else if (option == "--keep") {
            keep = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    if (fileCount < 0 || folderCount < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_walk [--files N] [--folders M] [--runs R] [--keep DIR]\n");
        return 2;
    }

    QTemporaryDir temporary;
    const QString root = keep.isEmpty() ? temporary.path() + "/tree" : keep;
    QDir().mkpath(root);
    QElapsedTimer timer;
    timer.start();
    if (!buildTree(root, folderCount, fileCount)) {
        return 1;
    }
    std::printf("tree: %d files in %d folders under %s (built in %lld ms)\n", fileCount, folderCount, qPrintable(root),
                static_cast<long long>(timer.elapsed()));

    CountingReporter reporter;
    // Warm the cache and check that both sides see every file.
    const size_t seenByReference = runReference(root);
    const size_t seenByCollect = runCollect(root, "*.*", reporter);
    if (seenByReference != size_t(fileCount) || seenByCollect != size_t(fileCount) || reporter.reports != 0) {
        std::fprintf(stderr, "mismatch: reference %zu, collect %zu, expected %d, reports %d\n", seenByReference,
                     seenByCollect, fileCount, reporter.reports);
        return 1;
    }

    const QStringList patterns{"*.*", "*.TXT"};
    std::vector<double> reference;
    std::vector<std::vector<double>> collect(size_t(patterns.size()));
    for (int run = 0; run < runs; ++run) {
        timer.restart();
        runReference(root);
        reference.push_back(double(timer.nsecsElapsed()) / 1e6);
        for (qsizetype p = 0; p < patterns.size(); ++p) {
            timer.restart();
            runCollect(root, patterns[p], reporter);
            collect[size_t(p)].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    const double referenceMs = median(reference);
    std::printf("median of %d runs\n", runs);
    std::printf("  reference (nftw, lstat per entry, keep file paths): %8.1f ms\n", referenceMs);
    for (qsizetype p = 0; p < patterns.size(); ++p) {
        const double ms = median(collect[size_t(p)]);
        std::printf("  CollectFolderFiles pattern %-6s                  : %8.1f ms   ratio %.2f\n",
                    qPrintable(patterns[p]), ms, ms / referenceMs);
    }
    if (keep.isEmpty()) {
        timer.restart();
        temporary.remove();
    }
    return 0;
}
