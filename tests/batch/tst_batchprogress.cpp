// The batch run's progress: the bar naming the row in hand, the busy state around the rows, and the
// percentage each row shows while its file is in hand.

#include "batch/hiddenname.h"
#include "batchfixture.h"
#include "fileio/batchfiles.h"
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

class TestBatchProgress : public QObject
{
    Q_OBJECT

private slots:
    void barShowsTheRowInHand();
    void rowShowsTheFilePercentage();
    void percentRoundsHalfToEven_data();
    void percentRoundsHalfToEven();
    void progressTextIsRewrittenOnlyWhenItChanges();
};

void TestBatchProgress::barShowsTheRowInHand()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeAll(dir.filePath(QString::fromLatin1(name)), "text");
        h.list.add(dir.filePath(QString::fromLatin1(name)));
    }
    // The busy state is held from the first row to the end, and the bar is set before each yield.
    QList<bool> busyAtYield;
    h.yielder.onYield = [&] {
        busyAtYield << h.list.busy();
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.barValues, QList<double>({100.0 / 3, 200.0 / 3, 100.0, 0.0}));
    QCOMPARE(h.list.barTexts, QStringList({QStringLiteral("Processing: a.txt"), QStringLiteral("Processing: b.txt"),
                                       QStringLiteral("Processing: c.txt"), QStringLiteral("Progress Bar")}));
    // One yield per row, and more while the group's durable point keeps the disk busy.
    QVERIFY(busyAtYield.size() >= 3);
    QCOMPARE(busyAtYield.first(), false);
    QVERIFY(!busyAtYield.mid(1).contains(false));
    QCOMPARE(h.list.busyBegins, 1);
    QCOMPARE(h.list.busyEnds, 1);
}

void TestBatchProgress::rowShowsTheFilePercentage()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("thousand.bin"));
    const QString small = dir.filePath(QStringLiteral("small.bin"));
    writeAll(big, sampleBytes(1000, 2));
    writeAll(small, sampleBytes(499, 2));

    Harness h;
    h.list.add(big);
    h.list.add(small);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.rows[0].history, QStringList({QStringLiteral("Encrypting..50%"), QStringLiteral("Encrypting..100%"),
                                                  BatchRun::DoneEncrypting}));
    QCOMPARE(h.list.rows[1].history, QStringList{BatchRun::DoneEncrypting});

    Harness back;
    back.list.add(big);
    back.list.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.rows[0].history, QStringList({QStringLiteral("Decrypting..50%"),
                                                     QStringLiteral("Decrypting..100%"), BatchRun::DoneDecrypting}));
}

void TestBatchProgress::percentRoundsHalfToEven_data()
{
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<qint64>("progressMax");
    QTest::addColumn<qint64>("percent");
    QTest::newRow("12.5") << qint64(1) << qint64(8) << qint64(12);
    QTest::newRow("13.5") << qint64(27) << qint64(200) << qint64(14);
    QTest::newRow("0.5") << qint64(1) << qint64(200) << qint64(0);
    QTest::newRow("1.5") << qint64(3) << qint64(200) << qint64(2);
    QTest::newRow("99.5") << qint64(199) << qint64(200) << qint64(100);
    QTest::newRow("33.3") << qint64(1) << qint64(3) << qint64(33);
    QTest::newRow("66.7") << qint64(2) << qint64(3) << qint64(67);
    QTest::newRow("half of 1000") << qint64(500) << qint64(1000) << qint64(50);
    QTest::newRow("whole") << qint64(1000) << qint64(1000) << qint64(100);
    QTest::newRow("beyond 2 GiB") << qint64(3) * (qint64(1) << 31) << qint64(6) * (qint64(1) << 31) << qint64(50);
    QTest::newRow("62.5 of 8 EiB") << qint64(5) * (qint64(1) << 59) << (qint64(1) << 62) << qint64(62);
    QTest::newRow("empty total") << qint64(0) << qint64(0) << qint64(0);
}

void TestBatchProgress::percentRoundsHalfToEven()
{
    QFETCH(qint64, progress);
    QFETCH(qint64, progressMax);
    QFETCH(qint64, percent);
    QCOMPARE(BatchRun::percentOf(progress, progressMax), percent);
}

void TestBatchProgress::progressTextIsRewrittenOnlyWhenItChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    writeAll(path, sampleBytes(600, 1));
    Harness h;
    h.list.add(path);
    // Outside a run there is no row in hand to show it.
    h.run.EN_EncryptProgress(1, 2);
    QVERIFY(h.list.progressEvents.isEmpty());

    QStringList inHand;
    int eventsInHand = 0;
    h.yielder.onYield = [&] {
        // The cipher's first yield: the row is in hand.
        if (h.yieldsFor(QStringLiteral("a.bin")) != 2) {
            return true;
        }
        // A 1000-byte body in 1-byte steps would give a thousand events; only 101 texts differ.
        for (qint64 p = 1; p <= 1000; ++p) {
            h.run.EN_EncryptProgress(p, 1000);
        }
        // The same percentage in the other direction is a different text.
        h.run.EN_DecryptProgress(1000, 1000);
        inHand = h.list.rows[0].history;
        eventsInHand = static_cast<int>(h.list.progressEvents.size());
        // No row any more: nothing is shown and nothing escapes into the cipher.
        h.list.removeFrom(0);
        h.run.EN_DecryptProgress(1, 2);
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(inHand.size(), 102);
    QCOMPARE(eventsInHand, 102);
    QCOMPARE(inHand.first(), QStringLiteral("Encrypting..0%"));
    QCOMPARE(inHand.at(100), QStringLiteral("Encrypting..100%"));
    QCOMPARE(inHand.last(), QStringLiteral("Decrypting..100%"));
    QCOMPARE(h.list.progressEvents.at(100).percent, qint64(100));
    QCOMPARE(h.list.progressEvents.last().row, 0);
}

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "tst_batchprogress.moc"
