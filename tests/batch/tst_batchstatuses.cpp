// The batch run's steps and statuses: what every row shows and what the run reports by line, the
// choices that hold for the whole run, a second start, rows removed during the run and closing.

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

class TestBatchStatuses : public QObject
{
    Q_OBJECT

private slots:
    void encryptThenDecryptRestoresContentAndNames();
    void emptyListShowsOnlyNoFilesAdded();
    void emptyPasswordUsesTheFallback_data();
    void emptyPasswordUsesTheFallback();
    void refusalsAndFailuresBecomeStatusesAndKeepNames();
    void failedRenameIsReportedAndTheRunGoesOn();
    void choicesHoldForTheWholeRun();
    void closingStopsAtOnce_data();
    void closingStopsAtOnce();
    void secondStartDuringARunIsIgnored();
    void removedRowsAreReportedAndSkipped();
};

void TestBatchStatuses::encryptThenDecryptRestoresContentAndNames()
{
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("photo 2021.jpg"),
                               QStringLiteral("no extension"), QStringLiteral("Müller_ß.bin")};
    QList<QByteArray> contents;
    Harness h;
    for (int i = 0; i < names.size(); ++i) {
        contents << sampleBytes(300 + i * 700, i);
        writeAll(dir.filePath(names[i]), contents[i]);
        h.list.add(dir.filePath(names[i]));
    }
    h.list.nameOption = true;

    QCOMPARE(h.run.start(), Outcome::Completed);

    QStringList hidden;
    for (const QString& name : names) {
        hidden << hiddenNameOf(name);
    }
    QStringList expectedEntries = hidden;
    expectedEntries.sort();
    QCOMPARE(entries(dir.path()), expectedEntries);
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray encrypted = readAll(dir.filePath(hidden[i]));
        QVERIFY(encrypted.startsWith(headerFor(h.list.password)));
        QCOMPARE(encrypted.size(), headerFor(h.list.password).size() + contents[i].size());
    }
    QCOMPARE(h.list.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.list.busyBegins, 1);
    QCOMPARE(h.list.busyEnds, 1);
    QCOMPARE(h.list.barValues.last(), 0.0);
    QCOMPARE(h.list.barText(), BatchRun::IdleBarText);
    QCOMPARE(h.list.passwordReads, 1);
    QVERIFY(h.list.reports.empty());
    QVERIFY(!h.run.isRunning());
    // Every row follows its file.
    QStringList hiddenPaths;
    for (const QString& name : hidden) {
        hiddenPaths << dir.filePath(name);
    }
    QCOMPARE(h.list.texts(), hiddenPaths);

    // Decrypting the same list right away restores the names, whether or not the name option is on,
    // and the rows follow the files back.
    h.list.setMode(false);
    h.list.nameOption = false;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QStringList sortedNames = names;
    sortedNames.sort();
    QCOMPARE(entries(dir.path()), sortedNames);
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(readAll(dir.filePath(names[i])), contents[i]);
        paths << dir.filePath(names[i]);
    }
    QCOMPARE(h.list.texts(), paths);
    QCOMPARE(h.list.statuses(), QStringList(names.size(), BatchRun::DoneDecrypting));
    QVERIFY(h.list.reports.empty());
}

void TestBatchStatuses::emptyListShowsOnlyNoFilesAdded()
{
    Harness h;
    QCOMPARE(h.run.start(), Outcome::NoFiles);
    QCOMPARE(h.list.messages, QStringList{BatchRun::NoFilesMessage});
    QCOMPARE(h.list.ends, QList<BatchSink::RunEnd>{BatchSink::RunEnd::NoFiles});
    QCOMPARE(h.list.busyBegins, 0);
    QCOMPARE(h.list.busyEnds, 0);
    QVERIFY(h.list.barValues.isEmpty());
    QVERIFY(h.list.barTexts.isEmpty());
    QCOMPARE(h.yielder.calls, 0);
    QVERIFY(h.list.reports.empty());
    QVERIFY(!h.run.isRunning());
}

void TestBatchStatuses::emptyPasswordUsesTheFallback_data()
{
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("typedToDecrypt");
    QTest::newRow("empty box again") << BatchRun::FallbackPassword << QString();
    QTest::newRow("fallback typed") << BatchRun::FallbackPassword << QStringLiteral("granite");
    // The user's settings may name another fallback password.
    QTest::newRow("fallback from settings") << QStringLiteral("kestrel") << QStringLiteral("kestrel");
}

void TestBatchStatuses::emptyPasswordUsesTheFallback()
{
    QFETCH(QString, fallback);
    QFETCH(QString, typedToDecrypt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    const QByteArray plain = sampleBytes(1234, 5);
    writeAll(path, plain);

    Harness h;
    h.list.add(path);
    h.list.password.clear();
    h.list.fallback = fallback;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(readAll(path).startsWith(headerFor(fallback)));

    Harness back;
    back.list.add(path);
    back.list.setMode(false);
    back.list.password = typedToDecrypt;
    back.list.fallback = fallback;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(readAll(path), plain);
}

void TestBatchStatuses::refusalsAndFailuresBecomeStatusesAndKeepNames()
{
    QTemporaryDir dir;
    const QByteArray already = "ENC4_abcdsomething that looks encrypted";
    writeAll(dir.filePath(QStringLiteral("a.txt")), "plain a");
    writeAll(dir.filePath(QStringLiteral("b.enc")), already);
    writeAll(dir.filePath(QStringLiteral("d.txt")), "plain d");

    Harness h;
    for (const char* name : {"a.txt", "b.enc", "missing.txt", "d.txt"}) {
        h.list.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(),
             QStringList({BatchRun::DoneEncrypting, QStringLiteral("This file is already encrypted."),
                          QStringLiteral("Error occured while encrypting this file: No such file or directory"),
                          BatchRun::DoneEncrypting}));
    QStringList expected = {hiddenNameOf(QStringLiteral("a.txt")), QStringLiteral("b.enc"),
                            hiddenNameOf(QStringLiteral("d.txt"))};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("b.enc"))), already);
    QCOMPARE(h.list.kinds(), QList<Kind>({Kind::Done, Kind::Refused, Kind::Failed, Kind::Done}));
    QCOMPARE(h.list.outcomes[2].detail, QStringLiteral("No such file or directory"));

    // Decrypting: a plain file is refused, a missing one fails, and neither is renamed.
    writeAll(dir.filePath(QStringLiteral("plain.txt")), "just text");
    Harness back;
    back.list.add(dir.filePath(QStringLiteral("plain.txt")));
    back.list.add(dir.filePath(hiddenNameOf(QStringLiteral("gone.txt"))));
    back.list.setMode(false);
    back.list.nameOption = true;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(),
             QStringList({QStringLiteral("This file is not encrypted."),
                          QStringLiteral("Error occured while decrypting this file: No such file or directory")}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("just text"));
    QCOMPARE(back.list.kinds(), QList<Kind>({Kind::Refused, Kind::Failed}));
    QVERIFY(h.list.reports.empty());
    QVERIFY(back.list.reports.empty());
}

void TestBatchStatuses::failedRenameIsReportedAndTheRunGoesOn()
{
    // Someone else rewrites the first file between its encryption and its rename: the rename is
    // refused, reported with its line, and the run goes on.
    QTemporaryDir dir;
    const QString first = QStringLiteral("first.txt");
    const QString second = QStringLiteral("short.txt");
    const QByteArray plain = sampleBytes(700, 3);
    for (const QString& name : {first, second}) {
        writeAll(dir.filePath(name), plain);
    }

    Harness h;
    h.keepOwnPaths();
    bool rewritten = false;
    // A file committed on its own shows its done status once its content is in place, before its
    // rename.
    h.list.onStatus = [&](const QString& status) {
        if (!rewritten && status == BatchRun::DoneEncrypting && readAll(dir.filePath(first)).startsWith("ENC")) {
            writeAll(dir.filePath(first), "rewritten by someone else");
            rewritten = true;
        }
    };
    h.list.add(dir.filePath(first));
    h.list.add(dir.filePath(second));
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    QVERIFY(rewritten);
    QCOMPARE(h.list.reports.size(), std::size_t(1));
    QCOMPARE(h.list.reports[0].procedureId, QStringLiteral("in Fenloq2021/08/31.Form1.PushButton2_Click "));
    QCOMPARE(h.list.reports[0].line, 176);
    QCOMPARE(h.list.reports[0].description, BatchFiles::ChangedBeforeRename);
    // Renamed at its commit (a group of one): reported after its row shows its status, naming it.
    QCOMPARE(h.list.reports[0].row, 0);
    QCOMPARE(h.list.reports[0].path, dir.filePath(first));
    QCOMPARE(h.list.events.mid(0, 2), QStringList({QStringLiteral("finished 0"), QStringLiteral("report 0")}));
    // The first file keeps its name and what the other writer left; the second was processed and
    // renamed.
    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneEncrypting, BatchRun::DoneEncrypting}));
    QCOMPARE(readAll(dir.filePath(first)), QByteArray("rewritten by someone else"));
    QVERIFY(QFile::exists(dir.filePath(hiddenNameOf(second))));
    QVERIFY(!QFile::exists(dir.filePath(second)));
    QCOMPARE(h.list.texts(), QStringList({dir.filePath(first), dir.filePath(hiddenNameOf(second))}));
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});

    // Nothing of the second is lost: it decrypts back under its own name.
    Harness back;
    back.list.add(dir.filePath(hiddenNameOf(second)));
    back.list.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(readAll(dir.filePath(second)), plain);
    QVERIFY(back.list.reports.empty());
}

void TestBatchStatuses::choicesHoldForTheWholeRun()
{
    // The mode, the name option and the password are taken when the run starts: clicks and typing
    // during the run change none of its rows (a switch to Decrypt would otherwise treat the rest
    // with a password checked for another mode).
    QTemporaryDir dir;
    const QByteArray plainC = sampleBytes(800, 4);
    writeAll(dir.filePath(QStringLiteral("a.txt")), "aaa");
    writeAll(dir.filePath(QStringLiteral("b.txt")), "bbb");
    writeAll(dir.filePath(QStringLiteral("c.txt")), plainC);
    encryptWith(dir.filePath(QStringLiteral("c.txt")), QStringLiteral("s3cret"));
    const QByteArray encryptedC = readAll(dir.filePath(QStringLiteral("c.txt")));

    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        h.list.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.list.nameOption = true;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(QStringLiteral("b.txt")) == 1) {
            h.list.nameOption = false;
            h.list.strong = true;
        }
        if (h.yieldsFor(QStringLiteral("c.txt")) == 1) {
            h.list.setMode(false);
            h.list.password = QStringLiteral("typed during the run");
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneEncrypting, BatchRun::DoneEncrypting,
                                             CipherResult::AlreadyEncryptedMessage}));
    QStringList expected = {hiddenNameOf(QStringLiteral("a.txt")), hiddenNameOf(QStringLiteral("b.txt")),
                            QStringLiteral("c.txt")};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QVERIFY(readAll(dir.filePath(hiddenNameOf(QStringLiteral("b.txt")))).startsWith(headerFor(QStringLiteral("s3cret"))));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("c.txt"))), encryptedC);
    QCOMPARE(h.list.passwordReads, 1);
}

void TestBatchStatuses::closingStopsAtOnce_data()
{
    QTest::addColumn<QString>("closeIn");
    QTest::addColumn<int>("closeAtYield");
    QTest::addColumn<int>("busyBegins");
    QTest::newRow("first row's yield") << QStringLiteral("a.bin") << 1 << 0;
    QTest::newRow("next row's yield") << QStringLiteral("b.bin") << 1 << 1;
    QTest::newRow("inside the cipher") << QStringLiteral("b.bin") << 2 << 1;
    QTest::newRow("before a rename") << QStringLiteral("c.txt") << 2 << 1;
}

void TestBatchStatuses::closingStopsAtOnce()
{
    QFETCH(QString, closeIn);
    QFETCH(int, closeAtYield);
    QFETCH(int, busyBegins);
    QTemporaryDir dir;
    // a.bin and b.bin yield inside the cipher (1200 bytes); c.txt is small, so its second yield is
    // the one before the rename to its hidden name, which another file already has.
    const QStringList names = {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.txt"),
                               QStringLiteral("d.bin")};
    const int stopRow = static_cast<int>(names.indexOf(closeIn));
    const QString occupant = dir.filePath(hiddenNameOf(QStringLiteral("c.txt")));
    writeAll(occupant, "already there");
    Harness h;
    QList<QByteArray> contents;
    for (int i = 0; i < names.size(); ++i) {
        contents << sampleBytes(names[i].endsWith(QLatin1String(".bin")) ? 1200 : 100, i);
        writeAll(dir.filePath(names[i]), contents[i]);
        h.list.add(dir.filePath(names[i]));
    }
    // Every file is to take a hidden name; the small file's is taken already.
    h.list.nameOption = true;
    h.yielder.onYield = [&] { return h.yieldsFor(closeIn) != closeAtYield; };

    QCOMPARE(h.run.start(), Outcome::Closed);

    for (int i = 0; i < names.size(); ++i) {
        const QByteArray now = readAll(h.list.texts()[i]);
        if (i < stopRow || (i == stopRow && closeIn == QLatin1String("c.txt"))) {
            QVERIFY2(now.startsWith("ENC"), qPrintable(names[i])); // finished before the close
        } else {
            QCOMPARE(now, contents[i]); // untouched, byte for byte
        }
    }
    QCOMPARE(readAll(occupant), QByteArray("already there"));
    QCOMPARE(entries(dir.path()).size(), names.size() + 1); // no temporary or renamed file left
    QCOMPARE(h.list.busyBegins, busyBegins);
    QCOMPARE(h.list.busyEnds, busyBegins);
    QVERIFY(h.list.messages.isEmpty());
    QVERIFY(!h.list.barTexts.contains(BatchRun::IdleBarText));
    QVERIFY(h.list.reports.empty());
    if (stopRow < names.size()) {
        QVERIFY(!h.list.rows[static_cast<std::size_t>(stopRow)].status.startsWith(QLatin1String("Error")));
    }
    QVERIFY(h.list.rows.back().history.isEmpty());
    // The row the stop came in says what became of its file; a row the run never began has no outcome.
    const bool inRow = closeAtYield == 2;
    QCOMPARE(h.list.outcomes.size(), std::size_t(stopRow + (inRow ? 1 : 0)));
    if (inRow) {
        QCOMPARE(h.list.outcomes.back().kind, closeIn == QLatin1String("c.txt") ? Kind::NameKept : Kind::Stopped);
    }
    QCOMPARE(h.list.ends, QList<BatchSink::RunEnd>{BatchSink::RunEnd::Closed});
    QVERIFY(!h.run.isRunning());
}

void TestBatchStatuses::secondStartDuringARunIsIgnored()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt"}) {
        writeAll(dir.filePath(QString::fromLatin1(name)), "text");
        h.list.add(dir.filePath(QString::fromLatin1(name)));
    }
    QList<Outcome> nested;
    QList<bool> runningInside;
    bool pressedAgain = false;
    // The button pressed again while the first row yields: one nested start is enough to show it.
    h.yielder.onYield = [&] {
        runningInside << h.run.isRunning();
        if (!pressedAgain) {
            pressedAgain = true;
            nested << h.run.start();
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(nested, QList<Outcome>{Outcome::AlreadyRunning});
    // How often the run yields while its group's files reach the disk depends on the disk: every
    // yield, however many, sees the run in progress.
    QVERIFY(runningInside.size() >= 2);
    QVERIFY2(!runningInside.contains(false), qPrintable(QString::number(runningInside.indexOf(false))));
    for (const FakeWindow::Row& row : h.list.rows) {
        QCOMPARE(row.history, QStringList{BatchRun::DoneEncrypting}); // never "already encrypted"
    }
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.list.busyBegins, 1);
    QCOMPARE(h.list.busyEnds, 1);
    QVERIFY(!h.run.isRunning());
}

void TestBatchStatuses::removedRowsAreReportedAndSkipped()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeAll(dir.filePath(QString::fromLatin1(name)), "text");
        h.list.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.yielder.onYield = [&] {
        if (h.list.rowCount() == 3) {
            h.list.removeFrom(1);
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.reports.size(), std::size_t(2));
    for (const RunError& report : h.list.reports) {
        QCOMPARE(report.line, 110);
        QCOMPARE(report.description, QStringLiteral("Subscript out of range"));
    }
    QCOMPARE(h.list.statuses(), QStringList{BatchRun::DoneEncrypting});
    QCOMPARE(h.list.rows[0].history.size(), 1); // the first file is processed once, not again
    QCOMPARE(readAll(dir.filePath(QStringLiteral("b.txt"))), QByteArray("text"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("c.txt"))), QByteArray("text"));
    QCOMPARE(h.list.barValues, QList<double>({100.0 / 3, 0.0}));
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.list.busyEnds, h.list.busyBegins);
}

QTEST_GUILESS_MAIN(TestBatchStatuses)
#include "tst_batchstatuses.moc"
