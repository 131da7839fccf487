// The durable file I/O on its own, on real files: replacements that never follow a link swapped in
// and keep every byte whether or not they bypass the cache, bulk reads of exact ranges, renames that
// never replace a name, the format sniff, and failures that keep the system's error number.

#include "fileio/alignedbuffer.h"
#include "fileio/bulkreader.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/fileformat.h"
#include "fileio/filereplacement.h"
#include "fileio/fileresult.h"
#include "fileio/folderofpath.h"
#include "fileio/noreplacerename.h"
#include "fileio/sourcefile.h"
#include "fileio/strongmagic.h"
#include "fulldiskwriter.h"
#include "recordingfilesystem.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

namespace {

QByteArray strongMagic()
{
    return QByteArray(reinterpret_cast<const char*>(StrongMagic::Bytes.data()),
                      static_cast<qsizetype>(StrongMagic::Bytes.size()));
}

// Lowers the process's limit of open descriptors and takes every descriptor left below it, so the
// next open fails with EMFILE; the descriptors are closed and the limit put back when it goes.
class DescriptorsRunOut
{
public:
    DescriptorsRunOut()
    {
        m_saved = {};
        m_set = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = 64;
        m_set = m_set && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        for (int fd; m_set && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            m_taken.push_back(fd);
        }
    }
    DescriptorsRunOut(const DescriptorsRunOut&) = delete;
    DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;
    ~DescriptorsRunOut()
    {
        for (const int fd : m_taken) {
            ::close(fd);
        }
        if (m_set) {
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
        }
    }
    bool ready() const { return m_set; }

private:
    struct rlimit m_saved;
    bool m_set = false;
    std::vector<int> m_taken;
};

} // namespace

class TestFileIo : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void linkSwappedInBeforeRenameIsCaught();
    void aNewNameIsNeverReplaced_data();
    void aNewNameIsNeverReplaced();
    void bypassedCacheKeepsEveryByte_data();
    void bypassedCacheKeepsEveryByte();
    void bulkReaderReadsExactRanges_data();
    void bulkReaderReadsExactRanges();
    void renameNoReplaceNeverReplaces_data();
    void renameNoReplaceNeverReplaces();
    void renameByLinkUndoesItsLinkWhenTheOldNameStays();
    void sourceSeesAnotherFileAtItsPath();
    void reusedFolderKeepsToTheFolderFirstReached();
    void newContentKeepsTheTimesOfTheFileItIsMadeFrom_data();
    void newContentKeepsTheTimesOfTheFileItIsMadeFrom();

    void sniffTellsTheFormat_data();
    void sniffTellsTheFormat();
    void sniffFailsWithTheReadsError();
    void failuresKeepTheirErrno();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileIo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileIo::linkSwappedInBeforeRenameIsCaught()
{
    // The steps of a replacement, with the destination swapped for a link to a file elsewhere
    // after the content was written: the rename must not go ahead, whether the link leads to a
    // file (which would otherwise be left as is while the link is replaced) or nowhere.
    const QString file = pathOf(QStringLiteral("f"));
    const QString victim = pathOf(QStringLiteral("victim"));
    const QByteArray victimBytes = "someone else's file";
    writeAll(file, "the user's file");
    writeAll(victim, victimBytes);

    FileReplacement replacement([](int fd, const char* data, std::size_t size) {
        return ::write(fd, data, size) == ssize_t(size) ? std::error_code()
                                                        : std::error_code(EIO, std::system_category());
    });
    QVERIFY(replacement.begin(file));
    QVERIFY(replacement.write("new content"));
    QVERIFY(replacement.finish());
    QVERIFY(QFile::rename(file, pathOf(QStringLiteral("moved"))));
    QCOMPARE(::symlink("victim", QFile::encodeName(file).constData()), 0);
    QVERIFY(!replacement.replace());
    QCOMPARE(replacement.failure(), FileFailure::Changed);
    QVERIFY(QFileInfo(file).isSymLink());
    QCOMPARE(readAll(victim), victimBytes);
    QCOMPARE(readAll(pathOf(QStringLiteral("moved"))), QByteArray("the user's file"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileIo::aNewNameIsNeverReplaced_data()
{
    QTest::addColumn<bool>("takenAtBegin"); // else taken between the content and the rename
    QTest::addColumn<bool>("keepSourceName");
    QTest::newRow("taken before the rename") << false << false;
    QTest::newRow("taken before it begins, source's name kept") << true << true;
    QTest::newRow("taken before the rename, source's name kept") << false << true;
}

void TestFileIo::aNewNameIsNeverReplaced()
{
    // Content made from one file under a new name creates that name: a file that takes it while the
    // content is written (another user in a shared folder, another run restoring the same name) is
    // never replaced and keeps its owner, mode and bytes; nor is one that has it already when the
    // name is being restored. There the new content replaces the file it is made from instead.
    QFETCH(bool, takenAtBegin);
    QFETCH(bool, keepSourceName);
    const QString source = pathOf(QStringLiteral("s.txt.qrx"));
    const QString destination = pathOf(QStringLiteral("s.txt"));
    writeAll(source, "encrypted");
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), 0600), 0);
    const auto takeTheName = [&] {
        writeAll(destination, "theirs");
        QCOMPARE(::chmod(QFile::encodeName(destination).constData(), 0644), 0);
    };
    SourceFile file;
    QVERIFY(file.open(source));
    if (takenAtBegin) {
        takeTheName();
    }

    FileReplacement out(&FileReplacement::writeAll);
    if (keepSourceName) {
        out.keepSourceNameWhenTaken(file.folder());
    }
    const bool begun = out.begin(destination, file.descriptor());
    bool replaced = false;
    if (begun) {
        QVERIFY(out.write("plain"));
        QVERIFY(out.finish());
        if (!takenAtBegin) {
            takeTheName();
        }
        replaced = out.replace();
    }

    QCOMPARE(readAll(destination), QByteArray("theirs"));
    struct stat theirs = {};
    QCOMPARE(::stat(QFile::encodeName(destination).constData(), &theirs), 0);
    QCOMPARE(theirs.st_mode & 07777, mode_t(0644));
    if (keepSourceName) {
        QVERIFY2(begun && replaced, qPrintable(out.failure()));
        QVERIFY(out.keptSourceName());
        QCOMPARE(readAll(source), QByteArray("plain"));
        struct stat kept = {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &kept), 0);
        QCOMPARE(kept.st_mode & 07777, mode_t(0600));
    } else {
        QVERIFY(!replaced);
        QVERIFY(begun);
        QCOMPARE(out.lastError().errnoValue, EEXIST);
        QCOMPARE(out.failure(), FileFailure::NameTaken);
        QCOMPARE(readAll(source), QByteArray("encrypted"));
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileIo::newContentKeepsTheTimesOfTheFileItIsMadeFrom_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("deferred");
    QTest::addColumn<bool>("madeFromFile");
    QTest::newRow("in place") << true << false << true;
    QTest::newRow("in place, synced by the caller") << true << true << true;
    QTest::newRow("into a new name") << false << false << true;
    QTest::newRow("into a new name, synced by the caller") << false << true << true;
    // New content of no file (SaveBinaryArray): the time it was written.
    QTest::newRow("made from no file") << true << false << false;
}

void TestFileIo::newContentKeepsTheTimesOfTheFileItIsMadeFrom()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, deferred);
    QFETCH(bool, madeFromFile);
    const QString source = pathOf(QStringLiteral("source"));
    const QString destination = inPlace ? source : pathOf(QStringLiteral("restored"));
    writeAll(source, "the old content");
    // Nanoseconds that no clock tick would give, and an access time after the modification.
    const struct timespec times[2] = {{1234567890, 123456789}, {1000000000, 987654321}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
    struct stat seen = {};
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &seen), 0);
    if (seen.st_mtim.tv_nsec != times[1].tv_nsec) {
        QSKIP("the file system of the temporary folder keeps no nanoseconds");
    }

    const int madeFrom = madeFromFile ? ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC) : -1;
    const auto closeSource = qScopeGuard([madeFrom] {
        if (madeFrom >= 0) {
            ::close(madeFrom);
        }
    });
    FileReplacement replacement(&FileReplacement::writeAll);
    if (deferred) {
        replacement.deferSync();
    }
    QVERIFY(replacement.begin(destination, madeFrom));
    QVERIFY(replacement.write("the new content"));
    QVERIFY(replacement.finish());
    QVERIFY(!deferred || replacement.sync());
    // The check that the destination is unchanged compares the old file's times, not the new one's.
    QVERIFY2(replacement.replace(), qPrintable(replacement.failure()));

    // Looked at before it is read, which would set its access time.
    struct stat made = {};
    QCOMPARE(::stat(QFile::encodeName(destination).constData(), &made), 0);
    QCOMPARE(readAll(destination), QByteArray("the new content"));
    if (madeFromFile) {
        QCOMPARE(made.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(made.st_mtim.tv_nsec, times[1].tv_nsec);
        QCOMPARE(made.st_atim.tv_sec, times[0].tv_sec);
        QCOMPARE(made.st_atim.tv_nsec, times[0].tv_nsec);
    } else {
        QVERIFY(made.st_mtim.tv_sec > times[0].tv_sec);
    }
}

void TestFileIo::bypassedCacheKeepsEveryByte_data()
{
    QTest::addColumn<QList<qint64>>("pieces");
    QTest::addColumn<QString>("disk"); // "direct": takes direct writes; "refuses" them; "full" after 2.5 MiB
    constexpr qint64 M = qint64(1) << 20;
    const QList<qint64> strongLike = {412, M + 17, M + 17, M + 17, 5 + 17};
    QTest::newRow("a strong file's pieces") << strongLike << QStringLiteral("direct");
    QTest::newRow("one piece over three buffers") << QList<qint64>{3 * M + 5} << QStringLiteral("direct");
    QTest::newRow("aligned pieces, a last byte") << QList<qint64>{M, M, 4096, M, 1} << QStringLiteral("direct");
    QTest::newRow("ends on a buffer boundary") << QList<qint64>{M - 1, 1, M + 4096 - 1, M - 4095, M}
                                               << QStringLiteral("direct");
    QTest::newRow("small: never staged") << QList<qint64>{M - 1} << QStringLiteral("direct");
    QTest::newRow("file system refuses direct writes") << strongLike << QStringLiteral("refuses");
    QTest::newRow("disk full midway") << strongLike << QStringLiteral("full");
}

void TestFileIo::bypassedCacheKeepsEveryByte()
{
    // Writes bypassing the cache go out in aligned blocks from a staging buffer and the rest the
    // ordinary way; whatever the pieces and whatever the file system takes, the file holds exactly
    // the bytes given, in order, and a failure leaves the old file as it was.
    QFETCH(QList<qint64>, pieces);
    QFETCH(QString, disk);
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray old = "the old content";
    writeAll(file, old);
    qint64 total = 0;
    for (const qint64 piece : pieces) {
        total += piece;
    }
    const QByteArray content = plainBytes(total, 11);

    bool misaligned = false;
    const FileReplacement::Writer full = fullDiskWriter(5 * (qint64(1) << 19));
    FileReplacement replacement(
        [&](int fd, const char* data, std::size_t size) {
            if (::fcntl(fd, F_GETFL) & O_DIRECT) {
                const auto at = static_cast<std::size_t>(::lseek(fd, 0, SEEK_CUR));
                const std::size_t alignment = FileReplacement::DirectAlignment;
                misaligned |= reinterpret_cast<std::uintptr_t>(data) % alignment != 0 || at % alignment != 0 ||
                              size % alignment != 0;
                if (disk == QLatin1String("refuses")) {
                    return std::error_code(EINVAL, std::system_category());
                }
            }
            return disk == QLatin1String("full") ? full(fd, data, size) : FileReplacement::writeAll(fd, data, size);
        },
        FileReplacement::Cache::Bypassed);
    QVERIFY(replacement.begin(file));
    bool written = true;
    qint64 at = 0;
    for (const qint64 piece : pieces) {
        written = written && replacement.write(content.constData() + at, static_cast<std::size_t>(piece));
        at += piece;
    }
    QVERIFY(!misaligned);
    if (disk == QLatin1String("full")) {
        QVERIFY(!written || !replacement.finish());
        QCOMPARE(replacement.failure(), QStringLiteral("No space left on device"));
        QCOMPARE(readAll(file), old);
    } else {
        QVERIFY(written);
        QVERIFY(replacement.finish());
        QVERIFY(replacement.replace());
        QVERIFY(readAll(file) == content);
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileIo::bulkReaderReadsExactRanges_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("file in the page cache") << true;
    QTest::newRow("file not in the page cache (direct reads)") << false;
}

void TestFileIo::bulkReaderReadsExactRanges()
{
    // Ranges at any offset and of any length, in order as the ciphers read them, give exactly the
    // file's bytes, whether they come from the cache or around it; past the end they come short.
    QFETCH(bool, cached);
    constexpr qint64 M = qint64(1) << 20;
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray content = plainBytes(3 * M + 5, 13);
    writeAll(file, content);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (!cached) {
        QCOMPARE(::fdatasync(fd), 0);
        QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    }
    const QList<std::pair<qint64, qint64>> ranges = {
        {0, 412}, {412, M + 17}, {412 + M + 17, M + 17}, {2 * M + 446, 4096}, {2 * M + 4542, M - 4537}, {3 * M, 5},
        {3 * M + 1, 100}, {3 * M + 5, 10}};
    {
        BulkReader reader(fd);
        AlignedBuffer buffer(BulkReader::bufferSize(M + 17));
        for (const auto& [offset, size] : ranges) {
            const auto bytes = reader.read(offset, static_cast<std::size_t>(size), buffer);
            QVERIFY2(bytes, qPrintable(reader.failure()));
            const QByteArray expected = content.mid(offset, size);
            QCOMPARE(static_cast<qsizetype>(bytes->size()), expected.size());
            QVERIFY(std::equal(bytes->begin(), bytes->end(), expected.constBegin(),
                               [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
        }
        AlignedBuffer small(BulkReader::bufferSize(100));
        QVERIFY(!reader.read(0, 4097 + 100, small));
    }
    // The descriptor is left as it was given.
    QCOMPARE(::fcntl(fd, F_GETFL) & O_DIRECT, 0);
}

void TestFileIo::sourceSeesAnotherFileAtItsPath()
{
    // Another file mounted over the source's path leaves the opened file's own identity, size and
    // times as they were: only a look at the path shows that it no longer names the file read.
    const QString file = pathOf(QStringLiteral("f"));
    const QString other = pathOf(QStringLiteral("other"));
    writeAll(file, "the file that was read");
    writeAll(other, "another file");
    SourceFile source;
    QVERIFY(source.open(file).ok());
    QVERIFY(source.unchanged());
    const QByteArray at = QFile::encodeName(file);
    if (::mount(QFile::encodeName(other).constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0) {
        QSKIP("This test needs the right to mount.");
    }
    const auto unmount = qScopeGuard([&at] { ::umount2(at.constData(), MNT_DETACH); });
    QVERIFY(!source.unchanged());
    QCOMPARE(source.failure(), FileFailure::Changed);
}

void TestFileIo::reusedFolderKeepsToTheFolderFirstReached()
{
    // Within one file's turn, the folder of a path is walked once: a later open of a path in it
    // gets the same folder even after the folder was swapped for a link, and never what the link
    // leads to. A new turn walks again and meets the link; a nested turn starts afresh too.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("tree")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("elsewhere")));
    writeAll(pathOf(QStringLiteral("tree/f")), "the user's file");
    writeAll(pathOf(QStringLiteral("elsewhere/f")), "someone else's file");
    const QByteArray inTree = QFile::encodeName(pathOf(QStringLiteral("tree/f")));
    const auto contentOf = [](const FolderOfPath& folder) {
        const int fd = ::openat(folder.fd(), folder.name(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        QByteArray bytes(64, '\0');
        const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes.data(), bytes.size());
        if (fd >= 0) {
            ::close(fd);
        }
        return got < 0 ? QByteArray("<unreadable>") : bytes.left(got);
    };

    const FolderOfPath::Reuse turn;
    FolderOfPath first;
    QVERIFY(first.open(inTree));
    QVERIFY(QFile::rename(pathOf(QStringLiteral("tree")), pathOf(QStringLiteral("moved tree"))));
    QVERIFY(QFile::link(pathOf(QStringLiteral("elsewhere")), pathOf(QStringLiteral("tree"))));

    FolderOfPath again;
    QVERIFY(again.open(inTree));
    QCOMPARE(again.fd(), first.fd());
    QCOMPARE(contentOf(again), QByteArray("the user's file"));
    {
        const FolderOfPath::Reuse nested;
        FolderOfPath fresh;
        const FileStatus opened = fresh.open(inTree);
        QVERIFY(!opened);
        QCOMPARE(opened.error().reason, FileFailure::ThroughSymbolicLink);
    }
    FolderOfPath afterNested;
    QVERIFY(afterNested.open(inTree));
    QCOMPARE(afterNested.fd(), first.fd());
}

void TestFileIo::renameNoReplaceNeverReplaces_data()
{
    QTest::addColumn<bool>("byLink");
    QTest::addColumn<QString>("atName");
    for (const bool byLink : {false, true}) {
        const char* way = byLink ? "hard link" : "renameat2";
        for (const char* atName : {"nothing", "file", "link", "dangling link", "folder"}) {
            QTest::addRow("%s, %s at the name", way, atName) << byLink << QString::fromLatin1(atName);
        }
    }
}

void TestFileIo::renameNoReplaceNeverReplaces()
{
    QFETCH(bool, byLink);
    QFETCH(QString, atName);
    const QByteArray from = QFile::encodeName(pathOf(QStringLiteral("from")));
    const QByteArray to = QFile::encodeName(pathOf(QStringLiteral("to")));
    writeAll(pathOf(QStringLiteral("from")), "moving");
    writeAll(pathOf(QStringLiteral("other")), "staying");
    if (atName == QLatin1String("file")) {
        writeAll(pathOf(QStringLiteral("to")), "already here");
    } else if (atName == QLatin1String("link")) {
        QCOMPARE(::symlink("other", to.constData()), 0);
    } else if (atName == QLatin1String("dangling link")) {
        QCOMPARE(::symlink("nowhere", to.constData()), 0);
    } else if (atName == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("to")));
    }

    FolderOfPath folder;
    QVERIFY(folder.open(from).ok());
    const std::error_code error =
        byLink ? renameNoReplaceByLink(folder, "from", "to") : renameNoReplace(folder, "from", "to");
    if (atName == QLatin1String("nothing")) {
        QVERIFY2(!error, error.message().c_str());
        QVERIFY(!QFileInfo::exists(pathOf(QStringLiteral("from"))));
        QCOMPARE(readAll(pathOf(QStringLiteral("to"))), QByteArray("moving"));
        struct stat st = {};
        QCOMPARE(::stat(to.constData(), &st), 0);
        QCOMPARE(st.st_nlink, nlink_t(1));
        return;
    }
    QCOMPARE(error.value(), EEXIST);
    QCOMPARE(readAll(pathOf(QStringLiteral("from"))), QByteArray("moving"));
    QCOMPARE(readAll(pathOf(QStringLiteral("other"))), QByteArray("staying"));
    const QFileInfo there(pathOf(QStringLiteral("to")));
    if (atName == QLatin1String("file")) {
        QCOMPARE(readAll(there.filePath()), QByteArray("already here"));
    } else if (atName == QLatin1String("folder")) {
        QVERIFY(there.isDir());
    } else {
        QVERIFY(there.isSymLink());
    }
}

void TestFileIo::renameByLinkUndoesItsLinkWhenTheOldNameStays()
{
    // The old name can't be removed once the link is made: the rename fails with that error and
    // the file keeps its one old name, rather than succeeding with the file under two names.
    writeAll(pathOf(QStringLiteral("from")), "moving");
    FolderOfPath folder;
    QVERIFY(folder.open(QFile::encodeName(pathOf(QStringLiteral("from")))).ok());
    RecordingFileSystem calls(m_dir->path());
    calls.failUnlinkWhen([](const QString& path) { return path == QLatin1String("from"); }, EPERM);

    const std::error_code error = renameNoReplaceByLink(folder, "from", "to");
    QCOMPARE(error.value(), EPERM);
    QCOMPARE(readAll(pathOf(QStringLiteral("from"))), QByteArray("moving"));
    QVERIFY(!QFileInfo::exists(pathOf(QStringLiteral("to"))));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(pathOf(QStringLiteral("from"))).constData(), &st), 0);
    QCOMPARE(st.st_nlink, nlink_t(1));
}

void TestFileIo::sniffTellsTheFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FileFormat>("format");
    const QByteArray magic = strongMagic();
    QTest::newRow("empty file") << QByteArray() << FileFormat::Plain;
    QTest::newRow("\"EN\" only") << QByteArray("EN") << FileFormat::Plain;
    QTest::newRow("\"ENC\" only") << QByteArray("ENC") << FileFormat::Classic;
    QTest::newRow("a classic header") << QByteArray("ENC14_83879D7093898C\x01\x02") << FileFormat::Classic;
    QTest::newRow("lower-case \"enc\"") << QByteArray("enc14_x") << FileFormat::Plain;
    QTest::newRow("the strong magic") << magic << FileFormat::Strong;
    QTest::newRow("the strong magic and a header") << magic + QByteArray(100, 'h') << FileFormat::Strong;
    QTest::newRow("the strong magic cut short") << magic.left(7) << FileFormat::Plain;
    QTest::newRow("the strong magic after one byte") << QByteArray("x") + magic << FileFormat::Plain;
    QTest::newRow("\"ENC\" after one byte") << QByteArray(" ENC14_") << FileFormat::Plain;
    QTest::newRow("plain text") << QByteArray("plain text, nothing more") << FileFormat::Plain;
}

void TestFileIo::sniffTellsTheFormat()
{
    // The format from the first bytes alone, read without moving the descriptor's position.
    QFETCH(QByteArray, content);
    QFETCH(FileFormat, format);
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, content);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::lseek(fd, 1, SEEK_SET), off_t(1));

    const FileResult<FileFormat> sniffed = FileFormats::sniff(fd);
    QVERIFY(sniffed);
    QCOMPARE(*sniffed, format);
    QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(1));
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(content.constData()),
                                 static_cast<std::size_t>(content.size()));
    QCOMPARE(FileFormats::formatOf(bytes), format);
}

void TestFileIo::sniffFailsWithTheReadsError()
{
    // A descriptor that can't be read (a folder's) is no format: the read's error comes back.
    const int fd = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
    const FileResult<FileFormat> sniffed = FileFormats::sniff(fd);
    QVERIFY(!sniffed);
    QCOMPARE(sniffed.error().errnoValue, EISDIR);
    QCOMPARE(sniffed.error().reason, FileFailure::describe(EISDIR));
}

void TestFileIo::failuresKeepTheirErrno()
{
    // A failure for want of descriptors or of space says so by its number, not only in its text.
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, "content");
    {
        SourceFile source;
        FolderOfPath folder;
        FileReplacement replacement(&FileReplacement::writeAll);
        FileStatus opened;
        FileStatus folderOpened;
        bool begun = true;
        {
            DeferredClose::drain();
            const DescriptorsRunOut runOut;
            QVERIFY(runOut.ready());
            opened = source.open(file);
            folderOpened = folder.open(file);
            begun = replacement.begin(file);
        }
        QVERIFY(!opened);
        QCOMPARE(opened.error().errnoValue, EMFILE);
        QCOMPARE(opened.error().reason, FileFailure::describe(EMFILE));
        QCOMPARE(source.lastError().errnoValue, EMFILE);
        QVERIFY(!folderOpened);
        QCOMPARE(folderOpened.error().errnoValue, EMFILE);
        QVERIFY(!begun);
        QCOMPARE(replacement.lastError().errnoValue, EMFILE);
        QCOMPARE(replacement.failure(), FileFailure::describe(EMFILE));
    }
    {
        FileReplacement replacement(fullDiskWriter(4));
        QVERIFY(replacement.begin(file));
        QVERIFY(!replacement.write("more than four bytes"));
        QCOMPARE(replacement.lastError().errnoValue, ENOSPC);
        QCOMPARE(replacement.failure(), FileFailure::describe(ENOSPC));
    }
    QCOMPARE(readAll(file), QByteArray("content"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());

    // A path that names nothing fails with the system's number; a reason of the program's own (a
    // link at the path) carries none, so it is never taken for a lack of room.
    SourceFile missing;
    const FileStatus notThere = missing.open(pathOf(QStringLiteral("missing/f")));
    QVERIFY(!notThere);
    QCOMPARE(notThere.error().errnoValue, ENOENT);
    QCOMPARE(::symlink("f", QFile::encodeName(pathOf(QStringLiteral("link"))).constData()), 0);
    SourceFile link;
    const FileStatus refused = link.open(pathOf(QStringLiteral("link")));
    QVERIFY(!refused);
    QCOMPARE(refused.error().errnoValue, 0);
    QCOMPARE(refused.error().reason, FileFailure::SymbolicLink);
}

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_fileio.moc"
