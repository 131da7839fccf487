// The batch run in the strong format: a strong run encrypts every row under one hash with any
// password, decrypting takes each file in the format it is in, and refusals and closing leave
// files exactly as they were. Hashes use the writer's real parameters, so each one costs a moment.

#include "batchfixture.h"
#include "batch/costlykeyadmission.h"
#include "batch/strongrunkey.h"
#include "common/yieldingwait.h"
#include "crypto/runkey.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongparameters.h"
#include "crypto/strongresult.h"
#include "engine/keytext.h"
#include "fileio/filesystemcalls.h"
#include "readopens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Kind = RowOutcome::Kind;
using Outcome = BatchRun::Outcome;

// What a file of the ".qrx" table is before the run.
enum class Before { Plain, Classic, Strong, StrongHidden };
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(RowOutcome::Kind)

namespace {

// Encrypts the file in the strong format as an earlier run would have; the file's path after it.
QString strongEncrypted(const QString& path, const QString& password, bool hideName)
{
    NoOpYielder yielder;
    StrongRunKey keys(password, yielder);
    CipherResult why;
    const RunKey* key = keys.writingKey(why);
    StrongFileCipher cipher;
    const StrongResult result =
        key ? cipher.encrypt(path, path, *key, QFileInfo(path).fileName(), hideName) : StrongResult();
    const QString target = hideName ? QFileInfo(path).path() + u'/' + StrongFileCipher::randomHiddenName() : path;
    if (!key || !result.ok() || (hideName && !QFile::rename(path, target))) {
        qWarning() << "strong encryption failed:" << why.reason << result.message();
        return QString();
    }
    return target;
}

// Parameters a file of another program could name: `passes` over `mebibytes`, run salt `salt`.
StrongParameters parametersOf(quint32 passes, quint32 mebibytes, unsigned char salt)
{
    StrongParameters parameters;
    parameters.passes = passes;
    parameters.memoryKiB = mebibytes * 1024;
    parameters.runSalt.fill(salt);
    return parameters;
}

// Encrypts the file in place in the strong format under this key, its name kept.
bool encryptUnder(const QString& path, const RunKey& key)
{
    StrongFileCipher cipher;
    const StrongResult result = cipher.encrypt(path, path, key, QFileInfo(path).fileName(), false);
    if (!result.ok()) {
        qWarning() << "strong encryption failed:" << result.message();
    }
    return result.ok();
}

// Keys of 2 passes over 8 MiB cost a moment; the run is told that 1 pass is already costly.
constexpr BatchRun::KeyCost CheapBound{1, 8 * 1024};

// Runs `takeName` once, right after the first temporary file is created: the content of the file in
// hand is on its way, and the name it is to take was looked at already.
class NameTakenWhileWriting final : public FileSystemCalls
{
public:
    explicit NameTakenWhileWriting(std::function<void()> takeName)
        : m_takeName(std::move(takeName))
        , m_previous(FileSystemCalls::install(this))
    {
    }
    ~NameTakenWhileWriting() override { FileSystemCalls::install(m_previous); }

    int createFile(int folder, const char* name, int flags, mode_t mode) override
    {
        const int fd = FileSystemCalls::createFile(folder, name, flags, mode);
        if (fd >= 0 && m_takeName) {
            const int saved = errno;
            std::exchange(m_takeName, nullptr)();
            errno = saved;
        }
        return fd;
    }

private:
    std::function<void()> m_takeName;
    FileSystemCalls* m_previous;
};

mode_t modeOf(const QString& path)
{
    struct stat facts = {};
    return ::stat(QFile::encodeName(path).constData(), &facts) == 0 ? facts.st_mode & 07777 : mode_t(-1);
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
    void aLaterRunKeepsNoKeyOfAnEarlierOne_data();
    void aLaterRunKeepsNoKeyOfAnEarlierOne();
    void encryptedFilesAreRefusedInEitherRun_data();
    void encryptedFilesAreRefusedInEitherRun();
    void passwordIsRefusedOnceBeforeAnyRow_data();
    void passwordIsRefusedOnceBeforeAnyRow();
    void decryptingWithoutPasswordIsNotRefusedAtTheStart_data();
    void decryptingWithoutPasswordIsNotRefusedAtTheStart();
    void closingDuringStrongRowLeavesFileAsItWas_data();
    void closingDuringStrongRowLeavesFileAsItWas();
    void costlyKeysAreAskedAboutOncePerRun();
    void aKeyIsCostlyByPassesOrByMemory_data();
    void aKeyIsCostlyByPassesOrByMemory();
    void aRunDerivesAtMostEightCostlyKeys();
    void costlyKeyTextsNameTheRunsLimit();
    void aStopAbandonsTheHashInHand();
    void onlyClassicFilesMakeTheKeyText();
    void strongNamesTakeAndDropQrx_data();
    void strongNamesTakeAndDropQrx();
    void aRestoredNameTakenMeanwhileIsNeverReplaced_data();
    void aRestoredNameTakenMeanwhileIsNeverReplaced();
    void twoRunsRestoringOneNameKeepBothFiles();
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
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
    QVERIFY(h.list.reports.empty());
    QCOMPARE(h.list.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));
    QCOMPARE(h.list.kinds(), QList<Kind>(names.size(), Kind::Done));
    QCOMPARE(h.list.passwordReads, 1);

    // One hash for the run: the key is prepared on the first row only, before its first percentage.
    const QStringList first = h.list.rows[0].history;
    QCOMPARE(first.constFirst(), StrongRunKey::PreparingKeyText);
    QVERIFY2(first.contains(QStringLiteral("Encrypting..33%")), qPrintable(first.join(u'|')));
    QCOMPARE(first.constLast(), BatchRun::DoneEncrypting);
    for (std::size_t row = 1; row < h.list.rows.size(); ++row) {
        QVERIFY(!h.list.rows[row].history.contains(StrongRunKey::PreparingKeyText));
    }

    for (int i = 0; i < names.size(); ++i) {
        const QString now = h.list.texts()[i];
        QVERIFY(StrongFileCipher::isStrongFile(now));
        if (hideNames) {
            QVERIFY2(StrongFileCipher::isHiddenName(QFileInfo(now).fileName()), qPrintable(now));
            QCOMPARE(h.list.outcomes[std::size_t(i)].newPath, now);
        } else {
            // The name stays readable, marked as a strong file's.
            QCOMPARE(now, dir.filePath(names[i]) + StrongFileCipher::HiddenNameSuffix);
            QCOMPARE(h.list.outcomes[std::size_t(i)].newPath, now);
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
    QVERIFY(back.list.reports.empty());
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
    const QStringList listed = {path(hiddenNameOf(QStringLiteral("alpha.txt"))), path(QStringLiteral("beta.txt")),
                                gammaHidden, path(QStringLiteral("delta_enc")), path(QStringLiteral("plain.txt"))};
    for (const QString& file : listed) {
        h.list.add(file);
    }
    h.list.setMode(false);
    h.list.password = password;
    const ReadOpens opens("");
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(h.list.reports.empty());
    // Whichever its format, each file is opened once: the look that tells the format keeps it open
    // for the decryption.
    for (const QString& file : listed) {
        QCOMPARE(opens.opensOf(QFile::encodeName(QFileInfo(file).fileName())), 1);
    }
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

void TestBatchStrong::aLaterRunKeepsNoKeyOfAnEarlierOne_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<bool>("firstEncrypts");
    // Each encrypting run hashes with Quorrix's own parameters, which takes a while: that case runs
    // in the window only, where a run object lives on from one Start to the next.
    QTest::newRow("the window's second Start, after a run that decrypted") << true << false;
    QTest::newRow("a new run, after a run that decrypted") << false << false;
    QTest::newRow("the window's second Start, after a run that encrypted") << true << true;
}

void TestBatchStrong::aLaterRunKeepsNoKeyOfAnEarlierOne()
{
    // A run's keys come from its own password and go with it. After a run that derived the key of
    // files written together, a later run under another password is refused on the others of them;
    // after a run that encrypted, a later one encrypts under its own password, not the earlier's.
    QFETCH(bool, sameWindow);
    QFETCH(bool, firstEncrypts);
    QTemporaryDir dir;
    const QString firstPassword = QStringLiteral("s3cret");
    const QString secondPassword = QStringLiteral("another one");
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    writeAll(a, "first file");
    writeAll(b, "second file");
    if (!firstEncrypts) {
        std::optional<RunKey> shared = RunKey::derive(firstPassword, parametersOf(1, 8, 9));
        QVERIFY(shared);
        QVERIFY(encryptUnder(a, *shared));
        QVERIFY(encryptUnder(b, *shared));
    }
    const auto startOn = [](Harness& h, const QString& path, bool encrypting, const QString& password) {
        h.list.removeFrom(0);
        h.list.outcomes.clear();
        h.list.add(path);
        h.list.setMode(encrypting);
        h.list.strong = true;
        h.list.password = password;
        return h.run.start();
    };

    auto first = std::make_unique<Harness>();
    QCOMPARE(startOn(*first, a, firstEncrypts, firstPassword), Outcome::Completed);
    QCOMPARE(first->list.kinds(), QList<Kind>{Kind::Done});
    std::unique_ptr<Harness> fresh = sameWindow ? nullptr : std::make_unique<Harness>();
    Harness& second = sameWindow ? *first : *fresh;

    QString refused = b;
    QString password = secondPassword;
    if (firstEncrypts) {
        QCOMPARE(startOn(second, b, true, secondPassword), Outcome::Completed);
        QCOMPARE(second.list.kinds(), QList<Kind>{Kind::Done});
        // What the second run wrote is under its password only.
        refused = b + StrongFileCipher::HiddenNameSuffix;
        password = firstPassword;
    }
    const QByteArray before = readAll(refused);
    const QStringList namesBefore = entries(dir.path());
    Harness check;
    Harness& last = firstEncrypts ? check : second;
    QCOMPARE(startOn(last, refused, false, password), Outcome::Completed);
    QCOMPARE(last.list.statuses(), QStringList{StrongResult::WrongPasswordMessage});
    QCOMPARE(last.list.kinds(), QList<Kind>{Kind::Refused});
    QCOMPARE(readAll(refused), before);
    QCOMPARE(entries(dir.path()), namesBefore);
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
    QVERIFY(h.list.reports.empty());
    QCOMPARE(h.list.statuses(), QStringList(2, StrongResult::AlreadyEncryptedMessage));
    QCOMPARE(h.list.kinds(), (QList<Kind>{Kind::Refused, Kind::Refused}));
    QCOMPARE(h.list.texts(), (QStringList{classic, strongFile}));
    QCOMPARE(readAll(classic), classicBytes);
    QCOMPARE(readAll(strongFile), strongBytes);
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("classic.txt"), QStringLiteral("strong.txt")}));
}

void TestBatchStrong::passwordIsRefusedOnceBeforeAnyRow_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // No fallback password for the strong format.
    QTest::newRow("strong, empty") << true << QString() << BatchRun::StrongPasswordMissing;
    // The classic format can't store the characters (the window's box adds the way out).
    QTest::newRow("classic, Cyrillic") << false << QStringLiteral("пароль") << BatchRun::PasswordOutsideCodePage;
}

void TestBatchStrong::passwordIsRefusedOnceBeforeAnyRow()
{
    QFETCH(bool, strong);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QTemporaryDir dir;
    Harness h;
    for (const QString& name : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
        writeAll(dir.filePath(name), name.toUtf8());
        h.list.add(dir.filePath(name));
    }
    h.list.strong = strong;
    h.list.nameOption = true;
    h.list.password = password;
    QCOMPARE(h.run.start(), Outcome::Refused);
    // One box, and no row was started or given a status.
    QCOMPARE(h.list.messages, QStringList{message});
    QCOMPARE(h.list.ends, QList<BatchSink::RunEnd>{BatchSink::RunEnd::Refused});
    QVERIFY(h.list.started.isEmpty());
    QVERIFY(h.list.outcomes.empty());
    QCOMPARE(h.list.statuses(), QStringList(2, QString()));
    QVERIFY(!h.list.busy());
    QCOMPARE(readAll(dir.filePath(QStringLiteral("one.txt"))), QByteArray("one.txt"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("two.txt"))), QByteArray("two.txt"));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

void TestBatchStrong::decryptingWithoutPasswordIsNotRefusedAtTheStart_data()
{
    QTest::addColumn<bool>("strong"); // the check box, which decrypting does not consult
    QTest::newRow("classic ticked") << false;
    QTest::newRow("strong ticked") << true;
}

void TestBatchStrong::decryptingWithoutPasswordIsNotRefusedAtTheStart()
{
    // Decrypting with an empty box still opens classic files with the fallback password, whatever
    // the check box says; a strong file has no fallback, so the empty password fails on it alone.
    QFETCH(bool, strong);
    QTemporaryDir dir;
    const QString classic = dir.filePath(QStringLiteral("classic.txt"));
    const QString strongFile = dir.filePath(QStringLiteral("strong.txt"));
    writeAll(classic, "classic");
    writeAll(strongFile, "strong");
    {
        Harness encrypt;
        encrypt.list.add(classic);
        encrypt.list.password.clear();
        QCOMPARE(encrypt.run.start(), Outcome::Completed);
    }
    QVERIFY(readAll(classic).startsWith("ENC"));
    QCOMPARE(strongEncrypted(strongFile, QStringLiteral("s3cret"), false), strongFile);
    const QByteArray strongBytes = readAll(strongFile);

    Harness h;
    h.list.add(classic);
    h.list.add(strongFile);
    h.list.setMode(false);
    h.list.strong = strong;
    h.list.password.clear();
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.messages, QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.list.statuses(), (QStringList{BatchRun::DoneDecrypting, StrongResult::WrongPasswordMessage}));
    QCOMPARE(readAll(classic), QByteArray("classic"));
    QCOMPARE(readAll(strongFile), strongBytes);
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
    QVERIFY(h.list.messages.isEmpty());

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

void TestBatchStrong::costlyKeysAreAskedAboutOncePerRun()
{
    // Two files with costly keys of their own and one with a key no dearer than the bound.
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    const QStringList names{QStringLiteral("first.txt"), QStringLiteral("cheap.txt"), QStringLiteral("second.txt")};
    const QList<StrongParameters> parameters{parametersOf(2, 8, 1), parametersOf(1, 8, 2), parametersOf(2, 8, 3)};
    QList<QByteArray> encrypted;
    for (int i = 0; i < names.size(); ++i) {
        writeAll(dir.filePath(names[i]), names[i].toUtf8());
        std::optional<RunKey> key = RunKey::derive(password, parameters[i]);
        QVERIFY(key);
        QVERIFY(encryptUnder(dir.filePath(names[i]), *key));
        encrypted << readAll(dir.filePath(names[i]));
    }
    const auto decryptAll = [&](Harness& h, bool answer) {
        for (const QString& name : names) {
            h.list.add(dir.filePath(name));
        }
        h.list.setMode(false);
        h.list.password = password;
        h.run.setCostlyKeyBound(CheapBound);
        h.list.costlyAnswers = {answer};
        QCOMPARE(h.run.start(), Outcome::Completed);
    };
    const QString question = BatchRun::costlyKeyQuestion(8, 2, 1);

    // No: asked once, on the first costly file; both costly files stay as they were.
    Harness no;
    decryptAll(no, false);
    QCOMPARE(no.list.messages, (QStringList{question, BatchRun::DoneMessage}));
    const QString declined = BatchRun::costlyKeyStatus(BatchRun::CostlyKeyDeclined, 8, 2);
    QCOMPARE(no.list.statuses(), (QStringList{declined, BatchRun::DoneDecrypting, declined}));
    QCOMPARE(no.list.kinds(), (QList<Kind>{Kind::Refused, Kind::Done, Kind::Refused}));
    QCOMPARE(readAll(dir.filePath(names[0])), encrypted[0]);
    QCOMPARE(readAll(dir.filePath(names[1])), names[1].toUtf8());
    QCOMPARE(readAll(dir.filePath(names[2])), encrypted[2]);
    QVERIFY(no.list.reports.empty());

    // Yes in the next run: asked once again, and both keys are derived.
    Harness yes;
    decryptAll(yes, true);
    QCOMPARE(yes.list.messages, (QStringList{question, BatchRun::DoneMessage}));
    QCOMPARE(yes.list.statuses(), (QStringList{BatchRun::DoneDecrypting, clsBinaryEncryptor::NotEncryptedMessage,
                                               BatchRun::DoneDecrypting}));
    QCOMPARE(readAll(dir.filePath(names[0])), names[0].toUtf8());
    QCOMPARE(readAll(dir.filePath(names[2])), names[2].toUtf8());
}

void TestBatchStrong::aKeyIsCostlyByPassesOrByMemory_data()
{
    QTest::addColumn<quint32>("passes");
    QTest::addColumn<quint32>("mebibytes");
    QTest::addColumn<bool>("costly");
    QTest::newRow("Quorrix's own: 3 passes over 256 MiB") << 3u << 256u << false;
    QTest::newRow("1 pass over 64 MiB") << 1u << 64u << false;
    QTest::newRow("by passes alone: 4 over 256 MiB") << 4u << 256u << true;
    QTest::newRow("by memory alone: 1 pass over 1 GiB") << 1u << 1024u << true;
    QTest::newRow("by memory alone: 3 passes over 257 MiB") << 3u << 257u << true;
}

void TestBatchStrong::aKeyIsCostlyByPassesOrByMemory()
{
    // Under Quorrix's own bound, asked about parameters only (no key is derived here): a key dearer
    // in either passes or memory is asked about once, counts towards the most a run derives, and
    // is refused where the policy refuses costly keys.
    QFETCH(quint32, passes);
    QFETCH(quint32, mebibytes);
    QFETCH(bool, costly);
    QList<BatchSource::KeyCost> asked;
    CostlyKeyAdmission askOnce([] { return BatchSource::CostlyKeys::Ask; },
                               [&](const BatchSource::KeyCost& cost) {
                                   asked << cost;
                                   return true;
                               });
    for (int salt = 0; salt < CostlyKeyAdmission::MaxKeys; ++salt) {
        QCOMPARE(askOnce.admit(parametersOf(passes, mebibytes, static_cast<unsigned char>(salt))), QString());
    }
    QCOMPARE(asked.size(), costly ? 1 : 0);
    if (costly) {
        QCOMPARE(asked[0].mebibytes, qint64(mebibytes));
        QCOMPARE(asked[0].passes, passes);
    }
    const QString tooMany = BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, mebibytes, passes);
    QCOMPARE(askOnce.admit(parametersOf(passes, mebibytes, CostlyKeyAdmission::MaxKeys)),
             costly ? tooMany : QString());

    CostlyKeyAdmission refuse([] { return BatchSource::CostlyKeys::Refuse; });
    const QString notAllowed = BatchRun::costlyKeyStatus(BatchRun::CostlyKeyNotAllowed, mebibytes, passes);
    QCOMPARE(refuse.admit(parametersOf(passes, mebibytes, 0)), costly ? notAllowed : QString());
}

void TestBatchStrong::costlyKeyTextsNameTheRunsLimit()
{
    // The most a run derives is filled in from MaxCostlyKeys; the texts read as they always did.
    QCOMPARE(
        BatchRun::costlyKeyQuestion(1024, 4, 3),
        QStringLiteral("A strong file in the list asks for a key that takes 1024 MiB of memory and 4 passes to "
                       "derive, more than Quorrix uses for its own files: roughly 3 seconds for each such key, and "
                       "up to 8 of them in this run. A file made to slow your computer down asks for this too.\r\r"
                       "Derive such keys in this run? With No, those files are left as they were."));
    QCOMPARE(BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, 1024, 4),
             QStringLiteral("Not decrypted: its key takes 1024 MiB of memory and 4 passes to derive, and this run "
                            "already derived 8 such keys, the most one run derives. The file was left as it was."));
    QCOMPARE(BatchRun::costlyKeyStatus(BatchRun::CostlyKeyDeclined, 1024, 4),
             QStringLiteral("Not decrypted: its key takes 1024 MiB of memory and 4 passes to derive, and this run was "
                            "told not to derive such keys. The file was left as it was."));
}

void TestBatchStrong::aRunDerivesAtMostEightCostlyKeys()
{
    // Nine files under nine distinct costly keys, then a tenth under the first file's key.
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    Harness h;
    std::optional<RunKey> firstKey;
    QList<QByteArray> encrypted;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(i));
        writeAll(path, QByteArray::number(i));
        std::optional<RunKey> key =
            i < 9 ? RunKey::derive(password, parametersOf(2, 8, static_cast<unsigned char>(i))) : std::move(firstKey);
        QVERIFY(key);
        QVERIFY(encryptUnder(path, *key));
        if (i == 0) {
            firstKey = std::move(key);
        }
        encrypted << readAll(path);
        h.list.add(path);
    }
    h.list.setMode(false);
    h.list.password = password;
    h.run.setCostlyKeyBound(CheapBound);
    h.list.costlyAnswers = {true};
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.messages.size(), 2); // the question once, then "Done."
    QStringList expected(8, BatchRun::DoneDecrypting);
    expected << BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, 8, 2) << BatchRun::DoneDecrypting;
    QCOMPARE(h.list.statuses(), expected);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("f8.txt"))), encrypted[8]);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("f9.txt"))), QByteArray("9"));
}

void TestBatchStrong::aStopAbandonsTheHashInHand()
{
    // A file whose key takes a good while to derive; the program closes while it is derived. The
    // run ends while the hash still runs, and the hash ends on its own later.
    QTRY_COMPARE_WITH_TIMEOUT(unfinishedWork(), 0, 120000); // hashes abandoned by earlier tests
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.txt"));
    writeAll(path, "slow");
    const StrongParameters slow = parametersOf(16, 96, 7);
    QVERIFY(encryptUnder(path, RunKey::fromDerived(slow, SecretBytes(RunKey::Size))));
    const QByteArray encrypted = readAll(path);

    Harness h;
    h.list.add(path);
    h.list.setMode(false);
    h.list.costlyAnswers = {true};
    h.yielder.onYield = [&] { return !h.list.rows[0].history.contains(StrongRunKey::PreparingKeyText); };
    QCOMPARE(h.run.start(), Outcome::Closed);
    QCOMPARE(unfinishedWork(), 1);
    QCOMPARE(h.list.kinds(), QList<Kind>{Kind::Stopped});
    QCOMPARE(readAll(path), encrypted);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("slow.txt")});
    QTRY_COMPARE_WITH_TIMEOUT(unfinishedWork(), 0, 120000);
}

void TestBatchStrong::onlyClassicFilesMakeTheKeyText()
{
    // The classic key text gives the password back to anyone who reads it: a run makes it only
    // for a classic file, and none is left when the run ends.
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    for (const QString& name : names) {
        writeAll(dir.filePath(name), name.toUtf8());
    }
    const auto runOver = [&](const QStringList& paths, bool encrypting, bool strong) {
        Harness h;
        for (const QString& path : paths) {
            h.list.add(path);
        }
        h.list.setMode(encrypting);
        h.list.strong = strong;
        const int before = KeyText::made();
        [&] { QCOMPARE(h.run.start(), Outcome::Completed); }();
        [&] { QCOMPARE(KeyText::alive(), 0); }();
        return std::make_pair(KeyText::made() - before, h.list.statuses());
    };
    QStringList paths{dir.filePath(names[0]), dir.filePath(names[1])};
    const QStringList marked{paths[0] + StrongFileCipher::HiddenNameSuffix,
                             paths[1] + StrongFileCipher::HiddenNameSuffix};

    // Strong encryption, then decryption of strong files only: no key text.
    auto [made, statuses] = runOver(paths, true, true);
    QCOMPARE(made, 0);
    QCOMPARE(statuses, QStringList(2, BatchRun::DoneEncrypting));
    std::tie(made, statuses) = runOver(marked.mid(0, 1), false, false);
    QCOMPARE(made, 0);
    QCOMPARE(statuses, QStringList{BatchRun::DoneDecrypting});

    // A classic encryption makes one for the whole run, and its header is the format's.
    std::tie(made, statuses) = runOver(paths.mid(0, 1), true, false);
    QCOMPARE(made, 1);
    QCOMPARE(statuses, QStringList{BatchRun::DoneEncrypting});
    QVERIFY(readAll(paths[0]).startsWith(headerFor(QStringLiteral("s3cret"))));
    // A decryption meeting a classic file after a strong one makes it there.
    std::tie(made, statuses) = runOver({marked[1], paths[0]}, false, false);
    QCOMPARE(made, 1);
    QCOMPARE(statuses, QStringList(2, BatchRun::DoneDecrypting));
    QCOMPARE(readAll(paths[0]), QByteArray("a.txt"));
    QCOMPARE(readAll(paths[1]), QByteArray("b.txt"));
}

void TestBatchStrong::strongNamesTakeAndDropQrx_data()
{
    // The file before the run: its name, what it is and, for an encrypted one, the name it was
    // encrypted under; a file that already has the name the run would give it; the run; then the
    // name it has after the run, its status and its kind.
    QTest::addColumn<QString>("name");
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("encryptedAs");
    QTest::addColumn<QString>("occupant");
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<bool>("strongRun");
    QTest::addColumn<bool>("hideNames");
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Kind>("kind");

    const QString encrypted = BatchRun::DoneEncrypting;
    const QString decrypted = BatchRun::DoneDecrypting;
    const QString longName = QString(251, u'n') + QStringLiteral(".txt");
    QTest::newRow("encrypt: .qrx appended")
        << "report.txt" << Before::Plain << "" << "" << true << true << false << "report.txt.qrx" << encrypted
        << Kind::Done;
    QTest::newRow("encrypt: .qrx name taken")
        << "report.txt" << Before::Plain << "" << "report.txt.qrx" << true << true << false << "report.txt"
        << encrypted + BatchRun::NameTaken << Kind::NameKept;
    QTest::newRow("encrypt: name with .qrx too long")
        << longName << Before::Plain << "" << "" << true << true << false << longName
        << encrypted + BatchRun::MarkedNameTooLong << Kind::NameKept;
    QTest::newRow("encrypt: hidden name, no .qrx after the real one")
        << "report.txt" << Before::Plain << "" << "" << true << true << true << "" << encrypted << Kind::Done;
    QTest::newRow("encrypt classic: name unchanged")
        << "report.txt" << Before::Plain << "" << "" << true << false << false << "report.txt" << encrypted
        << Kind::Done;
    QTest::newRow("decrypt: .qrx dropped")
        << "report.txt.qrx" << Before::Strong << "report.txt" << "" << false << false << false << "report.txt"
        << decrypted << Kind::Done;
    QTest::newRow("decrypt: the user's name kept, not the stored one")
        << "q3.txt.qrx" << Before::Strong << "report.txt" << "" << false << false << false << "q3.txt"
        << decrypted << Kind::Done;
    QTest::newRow("decrypt: .QRX in capitals")
        << "report.txt.QRX" << Before::Strong << "report.txt" << "" << false << false << false << "report.txt"
        << decrypted << Kind::Done;
    QTest::newRow("decrypt: plain name taken")
        << "report.txt.qrx" << Before::Strong << "report.txt" << "report.txt" << false << false << false
        << "report.txt.qrx" << decrypted + BatchRun::NameTaken << Kind::NameKept;
    QTest::newRow("decrypt: no .qrx, name kept")
        << "report.txt" << Before::Strong << "report.txt" << "" << false << false << false << "report.txt"
        << decrypted << Kind::Done;
    QTest::newRow("decrypt: nothing left without .qrx")
        << ".qrx" << Before::Strong << "report.txt" << "" << false << false << false << ".qrx" << decrypted
        << Kind::Done;
    QTest::newRow("decrypt: hidden name, the sealed name restored")
        << "" << Before::StrongHidden << "letter.txt" << "" << false << false << false << "letter.txt" << decrypted
        << Kind::Done;
    QTest::newRow("decrypt: classic file named .qrx")
        << "old.txt.qrx" << Before::Classic << "" << "" << false << false << false << "old.txt.qrx" << decrypted
        << Kind::Done;
    QTest::newRow("decrypt: plain file named .qrx")
        << "notes.qrx" << Before::Plain << "" << "" << false << false << false << "notes.qrx"
        << CipherResult::NotEncryptedMessage << Kind::Refused;
}

void TestBatchStrong::strongNamesTakeAndDropQrx()
{
    QFETCH(QString, name);
    QFETCH(Before, before);
    QFETCH(QString, encryptedAs);
    QFETCH(QString, occupant);
    QFETCH(bool, encrypting);
    QFETCH(bool, strongRun);
    QFETCH(bool, hideNames);
    QFETCH(QString, nameAfter);
    QFETCH(QString, status);
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    const QByteArray content = sampleBytes(1000, 5);

    QString path = dir.filePath(name);
    switch (before) {
    case Before::Plain:
        writeAll(path, content);
        break;
    case Before::Classic:
        writeAll(path, content);
        encryptWith(path, password);
        break;
    case Before::Strong:
    case Before::StrongHidden: {
        const QString original = dir.filePath(encryptedAs);
        writeAll(original, content);
        const QString now = strongEncrypted(original, password, before == Before::StrongHidden);
        QVERIFY(!now.isEmpty());
        if (before == Before::StrongHidden) {
            path = now;
        } else if (now != path) {
            QVERIFY(QFile::rename(now, path));
        }
        break;
    }
    }
    const QByteArray bytesBefore = readAll(path);
    const QString occupantPath = dir.filePath(occupant);
    if (!occupant.isEmpty()) {
        writeAll(occupantPath, "someone else's");
    }

    Harness h;
    h.list.add(path);
    h.list.setMode(encrypting);
    h.list.strong = strongRun;
    h.list.nameOption = hideNames;
    h.list.password = password;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(h.list.reports.empty());
    QCOMPARE(h.list.statuses(), QStringList{status});
    QCOMPARE(h.list.kinds(), QList<Kind>{kind});

    const QString after = h.list.texts().constFirst();
    if (nameAfter.isEmpty()) {
        QVERIFY2(StrongFileCipher::isHiddenName(QFileInfo(after).fileName()), qPrintable(after));
    } else {
        QCOMPARE(after, dir.filePath(nameAfter));
    }
    // A rename is the row's outcome; a kept name is none.
    QCOMPARE(h.list.outcomes.front().newPath, after == path ? QString() : after);
    if (kind == Kind::Refused) {
        QCOMPARE(readAll(after), bytesBefore);
    } else if (encrypting) {
        QCOMPARE(StrongFileCipher::isStrongFile(after), strongRun);
        QCOMPARE(readAll(after).startsWith("ENC"), !strongRun);
    } else {
        QCOMPARE(readAll(after), content);
    }
    // Nothing but the file and an occupant that stayed as it was.
    QStringList expected{QFileInfo(after).fileName()};
    if (!occupant.isEmpty()) {
        QCOMPARE(readAll(occupantPath), QByteArray("someone else's"));
        expected << occupant;
    }
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

void TestBatchStrong::aRestoredNameTakenMeanwhileIsNeverReplaced_data()
{
    QTest::addColumn<QString>("encryptedAs");
    QTest::addColumn<bool>("alone");
    for (const char* encryptedAs : {"classic hidden name", "strong hidden name", "strong marked name"}) {
        QTest::addRow("%s, in a group", encryptedAs) << QString::fromLatin1(encryptedAs) << false;
        QTest::addRow("%s, alone", encryptedAs) << QString::fromLatin1(encryptedAs) << true;
    }
}

void TestBatchStrong::aRestoredNameTakenMeanwhileIsNeverReplaced()
{
    // Another user creates the name a decryption restores after the run looked at it (in a shared
    // folder, say): their file is never replaced and keeps its owner and mode, and the plain content
    // takes the encrypted file's place under the name it has.
    QFETCH(QString, encryptedAs);
    QFETCH(bool, alone);
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    const QString restored = dir.filePath(QStringLiteral("s.txt"));
    const QByteArray content = sampleBytes(1000, 6);
    writeAll(restored, content);
    QString encrypted;
    if (encryptedAs.startsWith(QLatin1String("classic"))) {
        encrypted = dir.filePath(hiddenNameOf(QStringLiteral("s.txt")));
        QVERIFY(QFile::rename(restored, encrypted));
        encryptWith(encrypted, password);
    } else {
        encrypted = strongEncrypted(restored, password, encryptedAs.contains(QLatin1String("hidden")));
        if (encryptedAs.contains(QLatin1String("marked"))) {
            encrypted = restored + StrongFileCipher::HiddenNameSuffix;
            QVERIFY(QFile::rename(restored, encrypted));
        }
    }
    QVERIFY(!encrypted.isEmpty() && !QFile::exists(restored));
    QCOMPARE(::chmod(QFile::encodeName(encrypted).constData(), 0600), 0);

    Harness h;
    h.list.add(encrypted);
    h.list.setMode(false);
    h.list.password = password;
    if (alone) {
        h.keepOwnPaths();
    }
    {
        const NameTakenWhileWriting other([&] {
            writeAll(restored, "theirs");
            QCOMPARE(::chmod(QFile::encodeName(restored).constData(), 0644), 0);
        });
        QCOMPARE(h.run.start(), Outcome::Completed);
    }

    QCOMPARE(h.list.statuses(), QStringList{BatchRun::DoneDecrypting + BatchRun::NameTaken});
    QCOMPARE(h.list.kinds(), QList<Kind>{Kind::NameKept});
    QCOMPARE(h.list.texts(), QStringList{encrypted});
    QVERIFY(h.list.reports.empty());
    QCOMPARE(readAll(restored), QByteArray("theirs"));
    QCOMPARE(modeOf(restored), mode_t(0644));
    QVERIFY(readAll(encrypted) == content);
    QCOMPARE(modeOf(encrypted), mode_t(0600));
    QStringList expected = {QFileInfo(encrypted).fileName(), QStringLiteral("s.txt")};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

void TestBatchStrong::twoRunsRestoringOneNameKeepBothFiles()
{
    // Two versions of one file, each hidden under a name of its own, are decrypted by two runs at
    // once: the one that restores the name first has it, and the other keeps its version under the
    // name it has. Nothing is lost.
    QTemporaryDir dir;
    const QString password = QStringLiteral("s3cret");
    const QString restored = dir.filePath(QStringLiteral("report.txt"));
    const QByteArray first = sampleBytes(1500, 1);
    const QByteArray second = sampleBytes(1700, 2);
    writeAll(restored, first);
    const QString firstHidden = strongEncrypted(restored, password, true);
    writeAll(restored, second);
    const QString secondHidden = strongEncrypted(restored, password, true);
    QVERIFY(!firstHidden.isEmpty() && !secondHidden.isEmpty());

    Harness one;
    one.list.add(firstHidden);
    one.list.setMode(false);
    one.list.password = password;
    Harness other;
    other.list.add(secondHidden);
    other.list.setMode(false);
    other.list.password = password;
    // The other run goes from start to end while the first one's content is being written.
    bool otherRan = false;
    one.yielder.onYield = [&] {
        const QStringList names = entries(dir.path());
        const bool writing =
            std::any_of(names.cbegin(), names.cend(), [](const QString& name) { return name.startsWith(u'.'); });
        if (writing && !otherRan) {
            otherRan = true;
            if (other.run.start() != Outcome::Completed) {
                qWarning("the other run did not complete");
            }
        }
        return true;
    };
    QCOMPARE(one.run.start(), Outcome::Completed);

    QVERIFY(otherRan);
    QCOMPARE(other.list.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(other.list.texts(), QStringList{restored});
    QCOMPARE(one.list.statuses(), QStringList{BatchRun::DoneDecrypting + BatchRun::NameTaken});
    QCOMPARE(one.list.texts(), QStringList{firstHidden});
    QVERIFY(readAll(restored) == second);
    QVERIFY(readAll(firstHidden) == first);
    QCOMPARE(entries(dir.path()).size(), 2);
}

QTEST_GUILESS_MAIN(TestBatchStrong)
#include "tst_batchstrong.moc"

