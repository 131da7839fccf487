// The strong format's rows of a batch run on real files: one hash per run, hidden names that say
// nothing, names restored without replacing anything, and refusals that leave files as they were.

#include "batch/batchrun.h"
#include "batch/strongrowwork.h"
#include "common/yielder.h"
#include "crypto/strongfilecipher.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/modcrypt.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Answers "go on" a given number of times, then "stop".
class StoppingYielder final : public Yielder
{
public:
    // With goOnCount 0 the first yield already answers "stop", which is how the closing test
    // cancels during the hash.
    explicit StoppingYielder(int goOnCount)
        : m_left(goOnCount)
    {
    }
    // The comparison uses the value before the decrement: with goOnCount 2 the answers are true (2
    // > 0), true (1 > 0), then false from then on as m_left keeps falling below zero.
    bool yieldToEvents() override { return m_left-- > 0; }

private:
    int m_left;
};

// Runs an action at the first yield only, and always answers "go on".
class ActingYielder final : public Yielder
{
public:
    bool yieldToEvents() override
    {
        if (onFirstYield) {
            // std::exchange empties onFirstYield before the action is called, so a yield made
            // while the action runs, or any later yield, finds nothing to run and the action
            // happens exactly once.
            std::exchange(onFirstYield, nullptr)();
        }
        return true;
    }
    // Set from inside the preparing-key callback, so the action lands on the first yield of the
    // password hash rather than before it.
    std::function<void()> onFirstYield;
};

} // namespace

class TestStrongRowWork : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh directory for every test slot; the checks that count or list the directory's
        // files rely on it starting empty.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void hiddenNamesRoundTripWithOneHashPerRun();
    void refusalsLeaveFilesAsTheyWere();
    void takenRestoredNameKeepsTheHiddenOne();
    void closingDuringTheHashTouchesNothing();
    void fileEncryptedDuringTheHashIsRefused_data();
    void fileEncryptedDuringTheHashIsRefused();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStrongRowWork::hiddenNamesRoundTripWithOneHashPerRun()
{
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("Café menu.txt"), QStringLiteral("пароль")};
    QStringList hidden;
    NoOpYielder yielder;
    {
        int preparing = 0;
        StrongRowWork work(QStringLiteral("correct horse"), yielder, nullptr);
        // Three files are encrypted below, yet preparing must end at 1: the key is prepared and
        // hashed once per StrongRowWork, not once per file.
        work.setPreparingKey([&] { ++preparing; });
        for (const QString& name : names) {
            writeAll(pathOf(name), name.toUtf8() + QByteArray(3000, 'x'));
            const StrongRowWork::Result result = work.encrypt(pathOf(name), true);
            QCOMPARE(result.status, BatchRun::DoneEncrypting);
            // The hidden name is checked only for its form; the original path must be gone, so
            // hiding renames rather than copies.
            QVERIFY(StrongFileCipher::isHiddenName(QFileInfo(result.path).fileName()));
            QVERIFY(!QFile::exists(pathOf(name)));
            hidden << result.path;
        }
        QCOMPARE(work.hashes(), 1);
        QCOMPARE(preparing, 1);
    }
    // A second instance with the same password hashes again, once, and recovers each original name
    // from inside the hidden file.
    StrongRowWork work(QStringLiteral("correct horse"), yielder, nullptr);
    for (int i = 0; i < names.size(); ++i) {
        const StrongRowWork::Result result = work.decrypt(hidden[i]);
        QCOMPARE(result.status, BatchRun::DoneDecrypting);
        QCOMPARE(result.path, pathOf(names[i]));
        QCOMPARE(readAll(pathOf(names[i])), names[i].toUtf8() + QByteArray(3000, 'x'));
        QVERIFY(!QFile::exists(hidden[i]));
    }
    QCOMPARE(work.hashes(), 1);
}

void TestStrongRowWork::refusalsLeaveFilesAsTheyWere()
{
    NoOpYielder yielder;
    const QString plain = pathOf(QStringLiteral("plain.txt"));
    const QString classic = pathOf(QStringLiteral("classic.txt"));
    const QString strong = pathOf(QStringLiteral("strong.txt"));
    writeAll(plain, "plain bytes");
    // Begins with the same five bytes the "in place" row below writes, which is enough for the
    // file to count as already encrypted.
    writeAll(classic, "ENC4_8383abc");
    writeAll(strong, "to be strong");
    {
        StrongRowWork work(QStringLiteral("right"), yielder, nullptr);
        // Encrypting strong.txt first makes the loop try a classic-looking file and a strong file,
        // both with hiding requested.
        QCOMPARE(work.encrypt(strong, false).status, BatchRun::DoneEncrypting);
        const QByteArray strongBytes = readAll(strong);
        for (const QString& path : {classic, strong}) {
            const QByteArray before = readAll(path);
            const StrongRowWork::Result result = work.encrypt(path, true);
            QCOMPARE(result.kind, StrongRowWork::Kind::Refused);
            QCOMPARE(result.status, QStringLiteral("This file is already encrypted."));
            QCOMPARE(readAll(path), before);
        }
        // The refused re-encryption with hiding neither renamed nor rewrote the strong file.
        QCOMPARE(readAll(strong), strongBytes);
    }
    StrongRowWork wrong(QStringLiteral("wrong"), yielder, nullptr);
    const QByteArray before = readAll(strong);
    StrongRowWork::Result result = wrong.decrypt(strong);
    QCOMPARE(result.kind, StrongRowWork::Kind::Refused);
    QCOMPARE(result.status, QStringLiteral("Invalid Decrypt Password."));
    QCOMPARE(readAll(strong), before);
    result = wrong.decrypt(plain);
    QCOMPARE(result.status, QStringLiteral("This file is not encrypted."));
    QCOMPARE(readAll(plain), QByteArray("plain bytes"));

    // An empty password is refused before any hashing, so hashes() stays at 0 and the plain file
    // is untouched.
    StrongRowWork empty(QString(), yielder, nullptr);
    result = empty.encrypt(plain, false);
    QCOMPARE(result.kind, StrongRowWork::Kind::Refused);
    QCOMPARE(result.status, StrongRowWork::EmptyPasswordStatus);
    QCOMPARE(readAll(plain), QByteArray("plain bytes"));
    QCOMPARE(empty.hashes(), 0);
}

void TestStrongRowWork::takenRestoredNameKeepsTheHiddenOne()
{
    NoOpYielder yielder;
    const QString original = pathOf(QStringLiteral("notes.txt"));
    writeAll(original, "old notes");
    QString hidden;
    {
        StrongRowWork work(QStringLiteral("pw"), yielder, nullptr);
        hidden = work.encrypt(original, true).path;
    }
    // A new file now holds the original name, so restoring that name would overwrite the only copy
    // of its content.
    writeAll(original, "new notes, the only copy");
    StrongRowWork work(QStringLiteral("pw"), yielder, nullptr);
    const StrongRowWork::Result result = work.decrypt(hidden);
    // Decryption still succeeds; the status is the usual done text with the name-taken note
    // appended, and detail carries that note trimmed.
    QCOMPARE(result.status, BatchRun::DoneDecrypting + BatchRun::NameTaken);
    QVERIFY(result.nameKept);
    QCOMPARE(result.detail, BatchRun::NameTaken.trimmed());
    QCOMPARE(result.path, hidden);
    // The decrypted content stays under the hidden name while the new file at the original name is
    // left alone.
    QCOMPARE(readAll(hidden), QByteArray("old notes"));
    QCOMPARE(readAll(original), QByteArray("new notes, the only copy"));
}

void TestStrongRowWork::closingDuringTheHashTouchesNothing()
{
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    // Zero go-ons: the first yield during the hash answers "stop", so encryption is cancelled
    // before the file is touched.
    StoppingYielder yielder(0);
    StrongRowWork work(QStringLiteral("pw"), yielder, nullptr);
    const StrongRowWork::Result result = work.encrypt(file, true);
    QCOMPARE(result.kind, StrongRowWork::Kind::Cancelled);
    QCOMPARE(readAll(file), QByteArray("content"));
    // The count includes hidden files, so a temporary or hidden-name file left behind would make
    // it 2.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestStrongRowWork::fileEncryptedDuringTheHashIsRefused_data()
{
    QTest::addColumn<QString>("byWhom");
    QTest::addColumn<bool>("duringHash"); // else just before it, after the file was looked at
    // Six rows: three ways the file gets encrypted by someone else, each either before or during
    // the hash.
    for (const bool duringHash : {false, true}) {
        const char* when = duringHash ? "during the hash" : "before the hash";
        QTest::addRow("classic run, %s", when) << QStringLiteral("classic") << duringHash;
        QTest::addRow("classic header written in place, %s", when) << QStringLiteral("in place") << duringHash;
        QTest::addRow("strong run, %s", when) << QStringLiteral("strong") << duringHash;
    }
}

void TestStrongRowWork::fileEncryptedDuringTheHashIsRefused()
{
    // The file is plain when the row looks at it; another run encrypts it while the password is
    // being hashed. The strong cipher must see that on the file it opens and leave it exactly as
    // the other run left it, or one decryption would give back the other format's bytes.
    QFETCH(QString, byWhom);
    QFETCH(bool, duringHash);
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, QByteArray(5000, 'p'));
    QByteArray encrypted;
    // Records the bytes the other encryptor leaves; an empty array afterwards means it never ran,
    // which the QVERIFY2 below reports.
    const auto encryptElsewhere = [&] {
        if (byWhom == QLatin1String("classic")) {
            clsBinaryEncryptor classic;
            QString message;
            const QString keyText = modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey, QStringLiteral("other"),
                                                    modCrypt::CryptSeed);
            // The classic encryptor writes its output over its own input path, so the file keeps
            // its name.
            QVERIFY(classic.EncryptFile(file, file, keyText, message));
        } else if (byWhom == QLatin1String("in place")) {
            QFile same(file);
            QVERIFY(same.open(QIODevice::ReadWrite));
            // Overwrites only the first five bytes; the other 4995 'p' bytes and the length of
            // 5000 stay as they were.
            QVERIFY(same.write("ENC4_") == 5);
        } else {
            NoOpYielder quiet;
            StrongRowWork other(QStringLiteral("other"), quiet, nullptr);
            QCOMPARE(other.encrypt(file, false).status, BatchRun::DoneEncrypting);
        }
        encrypted = readAll(file);
    };

    ActingYielder yielder;
    StrongRowWork work(QStringLiteral("pw"), yielder, nullptr);
    // The callback runs when the key starts being prepared, after the file was first looked at:
    // the before-hash rows encrypt at once, the during-hash rows defer to the hash's first yield.
    work.setPreparingKey([&] {
        if (duringHash) {
            yielder.onFirstYield = encryptElsewhere;
        } else {
            encryptElsewhere();
        }
    });
    const StrongRowWork::Result result = work.encrypt(file, true);
    QVERIFY2(!encrypted.isEmpty(), "the other run did not happen in time");
    QCOMPARE(result.kind, StrongRowWork::Kind::Refused);
    QCOMPARE(result.status, QStringLiteral("This file is already encrypted."));
    // The path is unchanged although hiding was asked for: the refusal renames nothing.
    QCOMPARE(result.path, file);
    QCOMPARE(readAll(file), encrypted);
    // The exact listing shows no hidden-name or temporary file was left beside the one the other
    // run wrote.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
}

// Runs the tests without a GUI application, since only files and yielders are used.
QTEST_GUILESS_MAIN(TestStrongRowWork)
#include "tst_strongrowwork.moc"
