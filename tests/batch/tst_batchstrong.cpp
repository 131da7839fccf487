// The batch run in the strong format: a strong run encrypts every row under one hash with any
// password, decrypting takes each file in the format it is in, and refusals and closing leave
// files exactly as they were. Hashes use the writer's real parameters, so each one costs a moment.

#include "batchfixture.h"
#include "batch/strongrowwork.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongresult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using Kind = RowOutcome::Kind;
using Outcome = BatchRun::Outcome;

namespace {

// Encrypts the file in the strong format as an earlier run would have; the file's path after it.
QString strongEncrypted(const QString& path, const QString& password, bool hideName)
{
    NoOpYielder yielder;
    StrongRowWork work(password, yielder, nullptr);
    const StrongRowWork::Result result = work.encrypt(path, hideName);
    if (result.kind != StrongRowWork::Kind::Done) {
        qWarning() << "strong encryption failed:" << result.status;
        return QString();
    }
    return result.path;
}

} // namespace

class TestBatchStrong : public QObject
{
    Q_OBJECT

private slots:
    void strongRunEncryptsUnderOneHash_data();
    void strongRunEncryptsUnderOneHash();
    void mixedListDecryptsEachFileInItsFormat();
    void wrongPasswordLeavesStrongFileAlone();
    void encryptedFilesAreRefusedInEitherRun_data();
    void encryptedFilesAreRefusedInEitherRun();
    void emptyPasswordIsRefusedRowByRow();
    void closingDuringStrongRowLeavesFileAsItWas_data();
    void closingDuringStrongRowLeavesFileAsItWas();
};

void TestBatchStrong::strongRunEncryptsUnderOneHash_data()
{
    QTest::addColumn<bool>("hideNames");
    QTest::addColumn<QString>("password");
    // The classic format refuses this password before any file is touched; the strong one takes it.
    QTest::newRow("hidden names, Cyrillic password") << true << QStringLiteral("пароль");
    QTest::newRow("names kept") << false << QStringLiteral("s3cret");
}

void TestBatchStrong::strongRunEncryptsUnderOneHash()
{
    QFETCH(bool, hideNames);
    QFETCH(QString, password);
    QTemporaryDir dir;
    // Three chunks and a bit, an empty file, and a name the classic rule would try to restore.
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("empty"), QStringLiteral("draft_enc")};
    const QList<QByteArray> contents = {sampleBytes(3 * 1024 * 1024 + 5, 3), QByteArray(), "draft"};
    for (int i = 0; i < names.size(); ++i) {
        writeAll(dir.filePath(names[i]), contents[i]);
    }

    Harness h;
    for (const QString& name : names) {
        h.list.add(dir.filePath(name));
    }
    h.list.strong = true;
    h.list.nameOption = hideNames;
    h.list.password = password;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
    QVERIFY(h.reporter.reports.empty());
    QCOMPARE(h.list.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));
    QCOMPARE(h.list.kinds(), QList<Kind>(names.size(), Kind::Done));
    QCOMPARE(h.list.passwordReads, 1);

    // One hash for the run: the key is prepared on the first row only, before its first percentage.
    const QStringList first = h.list.rows[0].history;
    QCOMPARE(first.constFirst(), StrongRowWork::PreparingKeyText);
    QVERIFY2(first.contains(QStringLiteral("Encrypting..33%")), qPrintable(first.join(u'|')));
    QCOMPARE(first.constLast(), BatchRun::DoneEncrypting);
    for (std::size_t row = 1; row < h.list.rows.size(); ++row) {
        QVERIFY(!h.list.rows[row].history.contains(StrongRowWork::PreparingKeyText));
    }

    for (int i = 0; i < names.size(); ++i) {
        const QString now = h.list.texts()[i];
        QVERIFY(StrongFileCipher::isStrongFile(now));
        if (hideNames) {
            QVERIFY2(StrongFileCipher::isHiddenName(QFileInfo(now).fileName()), qPrintable(now));
            QCOMPARE(h.list.outcomes[std::size_t(i)].newPath, now);
        } else {
            QCOMPARE(now, dir.filePath(names[i]));
            QVERIFY(h.list.outcomes[std::size_t(i)].newPath.isEmpty());
        }
    }
    QCOMPARE(entries(dir.path()).size(), names.size());

    // Decrypting needs no choice of format; the same password brings back names and contents.
    Harness back;
    for (const QString& path : h.list.texts()) {
        back.list.add(path);
    }
    back.list.setMode(false);
    back.list.password = password;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(), QStringList(names.size(), BatchRun::DoneDecrypting));
    QVERIFY(back.reporter.reports.empty());
    QVERIFY(back.list.rows[0].history.contains(QStringLiteral("Decrypting..100%")));
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(back.list.texts()[i], dir.filePath(names[i]));
        QCOMPARE(readAll(dir.filePath(names[i])), contents[i]);
    }
    QCOMPARE(entries(dir.path()).size(), names.size());
}

void TestBatchStrong::mixedListDecryptsEachFileInItsFormat()
{
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    const auto path = [&](const QString& name) { return dir.filePath(name); };

    writeAll(path(QStringLiteral("alpha.txt")), "classic, hidden");
    encryptWith(path(QStringLiteral("alpha.txt")), password);
    QVERIFY(QFile::rename(path(QStringLiteral("alpha.txt")), path(hiddenNameOf(QStringLiteral("alpha.txt")))));
    writeAll(path(QStringLiteral("beta.txt")), "classic, in place");
    encryptWith(path(QStringLiteral("beta.txt")), password);
    writeAll(path(QStringLiteral("gamma.txt")), "strong, hidden");
    const QString gammaHidden = strongEncrypted(path(QStringLiteral("gamma.txt")), password, true);
    QVERIFY(!gammaHidden.isEmpty());
    // Looks like a classic hidden name; it is a strong file whose name was kept.
    writeAll(path(QStringLiteral("delta_enc")), "strong, name kept");
    QCOMPARE(strongEncrypted(path(QStringLiteral("delta_enc")), password, false), path(QStringLiteral("delta_enc")));
    writeAll(path(QStringLiteral("plain.txt")), "never encrypted");

    Harness h;
    for (const QString& file : {path(hiddenNameOf(QStringLiteral("alpha.txt"))), path(QStringLiteral("beta.txt")),
                                gammaHidden, path(QStringLiteral("delta_enc")), path(QStringLiteral("plain.txt"))}) {
        h.list.add(file);
    }
    h.list.setMode(false);
    h.list.password = password;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(h.reporter.reports.empty());
    const QString done = BatchRun::DoneDecrypting;
    QCOMPARE(h.list.statuses(), (QStringList{done, done, done, done, StrongResult::NotEncryptedMessage}));
    QCOMPARE(h.list.kinds(), (QList<Kind>{Kind::Done, Kind::Done, Kind::Done, Kind::Done, Kind::Refused}));
    QCOMPARE(h.list.texts(), (QStringList{path(QStringLiteral("alpha.txt")), path(QStringLiteral("beta.txt")),
                                          path(QStringLiteral("gamma.txt")), path(QStringLiteral("delta_enc")),
                                          path(QStringLiteral("plain.txt"))}));
    QCOMPARE(readAll(path(QStringLiteral("alpha.txt"))), QByteArray("classic, hidden"));
    QCOMPARE(readAll(path(QStringLiteral("beta.txt"))), QByteArray("classic, in place"));
    QCOMPARE(readAll(path(QStringLiteral("gamma.txt"))), QByteArray("strong, hidden"));
    QCOMPARE(readAll(path(QStringLiteral("delta_enc"))), QByteArray("strong, name kept"));
    QCOMPARE(readAll(path(QStringLiteral("plain.txt"))), QByteArray("never encrypted"));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.txt"),
                                               QStringLiteral("delta_enc"), QStringLiteral("gamma.txt"),
                                               QStringLiteral("plain.txt")}));
}

void TestBatchStrong::wrongPasswordLeavesStrongFileAlone()
{
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("letter.txt")), "dear reader");
    const QString hidden = strongEncrypted(dir.filePath(QStringLiteral("letter.txt")), QStringLiteral("right"), true);
    QVERIFY(!hidden.isEmpty());
    const QByteArray before = readAll(hidden);

    Harness h;
    h.list.add(hidden);
    h.list.setMode(false);
    h.list.nameOption = true;
    h.list.password = QStringLiteral("wrong");
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList{StrongResult::WrongPasswordMessage});
    QCOMPARE(h.list.kinds(), QList<Kind>{Kind::Refused});
    QCOMPARE(h.list.texts(), QStringList{hidden});
    QCOMPARE(readAll(hidden), before);
    QCOMPARE(entries(dir.path()), QStringList{QFileInfo(hidden).fileName()});
}

void TestBatchStrong::encryptedFilesAreRefusedInEitherRun_data()
{
    QTest::addColumn<bool>("strong");
    QTest::newRow("strong run") << true;
    QTest::newRow("classic run") << false;
}

void TestBatchStrong::encryptedFilesAreRefusedInEitherRun()
{
    // Encrypting an encrypted file again, in either format, would only bury it deeper.
    QFETCH(bool, strong);
    QTemporaryDir dir;
    const QString classic = dir.filePath(QStringLiteral("classic.txt"));
    const QString strongFile = dir.filePath(QStringLiteral("strong.txt"));
    writeAll(classic, "classic");
    encryptWith(classic, QStringLiteral("s3cret"));
    writeAll(strongFile, "strong");
    QCOMPARE(strongEncrypted(strongFile, QStringLiteral("s3cret"), false), strongFile);
    const QByteArray classicBytes = readAll(classic);
    const QByteArray strongBytes = readAll(strongFile);

    Harness h;
    h.list.add(classic);
    h.list.add(strongFile);
    h.list.strong = strong;
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(h.reporter.reports.empty());
    QCOMPARE(h.list.statuses(), QStringList(2, StrongResult::AlreadyEncryptedMessage));
    QCOMPARE(h.list.kinds(), (QList<Kind>{Kind::Refused, Kind::Refused}));
    QCOMPARE(h.list.texts(), (QStringList{classic, strongFile}));
    QCOMPARE(readAll(classic), classicBytes);
    QCOMPARE(readAll(strongFile), strongBytes);
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("classic.txt"), QStringLiteral("strong.txt")}));
}

void TestBatchStrong::emptyPasswordIsRefusedRowByRow()
{
    // No fallback password for the strong format: every row says why, and no file is touched.
    QTemporaryDir dir;
    Harness h;
    for (const QString& name : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        writeAll(dir.filePath(name), name.toUtf8());
        h.list.add(dir.filePath(name));
    }
    h.list.strong = true;
    h.list.nameOption = true;
    h.list.password.clear();
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.list.statuses(), QStringList(2, StrongRowWork::EmptyPasswordStatus));
    QCOMPARE(h.list.kinds(), (QList<Kind>{Kind::Refused, Kind::Refused}));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("one.txt"))), QByteArray("one.txt"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("two.txt"))), QByteArray("two.txt"));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

void TestBatchStrong::closingDuringStrongRowLeavesFileAsItWas_data()
{
    QTest::addColumn<QString>("stopIn"); // the file whose second yield says that the program is closing
    // The first file's second yield comes while the password is hashed; the second file's while
    // its first chunk is written.
    QTest::newRow("during the hash") << QStringLiteral("a.txt");
    QTest::newRow("during the chunks") << QStringLiteral("b.txt");
}

void TestBatchStrong::closingDuringStrongRowLeavesFileAsItWas()
{
    QFETCH(QString, stopIn);
    QTemporaryDir dir;
    const QByteArray a = "small";
    const QByteArray b = sampleBytes(3 * 1024 * 1024, 9);
    writeAll(dir.filePath(QStringLiteral("a.txt")), a);
    writeAll(dir.filePath(QStringLiteral("b.txt")), b);

    Harness h;
    h.list.add(dir.filePath(QStringLiteral("a.txt")));
    h.list.add(dir.filePath(QStringLiteral("b.txt")));
    h.list.strong = true;
    h.list.nameOption = true;
    h.yielder.onYield = [&] { return h.yieldsFor(stopIn) != 2; };
    QCOMPARE(h.run.start(), Outcome::Closed);
    QCOMPARE(h.list.ends, QList<BatchSink::RunEnd>{BatchSink::RunEnd::Closed});
    QVERIFY(!h.list.busy());
    QVERIFY(h.dialogs.messageTexts().isEmpty());

    const QStringList left = entries(dir.path());
    QCOMPARE(left.size(), 2);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("b.txt"))), b);
    if (stopIn == QStringLiteral("a.txt")) {
        QCOMPARE(h.list.kinds(), QList<Kind>{Kind::Stopped});
        QCOMPARE(readAll(dir.filePath(QStringLiteral("a.txt"))), a);
    } else {
        QCOMPARE(h.list.kinds(), (QList<Kind>{Kind::Done, Kind::Stopped}));
        const QString hidden = left.constFirst() == QStringLiteral("b.txt") ? left.constLast() : left.constFirst();
        QVERIFY(StrongFileCipher::isHiddenName(hidden));
        QVERIFY(StrongFileCipher::isStrongFile(dir.filePath(hidden)));
    }
}

QTEST_GUILESS_MAIN(TestBatchStrong)
#include "tst_batchstrong.moc"
