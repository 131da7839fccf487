// The strong format as the batch run uses it, on real files: one hash per run for writing and one
// per set of parameters for reading, the name sealed inside a file whose name was hidden, and
// refusals that leave files as they were.

#include "batch/batchrun.h"
#include "batch/strongformat.h"
#include "batch/strongrunkey.h"
#include "common/yielder.h"
#include "crypto/strongfilecipher.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/modcrypt.h"
#include "fileio/pendingreplacement.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdio.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// Answers "go on" a given number of times, then "stop".
class StoppingYielder final : public Yielder
{
public:
    explicit StoppingYielder(int goOnCount)
        : m_left(goOnCount)
    {
    }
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
            std::exchange(onFirstYield, nullptr)();
        }
        return true;
    }
    std::function<void()> onFirstYield;
};

// The content written by the format put in place, as the run's commit does.
CipherResult placed(const CipherResult& written, std::unique_ptr<PendingReplacement>& pending)
{
    if (!written.done()) {
        if (pending) {
            return CipherResult::failed(QStringLiteral("content handed over with a refusal"));
        }
        return written;
    }
    PendingReplacement::settleAll({pending.get()});
    return CipherResult::from(pending->complete());
}

CipherResult encryptNow(FormatCipher& format, const QString& path, bool hideName)
{
    std::unique_ptr<PendingReplacement> pending;
    return placed(format.encrypt(path, hideName, pending), pending);
}

CipherResult decryptNow(FormatCipher& format, const QString& source, const QString& destination)
{
    std::unique_ptr<PendingReplacement> pending;
    return placed(format.decrypt(source, destination, pending), pending);
}

} // namespace

class TestStrongFormat : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void oneHashPerRunAndTheSealedName();
    void refusalsLeaveFilesAsTheyWere();
    void closingDuringTheHashTouchesNothing();
    void fileEncryptedDuringTheHashIsRefused_data();
    void fileEncryptedDuringTheHashIsRefused();
    void fileChangedAfterItsHeaderWasReadIsLeftAsChanged_data();
    void fileChangedAfterItsHeaderWasReadIsLeftAsChanged();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestStrongFormat::oneHashPerRunAndTheSealedName()
{
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("Café menu.txt"), QStringLiteral("пароль")};
    NoOpYielder yielder;
    {
        int preparing = 0;
        StrongRunKey keys(QStringLiteral("correct horse"), yielder);
        keys.setPreparingKey([&] { return ++preparing > 0; });
        StrongFormat format(keys, yielder);
        for (int i = 0; i < names.size(); ++i) {
            writeAll(pathOf(names[i]), names[i].toUtf8() + QByteArray(3000, 'x'));
            // The first two names are to be hidden, the last is kept.
            QVERIFY(encryptNow(format, pathOf(names[i]), i < 2).done());
            QVERIFY(StrongFileCipher::isStrongFile(pathOf(names[i])));
        }
        QCOMPARE(keys.hashes(), 1);
        QCOMPARE(preparing, 1);
    }
    StrongRunKey keys(QStringLiteral("correct horse"), yielder);
    StrongFormat format(keys, yielder);
    for (int i = 0; i < names.size(); ++i) {
        // Under any name, the file knows the name it was given to hide.
        const QString moved = pathOf(StrongFileCipher::randomHiddenName());
        QVERIFY(QFile::rename(pathOf(names[i]), moved));
        const FormatCipher::Inspection inspection = format.inspect(moved);
        QVERIFY(inspection.result.done());
        QCOMPARE(inspection.sealedName, i < 2 ? std::optional<QString>(names[i]) : std::nullopt);
        QVERIFY(decryptNow(format, moved, pathOf(names[i])).done());
        QCOMPARE(readAll(pathOf(names[i])), names[i].toUtf8() + QByteArray(3000, 'x'));
    }
    QCOMPARE(keys.hashes(), 1);
}

void TestStrongFormat::refusalsLeaveFilesAsTheyWere()
{
    NoOpYielder yielder;
    const QString plain = pathOf(QStringLiteral("plain.txt"));
    const QString classic = pathOf(QStringLiteral("classic.txt"));
    const QString strong = pathOf(QStringLiteral("strong.txt"));
    const QString damaged = pathOf(QStringLiteral("damaged.txt"));
    writeAll(plain, "plain bytes");
    writeAll(classic, "ENC4_8383abc");
    writeAll(strong, "to be strong");
    writeAll(damaged, "to be cut short");
    {
        StrongRunKey keys(QStringLiteral("right"), yielder);
        StrongFormat format(keys, yielder);
        QVERIFY(encryptNow(format, strong, false).done());
        QVERIFY(encryptNow(format, damaged, false).done());
        for (const QString& path : {classic, strong}) {
            const QByteArray before = readAll(path);
            const CipherResult result = encryptNow(format, path, true);
            QCOMPARE(result.outcome, CipherOutcome::AlreadyEncrypted);
            QCOMPARE(result.message(), QStringLiteral("This file is already encrypted."));
            QCOMPARE(readAll(path), before);
        }
    }
    writeAll(damaged, readAll(damaged).chopped(1));

    StrongRunKey wrongKeys(QStringLiteral("wrong"), yielder);
    StrongFormat wrong(wrongKeys, yielder);
    struct Case
    {
        QString path;
        CipherOutcome outcome;
        QString message;
    };
    const Case cases[] = {
        {strong, CipherOutcome::WrongPassword, QStringLiteral("Invalid Decrypt Password.")},
        {plain, CipherOutcome::NotEncrypted, QStringLiteral("This file is not encrypted.")},
        {damaged, CipherOutcome::WrongPassword, QStringLiteral("Invalid Decrypt Password.")},
    };
    for (const Case& c : cases) {
        const QByteArray before = readAll(c.path);
        const CipherResult result = wrong.inspect(c.path).result;
        QCOMPARE(result.outcome, c.outcome);
        QCOMPARE(result.message(), c.message);
        QCOMPARE(readAll(c.path), before);
    }
    // With the right password, a file cut short is damaged, and nothing is written.
    StrongRunKey rightKeys(QStringLiteral("right"), yielder);
    StrongFormat right(rightKeys, yielder);
    const QByteArray cut = readAll(damaged);
    const CipherResult result = right.inspect(damaged).result;
    QCOMPARE(result.outcome, CipherOutcome::Damaged);
    QCOMPARE(result.message(), CipherResult::DamagedMessage);
    QCOMPARE(readAll(damaged), cut);

    StrongRunKey emptyKeys(QString(), yielder);
    StrongFormat empty(emptyKeys, yielder);
    const CipherResult refused = encryptNow(empty, plain, false);
    QCOMPARE(refused.outcome, CipherOutcome::Declined);
    QCOMPARE(refused.message(), StrongRunKey::EmptyPasswordStatus);
    QCOMPARE(readAll(plain), QByteArray("plain bytes"));
    QCOMPARE(emptyKeys.hashes(), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TestStrongFormat::closingDuringTheHashTouchesNothing()
{
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    StoppingYielder yielder(0);
    StrongRunKey keys(QStringLiteral("pw"), yielder);
    StrongFormat format(keys, yielder);
    std::unique_ptr<PendingReplacement> pending;
    QVERIFY(format.encrypt(file, true, pending).cancelled());
    QVERIFY(!pending);
    QCOMPARE(readAll(file), QByteArray("content"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestStrongFormat::fileEncryptedDuringTheHashIsRefused_data()
{
    QTest::addColumn<QString>("byWhom");
    QTest::addColumn<bool>("duringHash"); // else just before it, after the file was looked at
    for (const bool duringHash : {false, true}) {
        const char* when = duringHash ? "during the hash" : "before the hash";
        QTest::addRow("classic run, %s", when) << QStringLiteral("classic") << duringHash;
        QTest::addRow("classic header written in place, %s", when) << QStringLiteral("in place") << duringHash;
        QTest::addRow("strong run, %s", when) << QStringLiteral("strong") << duringHash;
    }
}

void TestStrongFormat::fileEncryptedDuringTheHashIsRefused()
{
    // The file is plain when the row looks at it; another run encrypts it while the password is
    // being hashed. The strong cipher must see that on the file it opens and leave it exactly as
    // the other run left it, or one decryption would give back the other format's bytes.
    QFETCH(QString, byWhom);
    QFETCH(bool, duringHash);
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, QByteArray(5000, 'p'));
    QByteArray encrypted;
    const auto encryptElsewhere = [&] {
        if (byWhom == QLatin1String("classic")) {
            clsBinaryEncryptor classic;
            QString message;
            const QString keyText = modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey, QStringLiteral("other"),
                                                    modCrypt::CryptSeed);
            QVERIFY(classic.EncryptFile(file, file, keyText, message));
        } else if (byWhom == QLatin1String("in place")) {
            QFile same(file);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QVERIFY(same.write("ENC4_") == 5);
        } else {
            NoOpYielder quiet;
            StrongRunKey otherKeys(QStringLiteral("other"), quiet);
            StrongFormat other(otherKeys, quiet);
            QVERIFY(encryptNow(other, file, false).done());
        }
        encrypted = readAll(file);
    };

    ActingYielder yielder;
    StrongRunKey keys(QStringLiteral("pw"), yielder);
    keys.setPreparingKey([&] {
        if (duringHash) {
            yielder.onFirstYield = encryptElsewhere;
        } else {
            encryptElsewhere();
        }
        return true;
    });
    StrongFormat format(keys, yielder);
    std::unique_ptr<PendingReplacement> pending;
    const CipherResult result = format.encrypt(file, true, pending);
    QVERIFY2(!encrypted.isEmpty(), "the other run did not happen in time");
    QCOMPARE(result.outcome, CipherOutcome::AlreadyEncrypted);
    QVERIFY(!pending);
    QCOMPARE(readAll(file), encrypted);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.txt")});
}

void TestStrongFormat::fileChangedAfterItsHeaderWasReadIsLeftAsChanged_data()
{
    QTest::addColumn<bool>("replaced"); // else rewritten in place
    QTest::addColumn<bool>("duringHash"); // else between the inspection and the decryption
    for (const bool duringHash : {true, false}) {
        const char* when = duringHash ? "during the hash" : "after the inspection";
        QTest::addRow("another file put at its path %s", when) << true << duringHash;
        QTest::addRow("its header overwritten in place %s", when) << false << duringHash;
    }
}

void TestStrongFormat::fileChangedAfterItsHeaderWasReadIsLeftAsChanged()
{
    // The format opens a strong file once, when the run first looks at it, and decrypts from that
    // open file. Another program changes the file after its header was read: the decryption must
    // not put the content it read over what that program left, whichever way it changed it. An
    // overwritten header leaves the body authentic under the header read before.
    QFETCH(bool, replaced);
    QFETCH(bool, duringHash);
    const QString file = pathOf(QStringLiteral("f.bin"));
    writeAll(file, QByteArray(5000, 'p'));
    {
        NoOpYielder quiet;
        StrongRunKey writing(QStringLiteral("pw"), quiet);
        StrongFormat format(writing, quiet);
        QVERIFY(encryptNow(format, file, false).done());
    }
    QByteArray changed;
    const auto changeIt = [&] {
        if (replaced) {
            const QString other = pathOf(QStringLiteral("other"));
            writeAll(other, "another program's bytes");
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        } else {
            QFile same(file);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QCOMPARE(same.write("plain"), qint64(5));
        }
        changed = readAll(file);
    };

    ActingYielder yielder;
    StrongRunKey keys(QStringLiteral("pw"), yielder);
    keys.setPreparingKey([&] {
        if (duringHash) {
            yielder.onFirstYield = changeIt;
        }
        return true;
    });
    StrongFormat format(keys, yielder);
    QVERIFY(format.recognises(file));
    const FormatCipher::Inspection inspection = format.inspect(file);
    if (!duringHash) {
        changeIt();
    }
    QVERIFY2(!changed.isEmpty(), "the other program did not change the file in time");
    CipherResult result = inspection.result;
    if (result.done()) {
        result = decryptNow(format, file, file);
    }
    QVERIFY(!result.done());
    QCOMPARE(readAll(file), changed);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
}

QTEST_GUILESS_MAIN(TestStrongFormat)
#include "tst_strongformat.moc"
