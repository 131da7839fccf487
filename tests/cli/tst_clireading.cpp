// quorrix-cli's reading commands run as a program: "decrypt --stdout" writes a file's plain
// content and leaves the file as it is (a strong file's chunks only once authenticated, a reader
// that goes away early ends it quietly), and "verify" checks files through without writing. In
// process: each file is opened once, and a file put in its place after that open is not read.

#include "batch/batchrun.h"
#include "cli/consoleoutput.h"
#include "common/yieldingwait.h"
#include "cli/contentreading.h"
#include "crypto/runkey.h"
#include "crypto/secretbytes.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongparameters.h"
#include "crypto/strongresult.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/keytext.h"
#include "fileio/filefailure.h"
#include "fileio/filesystemcalls.h"
#include "readopens.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString errors;
};

QString program()
{
    QString folder = qEnvironmentVariable("QUORRIX_BIN_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    }
    return folder + QStringLiteral("/quorrix-cli");
}

// Runs `command` with `arguments` in its own session (no terminal), the password in
// QUORRIX_PASSWORD; `input`, when given, is written to its standard input through a pipe.
Run runProcess(const QString& command, const QStringList& arguments, const QString& password,
               const std::optional<QByteArray>& input = std::nullopt)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORRIX_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    if (!input) {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    process.start(command, arguments);
    if (input) {
        process.write(*input);
        process.closeWriteChannel();
    }
    Run result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

Run runCli(const QStringList& arguments, const QString& password = QStringLiteral("secret"))
{
    return runProcess(program(), arguments, password);
}

// quorrix-cli with `input` on its standard input, a pipe.
Run runCliOn(const QByteArray& input, const QStringList& arguments)
{
    return runProcess(program(), arguments, QStringLiteral("secret"), input);
}

// Bytes that no format takes for its own, different at every position of a chunk.
QByteArray someBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    if (size > 0) {
        bytes[0] = 'x';
    }
    return bytes;
}

constexpr qint64 MiB = qint64(1) << 20;

// What one reading command did in process.
struct Reading
{
    bool passed = false;
    QByteArray plain; // decrypt --stdout's content
    QByteArray out;
    QString errors;
};

QByteArray drain(FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.append(block, static_cast<qsizetype>(got));
    }
    std::fclose(file);
    return bytes;
}

// verify, or decrypt --stdout, of one file under the password "secret", as the program runs it;
// `stopRequested` is what the stop signals would say. Stopped: decrypt --stdout answered so.
Reading readInProcess(bool verify, const QString& path, bool allowCostly = false,
                      const std::function<bool()>& stopRequested = [] { return false; }, bool* stopped = nullptr)
{
    FILE* plain = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Reading reading;
    if (!plain || !out || !err) {
        return reading;
    }
    {
        ConsoleOutput output(out, err);
        ContentReading reader(QStringLiteral("secret"), allowCostly, output, stopRequested);
        if (verify) {
            reading.passed = reader.verify(path);
        } else {
            const ContentReading::Printed printed = reader.printPlain(path, ::fileno(plain));
            reading.passed = printed == ContentReading::Printed::Done;
            if (stopped) {
                *stopped = printed == ContentReading::Printed::Stopped;
            }
        }
    }
    reading.plain = drain(plain);
    reading.out = drain(out);
    reading.errors = QString::fromUtf8(drain(err));
    return reading;
}

} // namespace

class TestCliReading : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void decryptToStdoutLeavesTheFile_data();
    void decryptToStdoutLeavesTheFile();
    void aDamagedChunkEndsTheOutputBeforeIt();
    void aWrongPasswordWritesNothing_data();
    void aWrongPasswordWritesNothing();
    void aReaderThatGoesAwayEndsItQuietly_data();
    void aReaderThatGoesAwayEndsItQuietly();

    void verifyChecksEveryFileAndWritesNothing();
    void verifyPassesWhenAllPass();
    void costlyKeysAreAdmittedAsInADecryptingRun();

    void eachFileIsOpenedOnce_data();
    void eachFileIsOpenedOnce();
    void aFileSwappedInAfterTheOpenIsNotRead_data();
    void aFileSwappedInAfterTheOpenIsNotRead();

    void aStopAbandonsTheHashInHand_data();
    void aStopAbandonsTheHashInHand();

    void standardInputIsReadAsAStream_data();
    void standardInputIsReadAsAStream();
    void aStreamIsTrustedOnlyUpToItsDamage_data();
    void aStreamIsTrustedOnlyUpToItsDamage();
    void pipesAndLinksAreReadButNeverWritten();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }
    // The file, encrypted in place under `password`: strong (with a cheap key) or classic.
    void encryptFile(const QString& path, const QByteArray& content, bool strong,
                     const QString& password = QStringLiteral("secret"));
    // Flips one bit at `offset`.
    void damage(const QString& path, qint64 offset);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliReading::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCliReading::encryptFile(const QString& path, const QByteArray& content, bool strong, const QString& password)
{
    writeAll(path, content);
    if (!strong) {
        clsBinaryEncryptor cipher;
        const KeyText keyText(password);
        QVERIFY(cipher.encrypt(path, path, keyText.text()).done());
        return;
    }
    // The smallest cost the format takes, so that the test spends no time on the hash.
    StrongParameters parameters;
    parameters.passes = StrongParameters::MinPasses;
    parameters.memoryKiB = StrongParameters::MinMemoryKiB;
    parameters.runSalt.fill(password.size());
    const std::optional<RunKey> key = RunKey::derive(password, parameters);
    QVERIFY(key);
    StrongFileCipher cipher;
    const StrongResult made = cipher.encrypt(path, path, *key, QFileInfo(path).fileName(), false);
    QVERIFY2(made.ok(), qPrintable(made.message()));
}

void TestCliReading::damage(const QString& path, qint64 offset)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    char byte = 0;
    QVERIFY(file.getChar(&byte));
    QVERIFY(file.seek(offset));
    QVERIFY(file.putChar(static_cast<char>(byte ^ 0x01)));
}

void TestCliReading::decryptToStdoutLeavesTheFile_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<qint64>("size");
    QTest::newRow("classic, small") << false << qint64(5000);
    QTest::newRow("classic, over a block") << false << 2 * MiB + 7;
    QTest::newRow("strong, empty") << true << qint64(0);
    QTest::newRow("strong, one chunk exactly") << true << MiB;
    QTest::newRow("strong, three chunks") << true << 2 * MiB + 7;
}

void TestCliReading::decryptToStdoutLeavesTheFile()
{
    QFETCH(bool, strong);
    QFETCH(qint64, size);
    const QString file = pathOf(QStringLiteral("report.txt"));
    const QByteArray content = someBytes(size);
    encryptFile(file, content, strong);
    const QByteArray encrypted = readAll(file);

    const Run result = runCli({QStringLiteral("decrypt"), QStringLiteral("--stdout"), file});
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.size(), content.size());
    QVERIFY(result.out == content);
    QVERIFY(readAll(file) == encrypted);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.txt")});
}

void TestCliReading::aDamagedChunkEndsTheOutputBeforeIt()
{
    // One flipped bit in the third chunk: the first two reach the output, nothing after them.
    const QString file = pathOf(QStringLiteral("long.bin"));
    const QByteArray content = someBytes(2 * MiB + 4000);
    encryptFile(file, content, true);
    damage(file, 412 + 2 * (MiB + 17) + 100);
    const QByteArray damaged = readAll(file);

    const Run result = runCli({QStringLiteral("decrypt"), file, QStringLiteral("--stdout")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out.size(), 2 * MiB);
    QVERIFY(result.out == content.left(2 * MiB));
    QCOMPARE(result.errors, QStringLiteral("quorrix-cli: ") + file +
                                QStringLiteral(": The file is damaged or was altered. The output stops before the "
                                               "damage: what was written is authentic, but incomplete.\n"));
    QVERIFY(readAll(file) == damaged);

    // Damage in the first chunk: nothing at all is written.
    const QString early = pathOf(QStringLiteral("early.bin"));
    encryptFile(early, content, true);
    damage(early, 412 + 5);
    const Run first = runCli({QStringLiteral("decrypt"), QStringLiteral("--stdout"), early});
    QCOMPARE(first.exitCode, 1);
    QVERIFY(first.out.isEmpty());
    QCOMPARE(first.errors,
             QStringLiteral("quorrix-cli: ") + early + QStringLiteral(": The file is damaged or was altered.\n"));
}

void TestCliReading::aWrongPasswordWritesNothing_data()
{
    QTest::addColumn<bool>("strong");
    QTest::newRow("classic") << false;
    QTest::newRow("strong") << true;
}

void TestCliReading::aWrongPasswordWritesNothing()
{
    QFETCH(bool, strong);
    const QString file = pathOf(QStringLiteral("f.txt"));
    encryptFile(file, "content", strong);
    const QByteArray encrypted = readAll(file);
    const Run result = runCli({QStringLiteral("decrypt"), QStringLiteral("--stdout"), file}, QStringLiteral("wrong"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.errors, QStringLiteral("quorrix-cli: ") + file + QStringLiteral(": Invalid Decrypt Password.\n"));
    QVERIFY(readAll(file) == encrypted);
}

void TestCliReading::aReaderThatGoesAwayEndsItQuietly_data()
{
    QTest::addColumn<bool>("strong");
    QTest::newRow("classic") << false;
    QTest::newRow("strong") << true;
}

void TestCliReading::aReaderThatGoesAwayEndsItQuietly()
{
    // "| head -c 10": far more than a pipe holds is left to write when the reader is gone. The
    // program ends by itself, with status 1 and nothing said, and the file stays as it was.
    QFETCH(bool, strong);
    const QString file = pathOf(QStringLiteral("big.bin"));
    const QByteArray content = someBytes(3 * MiB);
    encryptFile(file, content, strong);
    const QByteArray encrypted = readAll(file);
    const Run result =
        runProcess(QStringLiteral("/bin/bash"),
                   {QStringLiteral("-c"),
                    QStringLiteral("\"$0\" decrypt --stdout \"$1\" 2>\"$2\" | head -c 10; echo \" ${PIPESTATUS[0]}\""),
                    program(), file, pathOf(QStringLiteral("errors"))},
                   QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out == content.left(10) + " 1\n");
    QCOMPARE(readAll(pathOf(QStringLiteral("errors"))), QByteArray());
    QVERIFY(readAll(file) == encrypted);
}

void TestCliReading::verifyChecksEveryFileAndWritesNothing()
{
    // A good file of each format, a damaged one, one under another password, and a plain one,
    // named one by one and through their folder.
    const QString folder = pathOf(QStringLiteral("mix"));
    const QString classic = folder + QStringLiteral("/classic.txt");
    const QString strong = folder + QStringLiteral("/strong.bin");
    const QString damaged = folder + QStringLiteral("/damaged.bin");
    const QString other = folder + QStringLiteral("/other.bin");
    const QString plain = folder + QStringLiteral("/plain.txt");
    encryptFile(classic, "classic content", false);
    encryptFile(strong, someBytes(MiB + 10), true);
    encryptFile(damaged, someBytes(MiB + 10), true);
    damage(damaged, 412 + MiB + 17 + 3); // in the last chunk
    encryptFile(other, "other", true, QStringLiteral("another password"));
    writeAll(plain, "plain");
    QMap<QString, QByteArray> before;
    for (const QString& file : {classic, strong, damaged, other, plain}) {
        before.insert(file, readAll(file));
    }

    const Run result = runCli({QStringLiteral("verify"), classic, strong, damaged, other, plain});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.out),
             classic + QStringLiteral(": Verified: the password is right. The classic format cannot show whether the "
                                      "content was changed.\n") +
                 strong + QStringLiteral(": Verified: the whole file is authentic.\n"));
    QCOMPARE(result.errors, QStringLiteral("quorrix-cli: ") + damaged +
                                QStringLiteral(": The file is damaged or was altered.\nquorrix-cli: ") + other +
                                QStringLiteral(": Invalid Decrypt Password.\nquorrix-cli: ") + plain +
                                QStringLiteral(": This file is not encrypted.\n"));

    // The folder gives the same five, in its own order; -q keeps the failures only.
    const Run quiet = runCli({QStringLiteral("-q"), QStringLiteral("verify"), folder});
    QCOMPARE(quiet.exitCode, 1);
    QVERIFY(quiet.out.isEmpty());
    QCOMPARE(quiet.errors.count(QStringLiteral("quorrix-cli: ")), 3);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(readAll(it.key()) == it.value(), qPrintable(it.key()));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

void TestCliReading::verifyPassesWhenAllPass()
{
    const QString classic = pathOf(QStringLiteral("a.txt"));
    const QString strong = pathOf(QStringLiteral("b.bin"));
    encryptFile(classic, "a", false);
    encryptFile(strong, "b", true);
    const Run result = runCli({QStringLiteral("verify"), classic, strong, QStringLiteral("--null")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.errors, QString());
    QCOMPARE(result.out.count('\0'), 6);
    QVERIFY(result.out.startsWith(QFile::encodeName(classic) + '\0' + "Verified: "));
}

void TestCliReading::costlyKeysAreAdmittedAsInADecryptingRun()
{
    // Ten strong files under keys of 4 passes, dearer than Quorrix's own 3 (and cheap to derive
    // over the least memory): nine distinct keys, then the first file's key once more.
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        const QString path = pathOf(QStringLiteral("f%1.bin").arg(i));
        writeAll(path, QByteArray("content ") + QByteArray::number(i));
        StrongParameters parameters;
        parameters.passes = 4;
        parameters.memoryKiB = StrongParameters::MinMemoryKiB;
        parameters.runSalt.fill(static_cast<unsigned char>(i % 9));
        const std::optional<RunKey> key = RunKey::derive(QStringLiteral("secret"), parameters);
        QVERIFY(key);
        const StrongResult made = StrongFileCipher().encrypt(path, path, *key, QFileInfo(path).fileName(), false);
        QVERIFY2(made.ok(), qPrintable(made.message()));
        files << path;
    }
    const QString first = files.first();
    const QByteArray firstBytes = readAll(first);
    const auto verifyStatus = [](QString status) {
        return status.replace(QStringLiteral("Not decrypted"), QStringLiteral("Not verified"));
    };

    // Not allowed: refused with the key's cost, in the words of each command, and nothing written.
    const Run printed = runCli({QStringLiteral("decrypt"), QStringLiteral("--stdout"), first});
    QCOMPARE(printed.exitCode, 1);
    QVERIFY(printed.out.isEmpty());
    QCOMPARE(printed.errors, QStringLiteral("quorrix-cli: ") + first + QStringLiteral(": ") +
                                 BatchRun::costlyKeyStatus(BatchRun::CostlyKeyNotAllowed, 8, 4) + u'\n');
    const Run refused = runCli({QStringLiteral("verify"), first});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.errors, QStringLiteral("quorrix-cli: ") + first + QStringLiteral(": ") +
                                 verifyStatus(BatchRun::costlyKeyStatus(BatchRun::CostlyKeyNotAllowed, 8, 4)) +
                                 u'\n');
    QCOMPARE(readAll(first), firstBytes);

    // Allowed: as many distinct keys as a decrypting run derives, and the limit named in full to
    // the one file over it; a key already derived is used again.
    QStringList arguments{QStringLiteral("--allow-costly-files"), QStringLiteral("verify")};
    const Run allowed = runCli(arguments + files);
    QCOMPARE(allowed.exitCode, 1);
    QCOMPARE(allowed.out.count("Verified: the whole file is authentic.\n"), 9);
    QCOMPARE(allowed.errors, QStringLiteral("quorrix-cli: ") + files.at(BatchRun::MaxCostlyKeys) +
                                 QStringLiteral(": ") +
                                 verifyStatus(BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, 8, 4)) + u'\n');
    QVERIFY(!allowed.errors.contains(u'%'));
}

void TestCliReading::eachFileIsOpenedOnce_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("password");
    QTest::newRow("verify, strong") << true << true << QStringLiteral("secret");
    QTest::newRow("verify, classic") << true << false << QStringLiteral("secret");
    QTest::newRow("verify, strong under another password") << true << true << QStringLiteral("other");
    QTest::newRow("decrypt --stdout, strong") << false << true << QStringLiteral("secret");
    QTest::newRow("decrypt --stdout, classic") << false << false << QStringLiteral("secret");
}

void TestCliReading::eachFileIsOpenedOnce()
{
    // The format, a strong file's header and key, and the content all come from one open.
    QFETCH(bool, verify);
    QFETCH(bool, strong);
    QFETCH(QString, password);
    const QString file = pathOf(QStringLiteral("once.bin"));
    const QByteArray content = someBytes(MiB + 10);
    encryptFile(file, content, strong, password);

    const ReadOpens opens("once.bin");
    const Reading reading = readInProcess(verify, file);
    QCOMPARE(opens.opens(), 1);
    const bool right = password == QStringLiteral("secret");
    QCOMPARE(reading.passed, right);
    QVERIFY(reading.plain == (verify || !right ? QByteArray() : content));
    QCOMPARE(reading.errors.isEmpty(), right);
}

void TestCliReading::aFileSwappedInAfterTheOpenIsNotRead_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("status");
    const QString changed = QStringLiteral(": ") + FileFailure::Changed;
    QTest::newRow("verify, strong") << true << true << ContentReading::NotVerifiedPrefix + FileFailure::Changed;
    QTest::newRow("decrypt --stdout, strong") << false << true << BatchRun::DecryptFailed + changed;
    QTest::newRow("decrypt --stdout, classic") << false << false << BatchRun::DecryptFailed + changed;
}

void TestCliReading::aFileSwappedInAfterTheOpenIsNotRead()
{
    // Another file of the same format and password takes the name right after the file was
    // opened: what is read is the file that was opened and looked at, and the change is reported.
    QFETCH(bool, verify);
    QFETCH(bool, strong);
    QFETCH(QString, status);
    const QString file = pathOf(QStringLiteral("looked.bin"));
    const QString other = pathOf(QStringLiteral("other.bin"));
    const QByteArray first = someBytes(MiB + 10);
    const QByteArray second = QByteArray("another file's content, ") + someBytes(5000);
    encryptFile(file, first, strong);
    encryptFile(other, second, strong);
    const QByteArray secondEncrypted = readAll(other);

    const ReadOpens swap("looked.bin", [&] { QCOMPARE(std::rename(qPrintable(other), qPrintable(file)), 0); });
    const Reading reading = readInProcess(verify, file);
    QVERIFY(readAll(file) == secondEncrypted);
    QVERIFY(reading.plain == (verify ? QByteArray() : first));
    QVERIFY(!reading.passed);
    QVERIFY(reading.out.isEmpty());
    QCOMPARE(reading.errors, QStringLiteral("quorrix-cli: ") + file + QStringLiteral(": ") + status + u'\n');
}

void TestCliReading::aStopAbandonsTheHashInHand_data()
{
    QTest::addColumn<bool>("verify");
    QTest::newRow("verify") << true;
    QTest::newRow("decrypt --stdout") << false;
}

void TestCliReading::aStopAbandonsTheHashInHand()
{
    // A file whose key is dear (16 passes over 96 MiB) and allowed; a stop is asked for from the
    // start, as when a signal came. The command ends while the hash still runs on its own, says
    // nothing and writes nothing, instead of waiting for the hash.
    QFETCH(bool, verify);
    QTRY_COMPARE_WITH_TIMEOUT(unfinishedWork(), 0, 120000); // a hash abandoned by the row before
    const QString file = pathOf(QStringLiteral("dear.bin"));
    writeAll(file, "dear content");
    StrongParameters dear;
    dear.passes = 16;
    dear.memoryKiB = 96 * 1024;
    dear.runSalt.fill(7);
    // Under a key nobody knows: the hash is abandoned before it could tell.
    const RunKey unknown = RunKey::fromDerived(dear, SecretBytes(RunKey::Size));
    const StrongResult made = StrongFileCipher().encrypt(file, file, unknown, QStringLiteral("dear.bin"), false);
    QVERIFY2(made.ok(), qPrintable(made.message()));
    const QByteArray encrypted = readAll(file);

    bool stopped = false;
    const Reading reading = readInProcess(verify, file, true, [] { return true; }, &stopped);
    QCOMPARE(unfinishedWork(), 1);
    QVERIFY(!reading.passed);
    QCOMPARE(stopped, !verify);
    QVERIFY(reading.plain.isEmpty());
    QVERIFY(reading.out.isEmpty());
    QCOMPARE(reading.errors, QString());
    QCOMPARE(readAll(file), encrypted);
    QTRY_COMPARE_WITH_TIMEOUT(unfinishedWork(), 0, 120000);
}

void TestCliReading::standardInputIsReadAsAStream_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<qint64>("size");
    QTest::newRow("strong, empty") << true << qint64(0);
    QTest::newRow("strong, one chunk exactly") << true << MiB;
    QTest::newRow("strong, three chunks") << true << 2 * MiB + 7;
    QTest::newRow("classic, within the first 64 KiB") << false << qint64(5000);
    QTest::newRow("classic, beyond them") << false << 2 * MiB + 7;
}

void TestCliReading::standardInputIsReadAsAStream()
{
    // "-" is standard input, here a pipe: no size, no second look, read as it comes. The content
    // comes out whole, and verify passes it, with the lines and statuses of a file.
    QFETCH(bool, strong);
    QFETCH(qint64, size);
    const QString file = pathOf(QStringLiteral("piped.bin"));
    const QByteArray content = someBytes(size);
    encryptFile(file, content, strong);
    const QByteArray encrypted = readAll(file);

    const QStringList printing{QStringLiteral("decrypt"), QStringLiteral("--stdout"), QStringLiteral("-")};
    const Run printed = runCliOn(encrypted, printing);
    QCOMPARE(printed.errors, QString());
    QCOMPARE(printed.exitCode, 0);
    QCOMPARE(printed.out.size(), content.size());
    QVERIFY(printed.out == content);

    const Run verified = runCliOn(encrypted, {QStringLiteral("verify"), QStringLiteral("-")});
    QCOMPARE(verified.errors, QString());
    QCOMPARE(verified.exitCode, 0);
    QCOMPARE(QString::fromUtf8(verified.out),
             QStringLiteral("-: ") + (strong ? ContentReading::VerifiedStrong : ContentReading::VerifiedClassic) +
                 u'\n');

    const Run wrong = runProcess(program(), printing, QStringLiteral("wrong"), encrypted);
    QCOMPARE(wrong.exitCode, 1);
    QVERIFY(wrong.out.isEmpty());
    QCOMPARE(wrong.errors, QStringLiteral("quorrix-cli: -: Invalid Decrypt Password.\n"));
}

void TestCliReading::aStreamIsTrustedOnlyUpToItsDamage_data()
{
    // A stream's length shows only as it is read: what comes before the damage is written, each
    // chunk once authenticated, and the status says whether anything is missing.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("a flipped bit in the third chunk") << QStringLiteral("flip") << 2 * MiB << true;
    QTest::newRow("cut inside the second chunk") << QStringLiteral("cut") << MiB << true;
    QTest::newRow("cut after the second chunk") << QStringLiteral("cut at chunk") << 2 * MiB << true;
    QTest::newRow("bytes after the last chunk") << QStringLiteral("append") << 2 * MiB + 4000 << false;
    QTest::newRow("cut inside the header") << QStringLiteral("cut header") << qint64(0) << false;
}

void TestCliReading::aStreamIsTrustedOnlyUpToItsDamage()
{
    QFETCH(QString, change);
    QFETCH(qint64, written);
    QFETCH(bool, incomplete);
    const QString file = pathOf(QStringLiteral("long.bin"));
    const QByteArray content = someBytes(2 * MiB + 4000);
    encryptFile(file, content, true);
    QByteArray stream = readAll(file);
    const qint64 sealedChunk = MiB + 17;
    if (change == u"flip") {
        stream[412 + 2 * sealedChunk + 100] = static_cast<char>(stream[412 + 2 * sealedChunk + 100] ^ 0x01);
    } else if (change == u"cut") {
        stream.truncate(412 + sealedChunk + 1000);
    } else if (change == u"cut at chunk") {
        stream.truncate(412 + 2 * sealedChunk);
    } else if (change == u"append") {
        stream.append("more");
    } else {
        stream.truncate(200);
    }

    const Run result = runCliOn(stream, {QStringLiteral("decrypt"), QStringLiteral("--stdout"), QStringLiteral("-")});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out.size(), written);
    QVERIFY(result.out == content.left(written));
    QCOMPARE(result.errors, QStringLiteral("quorrix-cli: -: The file is damaged or was altered.") +
                                (incomplete ? ContentReading::PartlyWritten : QString()) + u'\n');
    const Run verified = runCliOn(stream, {QStringLiteral("verify"), QStringLiteral("-")});
    QCOMPARE(verified.exitCode, 1);
    QCOMPARE(verified.errors, QStringLiteral("quorrix-cli: -: The file is damaged or was altered.\n"));
}

void TestCliReading::pipesAndLinksAreReadButNeverWritten()
{
    // Through a linked folder, a link to the file, /dev/stdin and a process substitution, each
    // reading command reads the file of either format; decrypting in place still refuses links.
    const QString real = pathOf(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(real));
    const QString strong = real + QStringLiteral("/strong.bin");
    const QString classic = real + QStringLiteral("/classic.txt");
    const QByteArray content = someBytes(MiB + 10);
    encryptFile(strong, content, true);
    encryptFile(classic, content, false);
    const QString folderLink = pathOf(QStringLiteral("linked"));
    const QString fileLink = pathOf(QStringLiteral("strong-link.bin"));
    QVERIFY(QFile::link(real, folderLink));
    QVERIFY(QFile::link(strong, fileLink));
    const QByteArray strongBytes = readAll(strong);

    for (const QString& path : {folderLink + QStringLiteral("/strong.bin"), folderLink + QStringLiteral("/classic.txt"),
                                fileLink}) {
        const Run printed = runCli({QStringLiteral("decrypt"), QStringLiteral("--stdout"), path});
        QCOMPARE(printed.errors, QString());
        QCOMPARE(printed.exitCode, 0);
        QVERIFY(printed.out == content);
        const Run verified = runCli({QStringLiteral("verify"), path});
        QCOMPARE(verified.exitCode, 0);
        QVERIFY(QString::fromUtf8(verified.out).startsWith(path + QStringLiteral(": Verified: ")));
    }
    for (const QString& file : {strong, classic}) {
        const Run piped = runProcess(
            QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"),
             QStringLiteral("\"$0\" decrypt --stdout /dev/stdin <\"$1\" >\"$2\" && \"$0\" verify <(cat \"$1\")"),
             program(), file, pathOf(QStringLiteral("out"))},
            QStringLiteral("secret"));
        QCOMPARE(piped.exitCode, 0);
        QVERIFY(readAll(pathOf(QStringLiteral("out"))) == content);
        QVERIFY(QString::fromUtf8(piped.out).contains(QStringLiteral(": Verified: ")));
    }

    const Run inPlace = runCli({QStringLiteral("decrypt"), fileLink});
    QCOMPARE(inPlace.exitCode, 1);
    QVERIFY(inPlace.errors.contains(FileFailure::SymbolicLink));
    QVERIFY(readAll(strong) == strongBytes);
}

QTEST_GUILESS_MAIN(TestCliReading)
#include "tst_clireading.moc"
