// The file cipher on real files: the format byte for byte, refusals and failures, progress,
// cancellation and the safe replacement of files.

#include "common/yielder.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/filefailure.h"
#include "engine/filereplacement.h"
#include "engine/modcrypt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// Crypt("E", "q", "secret", 0.37), the key text of the password "secret".
const QString SecretKey = QStringLiteral("83879D7093898C");
const QString Untouched = QStringLiteral("untouched");
constexpr qint64 Block = clsBinaryEncryptor::BlockSize;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Bytes that never begin with "ENC".
QByteArray plainBytes(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    if (size > 0) {
        bytes[0] = 'p';
    }
    return bytes;
}

// The body cipher worked out byte by byte, the slow way, to check the block-wise one.
QByteArray referenceEncrypt(const QString& key, const QByteArray& plain)
{
    QByteArray out = "ENC" + QByteArray::number(key.size()) + "_" + key.toLatin1();
    const qint64 length = key.size();
    for (qint64 p = 1; p <= plain.size(); ++p) {
        const int k = (key[static_cast<qsizetype>(p % length)].unicode() & 0xFF) ^ 0x11;
        out.append(static_cast<char>((static_cast<unsigned char>(plain[p - 1]) + k) % 256));
    }
    return out;
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".quorrix-tmp-"));
}

mode_t modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ScriptedYielder final : public Yielder
{
public:
    bool yieldToEvents() override
    {
        ++calls;
        if (log) {
            log->append(QStringLiteral("y"));
        }
        return stopAtCall == 0 || calls < stopAtCall;
    }
    int calls = 0;
    int stopAtCall = 0; // 0: never stop
    QStringList* log = nullptr;
};

// A disk that fills up after a given number of bytes.
class FullDiskEncryptor final : public clsBinaryEncryptor
{
public:
    explicit FullDiskEncryptor(qint64 room)
        : m_room(room)
    {
    }

protected:
    std::error_code writeBytes(int fd, const char* data, std::size_t size) override
    {
        const auto fits = static_cast<std::size_t>(std::min<qint64>(m_room, static_cast<qint64>(size)));
        if (fits > 0) {
            if (const std::error_code error = clsBinaryEncryptor::writeBytes(fd, data, fits)) {
                return error;
            }
            m_room -= static_cast<qint64>(fits);
        }
        return fits < size ? std::error_code(ENOSPC, std::system_category()) : std::error_code();
    }

private:
    qint64 m_room;
};

// Counts every write the cipher makes, and makes none.
class WriteCountingEncryptor final : public clsBinaryEncryptor
{
public:
    int writes = 0;

protected:
    std::error_code writeBytes(int, const char*, std::size_t) override
    {
        ++writes;
        return std::error_code(EROFS, std::system_category());
    }
};

} // namespace

class TestFileCipher : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void fixedVectors_data();
    void fixedVectors();
    void roundTrips_data();
    void roundTrips();
    void handlesFilesOver2GiB();
    void separateSourceAndDestination();

    void encryptRefusals_data();
    void encryptRefusals();
    void decryptRefusals_data();
    void decryptRefusals();
    void checkDecryptAgreesAndWritesNothing_data();
    void checkDecryptAgreesAndWritesNothing();
    void unusableSources_data();
    void unusableSources();
    void unusableDestinations_data();
    void unusableDestinations();

    void progressCadence_data();
    void progressCadence();
    void yieldComesBeforeEachEvent();
    void cancellationLeavesFileIntact_data();
    void cancellationLeavesFileIntact();
    void stopWhileFreeingOldContentStillSucceeds();
    void fullDiskLeavesFileIntact_data();
    void fullDiskLeavesFileIntact();
    void fileChangedDuringWorkIsLeftAlone();

    void symbolicLinkKeptAndTargetReplaced();
    void hardLinkKeepsOldContent_data();
    void hardLinkKeepsOldContent();
    void permissionBitsKept_data();
    void permissionBitsKept();
    void ownerKept();

    void wholeBufferOperations();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileCipher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileCipher::fixedVectors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("encrypted");
    // Worked out independently of this code.
    QTest::newRow("secret") << SecretKey << QByteArray("hello world\n")
                            << QByteArray::fromHex("454e4331345f38333837394437303933383938438a8e9294c446989794958c33");
    QTest::newRow("granite, bytes 0-19")
        << QStringLiteral("839B7F9171AB51C7") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213")
        << QByteArray::fromHex("454e4331365f38333942374639313731414235314337222955295b2d262d28595d2f2c5f343832396539");
    // Key character 0x37 gives key byte 0x26: 0xF0 becomes 0x16; every byte uses it.
    QTest::newRow("one-character key") << QStringLiteral("7") << QByteArray::fromHex("f000ff")
                                       << QByteArray::fromHex("454e43315f37162625");
    // Positions 1, 2, 3, 4 use the second, third, first and second key character.
    QTest::newRow("key order") << QStringLiteral("ABC") << QByteArray(4, '\0')
                               << QByteArray::fromHex("454e43335f41424353525053");
}

void TestFileCipher::fixedVectors()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, encrypted);
    QCOMPARE(modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey, QStringLiteral("secret"), modCrypt::CryptSeed),
             SecretKey);

    const QString file = pathOf(QStringLiteral("f.bin"));
    writeAll(file, plain);
    clsBinaryEncryptor cipher;
    QString message = Untouched;
    QVERIFY(cipher.EncryptFile(file, file, key, message));
    QCOMPARE(readAll(file).toHex(), encrypted.toHex());
    QVERIFY(cipher.DecryptFile(file, file, key, message));
    QCOMPARE(readAll(file), plain);
    QCOMPARE(message, Untouched);
    QVERIFY(cipher.lastFailure().isEmpty());
}

void TestFileCipher::roundTrips_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("key");
    for (const qint64 size : {qint64(1), qint64(2), qint64(3), qint64(499), qint64(500), qint64(1000), Block - 1, Block,
                              Block + 1, 3 * Block + 7}) {
        QTest::addRow("%lld bytes", static_cast<long long>(size)) << size << SecretKey;
    }
    // The longest key whose header stays within 32,767 bytes: "ENC32758_" and the key.
    QTest::newRow("key of 32,758 characters") << 2 * Block + 3 << QString(32758, u'K');
    QTest::newRow("key longer than the file") << qint64(100) << QString(300, u'Z');
}

void TestFileCipher::roundTrips()
{
    QFETCH(qint64, size);
    QFETCH(QString, key);
    const QString file = pathOf(QStringLiteral("data.bin"));
    const QByteArray plain = plainBytes(size);
    writeAll(file, plain);

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    QVERIFY2(cipher.EncryptFile(file, file, key, message), qPrintable(cipher.lastFailure()));
    const QByteArray encrypted = readAll(file);
    QCOMPARE(encrypted.size(), size + 4 + QByteArray::number(key.size()).size() + key.size());
    QVERIFY(encrypted == referenceEncrypt(key, plain));
    QVERIFY2(cipher.DecryptFile(file, file, key, message), qPrintable(cipher.lastFailure()));
    QVERIFY(readAll(file) == plain);
    QCOMPARE(message, Untouched);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::handlesFilesOver2GiB()
{
    // A sparse file just over 2 GiB with marks at its end: the positions past 2^31 must be
    // enciphered with the right key character and come back.
    const QString file = pathOf(QStringLiteral("big.bin"));
    const qint64 size = (qint64(1) << 31) + 1234;
    const QByteArray tail = "tail bytes past two gibibytes";
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write("p") == 1);
        QVERIFY(out.seek(size - tail.size()));
        QVERIFY(out.write(tail) == tail.size());
    }
    QCOMPARE(QFileInfo(file).size(), size);

    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY2(cipher.EncryptFile(file, file, SecretKey, message), qPrintable(cipher.lastFailure()));
    const qint64 header = 4 + 2 + SecretKey.size();
    QCOMPARE(QFileInfo(file).size(), size + header);
    {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QVERIFY(in.seek(header + size - tail.size()));
        const QByteArray got = in.read(tail.size());
        for (qint64 i = 0; i < tail.size(); ++i) {
            const qint64 p = size - tail.size() + 1 + i;
            const int k = (SecretKey[static_cast<qsizetype>(p % SecretKey.size())].unicode() & 0xFF) ^ 0x11;
            QCOMPARE(static_cast<unsigned char>(got[i]), static_cast<unsigned char>((tail[i] + k) % 256));
        }
    }
    QVERIFY2(cipher.DecryptFile(file, file, SecretKey, message), qPrintable(cipher.lastFailure()));
    QCOMPARE(QFileInfo(file).size(), size);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.read(1), QByteArray("p"));
    QVERIFY(in.seek(size - tail.size()));
    QCOMPARE(in.read(tail.size()), tail);
}

void TestFileCipher::separateSourceAndDestination()
{
    const QString plainFile = pathOf(QStringLiteral("a.txt"));
    const QString encryptedFile = pathOf(QStringLiteral("a.enc"));
    const QString restoredFile = pathOf(QStringLiteral("a.out"));
    const QByteArray plain = plainBytes(5000);
    writeAll(plainFile, plain);
    writeAll(restoredFile, "an older file that gets replaced, longer than nothing at all");

    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(plainFile, encryptedFile, SecretKey, message));
    QVERIFY(readAll(plainFile) == plain);
    QVERIFY(readAll(encryptedFile) == referenceEncrypt(SecretKey, plain));
    QVERIFY(cipher.DecryptFile(encryptedFile, restoredFile, SecretKey, message));
    QVERIFY(readAll(restoredFile) == plain);
}

void TestFileCipher::encryptRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("message");

    const QString already = clsBinaryEncryptor::AlreadyEncryptedMessage;
    QTest::newRow("begins with ENC") << QByteArray("ENCODED text") << SecretKey << false << already;
    QTest::newRow("just ENC") << QByteArray("ENC") << SecretKey << false << already;
    QTest::newRow("ENC checked before an empty key") << QByteArray("ENC1_x") << QString() << false << already;
    QTest::newRow("lower-case enc is plain") << QByteArray("encoded") << SecretKey << true << QString();
    QTest::newRow("one byte") << QByteArray("E") << SecretKey << true << QString();
    QTest::newRow("two bytes") << QByteArray("EN") << SecretKey << true << QString();
    QTest::newRow("empty file") << QByteArray() << SecretKey << false << QString();
    QTest::newRow("empty key") << QByteArray("plain") << QString() << false << QString();
    QTest::newRow("key over 32,767") << QByteArray("plain") << QString(32768, u'A') << false << QString();
    // Its header would be 32,768 bytes, which decryption refuses: the file could never come back.
    QTest::newRow("header would be too long") << QByteArray("plain") << QString(32759, u'A') << false << QString();
}

void TestFileCipher::encryptRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(bool, done);
    QFETCH(QString, message);
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, content);

    clsBinaryEncryptor cipher;
    QString given = Untouched;
    QCOMPARE(cipher.EncryptFile(file, file, key, given), done);
    QCOMPARE(given, message.isEmpty() ? Untouched : message);
    if (!done) {
        QCOMPARE(readAll(file), content);
        QCOMPARE(cipher.lastFailure().isEmpty(), !message.isEmpty());
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::decryptRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("plain"); // what a successful row gives

    const QString notEncrypted = clsBinaryEncryptor::NotEncryptedMessage;
    const QString invalid = clsBinaryEncryptor::InvalidPasswordMessage;
    const QByteArray key = SecretKey.toLatin1();
    const QByteArray valid = referenceEncrypt(SecretKey, "body!");
    const QByteArray body = valid.mid(20);

    QTest::newRow("one byte") << QByteArray("E") << SecretKey << notEncrypted << QByteArray();
    QTest::newRow("two bytes") << QByteArray("EN") << SecretKey << notEncrypted << QByteArray();
    QTest::newRow("lower-case enc") << QByteArray("enc14_") + key + body << SecretKey << notEncrypted << QByteArray();
    QTest::newRow("plain text") << QByteArray("plain text") << SecretKey << notEncrypted << QByteArray();
    QTest::newRow("empty file") << QByteArray() << SecretKey << QString() << QByteArray();
    QTest::newRow("no separator") << QByteArray("ENC14") + key + body << SecretKey << QString() << QByteArray();
    QTest::newRow("key cut short") << QByteArray("ENC14_8387") << SecretKey << QString() << QByteArray();
    QTest::newRow("key length over 32,767")
        << QByteArray("ENC32768_") + key + body << SecretKey << QString() << QByteArray();
    QTest::newRow("forty digits of length")
        << QByteArray("ENC") + QByteArray(40, '9') + "_" + key + body << SecretKey << QString() << QByteArray();
    QTest::newRow("wrong password") << valid << QStringLiteral("83879D7093898D") << invalid << QByteArray();
    QTest::newRow("header only") << QByteArray("ENC14_") + key << SecretKey << QString() << QByteArray();
    QTest::newRow("header only, wrong password")
        << QByteArray("ENC14_") + key << QStringLiteral("839B7F9171AB51C7") << invalid << QByteArray();
    const QByteArray longHeader = QByteArray("ENC") + QByteArray(32760, '0') + "14_" + key + body;
    QTest::newRow("header over 32,767") << longHeader << SecretKey << QString() << QByteArray();
    QTest::newRow("header over 32,767, wrong password")
        << longHeader << QStringLiteral("839B7F9171AB51C7") << invalid << QByteArray();
    QTest::newRow("separator right after ENC") << QByteArray("ENC_") + body << SecretKey << invalid << QByteArray();
    QTest::newRow("separator 2 MiB in") << QByteArray("ENC") + QByteArray(2 * 1024 * 1024, 'x') + "_" + body
                                        << SecretKey << invalid << QByteArray();
    QTest::newRow("stored and given key empty") << QByteArray("ENC0_") + body << QString() << QString() << QByteArray();
    // The length text is read leniently: leading digits count, the rest is ignored.
    QTest::newRow("leading zeros") << QByteArray("ENC0014_") + key + body << SecretKey << QString()
                                   << QByteArray("body!");
    QTest::newRow("letters after the digits")
        << QByteArray("ENC14abc_") + key + body << SecretKey << QString() << QByteArray("body!");
    // The body is deciphered with the given key text; the check compares what both decode to.
    QTest::newRow("stored key with lower-case digits")
        << QByteArray("ENC14_") + key.toLower() + body << SecretKey << QString() << QByteArray("body!");
}

void TestFileCipher::decryptRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, message);
    QFETCH(QByteArray, plain);
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, content);

    clsBinaryEncryptor cipher;
    QString given = Untouched;
    const bool done = cipher.DecryptFile(file, file, key, given);
    QCOMPARE(done, !plain.isEmpty());
    if (done) {
        QCOMPARE(readAll(file), plain);
    } else {
        QCOMPARE(given, message.isEmpty() ? Untouched : message);
        QCOMPARE(cipher.lastFailure().isEmpty(), !message.isEmpty());
        QVERIFY(readAll(file) == content);
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::checkDecryptAgreesAndWritesNothing_data()
{
    decryptRefusals_data();
    // Long enough for progress events, had the check deciphered anything.
    QTest::newRow("3000-byte body") << referenceEncrypt(SecretKey, plainBytes(3000)) << SecretKey << QString()
                                    << plainBytes(3000);
}

void TestFileCipher::checkDecryptAgreesAndWritesNothing()
{
    // The check gives DecryptFile's answer, message and failure for every header, and leaves the
    // folder exactly as it was: no write, no temporary file, no yield, no progress event.
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, message);
    QFETCH(QByteArray, plain);
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, content);
    const QFileInfo before(file);
    const QDateTime modified = before.lastModified();

    WriteCountingEncryptor checker;
    ScriptedYielder yielder;
    checker.setYielder(&yielder);
    QSignalSpy events(&checker, &clsBinaryEncryptor::DecryptProgress);
    QString checked = Untouched;
    const bool accepted = checker.CheckDecrypt(file, key, checked);
    QCOMPARE(accepted, !plain.isEmpty());
    QCOMPARE(checked, message.isEmpty() ? Untouched : message);
    QCOMPARE(checker.writes, 0);
    QCOMPARE(yielder.calls, 0);
    QCOMPARE(events.count(), 0);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("f")});
    QVERIFY(readAll(file) == content);
    QCOMPARE(QFileInfo(file).lastModified(), modified);

    // DecryptFile on the same file says the same.
    clsBinaryEncryptor cipher;
    QString decrypted = Untouched;
    QCOMPARE(cipher.DecryptFile(file, file, key, decrypted), accepted);
    QCOMPARE(decrypted, checked);
    QCOMPARE(cipher.lastFailure(), checker.lastFailure());
    QCOMPARE(checker.lastCallCancelled(), false);
}

void TestFileCipher::unusableSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
    QTest::newRow("empty path") << QStringLiteral("empty");
}

void TestFileCipher::unusableSources()
{
    QFETCH(QString, kind);
    QString path = pathOf(kind);
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(kind));
    } else if (kind == QLatin1String("fifo")) {
        // Nobody ever writes to it: reading it would block for good.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    } else if (kind == QLatin1String("empty")) {
        path.clear();
    }

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    QVERIFY(!cipher.EncryptFile(path, path, SecretKey, message));
    QVERIFY(!cipher.lastFailure().isEmpty());
    QVERIFY(!cipher.DecryptFile(path, path, SecretKey, message));
    QVERIFY(!cipher.lastFailure().isEmpty());
    QVERIFY(!cipher.ReadBinaryArray(path).has_value());
    QVERIFY(!cipher.CheckDecrypt(path, SecretKey, message));
    QVERIFY(!cipher.lastFailure().isEmpty());
    QCOMPARE(message, Untouched);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::unusableDestinations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only file") << QStringLiteral("readonly") << FileFailure::ReadOnly;
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("Is a directory");
    QTest::newRow("fifo") << QStringLiteral("fifo") << FileFailure::NotRegular;
    QTest::newRow("missing folder") << QStringLiteral("nofolder") << QStringLiteral("No such file or directory");
    QTest::newRow("dangling link") << QStringLiteral("dangling") << QStringLiteral("No such file or directory");
}

void TestFileCipher::unusableDestinations()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    const QString source = pathOf(QStringLiteral("source.txt"));
    const QByteArray plain = plainBytes(3000);
    writeAll(source, plain);
    QString destination = pathOf(QStringLiteral("dest"));
    const QByteArray destinationBytes = "the destination's own bytes";
    const QByteArray encodedDestination = QFile::encodeName(destination);
    if (kind == QLatin1String("readonly")) {
        writeAll(destination, destinationBytes);
        QCOMPARE(::chmod(encodedDestination.constData(), 0444), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("dest")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(encodedDestination.constData(), 0600), 0);
    } else if (kind == QLatin1String("nofolder")) {
        destination = pathOf(QStringLiteral("no/such/dest"));
    } else if (kind == QLatin1String("dangling")) {
        QCOMPARE(::symlink("nowhere", encodedDestination.constData()), 0);
    }

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    QVERIFY(!cipher.EncryptFile(source, destination, SecretKey, message));
    QCOMPARE(cipher.lastFailure(), failure);
    QCOMPARE(message, Untouched);
    QVERIFY(readAll(source) == plain);
    if (kind == QLatin1String("readonly")) {
        QCOMPARE(readAll(destination), destinationBytes);
        QCOMPARE(modeOf(destination), mode_t(0444));
        // In place too: a read-only file is refused, not replaced.
        QVERIFY(!cipher.EncryptFile(destination, destination, SecretKey, message));
        QCOMPARE(readAll(destination), destinationBytes);
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::progressCadence_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("positions");
    QTest::newRow("1 byte") << qint64(1) << QList<qint64>{};
    QTest::newRow("499 bytes") << qint64(499) << QList<qint64>{};
    QTest::newRow("500 bytes") << qint64(500) << QList<qint64>{500};
    QTest::newRow("1000 bytes") << qint64(1000) << QList<qint64>{500, 1000};
    QTest::newRow("1499 bytes") << qint64(1499) << QList<qint64>{500, 1000};
    QList<qint64> acrossBlocks;
    for (qint64 p = 500; p <= Block + 1600; p += 500) {
        acrossBlocks.append(p);
    }
    QTest::newRow("across a block boundary") << Block + 1600 << acrossBlocks;
}

void TestFileCipher::progressCadence()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, positions);
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(size));

    clsBinaryEncryptor cipher;
    QSignalSpy encrypting(&cipher, &clsBinaryEncryptor::EncryptProgress);
    QSignalSpy decrypting(&cipher, &clsBinaryEncryptor::DecryptProgress);
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    for (QSignalSpy* spy : {&encrypting, &decrypting}) {
        QCOMPARE(spy->size(), positions.size());
        for (qsizetype i = 0; i < positions.size(); ++i) {
            QCOMPARE(spy->at(i).at(0).toLongLong(), positions[i]);
            QCOMPARE(spy->at(i).at(1).toLongLong(), size);
        }
    }

    // With only a yield and no listener, the yields keep the same cadence.
    ScriptedYielder yielder;
    clsBinaryEncryptor quiet;
    quiet.setYielder(&yielder);
    QVERIFY(quiet.EncryptFile(file, file, SecretKey, message));
    QCOMPARE(yielder.calls, positions.size());
}

void TestFileCipher::yieldComesBeforeEachEvent()
{
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(1000));
    QStringList log;
    ScriptedYielder yielder;
    yielder.log = &log;
    clsBinaryEncryptor cipher;
    cipher.setYielder(&yielder);
    connect(&cipher, &clsBinaryEncryptor::EncryptProgress, this,
            [&](qint64 p, qint64 max) { log.append(QStringLiteral("e%1/%2").arg(p).arg(max)); });
    connect(&cipher, &clsBinaryEncryptor::DecryptProgress, this,
            [&](qint64 p, qint64 max) { log.append(QStringLiteral("d%1/%2").arg(p).arg(max)); });
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    QCOMPARE(log, QStringList({"y", "e500/1000", "y", "e1000/1000", "y", "d500/1000", "y", "d1000/1000"}));
}

void TestFileCipher::cancellationLeavesFileIntact_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<int>("stopAtCall");
    QTest::newRow("encrypt, first yield") << true << 1;
    QTest::newRow("encrypt, in the third block") << true << 5000;
    QTest::newRow("decrypt, first yield") << false << 1;
    QTest::newRow("decrypt, in the third block") << false << 5000;
}

void TestFileCipher::cancellationLeavesFileIntact()
{
    QFETCH(bool, encrypting);
    QFETCH(int, stopAtCall);
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray plain = plainBytes(3 * Block);
    const QByteArray content = encrypting ? plain : referenceEncrypt(SecretKey, plain);
    writeAll(file, content);

    ScriptedYielder yielder;
    yielder.stopAtCall = stopAtCall;
    clsBinaryEncryptor cipher;
    cipher.setYielder(&yielder);
    QSignalSpy events(&cipher,
                      encrypting ? &clsBinaryEncryptor::EncryptProgress : &clsBinaryEncryptor::DecryptProgress);
    QString message = Untouched;
    const bool done = encrypting ? cipher.EncryptFile(file, file, SecretKey, message)
                                 : cipher.DecryptFile(file, file, SecretKey, message);
    QVERIFY(!done);
    QVERIFY(cipher.lastCallCancelled());
    QCOMPARE(cipher.lastFailure(), FileFailure::Cancelled);
    QCOMPARE(message, Untouched);
    QCOMPARE(yielder.calls, stopAtCall);
    QCOMPARE(events.size(), stopAtCall - 1);
    QVERIFY(readAll(file) == content);
    QVERIFY(leftovers(m_dir->path()).isEmpty());

    // The next call starts afresh.
    yielder.stopAtCall = 0;
    QVERIFY(encrypting ? cipher.EncryptFile(file, file, SecretKey, message)
                       : cipher.DecryptFile(file, file, SecretKey, message));
    QVERIFY(!cipher.lastCallCancelled());
}

void TestFileCipher::stopWhileFreeingOldContentStillSucceeds()
{
    // A file just over one freeing step, so that the old content is freed in two steps with one
    // yield between them. That yield answers false: the new content is already in place, so the
    // call must still succeed and not count as cancelled.
    const QString file = pathOf(QStringLiteral("f"));
    const qint64 size = FileReplacement::ReleaseStep + 1000;
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write("p") == 1);
        QVERIFY(out.resize(size));
    }
    const qint64 bodyYields = size / clsBinaryEncryptor::ProgressInterval;

    ScriptedYielder yielder;
    yielder.stopAtCall = static_cast<int>(bodyYields) + 1;
    clsBinaryEncryptor cipher;
    cipher.setYielder(&yielder);
    QString message = Untouched;
    QVERIFY2(cipher.EncryptFile(file, file, SecretKey, message), qPrintable(cipher.lastFailure()));
    QVERIFY(!cipher.lastCallCancelled());
    QCOMPARE(yielder.calls, bodyYields + 1);
    QCOMPARE(message, Untouched);
    QVERIFY(leftovers(m_dir->path()).isEmpty());

    yielder.stopAtCall = 0;
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.size(), size);
    const QByteArray back = in.readAll();
    QCOMPARE(back.at(0), 'p');
    QCOMPARE(back.count('\0'), size - 1);
}

void TestFileCipher::fullDiskLeavesFileIntact_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<qint64>("room");
    QTest::newRow("encrypt, no room") << true << qint64(0);
    QTest::newRow("encrypt, inside the header") << true << qint64(10);
    QTest::newRow("encrypt, midway") << true << qint64(Block + Block / 2);
    QTest::newRow("encrypt, one byte short") << true << qint64(2 * Block + 19);
    QTest::newRow("decrypt, no room") << false << qint64(0);
    QTest::newRow("decrypt, midway") << false << qint64(Block + 12345);
}

void TestFileCipher::fullDiskLeavesFileIntact()
{
    QFETCH(bool, encrypting);
    QFETCH(qint64, room);
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray plain = plainBytes(2 * Block);
    const QByteArray content = encrypting ? plain : referenceEncrypt(SecretKey, plain);
    writeAll(file, content);

    FullDiskEncryptor cipher(room);
    QString message = Untouched;
    const bool done = encrypting ? cipher.EncryptFile(file, file, SecretKey, message)
                                 : cipher.DecryptFile(file, file, SecretKey, message);
    QVERIFY(!done);
    QCOMPARE(message, Untouched);
    QCOMPARE(cipher.lastFailure(), QStringLiteral("No space left on device"));
    QVERIFY(!cipher.lastCallCancelled());
    QVERIFY(readAll(file) == content);
    QVERIFY(leftovers(m_dir->path()).isEmpty());

    // The whole-buffer save goes through the same replacement.
    FullDiskEncryptor saver(100);
    QVERIFY(!saver.SaveBinaryArray(file, plain, true, SecretKey));
    QVERIFY(readAll(file) == content);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::fileChangedDuringWorkIsLeftAlone()
{
    // Another program appends to the file while it is being encrypted: its bytes must survive.
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray plain = plainBytes(2 * Block);
    writeAll(file, plain);

    clsBinaryEncryptor cipher;
    bool appended = false;
    connect(&cipher, &clsBinaryEncryptor::EncryptProgress, this, [&](qint64, qint64) {
        if (!appended) {
            appended = true;
            QFile other(file);
            QVERIFY(other.open(QIODevice::Append));
            other.write("appended");
        }
    });
    QString message = Untouched;
    QVERIFY(!cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(appended);
    QCOMPARE(message, Untouched);
    QCOMPARE(cipher.lastFailure(), FileFailure::Changed);
    QVERIFY(readAll(file) == plain + "appended");
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::symbolicLinkKeptAndTargetReplaced()
{
    QDir root(m_dir->path());
    QVERIFY(root.mkdir(QStringLiteral("real")));
    QVERIFY(root.mkdir(QStringLiteral("links")));
    const QString target = pathOf(QStringLiteral("real/data.txt"));
    const QString link = pathOf(QStringLiteral("links/data.txt"));
    const QByteArray plain = plainBytes(2000);
    writeAll(target, plain);
    QCOMPARE(::symlink("../real/data.txt", QFile::encodeName(link).constData()), 0);

    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(link, link, SecretKey, message));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QVERIFY(readAll(target) == referenceEncrypt(SecretKey, plain));
    QVERIFY(cipher.DecryptFile(link, link, SecretKey, message));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(readAll(target) == plain);
    QVERIFY(leftovers(pathOf(QStringLiteral("real"))).isEmpty());
    QVERIFY(leftovers(pathOf(QStringLiteral("links"))).isEmpty());
}

void TestFileCipher::hardLinkKeepsOldContent_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("encrypt in place") << true << true;
    QTest::newRow("encrypt to another file") << true << false;
    QTest::newRow("decrypt in place") << false << true;
}

void TestFileCipher::hardLinkKeepsOldContent()
{
    // The replaced file's old content is freed only when no name refers to it any more: another
    // hard link to it keeps every byte.
    QFETCH(bool, encrypting);
    QFETCH(bool, inPlace);
    const QByteArray plain = plainBytes(3 * Block + 17);
    const QByteArray encrypted = referenceEncrypt(SecretKey, plain);
    const QString source = pathOf(QStringLiteral("source"));
    const QString destination = inPlace ? source : pathOf(QStringLiteral("destination"));
    const QString link = pathOf(QStringLiteral("link"));
    const QByteArray old = inPlace ? (encrypting ? plain : encrypted) : plainBytes(2 * Block, 99);
    writeAll(source, encrypting ? plain : encrypted);
    if (!inPlace) {
        writeAll(destination, old);
    }
    QCOMPARE(::link(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);

    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(encrypting ? cipher.EncryptFile(source, destination, SecretKey, message)
                       : cipher.DecryptFile(source, destination, SecretKey, message));
    QVERIFY(readAll(destination) == (encrypting ? encrypted : plain));
    QVERIFY(readAll(link) == old);
    if (!inPlace) {
        QVERIFY(readAll(source) == plain);
    }
}

void TestFileCipher::permissionBitsKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    for (const int mask : {022, 077}) {
        for (const int mode : {0600, 0644, 0640, 0755}) {
            QTest::addRow("mode %o, umask %03o", mode, mask) << mode << mask;
        }
    }
}

void TestFileCipher::permissionBitsKept()
{
    QFETCH(int, mode);
    QFETCH(int, mask);
    const mode_t previousMask = ::umask(static_cast<mode_t>(mask));
    const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });

    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(700));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode)), 0);
    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    QCOMPARE(modeOf(file), static_cast<mode_t>(mode));
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    QCOMPARE(modeOf(file), static_cast<mode_t>(mode));

    // A destination that did not exist gets the usual mode of a new file.
    const QString fresh = pathOf(QStringLiteral("fresh"));
    QVERIFY(cipher.EncryptFile(file, fresh, SecretKey, message));
    QCOMPARE(modeOf(fresh), static_cast<mode_t>(0666 & ~mask));
}

void TestFileCipher::ownerKept()
{
    if (::geteuid() != 0) {
        QSKIP("Giving a file to another owner needs root.");
    }
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(700));
    const QByteArray encoded = QFile::encodeName(file);
    QCOMPARE(::chown(encoded.constData(), 4321, 4322), 0);
    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    struct stat st = {};
    QCOMPARE(::stat(encoded.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(st.st_gid, gid_t(4322));
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    QCOMPARE(::stat(encoded.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(st.st_gid, gid_t(4322));
}

void TestFileCipher::wholeBufferOperations()
{
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray data = plainBytes(1234);
    clsBinaryEncryptor cipher;

    QVERIFY(cipher.SaveBinaryArray(file, data, true, SecretKey));
    QCOMPARE(readAll(file), QByteArray("ENC14_") + SecretKey.toLatin1() + data);
    const std::optional<QByteArray> read = cipher.ReadBinaryArray(file);
    QVERIFY(read.has_value());
    QCOMPARE(*read, QByteArray("ENC14_") + SecretKey.toLatin1() + data);

    QVERIFY(cipher.SaveBinaryArray(file, data, false, SecretKey));
    QCOMPARE(readAll(file), data);

    writeAll(file, QByteArray());
    QVERIFY(!cipher.ReadBinaryArray(file).has_value());
    QCOMPARE(cipher.lastFailure(), FileFailure::Empty);

    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    QVERIFY(!cipher.SaveBinaryArray(file, data, false, SecretKey));
    QCOMPARE(cipher.lastFailure(), FileFailure::ReadOnly);
    QCOMPARE(readAll(file), QByteArray());
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestFileCipher)
#include "tst_filecipher.moc"
