// The batch run's groups of small files: rows are reported when their group is committed and in row
// order, a file that keeps its own way has the group before it committed first, a stop commits the
// group in hand, and a fault of one file of a group (a full disk, a file changed or a name taken
// before the commit) leaves that file intact with its status while the others commit. A group is
// made durable with one syncfs only where the file system honours it, with an fsync of every file
// elsewhere; and a group that runs out of descriptors or space has the file that found none tried
// again alone, so that every file a run of single files would do is done. Strong files are grouped
// the same way, and a run killed at any moment loses nothing of them.

#include "batchfixture.h"
#include "batch/hiddenname.h"
#include "batch/strongformat.h"
#include "batch/strongrunkey.h"
#include "common/yielder.h"
#include "crypto/strongfilecipher.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/pendingreplacement.h"
#include "fulldiskwriter.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

using Kind = RowOutcome::Kind;
using Outcome = BatchRun::Outcome;

namespace {

// Groups that end by their file count only, never by the clock, so that the tests do not depend on
// the machine's speed.
CommitGroup::Budget countedBudget(int files, qint64 bytes = qint64(64) << 20)
{
    CommitGroup::Budget budget;
    budget.files = files;
    budget.bytes = bytes;
    budget.time = std::chrono::hours(1);
    return budget;
}

// No file is left under a temporary name.
bool noTemporaryFiles(const QString& folder)
{
    for (const QString& name : entries(folder)) {
        if (name.contains(QLatin1String(".quorrix-tmp-"))) {
            return false;
        }
    }
    return true;
}

// Temporary files in a folder now.
int temporaryFiles(const QString& folder)
{
    int count = 0;
    for (const QString& name : entries(folder)) {
        count += name.contains(QLatin1String(".quorrix-tmp-")) ? 1 : 0;
    }
    return count;
}

// The writer of a disk that has room for `room` new files at once: a file that finds that many
// other temporary files in its folder (written and waiting for their names) gets "No space left on
// device", as a nearly full disk answers a group that holds too many new files at a time.
FileReplacement::Writer roomForNewFiles(const QString& folder, int room)
{
    return [folder, room](int fd, const char* data, std::size_t size) {
        if (temporaryFiles(folder) > room) {
            return std::error_code(ENOSPC, std::system_category());
        }
        return FileReplacement::writeAll(fd, data, size);
    };
}

// The descriptors the process has open now.
rlim_t openDescriptors()
{
    return rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

using FileId = std::pair<dev_t, ino_t>;

FileId idOf(const struct stat& facts)
{
    return {facts.st_dev, facts.st_ino};
}

// The files under a name that is not a temporary one.
std::set<FileId> namedFiles(const QString& folder)
{
    std::set<FileId> ids;
    for (const QString& name : entries(folder)) {
        struct stat facts = {};
        if (!name.contains(QLatin1String(".quorrix-tmp-")) &&
            ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &facts) == 0) {
            ids.insert(idOf(facts));
        }
    }
    return ids;
}

// Records every syncfs and fsync of a run's groups, on a file system of the type it reports.
struct RecordingSync
{
    explicit RecordingSync(QString folder, std::optional<long> type)
        : folder(std::move(folder))
        , type(type)
    {
    }

    FileSystemSync calls()
    {
        FileSystemSync sync;
        sync.typeOf = [this](int) { return type; };
        sync.syncFileSystem = [this](int fd) {
            const std::lock_guard lock(mutex);
            ++syncfsCalls;
            return ::syncfs(fd);
        };
        sync.syncFile = [this](int fd) {
            const std::lock_guard lock(mutex);
            struct stat facts = {};
            ::fstat(fd, &facts);
            fsynced.insert(idOf(facts));
            // The file must not have its name yet: its content must be durable first.
            if (namedFiles(folder).count(idOf(facts)) != 0) {
                ++syncedAfterRename;
            }
            if (failNext) {
                failNext = false;
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        return sync;
    }

    QString folder;
    std::optional<long> type;
    std::mutex mutex;
    int syncfsCalls = 0;
    std::set<FileId> fsynced;
    int syncedAfterRename = 0;
    bool failNext = false;
};

// Strong files of one password, as an earlier run would have written them (one hash for all), and
// what a strong file holds.
class StrongFiles
{
public:
    explicit StrongFiles(const QString& password)
        : m_keys(password, m_yielder)
        , m_format(m_keys, m_yielder)
    {
    }

    // Encrypts the file in place and gives it a hidden name: its path after that.
    QString encrypt(const QString& path)
    {
        std::unique_ptr<PendingReplacement> pending;
        if (!m_format.encrypt(path, true, pending).done()) {
            return QString();
        }
        PendingReplacement::settleAll({pending.get()});
        const bool placed = pending->complete().ok();
        pending.reset();
        const QString hidden = PathText::GetFilePath(path) + StrongFileCipher::randomHiddenName();
        return placed && QFile::rename(path, hidden) ? hidden : QString();
    }

    // Encrypts the file in place, its name kept: its path, or nothing when it failed.
    QString encryptInPlace(const QString& path)
    {
        std::unique_ptr<PendingReplacement> pending;
        if (!m_format.encrypt(path, false, pending).done()) {
            return QString();
        }
        PendingReplacement::settleAll({pending.get()});
        const bool placed = pending->complete().ok();
        return placed ? path : QString();
    }

    // The name sealed in a strong file of this password and its plain bytes (decrypted into
    // `scratch`, which is removed again); nothing for any other file.
    std::optional<std::pair<QString, QByteArray>> open(const QString& path, const QString& scratch)
    {
        const FormatCipher::Inspection inspection = m_format.inspect(path);
        std::unique_ptr<PendingReplacement> pending;
        if (!inspection.result.done() || !inspection.sealedName || !m_format.decrypt(path, scratch, pending).done()) {
            return std::nullopt;
        }
        PendingReplacement::settleAll({pending.get()});
        const bool placed = pending->complete().ok();
        pending.reset();
        const QByteArray plain = readAll(scratch);
        QFile::remove(scratch);
        if (!placed) {
            return std::nullopt;
        }
        return std::pair(*inspection.sealedName, plain);
    }

private:
    NoOpYielder m_yielder;
    StrongRunKey m_keys;
    StrongFormat m_format;
};

// Whether the file is encrypted in the format.
bool isEncrypted(const QString& path, bool strong)
{
    return strong ? StrongFileCipher::isStrongFile(path) : readAll(path).startsWith("ENC");
}

} // namespace

class TestBatchGroups : public QObject
{
    Q_OBJECT

private slots:
    void rowsAreReportedAtTheirCommitInRowOrder_data();
    void rowsAreReportedAtTheirCommitInRowOrder();
    void aSecondRowOfTheSameFileWaitsForTheCommit();
    void stopCommitsTheGroupInHand_data();
    void stopCommitsTheGroupInHand();
    void faultsLeaveTheirFileAndNotTheGroup_data();
    void faultsLeaveTheirFileAndNotTheGroup();
    void aFailureAtTheCommitIsReportedWithItsRow();
    void syncfsOnlyWhereTheFileSystemHonoursIt_data();
    void syncfsOnlyWhereTheFileSystemHonoursIt();
    void aFailedFsyncFailsOnlyItsFile();
    void descriptorsRunningOut_data();
    void descriptorsRunningOut();
    void spaceRunningOut_data();
    void spaceRunningOut();
    void aTakenRestoredNameKeepsTheStrongFilesName();
    void aKilledRunLosesNothing_data();
    void aKilledRunLosesNothing();
};

void TestBatchGroups::rowsAreReportedAtTheirCommitInRowOrder_data()
{
    QTest::addColumn<bool>("strong");
    QTest::newRow("classic") << false;
    QTest::newRow("strong") << true;
}

void TestBatchGroups::rowsAreReportedAtTheirCommitInRowOrder()
{
    // Groups of two files of at most 2,000 bytes: a, b (already encrypted: finished at once, but
    // reported after a) and c make the first group; big.bin keeps its own way; d and e the last.
    // In the strong format too, the key's hash for a included.
    QFETCH(bool, strong);
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                               QStringLiteral("big.bin"), QStringLiteral("d.txt"), QStringLiteral("e.txt")};
    Harness h;
    h.run.setGroupBudget(countedBudget(2, 2000));
    h.list.nameOption = true;
    h.list.strong = strong;
    for (const QString& name : names) {
        writeAll(dir.filePath(name), sampleBytes(name == QLatin1String("big.bin") ? 3000 : 700, int(name.size())));
        h.list.add(dir.filePath(name));
    }
    encryptWith(dir.filePath(QStringLiteral("b.txt")), h.list.password);
    const QByteArray bEncrypted = readAll(dir.filePath(QStringLiteral("b.txt")));

    // How many rows were reported at each row's first yield, and what the folder held when the big
    // file's cipher first yielded.
    QList<int> reportedAtRow;
    QStringList atBigFile;
    h.yielder.onYield = [&] {
        for (const QString& name : names) {
            const int count = h.yieldsFor(name);
            if (count == 1) {
                reportedAtRow << int(h.list.outcomes.size());
            } else if (count == 2 && name == QLatin1String("big.bin")) {
                atBigFile = entries(dir.path());
            }
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(reportedAtRow, QList<int>({0, 0, 0, 3, 4, 4}));
    // The first group took its names before the big file was begun.
    const auto hiddenAt = [&](int row) {
        const QString hidden = PathText::GetFileName(h.list.texts().at(row));
        if (strong) {
            return StrongFileCipher::isHiddenName(hidden) ? hidden : QString();
        }
        return hidden == hiddenNameOf(names[row]) ? hidden : QString();
    };
    QVERIFY(atBigFile.contains(hiddenAt(0)));
    QVERIFY(atBigFile.contains(hiddenAt(2)));
    QVERIFY(atBigFile.contains(QStringLiteral("big.bin")));
    QList<int> rows;
    for (const RowOutcome& outcome : h.list.outcomes) {
        rows << outcome.row;
    }
    QCOMPARE(rows, QList<int>({0, 1, 2, 3, 4, 5}));
    QCOMPARE(h.list.kinds(),
             QList<Kind>({Kind::Done, Kind::Refused, Kind::Done, Kind::Done, Kind::Done, Kind::Done}));
    QCOMPARE(h.list.statuses(),
             QStringList({BatchRun::DoneEncrypting, clsBinaryEncryptor::AlreadyEncryptedMessage,
                          BatchRun::DoneEncrypting, BatchRun::DoneEncrypting, BatchRun::DoneEncrypting,
                          BatchRun::DoneEncrypting}));
    // Each row follows its file to its hidden name; b keeps its name and its bytes.
    QStringList expected;
    for (int row = 0; row < names.size(); ++row) {
        expected << (row == 1 ? names[row] : hiddenAt(row));
        QCOMPARE(h.list.texts().at(row), dir.filePath(expected.last()));
        QVERIFY(row == 1 || isEncrypted(h.list.texts().at(row), strong));
    }
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QVERIFY(readAll(dir.filePath(QStringLiteral("b.txt"))) == bEncrypted);
    QVERIFY(h.list.reports.empty());
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
}

void TestBatchGroups::aSecondRowOfTheSameFileWaitsForTheCommit()
{
    // The group holds the file locked until its commit; the second row finds it as a file's own
    // way would: already encrypted, not "in use".
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twice.txt"));
    writeAll(path, "content");
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.add(path);
    h.list.add(path);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneEncrypting, clsBinaryEncryptor::AlreadyEncryptedMessage}));
    QVERIFY(readAll(path).startsWith("ENC"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("twice.txt")});
}

void TestBatchGroups::stopCommitsTheGroupInHand_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<int>("stopAtYield");
    QTest::addColumn<bool>("renameFirst");
    // c.bin's yields: encrypting, the row's, then the cipher's at 500 and 1,000 bytes, then the one
    // before its hidden name; decrypting its hidden name, the row's, the cipher's two, then the one
    // before its restored name is taken, after which its content would be dropped. The strong
    // cipher yields once for its one chunk.
    QTest::newRow("encrypting, at the row's yield") << false << true << 1 << false;
    QTest::newRow("encrypting, in the cipher") << false << true << 2 << false;
    QTest::newRow("encrypting, before the rename") << false << true << 4 << false;
    QTest::newRow("decrypting, at the row's yield") << false << false << 1 << false;
    QTest::newRow("decrypting, in the cipher") << false << false << 3 << true;
    QTest::newRow("decrypting, before the restored name") << false << false << 4 << true;
    QTest::newRow("strong, encrypting, in the cipher") << true << true << 2 << false;
    QTest::newRow("strong, encrypting, before the rename") << true << true << 3 << false;
    QTest::newRow("strong, decrypting, at the row's yield") << true << false << 1 << false;
    QTest::newRow("strong, decrypting, in the cipher") << true << false << 2 << true;
    QTest::newRow("strong, decrypting, before the restored name") << true << false << 3 << true;
}

void TestBatchGroups::stopCommitsTheGroupInHand()
{
    // Four files in one group, a stop during the third: the first two are committed and reported,
    // the third is as its status says, the fourth is untouched and not reported. What is on disk
    // is exactly what the statuses say.
    QFETCH(bool, strong);
    QFETCH(bool, encrypting);
    QFETCH(int, stopAtYield);
    QFETCH(bool, renameFirst);
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin"),
                               QStringLiteral("d.bin")};
    QList<QByteArray> plain;
    QList<QByteArray> before;
    QStringList paths;
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.setMode(encrypting);
    h.list.nameOption = encrypting;
    h.list.renameFirst = renameFirst;
    h.list.strong = strong;
    std::optional<StrongFiles> strongFiles;
    if (strong && !encrypting) {
        strongFiles.emplace(h.list.password);
    }
    for (int i = 0; i < names.size(); ++i) {
        plain << sampleBytes(1200, i);
        QString path = dir.filePath(encrypting || strong ? names[i] : hiddenNameOf(names[i]));
        writeAll(path, plain.last());
        if (!encrypting) {
            if (strong) {
                path = strongFiles->encrypt(path);
            } else {
                encryptWith(path, h.list.password);
            }
        }
        before << readAll(path);
        paths << path;
        h.list.add(path);
    }
    const QString stopIn = PathText::GetFileName(paths[2]);
    h.yielder.onYield = [&] { return h.yieldsFor(stopIn) != stopAtYield; };

    QCOMPARE(h.run.start(), Outcome::Closed);

    const int renameYield = strong ? 3 : 4;
    const bool thirdKept = encrypting && stopAtYield == renameYield && !renameFirst;
    const bool thirdDone = encrypting && stopAtYield == renameYield;
    QList<Kind> kinds = {Kind::Done, Kind::Done};
    if (stopAtYield != 1) {
        kinds << (thirdKept ? Kind::NameKept : thirdDone ? Kind::Done : Kind::Stopped);
    }
    QCOMPARE(h.list.kinds(), kinds);
    for (int i = 0; i < names.size(); ++i) {
        const QString real = dir.filePath(names[i]);
        const bool done = i < 2 || (i == 2 && thirdDone);
        if (!done) {
            // As it was, under the name it had, and not reported as done.
            QVERIFY(readAll(paths[i]) == before[i]);
            QVERIFY(encrypting || !QFile::exists(real));
            continue;
        }
        QCOMPARE(h.list.statuses().at(i), encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting);
        if (encrypting) {
            const QString now = h.list.texts().at(i);
            QCOMPARE(now == real, i == 2 && thirdKept);
            QVERIFY(isEncrypted(now, strong));
            QVERIFY(now == real || !QFile::exists(real));
        } else {
            QVERIFY(readAll(real) == plain[i]);
            QVERIFY(!QFile::exists(paths[i]));
            QCOMPARE(h.list.texts().at(i), real);
        }
    }
    // One name for each file: nothing was added or left behind.
    QCOMPARE(entries(dir.path()).size(), names.size());
    QCOMPARE(h.list.statuses().at(3), QString());
    QVERIFY(noTemporaryFiles(dir.path()));
    QCOMPARE(h.list.ends, QList<BatchSink::RunEnd>{BatchSink::RunEnd::Closed});
    QCOMPARE(h.list.busyEnds, h.list.busyBegins);
    QVERIFY(h.list.reports.empty());
}

void TestBatchGroups::faultsLeaveTheirFileAndNotTheGroup_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<bool>("strong");
    // The middle file of three, once written and before its group is committed (at the next row's
    // yield), or while it is written.
    QTest::newRow("disk full while writing") << QStringLiteral("full") << true << false;
    QTest::newRow("disk full while writing, decrypting") << QStringLiteral("full") << false << false;
    QTest::newRow("written to by another program") << QStringLiteral("appended") << true << false;
    QTest::newRow("time put back after a write") << QStringLiteral("time put back") << true << false;
    QTest::newRow("another file put at its path") << QStringLiteral("swapped") << true << false;
    QTest::newRow("written to, decrypting") << QStringLiteral("appended") << false << false;
    QTest::newRow("hidden name taken") << QStringLiteral("name taken") << true << false;
    QTest::newRow("restored name taken") << QStringLiteral("name taken") << false << false;
    // A strong hidden name is drawn at random, again when it is taken: only the restored one can be.
    QTest::newRow("strong, written to by another program") << QStringLiteral("appended") << true << true;
    QTest::newRow("strong, time put back after a write") << QStringLiteral("time put back") << true << true;
    QTest::newRow("strong, another file put at its path") << QStringLiteral("swapped") << true << true;
    QTest::newRow("strong, written to, decrypting") << QStringLiteral("appended") << false << true;
    QTest::newRow("strong, restored name taken") << QStringLiteral("name taken") << false << true;
}

void TestBatchGroups::faultsLeaveTheirFileAndNotTheGroup()
{
    QFETCH(QString, fault);
    QFETCH(bool, encrypting);
    QFETCH(bool, strong);
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    // With a full disk, each new file has room for 1,000 bytes: b.txt does not fit.
    Harness h(fault == QLatin1String("full") ? fullDiskWriter(1000)
                                             : FileReplacement::Writer(&FileReplacement::writeAll));
    h.run.setGroupBudget(countedBudget(256));
    h.list.setMode(encrypting);
    h.list.nameOption = encrypting;
    h.list.strong = strong;
    std::optional<StrongFiles> strongFiles;
    if (strong && !encrypting) {
        strongFiles.emplace(h.list.password);
    }
    QList<QByteArray> plain;
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        plain << sampleBytes(i == 1 ? 3000 : 300, i);
        paths << dir.filePath(encrypting || strong ? names[i] : hiddenNameOf(names[i]));
        writeAll(paths.last(), plain.last());
        if (!encrypting && strong) {
            paths.last() = strongFiles->encrypt(paths.last());
        } else if (!encrypting) {
            encryptWith(paths.last(), h.list.password);
        }
        h.list.add(paths.last());
    }
    const QByteArray middleBefore = readAll(paths[1]);
    // The name the middle file would take, taken meanwhile by a file of someone else's (a strong
    // hidden name is not known beforehand).
    const QString middleTarget =
        encrypting && strong ? QString() : dir.filePath(encrypting ? hiddenNameOf(names[1]) : names[1]);
    QByteArray middleNow = middleBefore;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(PathText::GetFileName(paths[2])) != 1) {
            return true;
        }
        const QByteArray native = QFile::encodeName(paths[1]);
        if (fault == QLatin1String("appended") || fault == QLatin1String("time put back")) {
            struct stat old = {};
            ::stat(native.constData(), &old);
            QFile file(paths[1]);
            file.open(QIODevice::Append);
            file.write("+");
            file.close();
            middleNow = middleBefore + "+";
            if (fault == QLatin1String("time put back")) {
                // Same size too: the change time alone tells.
                QFile same(paths[1]);
                same.resize(middleBefore.size());
                middleNow = middleBefore;
                const struct timespec times[2] = {old.st_atim, old.st_mtim};
                ::utimensat(AT_FDCWD, native.constData(), times, 0);
            }
        } else if (fault == QLatin1String("swapped")) {
            writeAll(paths[1] + QStringLiteral(".new"), "another file");
            ::rename(QFile::encodeName(paths[1] + QStringLiteral(".new")).constData(), native.constData());
            middleNow = "another file";
        } else if (fault == QLatin1String("name taken")) {
            writeAll(middleTarget, "someone else's");
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    const QString done = encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting;
    const QString failed = encrypting ? BatchRun::EncryptFailed : BatchRun::DecryptFailed;
    QString middleStatus;
    if (fault == QLatin1String("full")) {
        middleStatus = failed + QStringLiteral(": No space left on device");
    } else if (fault == QLatin1String("name taken")) {
        // Either way the content is in place under the name the file has.
        middleStatus = done + BatchRun::NameTaken;
    } else {
        middleStatus = failed + QStringLiteral(": ") + FileFailure::Changed;
    }
    QCOMPARE(h.list.statuses(), QStringList({done, middleStatus, done}));

    // The others of the group are committed.
    for (const int i : {0, 2}) {
        if (encrypting) {
            QVERIFY(isEncrypted(h.list.texts().at(i), strong));
            QVERIFY(strong || h.list.texts().at(i) == dir.filePath(hiddenNameOf(names[i])));
        } else {
            QVERIFY(readAll(dir.filePath(names[i])) == plain[i]);
        }
        QVERIFY(!QFile::exists(paths[i]));
    }
    // The middle one is intact under its name, apart from what the other program did; a file
    // that merely kept its name was still encrypted, or decrypted, in place.
    if (fault == QLatin1String("name taken")) {
        QCOMPARE(readAll(middleTarget), QByteArray("someone else's"));
        QCOMPARE(h.list.kinds().at(1), Kind::NameKept);
        if (encrypting) {
            QVERIFY(readAll(paths[1]).startsWith("ENC"));
        } else {
            QVERIFY(readAll(paths[1]) == plain[1]);
        }
    } else {
        QVERIFY(readAll(paths[1]) == middleNow);
        QVERIFY(middleTarget.isEmpty() || !QFile::exists(middleTarget));
        QCOMPARE(h.list.kinds().at(1), Kind::Failed);
        QCOMPARE(entries(dir.path()).size(), names.size());
    }
    QCOMPARE(h.list.texts().at(1), paths[1]);
    QVERIFY(noTemporaryFiles(dir.path()));
    QVERIFY(h.list.reports.empty());
}

void TestBatchGroups::aFailureAtTheCommitIsReportedWithItsRow()
{
    // a.txt's new content waits in its temporary file while b.txt and c.txt are written; another
    // program locks that file meanwhile, so at the commit, when the bar names c.txt, a.txt may not
    // take its hidden name. The report names a.txt's row and comes after a.txt's status.
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.nameOption = true;
    QStringList paths;
    for (const QString& name : names) {
        paths << dir.filePath(name);
        writeAll(paths.last(), sampleBytes(300, int(paths.size())));
        h.list.add(paths.last());
    }
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    h.yielder.onYield = [&] {
        if (holder < 0 && h.yieldsFor(names[1]) == 1) {
            const QStringList waiting = entries(dir.path()).filter(QStringLiteral(".quorrix-tmp-"));
            if (waiting.size() == 1) {
                holder = ::open(QFile::encodeName(dir.filePath(waiting[0])).constData(), O_RDONLY | O_CLOEXEC);
                ::flock(holder, LOCK_EX | LOCK_NB);
            }
        }
        return true;
    };
    QString barAtReport;
    QString statusAtReport;
    h.list.onReport = [&](const RunError&) {
        barAtReport = h.list.barText();
        statusAtReport = h.list.rows[0].status;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    QVERIFY(holder >= 0);
    QCOMPARE(h.list.events,
             QStringList({QStringLiteral("finished 0"), QStringLiteral("report 0"), QStringLiteral("finished 1"),
                          QStringLiteral("finished 2")}));
    QCOMPARE(h.list.reports.size(), std::size_t(1));
    const RunError& report = h.list.reports[0];
    QCOMPARE(report.procedureId, BatchRun::ProcedureId);
    QCOMPARE(report.line, 176);
    QCOMPARE(report.description, BatchFiles::InUse);
    QCOMPARE(report.row, 0);
    QCOMPARE(report.path, paths[0]);
    // The bar had gone on to the last file; the row's own status was there before the report.
    QCOMPARE(barAtReport, BatchRun::ProcessingPrefix + names[2]);
    QCOMPARE(statusAtReport, BatchRun::DoneEncrypting);
    // a.txt has its new content under its own name; the others took their hidden names.
    QCOMPARE(h.list.kinds(), QList<Kind>({Kind::NameKept, Kind::Done, Kind::Done}));
    QVERIFY(readAll(paths[0]).startsWith("ENC"));
    QCOMPARE(h.list.texts(),
             QStringList({paths[0], dir.filePath(hiddenNameOf(names[1])), dir.filePath(hiddenNameOf(names[2]))}));
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
}

void TestBatchGroups::syncfsOnlyWhereTheFileSystemHonoursIt_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<qint64>("type");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("ext4") << true << qint64(0xEF53) << true;
    QTest::newRow("xfs") << true << qint64(0x58465342) << true;
    QTest::newRow("btrfs") << true << qint64(0x9123683E) << true;
    QTest::newRow("tmpfs") << true << qint64(0x01021994) << true;
    QTest::newRow("FUSE (ntfs-3g, sshfs, exfat-fuse)") << true << qint64(0x65735546) << false;
    QTest::newRow("NFS") << true << qint64(0x6969) << false;
    QTest::newRow("SMB") << true << qint64(0xFE534D42) << false;
    QTest::newRow("type that can't be told") << false << qint64(0) << false;
}

void TestBatchGroups::syncfsOnlyWhereTheFileSystemHonoursIt()
{
    // Seven files in groups of three, encrypted with their names hidden: where syncfs can't be
    // trusted, every file's new content was fsynced before it took any name, and no syncfs was
    // relied on; where it can, one syncfs per group and no fsync.
    QFETCH(bool, known);
    QFETCH(qint64, type);
    QFETCH(bool, trusted);
    QTemporaryDir dir;
    RecordingSync recorder(dir.path(), known ? std::optional<long>(type) : std::nullopt);
    Harness h;
    h.run.setGroupBudget(countedBudget(3));
    h.run.setFileSystemSync(recorder.calls());
    h.list.nameOption = true;
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        names << QStringLiteral("file%1.txt").arg(i);
        writeAll(dir.filePath(names.last()), sampleBytes(400 + i, i));
        h.list.add(dir.filePath(names.last()));
    }
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.kinds(), QList<Kind>(7, Kind::Done));
    std::set<FileId> written;
    for (const QString& name : names) {
        struct stat facts = {};
        QCOMPARE(::lstat(QFile::encodeName(dir.filePath(hiddenNameOf(name))).constData(), &facts), 0);
        written.insert(idOf(facts));
    }
    if (trusted) {
        QCOMPARE(recorder.syncfsCalls, 3);
        QVERIFY(recorder.fsynced.empty());
    } else {
        QCOMPARE(recorder.syncfsCalls, 0);
        QVERIFY(recorder.fsynced == written);
        QCOMPARE(recorder.syncedAfterRename, 0);
    }
    QVERIFY(noTemporaryFiles(dir.path()));
}

void TestBatchGroups::aFailedFsyncFailsOnlyItsFile()
{
    // On a FUSE mount, the fsync of one file of a group fails: that file keeps its plain content
    // under its name and fails with the reason; the others of its group are done.
    QTemporaryDir dir;
    RecordingSync recorder(dir.path(), 0x65735546);
    recorder.failNext = true;
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.run.setFileSystemSync(recorder.calls());
    h.list.nameOption = true;
    QStringList names;
    QList<QByteArray> plain;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("file%1.txt").arg(i);
        plain << sampleBytes(300, i);
        writeAll(dir.filePath(names.last()), plain.last());
        h.list.add(dir.filePath(names.last()));
    }
    QCOMPARE(h.run.start(), Outcome::Completed);

    int failed = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (h.list.kinds().at(i) == Kind::Failed) {
            ++failed;
            QCOMPARE(h.list.statuses().at(i), BatchRun::EncryptFailed + QStringLiteral(": Input/output error"));
            QVERIFY(readAll(dir.filePath(names[i])) == plain[i]);
            QVERIFY(!QFile::exists(dir.filePath(hiddenNameOf(names[i]))));
        } else {
            QCOMPARE(h.list.kinds().at(i), Kind::Done);
            QVERIFY(readAll(dir.filePath(hiddenNameOf(names[i]))).startsWith("ENC"));
        }
    }
    QCOMPARE(failed, 1);
    QCOMPARE(recorder.syncfsCalls, 0);
    QVERIFY(noTemporaryFiles(dir.path()));
}

void TestBatchGroups::descriptorsRunningOut_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("duringTheRun");
    QTest::addColumn<int>("room"); // descriptors left above those open when the limit is lowered
    QTest::addColumn<int>("closingPause");
    for (const bool strong : {false, true}) {
        const char* format = strong ? "strong" : "classic";
        // A limit a few descriptors above what the process holds: the group must be sized to it.
        QTest::addRow("%s, limit low from the start", format) << strong << false << 12 << 0;
        // The limit drops while a big group waits: the next file finds no descriptor left, for its
        // folder, its source or its temporary file, and the group fills up to the limit. Whichever
        // it is, the commit's renames still find room to open each file's folder and the file.
        for (const int room : {0, 1, 2, 4}) {
            QTest::addRow("%s, limit lowered while a group waits, %d left", format, room)
                << strong << true << room << 0;
        }
        // The old contents are closed slowly (a loaded machine, a slow file system): the descriptors
        // they free come back late, and the commit's renames must wait for them, not keep the names.
        QTest::addRow("%s, limit low from the start, closing slow", format) << strong << false << 12 << 5;
        QTest::addRow("%s, limit lowered while a group waits, closing slow", format) << strong << true << 2 << 5;
    }
}

void TestBatchGroups::descriptorsRunningOut()
{
    // 100 small files, encrypted with their names hidden, under a descriptor limit that leaves
    // room for a few files at a time: every one is done, as a run of single files would do them,
    // in either format.
    QFETCH(bool, strong);
    QFETCH(bool, duringTheRun);
    QFETCH(int, room);
    QFETCH(int, closingPause);
    DeferredClose::setPauseBeforeEachClose(std::chrono::milliseconds(closingPause));
    const auto quick = qScopeGuard([] { DeferredClose::setPauseBeforeEachClose(std::chrono::milliseconds(0)); });
    QTemporaryDir dir;
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.nameOption = true;
    h.list.strong = strong;
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        names << QStringLiteral("small%1.txt").arg(i);
        writeAll(dir.filePath(names.last()), sampleBytes(200 + i, i));
        h.list.add(dir.filePath(names.last()));
    }

    struct rlimit original = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &original), 0);
    const auto restore = qScopeGuard([&original] { ::setrlimit(RLIMIT_NOFILE, &original); });
    const auto lowerTo = [&original](rlim_t limit) {
        struct rlimit lowered = original;
        lowered.rlim_cur = limit;
        return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    };
    bool lowered = false;
    if (duringTheRun) {
        h.yielder.onYield = [&] {
            // At row 40 the group holds the 39 files before it, three descriptors each.
            if (!lowered && h.yieldsFor(names[40]) == 1) {
                lowered = lowerTo(openDescriptors() + rlim_t(room));
            }
            return true;
        };
    } else {
        lowered = lowerTo(openDescriptors() + rlim_t(room));
    }
    QCOMPARE(h.run.start(), Outcome::Completed);
    ::setrlimit(RLIMIT_NOFILE, &original);
    QVERIFY(lowered);

    QCOMPARE(h.list.kinds(), QList<Kind>(100, Kind::Done));
    QVERIFY(h.list.reports.empty());
    QCOMPARE(entries(dir.path()).size(), 100);
    if (strong) {
        for (const QString& path : h.list.texts()) {
            QVERIFY2(StrongFileCipher::isHiddenName(PathText::GetFileName(path)), qPrintable(path));
            QVERIFY(StrongFileCipher::isStrongFile(path));
        }
        return;
    }
    QStringList expected;
    for (const QString& name : names) {
        expected << hiddenNameOf(name);
        QVERIFY(readAll(dir.filePath(expected.last())).startsWith("ENC"));
    }
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

void TestBatchGroups::spaceRunningOut_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("realDisk");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<bool>("hiddenNames");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("size");
    // A disk with room for 8 new files at once, by the writer; each way a file is written in a group.
    QTest::newRow("room for 8 new files, encrypting") << false << false << true << false << 40 << 3000;
    QTest::newRow("room for 8 new files, decrypting in place") << false << false << false << false << 40 << 3000;
    QTest::newRow("room for 8 new files, restoring hidden names") << false << false << false << true << 40 << 3000;
    // A tmpfs with room for about 40 more files of 30 KB besides the 400 it holds.
    for (const bool strong : {false, true}) {
        const char* format = strong ? "strong" : "classic";
        QTest::addRow("nearly full tmpfs, %s, encrypting", format) << strong << true << true << false << 400 << 30 * 1024;
        QTest::addRow("nearly full tmpfs, %s, decrypting in place", format)
            << strong << true << false << false << 400 << 30 * 1024;
        QTest::addRow("nearly full tmpfs, %s, restoring hidden names", format)
            << strong << true << false << true << 400 << 30 * 1024;
    }
}

void TestBatchGroups::spaceRunningOut()
{
    // Every file is done, as a run of single files does them, however many a group would hold, in
    // either format.
    QFETCH(bool, strong);
    QFETCH(bool, realDisk);
    QFETCH(bool, encrypting);
    QFETCH(bool, hiddenNames);
    QFETCH(int, files);
    QFETCH(int, size);
    QTemporaryDir dir;
    std::optional<ScratchMount> mount;
    if (realDisk) {
        // Whole pages of 4 KiB: 32 KiB a file, and 1.25 MiB to spare.
        const QByteArray options = "size=" + QByteArray::number(qint64(files) * 32 * 1024 + 1280 * 1024);
        mount.emplace(dir.path(), options.constData());
        if (!mount->mounted()) {
            QSKIP("This test needs the right to mount a tmpfs.");
        }
    }
    Harness h(realDisk ? FileReplacement::Writer(&FileReplacement::writeAll) : roomForNewFiles(dir.path(), 8));
    h.run.setGroupBudget(countedBudget(256));
    h.list.setMode(encrypting);
    h.list.strong = strong;
    StrongFiles strongFiles(h.list.password);
    QStringList names;
    QList<QByteArray> plain;
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("file%1.dat").arg(i);
        plain << sampleBytes(size, i);
        QString path = dir.filePath(hiddenNames && !strong ? hiddenNameOf(names.last()) : names.last());
        writeAll(path, plain.last());
        if (!encrypting && strong) {
            // Hidden: the name is sealed inside; in place: it keeps its own.
            path = hiddenNames ? strongFiles.encrypt(path) : strongFiles.encryptInPlace(path);
            QVERIFY(!path.isEmpty());
        } else if (!encrypting) {
            encryptWith(path, h.list.password);
        }
        h.list.add(path);
    }
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.kinds(), QList<Kind>(files, Kind::Done));
    for (int i = 0; i < files; ++i) {
        const QString path = encrypting && strong ? h.list.texts()[i] : dir.filePath(names[i]);
        const QByteArray now = readAll(path);
        if (encrypting && strong) {
            QVERIFY(StrongFileCipher::isStrongFile(path));
        } else if (encrypting) {
            QVERIFY(now.startsWith("ENC"));
            QCOMPARE(now.size(), headerFor(h.list.password).size() + size);
        } else {
            QVERIFY(now == plain[i]);
        }
    }
    QCOMPARE(entries(dir.path()).size(), files);
    QVERIFY(h.list.reports.empty());
}

void TestBatchGroups::aTakenRestoredNameKeepsTheStrongFilesName()
{
    // A newer plain file has the name sealed in the first strong file: that one is decrypted in
    // place under its hidden name, the newer file is left alone, and the group goes on.
    QTemporaryDir dir;
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.setMode(false);
    StrongFiles strongFiles(h.list.password);
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    writeAll(notes, "old notes");
    writeAll(other, "other notes");
    const QString hiddenNotes = strongFiles.encrypt(notes);
    const QString hiddenOther = strongFiles.encrypt(other);
    writeAll(notes, "new notes, the only copy");
    h.list.add(hiddenNotes);
    h.list.add(hiddenOther);
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneDecrypting + BatchRun::NameTaken, BatchRun::DoneDecrypting}));
    QCOMPARE(h.list.kinds(), QList<Kind>({Kind::NameKept, Kind::Done}));
    QCOMPARE(h.list.outcomes.front().detail, BatchRun::NameTaken.trimmed());
    QCOMPARE(h.list.texts(), QStringList({hiddenNotes, other}));
    QCOMPARE(readAll(hiddenNotes), QByteArray("old notes"));
    QCOMPARE(readAll(notes), QByteArray("new notes, the only copy"));
    QCOMPARE(readAll(other), QByteArray("other notes"));
    QCOMPARE(entries(dir.path()).size(), 3);
}

void TestBatchGroups::aKilledRunLosesNothing_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<QString>("moment");
    for (const bool strong : {false, true}) {
        for (const bool encrypting : {true, false}) {
            for (const char* moment : {"in the cipher", "before the rename", "at the durable point", "at the reports"}) {
                QTest::addRow("%s, %s, %s", strong ? "strong" : "classic", encrypting ? "encrypting" : "decrypting",
                              moment)
                    << strong << encrypting << QString::fromLatin1(moment);
            }
        }
    }
}

void TestBatchGroups::aKilledRunLosesNothing()
{
    // A run of three files in one group, killed (the process ends without a word: no destructor
    // runs, temporary files stay) while the second file is written, before its name is taken,
    // while the group is made durable, or after the renames and before the rows are reported.
    // Every file is then complete under one of its names, old bytes or new, and every name holds
    // one of them.
    QFETCH(bool, strong);
    QFETCH(bool, encrypting);
    QFETCH(QString, moment);
    QTemporaryDir dir;
    QTemporaryDir scratchDir;
    const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    Harness h;
    h.run.setGroupBudget(countedBudget(256));
    h.list.setMode(encrypting);
    h.list.nameOption = encrypting;
    h.list.strong = strong;
    StrongFiles strongFiles(h.list.password);
    QList<QByteArray> plain;
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        // 700 bytes: one yield of either cipher, then the one before the rename.
        plain << sampleBytes(700, i + 20);
        paths << dir.filePath(encrypting || strong ? names[i] : hiddenNameOf(names[i]));
        writeAll(paths.last(), plain.last());
        if (!encrypting && strong) {
            paths.last() = strongFiles.encrypt(paths.last());
        } else if (!encrypting) {
            encryptWith(paths.last(), h.list.password);
        }
        h.list.add(paths.last());
    }
    const QString second = PathText::GetFileName(paths[1]);
    constexpr int Killed = 9;
    const int killAt = moment == QLatin1String("in the cipher") ? 2 : moment == QLatin1String("before the rename") ? 3 : 0;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(second) == killAt && killAt != 0) {
            ::_exit(Killed);
        }
        return true;
    };
    if (moment == QLatin1String("at the durable point")) {
        FileSystemSync sync;
        sync.typeOf = [](int) { return std::optional<long>(); };
        sync.syncFile = [](int) -> int { ::_exit(Killed); };
        h.run.setFileSystemSync(sync);
    } else if (moment == QLatin1String("at the reports")) {
        h.list.onStatus = [](const QString&) { ::_exit(Killed); };
    }

    DeferredClose::drain();
    const pid_t child = ::fork();
    if (child == 0) {
        h.run.start();
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), Killed);

    // What each name holds: plain bytes, or an encrypted file that opens to them (and the name it
    // gives back).
    const QString scratch = scratchDir.filePath(QStringLiteral("opened"));
    QSet<int> found;
    for (const QString& name : entries(dir.path())) {
        if (name.contains(QLatin1String(".quorrix-tmp-"))) {
            continue; // what a kill leaves behind; no name of a file
        }
        const QString path = dir.filePath(name);
        const int asPlain = plain.indexOf(readAll(path));
        if (asPlain >= 0) {
            QCOMPARE(name, names[asPlain]);
            found.insert(asPlain);
            continue;
        }
        std::optional<std::pair<QString, QByteArray>> opened;
        if (strong) {
            opened = strongFiles.open(path, scratch);
        } else {
            clsBinaryEncryptor en;
            QString message;
            if (en.DecryptFile(path, scratch, hexOf(h.list.password), message)) {
                opened.emplace(HiddenName::restore(name.chopped(4)).value_or(name), readAll(scratch));
            }
            QFile::remove(scratch);
        }
        QVERIFY2(opened, qPrintable(name + QStringLiteral(" holds neither old bytes nor new")));
        const int index = plain.indexOf(opened->second);
        QVERIFY(index >= 0);
        QVERIFY(opened->first == names[index] || name == names[index]);
        found.insert(index);
    }
    QCOMPARE(found.size(), names.size());
}

QTEST_GUILESS_MAIN(TestBatchGroups)
#include "tst_batchgroups.moc"
