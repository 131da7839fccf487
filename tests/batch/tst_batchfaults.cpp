// The batch run against faults: a full disk, read-only files and folders, files that change, vanish
// or are held by another run before or during their turn; every file must stay intact.

#include "batch/hiddenname.h"
#include "batchfixture.h"
#include "fileio/batchfiles.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fulldiskwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

using modCrypt::Crypt;
using modCrypt::CryptKey;
using modCrypt::CryptSeed;
using Kind = RowOutcome::Kind;
using Outcome = BatchRun::Outcome;

class TestBatchFaults : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyHiddenFileIsRefused_data();
    void readOnlyHiddenFileIsRefused();
    void renameLeavesAFileAnotherRunHolds_data();
    void renameLeavesAFileAnotherRunHolds();
    void fullDiskLeavesEveryFileIntact_data();
    void fullDiskLeavesEveryFileIntact();
    void unusableFilesBecomeFailureStatuses_data();
    void unusableFilesBecomeFailureStatuses();
    void linkSwappedInOnTheWayLeadsNowhere_data();
    void linkSwappedInOnTheWayLeadsNowhere();
};

void TestBatchFaults::readOnlyHiddenFileIsRefused_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("restored name free") << false;
    QTest::newRow("restored name taken") << true;
}

void TestBatchFaults::readOnlyHiddenFileIsRefused()
{
    // Read-only files are refused, also under a hidden name, and the file that has the restored
    // name stays.
    QFETCH(bool, nameTaken);
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("report.txt")));
    const QString realPath = dir.filePath(QStringLiteral("report.txt"));
    writeAll(hiddenPath, "old");
    encryptWith(hiddenPath, QStringLiteral("s3cret"));
    QCOMPARE(::chmod(QFile::encodeName(hiddenPath).constData(), 0444), 0);
    const QByteArray encrypted = readAll(hiddenPath);
    if (nameTaken) {
        writeAll(realPath, "new, only copy");
    }

    Harness h;
    h.list.add(hiddenPath);
    h.list.setMode(false);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList{BatchRun::DecryptFailed + QStringLiteral(": ") + FileFailure::ReadOnly});
    QVERIFY(readAll(hiddenPath) == encrypted);
    QCOMPARE(readAll(realPath), nameTaken ? QByteArray("new, only copy") : QByteArray("<unreadable>"));
    QVERIFY(h.list.reports.empty());
}

void TestBatchFaults::renameLeavesAFileAnotherRunHolds_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("locked by another run") << QStringLiteral("locked");
    QTest::newRow("decrypted in place by another run") << QStringLiteral("decrypted");
}

void TestBatchFaults::renameLeavesAFileAnotherRunHolds()
{
    // Between the encryption and the rename another run takes the file: while it holds the file's
    // lock, or once it has put plain bytes back, the file keeps its name (plain bytes under a hidden
    // name would never get their name back), and the run says why.
    QFETCH(QString, other);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeAll(path, "content");
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    Harness h;
    // The moment between the encryption and the rename is open to others on a file's own way; a
    // group holds the file's lock until after its renames.
    h.keepOwnPaths();
    h.list.add(path);
    h.list.nameOption = true;
    h.list.onStatus = [&](const QString& status) {
        if (status != BatchRun::DoneEncrypting) {
            return;
        }
        if (other == QLatin1String("locked")) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        } else {
            clsBinaryEncryptor en;
            QString message;
            QVERIFY(en.DecryptFile(path, path, hexOf(h.list.password), message));
        }
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(h.list.texts(), QStringList{path});
    QCOMPARE(h.list.reports.size(), std::size_t(1));
    QCOMPARE(h.list.reports[0].line, 176);
    QCOMPARE(h.list.reports[0].description,
             other == QLatin1String("locked") ? BatchFiles::InUse : BatchFiles::ChangedBeforeRename);
    QVERIFY(readAll(path).startsWith(other == QLatin1String("locked") ? QByteArray("ENC") : QByteArray("content")));
}

void TestBatchFaults::fullDiskLeavesEveryFileIntact_data()
{
    QTest::addColumn<bool>("realDisk");
    QTest::addColumn<bool>("encrypting");
    QTest::newRow("64 KiB file system, encrypting") << true << true;
    QTest::newRow("64 KiB file system, decrypting") << true << false;
    QTest::newRow("injected writer, encrypting") << false << true;
    QTest::newRow("injected writer, decrypting") << false << false;
}

void TestBatchFaults::fullDiskLeavesEveryFileIntact()
{
    // A 40 KiB file does not fit twice into 64 KiB, so its new content runs out of room midway;
    // the small file after it still fits. The injected writer gives each new file 20,000 bytes.
    QFETCH(bool, realDisk);
    QFETCH(bool, encrypting);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disk")));
    const QString disk = dir.filePath(QStringLiteral("disk"));
    std::unique_ptr<ScratchMount> mount;
    if (realDisk) {
        mount = std::make_unique<ScratchMount>(disk, "size=64k");
        if (!mount->mounted()) {
            QSKIP("Mounting a small file system needs root with the right to mount.");
        }
    }
    const QString bigName = encrypting ? QStringLiteral("big.bin") : hiddenNameOf(QStringLiteral("big.bin"));
    const QString smallName = encrypting ? QStringLiteral("small.txt") : hiddenNameOf(QStringLiteral("small.txt"));
    const QByteArray smallPlain = sampleBytes(1000, 2);
    // Made beside the small disk: encrypting them there would already fill it.
    for (const auto& [name, bytes] :
         {std::pair{bigName, sampleBytes(40 * 1024, 1)}, std::pair{smallName, smallPlain}}) {
        const QString staged = dir.filePath(name);
        writeAll(staged, bytes);
        if (!encrypting) {
            encryptWith(staged, QStringLiteral("s3cret"));
        }
        writeAll(disk + u'/' + name, readAll(staged));
    }
    const QString big = disk + u'/' + bigName;
    const QByteArray bigBefore = readAll(big);

    Harness h(realDisk ? FileReplacement::Writer(&FileReplacement::writeAll) : fullDiskWriter(20000));
    h.list.add(big);
    h.list.add(disk + u'/' + smallName);
    h.list.setMode(encrypting);
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    const QString full = QStringLiteral(": No space left on device");
    QCOMPARE(h.list.statuses(), encrypting ? QStringList({BatchRun::EncryptFailed + full, BatchRun::DoneEncrypting})
                                           : QStringList({BatchRun::DecryptFailed + full, BatchRun::DoneDecrypting}));
    QCOMPARE(h.list.kinds(), QList<Kind>({Kind::Failed, Kind::Done}));
    QCOMPARE(h.list.outcomes[0].detail, QStringLiteral("No space left on device"));
    QVERIFY(readAll(big) == bigBefore);
    // The big file kept its name, and no temporary file is left.
    const QString smallNow = encrypting ? hiddenNameOf(QStringLiteral("small.txt")) : QStringLiteral("small.txt");
    QStringList expected = {bigName, smallNow};
    expected.sort();
    QCOMPARE(entries(disk), expected);
    const QByteArray smallContent = readAll(disk + u'/' + smallNow);
    QVERIFY(encrypting ? smallContent.startsWith(headerFor(h.list.password)) : smallContent == smallPlain);
    QVERIFY(h.list.reports.empty());
}

void TestBatchFaults::unusableFilesBecomeFailureStatuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("encrypting");
    const QList<std::pair<const char*, const char*>> kinds = {
        {"readonly", "read-only file"},
        {"readonly-folder", "read-only folder"},
        {"deleted", "deleted before its turn"},
        {"folder", "replaced by a folder before its turn"},
        {"fifo", "a FIFO"},
        {"appended", "appended to during its turn"},
    };
    for (const auto& [kind, description] : kinds) {
        QTest::addRow("%s, encrypting", description) << QString::fromLatin1(kind) << true;
        QTest::addRow("%s, decrypting", description) << QString::fromLatin1(kind) << false;
    }
}

void TestBatchFaults::unusableFilesBecomeFailureStatuses()
{
    // The file in the first row can't be rewritten; it gets the failure status, stays exactly as it
    // is (or as another program left it) under its own name, nothing is reported, and the run goes
    // on with the next file.
    QFETCH(QString, kind);
    QFETCH(bool, encrypting);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("w")));
    const QString folder = dir.filePath(QStringLiteral("v"));
    const QByteArray encodedFolder = QFile::encodeName(folder);

    // Root writes into any folder whatever its mode bits, so the folder is made read-only as a
    // read-only mount; where mounting is not allowed, the mode bits stop anybody but root.
    std::unique_ptr<ScratchMount> mount;
    if (kind == QLatin1String("readonly-folder")) {
        mount = std::make_unique<ScratchMount>(folder, "size=1m");
        if (!mount->mounted() && ::geteuid() == 0) {
            QSKIP("A read-only folder stops root only as a read-only mount, which needs the right to mount.");
        }
    }

    const QString name = encrypting ? QStringLiteral("victim.txt") : hiddenNameOf(QStringLiteral("victim.txt"));
    const QString path = folder + u'/' + name;
    const QByteArray encodedPath = QFile::encodeName(path);
    // Over 500 bytes, so the cipher yields inside it.
    writeAll(path, sampleBytes(1200, 6));
    const QString nextName = encrypting ? QStringLiteral("next.txt") : hiddenNameOf(QStringLiteral("next.txt"));
    const QString next = dir.filePath(QStringLiteral("w/") + nextName);
    writeAll(next, "next");
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
        encryptWith(next, QStringLiteral("s3cret"));
    }
    const QByteArray before = readAll(path);

    bool folderModeChanged = false;
    const auto restoreFolderMode = qScopeGuard([&] {
        if (folderModeChanged) {
            ::chmod(encodedFolder.constData(), 0755);
        }
    });
    if (kind == QLatin1String("readonly")) {
        QCOMPARE(::chmod(encodedPath.constData(), 0444), 0);
    } else if (kind == QLatin1String("readonly-folder")) {
        if (mount->mounted()) {
            // A file written there a moment ago may still be closing on a thread of its own, and a
            // file open for writing keeps the mount from turning read-only.
            DeferredClose::drain();
            QVERIFY(mount->makeReadOnly());
        } else {
            QCOMPARE(::chmod(encodedFolder.constData(), 0555), 0);
            folderModeChanged = true;
        }
    } else if (kind == QLatin1String("fifo")) {
        // Nobody ever writes to it: reading it would block for good.
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(encodedPath.constData(), 0600), 0);
    }

    Harness h;
    h.list.add(path);
    h.list.add(next);
    h.list.setMode(encrypting);
    h.list.nameOption = true;
    // The first yield of a row comes before its file is touched. Encrypting, the second is inside
    // the cipher; decrypting a hidden name, the second comes before the restored name is taken, and
    // the cipher's first comes third.
    const int cipherYield = encrypting ? 2 : 3;
    h.yielder.onYield = [&] {
        const int yield = h.yieldsFor(name);
        if (yield == 1 && kind == QLatin1String("deleted")) {
            QFile::remove(path);
        } else if (yield == 1 && kind == QLatin1String("folder")) {
            QFile::remove(path);
            QDir().mkpath(path + QStringLiteral("/inside"));
        } else if (yield == cipherYield && kind == QLatin1String("appended")) {
            QFile other(path);
            if (other.open(QIODevice::Append)) {
                other.write("appended");
            }
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    // The failure text is followed by the reason.
    const QString failure = (encrypting ? BatchRun::EncryptFailed : BatchRun::DecryptFailed) + QStringLiteral(": ");
    QVERIFY2(h.list.rows[0].status.startsWith(failure) && h.list.rows[0].status.size() > failure.size(),
             qPrintable(h.list.rows[0].status));
    QCOMPARE(h.list.rows[1].status, encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting);
    QCOMPARE(entries(folder), kind == QLatin1String("deleted") ? QStringList() : QStringList{name});
    struct stat st = {};
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::lstat(encodedPath.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    } else if (kind == QLatin1String("appended")) {
        QVERIFY(readAll(path) == before + "appended");
    } else if (kind != QLatin1String("deleted")) {
        QVERIFY(readAll(path) == before);
        if (kind == QLatin1String("readonly")) {
            QCOMPARE(::stat(encodedPath.constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0444));
        }
    }
    QCOMPARE(entries(dir.filePath(QStringLiteral("w"))),
             QStringList{encrypting ? hiddenNameOf(QStringLiteral("next.txt")) : QStringLiteral("next.txt")});
    QVERIFY(h.list.reports.empty());
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
}

void TestBatchFaults::linkSwappedInOnTheWayLeadsNowhere_data()
{
    QTest::addColumn<QString>("swapped"); // the component of "tree/a/b/notes.txt" swapped for a link
    QTest::addColumn<QString>("way");     // "classic" (in a group), "classic alone" or "strong"
    QTest::addColumn<bool>("duringRun");  // else between listing and the run
    const QList<std::pair<const char*, const char*>> levels = {
        {"tree", "first component"},
        {"tree/a", "middle folder"},
        {"tree/a/b", "the file's own folder"},
        {"tree/a/b/notes.txt", "the file itself"},
    };
    for (const auto& [swapped, level] : levels) {
        for (const char* way : {"classic", "classic alone", "strong"}) {
            for (const bool duringRun : {false, true}) {
                QTest::addRow("%s, %s, %s", level, way, duringRun ? "while an earlier file is written" : "after listing")
                    << QString::fromLatin1(swapped) << QString::fromLatin1(way) << duringRun;
            }
        }
    }
}

void TestBatchFaults::linkSwappedInOnTheWayLeadsNowhere()
{
    // Another user who may write in the listed tree swaps a folder on a listed file's way (or the
    // file) for a link to a file of someone else's, with the same name, while the run works on an
    // earlier file (or before the run starts). The row fails with the reason, and the run opens
    // nothing behind the link: the other file keeps its bytes and name, and nothing appears beside
    // it. The paths are relative to the current folder, as a command line gives them.
    QFETCH(QString, swapped);
    QFETCH(QString, way);
    QFETCH(bool, duringRun);
    QTemporaryDir dir;
    const QString previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });

    QVERIFY(QDir().mkpath(QStringLiteral("busy")));
    QVERIFY(QDir().mkpath(QStringLiteral("tree/a/b")));
    QVERIFY(QDir().mkpath(QStringLiteral("private/a/b")));
    const QString big = QStringLiteral("busy/big.txt");
    const QString victim = QStringLiteral("tree/a/b/notes.txt");
    // Over 500 bytes, so the classic cipher yields inside it.
    writeAll(big, sampleBytes(4000, 1));
    writeAll(victim, "listed notes");
    writeAll(QStringLiteral("private/a/b/notes.txt"), "someone else's notes");
    const QStringList privateBefore = {QStringLiteral("notes.txt")};

    // tree -> private, tree/a -> private/a, ...: the same path then leads to the other user's file.
    const auto swap = [&] {
        const QByteArray at = QFile::encodeName(swapped);
        const QByteArray aside = at + ".old";
        const QByteArray target = QFile::encodeName(dir.path() + QStringLiteral("/private") + swapped.mid(4));
        return ::rename(at.constData(), aside.constData()) == 0 && ::symlink(target.constData(), at.constData()) == 0;
    };

    Harness h;
    if (way == QLatin1String("classic alone")) {
        h.keepOwnPaths();
    }
    h.list.add(big);
    h.list.add(victim);
    h.list.setMode(true);
    h.list.nameOption = true;
    h.list.strong = way == QLatin1String("strong");
    bool swappedIn = false;
    if (!duringRun) {
        QVERIFY(swap());
        swappedIn = true;
    }
    // The first yield of a row comes before its file is touched; the second is inside the cipher,
    // or inside the hash of a strong run.
    h.yielder.onYield = [&] {
        if (duringRun && !swappedIn && h.yieldsFor(QStringLiteral("big.txt")) == 2) {
            swappedIn = swap();
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(swappedIn);

    QCOMPARE(h.list.rows[0].status, BatchRun::DoneEncrypting);
    const QString reason =
        swapped == victim ? FileFailure::SymbolicLink : FileFailure::ThroughSymbolicLink;
    QCOMPARE(h.list.rows[1].status, BatchRun::EncryptFailed + QStringLiteral(": ") + reason);
    QCOMPARE(h.list.outcomes[1].kind, Kind::Failed);
    QCOMPARE(readAll(QStringLiteral("private/a/b/notes.txt")), QByteArray("someone else's notes"));
    QCOMPARE(entries(QStringLiteral("private/a/b")), privateBefore);
    QCOMPARE(entries(QStringLiteral("private")), QStringList{QStringLiteral("a")});
    // The listed file, moved aside with its folder, was not touched either.
    const QString movedVictim = swapped == victim ? victim + QStringLiteral(".old")
                                                  : swapped + QStringLiteral(".old") + victim.mid(swapped.size());
    QCOMPARE(readAll(movedVictim), QByteArray("listed notes"));
    QVERIFY(h.list.reports.empty());
}

QTEST_GUILESS_MAIN(TestBatchFaults)
#include "tst_batchfaults.moc"
