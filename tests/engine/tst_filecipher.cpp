// The file cipher on real files: the format byte for byte, refusals and failures, progress,
// cancellation and the safe replacement of files: links never followed, hard-linked files
// refused, owner, group, attributes and ACLs kept, readers keeping the old bytes, the lock, and
// names never replaced.

#include "common/yielder.h"
#include "engine/cipherresult.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/modcrypt.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/filereplacement.h"
#include "fileio/folderofpath.h"
#include "fileio/pendingreplacement.h"
#include "fulldiskwriter.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <grp.h>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Crypt("E", "q", "secret", 0.37), the key text of the password "secret".
const QString SecretKey = QStringLiteral("83879D7093898C");
const QString Untouched = QStringLiteral("untouched");
constexpr qint64 Block = clsBinaryEncryptor::BlockSize;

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

mode_t modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs a command-line tool; its output, or nothing when it could not run or failed.
std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Every extended attribute of the file itself (not of a link's target), by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QMap<QByteArray, QByteArray> attributes;
    QByteArray names(65536, Qt::Uninitialized);
    const ssize_t length = ::llistxattr(encoded.constData(), names.data(), static_cast<std::size_t>(names.size()));
    for (const QByteArray& name : names.left(std::max<ssize_t>(length, 0)).split('\0')) {
        if (name.isEmpty()) {
            continue;
        }
        QByteArray value(65536, Qt::Uninitialized);
        const ssize_t size =
            ::lgetxattr(encoded.constData(), name.constData(), value.data(), static_cast<std::size_t>(value.size()));
        attributes.insert(name, size < 0 ? QByteArray("<unreadable>") : value.left(size));
    }
    return attributes;
}

// A user and a group the tests run as: nobody, and a group made up for a shared folder.
constexpr uid_t Nobody = 65534;
constexpr gid_t Team = 4242;

// Runs work in a child process that has become the given user, with the given groups (the first
// is its primary group), and gives back the text the work returned.
QString runAsUser(uid_t user, const std::vector<gid_t>& groups, const std::function<QString()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return QStringLiteral("no pipe");
    }
    DeferredClose::drain();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString result = QStringLiteral("could not become the user");
        if (::setgroups(groups.size(), groups.data()) == 0 && ::setgid(groups.front()) == 0 && ::setuid(user) == 0) {
            result = work();
        }
        const QByteArray bytes = result.toUtf8();
        [[maybe_unused]] const ssize_t written = ::write(channel[1], bytes.constData(), bytes.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof(buffer))) > 0;) {
        bytes.append(buffer, got);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child < 0 ? QStringLiteral("no child") : QString::fromUtf8(bytes);
}

// Another process holding the file's exclusive lock, until the object goes.
class LockHolder
{
public:
    explicit LockHolder(const QString& path)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        const QByteArray encoded = QFile::encodeName(path);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(encoded.constData(), O_RDONLY);
            const char answer = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t sent = ::write(ready[1], &answer, 1);
            char ignored;
            [[maybe_unused]] const ssize_t got = ::read(release[0], &ignored, 1); // until the parent closes it
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char answer = 'n';
        m_holding = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder()
    {
        ::close(m_release);
        if (m_child > 0) {
            ::waitpid(m_child, nullptr, 0);
        }
    }
    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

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

// Counts every write the cipher makes, and makes none.
struct WriteCounter
{
    int writes = 0;

    FileReplacement::Writer writer()
    {
        return [this](int, const char*, std::size_t) {
            ++writes;
            return std::error_code(EROFS, std::system_category());
        };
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
    void closingDuringTheLastSyncLeavesOneWholeFile();
    void fullDiskLeavesFileIntact_data();
    void fullDiskLeavesFileIntact();
    void fileChangedDuringWorkIsLeftAlone_data();
    void fileChangedDuringWorkIsLeftAlone();
    void sourceAppendedWhileDecryptedElsewhereIsLeftAlone();

    void symbolicLinksNeverFollowed_data();
    void symbolicLinksNeverFollowed();
    void foldersOnTheWayNeverFollowed_data();
    void foldersOnTheWayNeverFollowed();
    void hardLinkedFilesRefused_data();
    void hardLinkedFilesRefused();
    void attributesAndAclKept_data();
    void attributesAndAclKept();
    void folderDefaultAclNotAdded();
    void ownerGroupAndAttributesAsAnotherUser_data();
    void ownerGroupAndAttributesAsAnotherUser();
    void readerKeepsOldBytes();
    void noDescriptorLeftOpen();
    void lockedFileIsInUse_data();
    void lockedFileIsInUse();
    void lockHeldForTheCallOnly();
    void pendingContentTakesTheNameOnlyWhenCompleted_data();
    void pendingContentTakesTheNameOnlyWhenCompleted();
    void newNameNeverReplaced_data();
    void newNameNeverReplaced();

    void permissionBitsKept_data();
    void permissionBitsKept();
    void ownerKept();

    void wholeBufferOperations();

    void resultNamesTheOutcome_data();
    void resultNamesTheOutcome();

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
    const QByteArray strongMagic("\x89QRX\r\n\x1a\n", 8);
    QTest::newRow("a strong file") << strongMagic + QByteArray(500, 'x') << SecretKey << false << already;
    QTest::newRow("just the strong magic") << strongMagic << SecretKey << false << already;
    QTest::newRow("the strong magic cut short is plain") << strongMagic.left(7) << SecretKey << true << QString();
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

    WriteCounter counter;
    clsBinaryEncryptor checker(counter.writer());
    ScriptedYielder yielder;
    checker.setYielder(&yielder);
    QSignalSpy events(&checker, &clsBinaryEncryptor::DecryptProgress);
    QString checked = Untouched;
    const bool accepted = checker.CheckDecrypt(file, key, checked);
    QCOMPARE(accepted, !plain.isEmpty());
    QCOMPARE(checked, message.isEmpty() ? Untouched : message);
    QCOMPARE(counter.writes, 0);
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

void TestFileCipher::closingDuringTheLastSyncLeavesOneWholeFile()
{
    // Big enough for the last sync to run beside the caller, which keeps yielding; from the last
    // progress event on every yield says that the program is closing. Whether a yield comes
    // depends on how long the disk takes, and either way the file is whole: the new content when
    // the sync finished without a yield, the old one untouched when a yield stopped the call.
    const QString file = pathOf(QStringLiteral("big"));
    const QByteArray plain = plainBytes(FileReplacement::WriteBehindLimit + 3 * Block);
    writeAll(file, plain);

    struct ClosingYielder final : Yielder
    {
        bool yieldToEvents() override
        {
            stoppedCalls += closing ? 1 : 0;
            return !closing;
        }
        bool closing = false;
        int stoppedCalls = 0;
    } yielder;
    clsBinaryEncryptor cipher;
    cipher.setYielder(&yielder);
    connect(&cipher, &clsBinaryEncryptor::EncryptProgress, this, [&](qint64 done, qint64 max) {
        yielder.closing = done + clsBinaryEncryptor::ProgressInterval > max;
    });
    const CipherResult result = cipher.encrypt(file, file, SecretKey);
    QVERIFY(yielder.closing);
    if (yielder.stoppedCalls == 0) {
        QVERIFY(result.done());
        QVERIFY(readAll(file) == referenceEncrypt(SecretKey, plain));
    } else {
        QVERIFY(result.cancelled());
        QCOMPARE(result.reason, FileFailure::Cancelled);
        QVERIFY(readAll(file) == plain);
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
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

    clsBinaryEncryptor cipher(fullDiskWriter(room));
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
    clsBinaryEncryptor saver(fullDiskWriter(100));
    QVERIFY(!saver.SaveBinaryArray(file, plain, true, SecretKey));
    QVERIFY(readAll(file) == content);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::fileChangedDuringWorkIsLeftAlone_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("appended") << QStringLiteral("append");
    // Same size, and the modification time put back: only the change time shows it.
    QTest::newRow("rewritten, modification time put back") << QStringLiteral("rewrite");
    QTest::newRow("swapped for a symbolic link") << QStringLiteral("link");
    QTest::newRow("swapped for another file") << QStringLiteral("swap");
}

void TestFileCipher::fileChangedDuringWorkIsLeftAlone()
{
    // Another program changes the file while it is being encrypted: what it left must survive.
    QFETCH(QString, change);
    const QString file = pathOf(QStringLiteral("f"));
    const QString moved = pathOf(QStringLiteral("moved"));
    const QString elsewhere = pathOf(QStringLiteral("elsewhere"));
    const QByteArray plain = plainBytes(2 * Block);
    const QByteArray otherBytes = "another program's bytes";
    writeAll(file, plain);
    writeAll(elsewhere, otherBytes);
    const QByteArray encoded = QFile::encodeName(file);
    struct stat before = {};
    QCOMPARE(::stat(encoded.constData(), &before), 0);

    QByteArray expected = plain;
    clsBinaryEncryptor cipher;
    bool changed = false;
    connect(&cipher, &clsBinaryEncryptor::EncryptProgress, this, [&](qint64, qint64) {
        if (changed) {
            return;
        }
        changed = true;
        if (change == QLatin1String("append")) {
            QFile other(file);
            QVERIFY(other.open(QIODevice::Append));
            other.write("appended");
            expected += "appended";
        } else if (change == QLatin1String("rewrite")) {
            const int fd = ::open(encoded.constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, "XXXX", 4, 100), ssize_t(4));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::futimens(fd, times), 0);
            ::close(fd);
            expected.replace(100, 4, "XXXX");
        } else {
            QVERIFY(QFile::rename(file, moved));
            if (change == QLatin1String("link")) {
                QCOMPARE(::symlink("elsewhere", encoded.constData()), 0);
                expected = otherBytes;
            } else {
                writeAll(file, "a new file under the name");
                expected = "a new file under the name";
            }
        }
    });
    QString message = Untouched;
    QVERIFY(!cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(changed);
    QCOMPARE(message, Untouched);
    QCOMPARE(cipher.lastFailure(), FileFailure::Changed);
    QVERIFY(readAll(file) == expected);
    QCOMPARE(readAll(elsewhere), otherBytes);
    if (change == QLatin1String("rewrite")) {
        struct stat after = {};
        QCOMPARE(::stat(encoded.constData(), &after), 0);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
    if (QFileInfo::exists(moved)) {
        QVERIFY(readAll(moved) == plain);
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::sourceAppendedWhileDecryptedElsewhereIsLeftAlone()
{
    // Decrypted into another name, the destination is new, so nothing there can tell that the
    // source changed: only the cipher's own look at the source, after reading it, keeps a new file
    // that lacks what another program appended from taking the name.
    const QString file = pathOf(QStringLiteral("f"));
    const QString target = pathOf(QStringLiteral("g"));
    const QByteArray plain = plainBytes(2 * Block);
    writeAll(file, plain);
    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    bool appended = false;
    connect(&cipher, &clsBinaryEncryptor::DecryptProgress, this, [&](qint64, qint64) {
        QFile other(file);
        if (!appended && other.open(QIODevice::Append)) {
            appended = other.write("appended") == 8;
        }
    });
    message = Untouched;
    QVERIFY(!cipher.DecryptFile(file, target, SecretKey, message));
    QVERIFY(appended);
    QCOMPARE(message, Untouched);
    QCOMPARE(cipher.lastFailure(), FileFailure::Changed);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(readAll(file).endsWith("appended"));
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::foldersOnTheWayNeverFollowed_data()
{
    // The file is d/e/g/f.txt. `link` names the component that is a link to a copy of its folder
    // elsewhere (none: the path leads only through folders); `given` is the path handed over.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("componentWalk");
    const QList<std::tuple<const char*, const char*, const char*>> cases = {
        {"plain folders", "d/e/g/f.txt", ""},
        {"\"..\" back into the same folder", "d/e/g/../g/f.txt", ""},
        {"\"..\" out of a real folder", "d/x/../e/g/f.txt", ""},
        {"\".\" and doubled slashes", "./d//e/./g/f.txt", ""},
        {"link as first component", "d/e/g/f.txt", "d"},
        {"link as middle folder", "d/e/g/f.txt", "d/e"},
        {"link as the file's own folder", "d/e/g/f.txt", "d/e/g"},
        {"link undone by \"..\"", "d/l/../e/g/f.txt", "d/l"},
    };
    for (const bool componentWalk : {false, true}) {
        for (const bool absolute : {false, true}) {
            for (const auto& [name, given, link] : cases) {
                QTest::addRow("%s, %s path, %s", name, absolute ? "absolute" : "relative",
                              componentWalk ? "walked per component" : "opened by the kernel")
                    << QString::fromLatin1(given) << QString::fromLatin1(link) << absolute << componentWalk;
            }
        }
    }
}

void TestFileCipher::foldersOnTheWayNeverFollowed()
{
    // A link anywhere on the way is refused like a link as the file itself: nothing behind it is
    // read or written, and nothing appears there. Without a link the file is found whichever way
    // its path is written; ".." is the real parent, not a link.
    QFETCH(QString, given);
    QFETCH(QString, link);
    QFETCH(bool, absolute);
    QFETCH(bool, componentWalk);
    FolderOfPath::setComponentWalk(componentWalk);
    const auto walkBack = qScopeGuard([] { FolderOfPath::setComponentWalk(false); });
    const QString previousCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto currentBack = qScopeGuard([&] { QDir::setCurrent(previousCurrent); });

    QDir root(m_dir->path());
    QVERIFY(root.mkpath(QStringLiteral("d/e/g")));
    QVERIFY(root.mkpath(QStringLiteral("d/x")));
    QVERIFY(root.mkpath(QStringLiteral("elsewhere/d/e/g")));
    QVERIFY(root.mkpath(QStringLiteral("elsewhere/d/l")));
    const QByteArray plain = plainBytes(1500);
    writeAll(pathOf(QStringLiteral("d/e/g/f.txt")), plain);
    writeAll(pathOf(QStringLiteral("elsewhere/d/e/g/f.txt")), plain);
    if (!link.isEmpty()) {
        if (link != QLatin1String("d/l")) {
            QVERIFY(root.rename(link, link + QStringLiteral(".real")));
        }
        QCOMPARE(::symlink(QFile::encodeName(pathOf(QStringLiteral("elsewhere/") + link)).constData(),
                           QFile::encodeName(pathOf(link)).constData()),
                 0);
    }

    const QString path = absolute ? m_dir->path() + u'/' + given : given;
    clsBinaryEncryptor cipher;
    QString message = Untouched;
    const bool done = cipher.EncryptFile(path, path, SecretKey, message);
    QCOMPARE(message, Untouched);
    QCOMPARE(readAll(pathOf(QStringLiteral("elsewhere/d/e/g/f.txt"))), plain);
    QVERIFY(leftovers(pathOf(QStringLiteral("elsewhere/d/e/g"))).isEmpty());
    if (link.isEmpty()) {
        QVERIFY2(done, qPrintable(cipher.lastFailure()));
        QVERIFY(readAll(pathOf(QStringLiteral("d/e/g/f.txt"))).startsWith("ENC"));
        return;
    }
    QVERIFY(!done);
    QCOMPARE(cipher.lastFailure(), FileFailure::ThroughSymbolicLink);
    QVERIFY(QFileInfo(pathOf(link)).isSymLink());

    // The folder helper says the same for the way alone, and finds the folder once the link is gone.
    FolderOfPath folder;
    const FileStatus refused = folder.open(path);
    QVERIFY(!refused);
    QCOMPARE(refused.error().errnoValue, ELOOP);
    QCOMPARE(refused.error().reason, FileFailure::ThroughSymbolicLink);
    QVERIFY(QFile::remove(pathOf(link)));
    if (link != QLatin1String("d/l")) {
        QVERIFY(root.rename(link + QStringLiteral(".real"), link));
    } else {
        QVERIFY(root.mkdir(link));
    }
    const FileStatus opened = folder.open(path);
    QVERIFY2(opened, qPrintable(opened.error().reason));
    QCOMPARE(folder.leaf(), QByteArray("f.txt"));
    struct stat real = {};
    QCOMPARE(::stat(QFile::encodeName(pathOf(QStringLiteral("d/e/g"))).constData(), &real), 0);
    const FileResult<FolderOfPath::Identity> identity = folder.identity();
    QVERIFY(identity);
    QCOMPARE(identity->device, real.st_dev);
    QCOMPARE(identity->inode, real.st_ino);
    QVERIFY(readAll(pathOf(QStringLiteral("d/e/g/f.txt"))) == plain);
}

void TestFileCipher::symbolicLinksNeverFollowed_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("linkIsSource"); // else the link is the destination of another file
    QTest::addColumn<bool>("dangling");
    QTest::newRow("encrypt a link in place") << QStringLiteral("encrypt") << true << false;
    QTest::newRow("decrypt a link in place") << QStringLiteral("decrypt") << true << false;
    QTest::newRow("check a link") << QStringLiteral("check") << true << false;
    QTest::newRow("encrypt into a link") << QStringLiteral("encrypt") << false << false;
    QTest::newRow("decrypt into a link") << QStringLiteral("decrypt") << false << false;
    QTest::newRow("encrypt into a dangling link") << QStringLiteral("encrypt") << false << true;
}

void TestFileCipher::symbolicLinksNeverFollowed()
{
    // A link is refused wherever it stands: the link, the file it leads to and the file given
    // stay exactly as they were.
    QFETCH(QString, operation);
    QFETCH(bool, linkIsSource);
    QFETCH(bool, dangling);
    QDir root(m_dir->path());
    QVERIFY(root.mkdir(QStringLiteral("real")));
    QVERIFY(root.mkdir(QStringLiteral("links")));
    const QString target = pathOf(QStringLiteral("real/data.txt"));
    const QString link = pathOf(QStringLiteral("links/data.txt"));
    const QString given = pathOf(QStringLiteral("links/given.txt"));
    const QByteArray plain = plainBytes(2000);
    const QByteArray content = operation == QLatin1String("encrypt") ? plain : referenceEncrypt(SecretKey, plain);
    if (!dangling) {
        writeAll(target, content);
    }
    writeAll(given, content);
    QCOMPARE(::symlink("../real/data.txt", QFile::encodeName(link).constData()), 0);

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    const QString source = linkIsSource ? link : given;
    bool done = true;
    if (operation == QLatin1String("encrypt")) {
        done = cipher.EncryptFile(source, link, SecretKey, message);
    } else if (operation == QLatin1String("decrypt")) {
        done = cipher.DecryptFile(source, link, SecretKey, message);
    } else {
        done = cipher.CheckDecrypt(source, SecretKey, message);
    }
    QVERIFY(!done);
    QCOMPARE(cipher.lastFailure(), FileFailure::SymbolicLink);
    QCOMPARE(message, Untouched);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), QFileInfo(target).absoluteFilePath());
    QCOMPARE(QFileInfo::exists(target), !dangling);
    if (!dangling) {
        QVERIFY(readAll(target) == content);
    }
    QVERIFY(readAll(given) == content);
    QVERIFY(leftovers(pathOf(QStringLiteral("real"))).isEmpty());
    QVERIFY(leftovers(pathOf(QStringLiteral("links"))).isEmpty());
}

void TestFileCipher::hardLinkedFilesRefused_data()
{
    QTest::addColumn<bool>("encrypting");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("encrypt in place") << true << true;
    QTest::newRow("decrypt in place") << false << true;
    QTest::newRow("encrypt over another file") << true << false;
}

void TestFileCipher::hardLinkedFilesRefused()
{
    // Replacing one name of a file with other hard links would leave its old content under the
    // others: refused, and every name keeps its bytes.
    QFETCH(bool, encrypting);
    QFETCH(bool, inPlace);
    const QByteArray plain = plainBytes(3 * Block + 17);
    const QByteArray sourceBytes = encrypting ? plain : referenceEncrypt(SecretKey, plain);
    const QString source = pathOf(QStringLiteral("source"));
    const QString destination = inPlace ? source : pathOf(QStringLiteral("destination"));
    const QString link = pathOf(QStringLiteral("link"));
    const QByteArray old = inPlace ? sourceBytes : plainBytes(2 * Block, 99);
    writeAll(source, sourceBytes);
    if (!inPlace) {
        writeAll(destination, old);
    }
    QCOMPARE(::link(QFile::encodeName(destination).constData(), QFile::encodeName(link).constData()), 0);

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    QVERIFY(!(encrypting ? cipher.EncryptFile(source, destination, SecretKey, message)
                         : cipher.DecryptFile(source, destination, SecretKey, message)));
    QCOMPARE(cipher.lastFailure(), FileFailure::HardLinked);
    QCOMPARE(message, Untouched);
    QVERIFY(readAll(destination) == old);
    QVERIFY(readAll(link) == old);
    QVERIFY(readAll(source) == sourceBytes);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::attributesAndAclKept_data()
{
    QTest::addColumn<bool>("newName");
    QTest::newRow("encrypt and decrypt in place") << false;
    QTest::newRow("decrypt into a new name") << true;
}

void TestFileCipher::attributesAndAclKept()
{
    // Every extended attribute comes through exactly, the ACL too, and the group bits (the ACL's
    // mask) do not widen.
    QFETCH(bool, newName);
    const QString file = pathOf(QStringLiteral("pay.txt"));
    writeAll(file, plainBytes(5000));
    const QByteArray encoded = QFile::encodeName(file);
    QCOMPARE(::chmod(encoded.constData(), 0600), 0);
    if (::setxattr(encoded.constData(), "user.note", "keep me", 7, 0) != 0 ||
        ::setxattr(encoded.constData(), "user.empty", "", 0, 0) != 0) {
        QSKIP(qPrintable(
            QStringLiteral("The temporary folder takes no user attributes: %1").arg(FileFailure::describe(errno))));
    }
    if (!runTool(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:nobody:r"), file})) {
        QSKIP("setfacl could not give the file an ACL (no ACL support, or no setfacl).");
    }
    const std::optional<QString> acl = runTool(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), file});
    QVERIFY(acl && acl->contains(QStringLiteral("user:nobody:r--")));
    const QMap<QByteArray, QByteArray> attributes = attributesOf(file);
    QVERIFY(attributes.contains("system.posix_acl_access"));
    QCOMPARE(attributes.value("user.note"), QByteArray("keep me"));
    const mode_t mode = modeOf(file);

    const auto sameAccess = [&](const QString& path) {
        QCOMPARE(runTool(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), path}), acl);
        QCOMPARE(attributesOf(path), attributes);
        QCOMPARE(modeOf(path), mode);
    };
    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY2(cipher.EncryptFile(file, file, SecretKey, message), qPrintable(cipher.lastFailure()));
    sameAccess(file);
    const QString restored = newName ? pathOf(QStringLiteral("restored.txt")) : file;
    QVERIFY2(cipher.DecryptFile(file, restored, SecretKey, message), qPrintable(cipher.lastFailure()));
    sameAccess(restored);
    QVERIFY(leftovers(m_dir->path()).isEmpty());
}

void TestFileCipher::folderDefaultAclNotAdded()
{
    // A new file in a folder with a default ACL gets that ACL; the file being replaced had it
    // taken away, so its new content must not get it back.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
    const QString folder = pathOf(QStringLiteral("shared"));
    if (!runTool(QStringLiteral("setfacl"),
                 {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:nobody:rw"), folder})) {
        QSKIP("setfacl could not give the folder a default ACL (no ACL support, or no setfacl).");
    }
    const QString file = pathOf(QStringLiteral("shared/private.txt"));
    writeAll(file, plainBytes(3000));
    QVERIFY(attributesOf(file).contains("system.posix_acl_access"));
    QVERIFY(runTool(QStringLiteral("setfacl"), {QStringLiteral("-b"), file}));
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    QVERIFY(attributesOf(file).isEmpty());

    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY2(cipher.EncryptFile(file, file, SecretKey, message), qPrintable(cipher.lastFailure()));
    QCOMPARE(attributesOf(file), (QMap<QByteArray, QByteArray>()));
    QCOMPARE(modeOf(file), mode_t(0600));
}

void TestFileCipher::ownerGroupAndAttributesAsAnotherUser_data()
{
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<gid_t>("group");
    QTest::addColumn<bool>("capability");
    QTest::addColumn<QString>("failure"); // empty: encrypted and decrypted with all kept
    QTest::newRow("own file, shared group kept") << Nobody << Team << false << QString();
    QTest::newRow("another user's file") << uid_t(4321) << Team << false << FileFailure::ForeignOwner;
    QTest::newRow("own file, group not the runner's") << Nobody << gid_t(4343) << false << FileFailure::GroupNotKept;
    // Anyone may read a file capability; only a privileged process may set one.
    QTest::newRow("attribute the runner may not set")
        << Nobody << Team << true << FileFailure::attributeNotKept("security.capability", EPERM);
}

void TestFileCipher::ownerGroupAndAttributesAsAnotherUser()
{
    // Run by an unprivileged user in a folder shared by a group (root:team 0770): the group is
    // kept; what can't be kept refuses the file before anything is written, and it stays as it was.
    if (::geteuid() != 0) {
        QSKIP("Needs root to make files for another user and to become that user.");
    }
    QFETCH(uid_t, owner);
    QFETCH(gid_t, group);
    QFETCH(bool, capability);
    QFETCH(QString, failure);
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("team")));
    const QByteArray folder = QFile::encodeName(pathOf(QStringLiteral("team")));
    QCOMPARE(::chown(folder.constData(), 0, Team), 0);
    QCOMPARE(::chmod(folder.constData(), 0770), 0);
    const QString file = pathOf(QStringLiteral("team/shared.txt"));
    const QByteArray encoded = QFile::encodeName(file);
    const QByteArray plain = plainBytes(3000);
    writeAll(file, plain);
    QCOMPARE(::chown(encoded.constData(), owner, group), 0);
    QCOMPARE(::chmod(encoded.constData(), 0660), 0);
    if (capability) {
        // Version 2 of the capability record: CAP_NET_BIND_SERVICE (10) permitted.
        const quint32 record[5] = {qToLittleEndian<quint32>(0x02000000), qToLittleEndian<quint32>(1u << 10), 0, 0, 0};
        QCOMPARE(::setxattr(encoded.constData(), "security.capability", record, sizeof(record), 0), 0);
    }
    const QMap<QByteArray, QByteArray> attributes = attributesOf(file);

    const QString outcome = runAsUser(Nobody, {Nobody, Team}, [&] {
        clsBinaryEncryptor cipher;
        QString message;
        if (!cipher.EncryptFile(file, file, SecretKey, message)) {
            return cipher.lastFailure();
        }
        return cipher.DecryptFile(file, file, SecretKey, message) ? QString()
                                                                  : QStringLiteral("decrypt: ") + cipher.lastFailure();
    });
    QCOMPARE(outcome, failure);
    struct stat st = {};
    QCOMPARE(::stat(encoded.constData(), &st), 0);
    QCOMPARE(st.st_uid, owner);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(0660));
    QVERIFY(readAll(file) == plain);
    QCOMPARE(attributesOf(file), attributes);
    QVERIFY(leftovers(pathOf(QStringLiteral("team"))).isEmpty());
}

void TestFileCipher::readerKeepsOldBytes()
{
    // A program reading the file while it is replaced, through read() and through a mapping,
    // sees the complete old bytes throughout and after: the old content is never shrunk.
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray plain = plainBytes(8 * Block + 5);
    writeAll(file, plain);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(plain.size()), PROT_READ, MAP_SHARED, fd, 0);
    QVERIFY(mapped != MAP_FAILED);
    const auto unmap = qScopeGuard([&] { ::munmap(mapped, static_cast<std::size_t>(plain.size())); });

    std::atomic<bool> stop = false;
    std::atomic<int> passes = 0;
    std::atomic<int> wrong = 0;
    std::thread reader([&] {
        QByteArray seen(plain.size(), Qt::Uninitialized);
        while (!stop) {
            const ssize_t got = ::pread(fd, seen.data(), static_cast<std::size_t>(seen.size()), 0);
            if (got != plain.size() || seen != plain ||
                std::memcmp(mapped, plain.constData(), static_cast<std::size_t>(plain.size())) != 0) {
                ++wrong;
            }
            ++passes;
        }
    });
    clsBinaryEncryptor cipher;
    QString message;
    const bool encrypted = cipher.EncryptFile(file, file, SecretKey, message);
    const bool decrypted = cipher.DecryptFile(file, file, SecretKey, message);
    DeferredClose::drain();
    const int passesAfter = passes;
    while (passes < passesAfter + 2) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    QVERIFY(encrypted);
    QVERIFY(decrypted);
    QCOMPARE(wrong.load(), 0);
    QVERIFY(std::memcmp(mapped, plain.constData(), static_cast<std::size_t>(plain.size())) == 0);
    QVERIFY(readAll(file) == plain);
}

void TestFileCipher::noDescriptorLeftOpen()
{
    // Whatever a call ends in, every file it opened is closed once the closing thread is done.
    const auto openDescriptors = [] {
        DeferredClose::drain();
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    };
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(3 * Block));
    const qsizetype before = openDescriptors();
    clsBinaryEncryptor cipher;
    QString message;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(!cipher.EncryptFile(file, file, SecretKey, message)); // already encrypted
    QVERIFY(!cipher.CheckDecrypt(file, QStringLiteral("wrong"), message));
    QVERIFY(cipher.CheckDecrypt(file, SecretKey, message));
    QVERIFY(cipher.DecryptFile(file, pathOf(QStringLiteral("copy")), SecretKey, message));
    QVERIFY(cipher.DecryptFile(file, pathOf(QStringLiteral("copy")), SecretKey, message)); // replaces the copy
    QVERIFY(!cipher.DecryptFile(file, pathOf(QStringLiteral("no/such/folder/copy")), SecretKey, message));
    QVERIFY(cipher.DecryptFile(file, file, SecretKey, message));
    QCOMPARE(openDescriptors(), before);
}

void TestFileCipher::lockedFileIsInUse_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("encrypt") << QStringLiteral("encrypt");
    QTest::newRow("decrypt") << QStringLiteral("decrypt");
    QTest::newRow("check") << QStringLiteral("check");
}

void TestFileCipher::lockedFileIsInUse()
{
    // Another process holds the file's lock: the call leaves it as it is and says it is in use;
    // once the lock is gone the same call goes through.
    QFETCH(QString, operation);
    const QString file = pathOf(QStringLiteral("f"));
    const QByteArray plain = plainBytes(3000);
    const QByteArray content = operation == QLatin1String("encrypt") ? plain : referenceEncrypt(SecretKey, plain);
    writeAll(file, content);
    const auto run = [&](clsBinaryEncryptor& cipher, QString& message) {
        if (operation == QLatin1String("encrypt")) {
            return cipher.EncryptFile(file, file, SecretKey, message);
        }
        if (operation == QLatin1String("decrypt")) {
            return cipher.DecryptFile(file, file, SecretKey, message);
        }
        return cipher.CheckDecrypt(file, SecretKey, message);
    };

    clsBinaryEncryptor cipher;
    QString message = Untouched;
    {
        LockHolder holder(file);
        QVERIFY(holder.holding());
        QVERIFY(!run(cipher, message));
        QCOMPARE(cipher.lastFailure(), FileFailure::InUse);
        QCOMPARE(message, Untouched);
        QVERIFY(readAll(file) == content);
        QVERIFY(leftovers(m_dir->path()).isEmpty());
    }
    QVERIFY2(run(cipher, message), qPrintable(cipher.lastFailure()));
    QCOMPARE(message, Untouched);
}

void TestFileCipher::lockHeldForTheCallOnly()
{
    // The file is locked while the call works on it, and free again once the call has returned,
    // whether it succeeded, was refused or was cancelled.
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, plainBytes(3000));
    const QByteArray encoded = QFile::encodeName(file);
    const auto lockable = [&] {
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    };

    clsBinaryEncryptor cipher;
    int lockedDuringCall = 0;
    connect(&cipher, &clsBinaryEncryptor::EncryptProgress, this,
            [&](qint64, qint64) { lockedDuringCall += lockable() ? 0 : 1; });
    QString message;
    ScriptedYielder yielder;
    yielder.stopAtCall = 3;
    cipher.setYielder(&yielder);
    QVERIFY(!cipher.EncryptFile(file, file, SecretKey, message));
    QVERIFY(cipher.lastCallCancelled());
    QCOMPARE(lockedDuringCall, 2);
    QVERIFY(lockable());

    yielder.stopAtCall = 0;
    QVERIFY(cipher.EncryptFile(file, file, SecretKey, message));
    QCOMPARE(lockedDuringCall, 2 + 6);
    QVERIFY(lockable());
    QVERIFY(!cipher.CheckDecrypt(file, QStringLiteral("wrong"), message));
    QCOMPARE(message, clsBinaryEncryptor::InvalidPasswordMessage);
    QVERIFY(lockable());
}

void TestFileCipher::pendingContentTakesTheNameOnlyWhenCompleted_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("completed");
    QTest::newRow("in place, completed") << true << true;
    QTest::newRow("in place, dropped") << true << false;
    QTest::newRow("new name, completed") << false << true;
    QTest::newRow("new name, dropped") << false << false;
}

void TestFileCipher::pendingContentTakesTheNameOnlyWhenCompleted()
{
    // Until its completion a pending file's content waits in its temporary file: the destination
    // is as it was and the source stays locked. Completed after the durable point, it is exactly
    // what encrypt() makes; dropped, nothing is left of it and the source is free again.
    QFETCH(bool, inPlace);
    QFETCH(bool, completed);
    const QString file = pathOf(QStringLiteral("f"));
    const QString destination = inPlace ? file : pathOf(QStringLiteral("g"));
    const QByteArray plain = plainBytes(3000);
    writeAll(file, plain);
    const QString expectedFile = pathOf(QStringLiteral("expected"));
    writeAll(expectedFile, plain);
    clsBinaryEncryptor cipher;
    QVERIFY(cipher.encrypt(expectedFile, expectedFile, SecretKey).done());
    const QByteArray encrypted = readAll(expectedFile);
    QVERIFY(QFile::remove(expectedFile));
    const QByteArray encoded = QFile::encodeName(file);
    const auto lockable = [&] {
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    };

    std::unique_ptr<PendingReplacement> pending;
    QVERIFY(cipher.encryptPending(file, destination, SecretKey, pending).done());
    QVERIFY(pending);
    QVERIFY(readAll(file) == plain);
    QCOMPARE(QFile::exists(pathOf(QStringLiteral("g"))), false);
    QCOMPARE(leftovers(m_dir->path()).size(), 1);
    QVERIFY(!lockable());

    if (completed) {
        PendingReplacement::settleAll({pending.get()});
        QVERIFY(pending->complete().ok());
        QVERIFY(readAll(destination) == encrypted);
        QVERIFY(pending->sourceUnchanged() != inPlace); // in place, the path names the new file
    }
    pending.reset();
    QVERIFY(lockable());
    QVERIFY(leftovers(m_dir->path()).isEmpty());
    QVERIFY(readAll(file) == (completed && inPlace ? encrypted : plain));
    QCOMPARE(QFile::exists(pathOf(QStringLiteral("g"))), completed && !inPlace);
}

void TestFileCipher::newNameNeverReplaced_data()
{
    QTest::addColumn<QString>("appears");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a symbolic link") << QStringLiteral("link");
}

void TestFileCipher::newNameNeverReplaced()
{
    // Decrypting into a name that was free when the call began: whatever takes the name while the
    // content is written is left alone, and the call fails saying the name is taken.
    QFETCH(QString, appears);
    const QString source = pathOf(QStringLiteral("hidden"));
    const QString restored = pathOf(QStringLiteral("report.txt"));
    const QByteArray encrypted = referenceEncrypt(SecretKey, plainBytes(3000));
    writeAll(source, encrypted);
    const QByteArray theirs = "new, only copy";

    clsBinaryEncryptor cipher;
    bool appeared = false;
    connect(&cipher, &clsBinaryEncryptor::DecryptProgress, this, [&](qint64, qint64) {
        if (appeared) {
            return;
        }
        appeared = true;
        if (appears == QLatin1String("file")) {
            writeAll(restored, theirs);
        } else if (appears == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("report.txt")));
        } else {
            QCOMPARE(::symlink("nowhere", QFile::encodeName(restored).constData()), 0);
        }
    });
    QString message = Untouched;
    QVERIFY(!cipher.DecryptFile(source, restored, SecretKey, message));
    QVERIFY(appeared);
    QCOMPARE(cipher.lastFailure(), FileFailure::NameTaken);
    QCOMPARE(message, Untouched);
    QVERIFY(readAll(source) == encrypted);
    if (appears == QLatin1String("file")) {
        QCOMPARE(readAll(restored), theirs);
    } else if (appears == QLatin1String("folder")) {
        QVERIFY(QFileInfo(restored).isDir());
    } else {
        QCOMPARE(QFile::symLinkTarget(restored), pathOf(QStringLiteral("nowhere")));
    }
    QVERIFY(leftovers(m_dir->path()).isEmpty());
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

    // A destination that did not exist takes the mode of the file it is made from, whatever the
    // umask: a private file decrypted under a new name stays private.
    const QString fresh = pathOf(QStringLiteral("fresh"));
    QVERIFY(cipher.EncryptFile(file, fresh, SecretKey, message));
    QCOMPARE(modeOf(fresh), static_cast<mode_t>(mode));
    // A whole buffer saved to a new name comes from no file: it gets the usual mode of a new file.
    const QString saved = pathOf(QStringLiteral("saved"));
    QVERIFY(cipher.SaveBinaryArray(saved, "data", false, QString()));
    QCOMPARE(modeOf(saved), static_cast<mode_t>(0666 & ~mask));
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

void TestFileCipher::resultNamesTheOutcome_data()
{
    QTest::addColumn<QString>("call"); // encrypt, decrypt or check
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stopAtCall");
    QTest::addColumn<CipherOutcome>("outcome");
    QTest::addColumn<QString>("reason"); // "*": any text that is not empty

    const QByteArray encrypted = referenceEncrypt(SecretKey, plainBytes(1200));
    const QString wrong = QStringLiteral("839B7F9171AB51C7");
    QTest::newRow("encrypted") << "encrypt" << plainBytes(1200) << SecretKey << 0 << CipherOutcome::Done << QString();
    QTest::newRow("decrypted") << "decrypt" << encrypted << SecretKey << 0 << CipherOutcome::Done << QString();
    QTest::newRow("checked") << "check" << encrypted << SecretKey << 0 << CipherOutcome::Done << QString();
    QTest::newRow("already encrypted")
        << "encrypt" << encrypted << SecretKey << 0 << CipherOutcome::AlreadyEncrypted << QString();
    QTest::newRow("not encrypted") << "decrypt" << plainBytes(10) << SecretKey << 0 << CipherOutcome::NotEncrypted
                                   << QString();
    QTest::newRow("wrong password") << "decrypt" << encrypted << wrong << 0 << CipherOutcome::WrongPassword
                                    << QString();
    QTest::newRow("wrong password, checked")
        << "check" << encrypted << wrong << 0 << CipherOutcome::WrongPassword << QString();
    QTest::newRow("empty file") << "encrypt" << QByteArray() << SecretKey << 0 << CipherOutcome::Failed
                                << FileFailure::Empty;
    QTest::newRow("missing file") << "decrypt" << QByteArray("<none>") << SecretKey << 0 << CipherOutcome::Failed
                                  << QStringLiteral("*");
    QTest::newRow("cancelled encrypting")
        << "encrypt" << plainBytes(1200) << SecretKey << 2 << CipherOutcome::Cancelled << FileFailure::Cancelled;
    QTest::newRow("cancelled decrypting")
        << "decrypt" << encrypted << SecretKey << 1 << CipherOutcome::Cancelled << FileFailure::Cancelled;
}

void TestFileCipher::resultNamesTheOutcome()
{
    // One answer says what happened; the older calls answer the same through their four channels.
    QFETCH(QString, call);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(int, stopAtCall);
    QFETCH(CipherOutcome, outcome);
    QFETCH(QString, reason);
    const QString file = pathOf(QStringLiteral("f"));
    const auto place = [&] {
        QFile::remove(file);
        if (content != "<none>") {
            writeAll(file, content);
        }
    };
    const auto callWith = [&](clsBinaryEncryptor& cipher) {
        if (call == QLatin1String("encrypt")) {
            return cipher.encrypt(file, file, key);
        }
        return call == QLatin1String("decrypt") ? cipher.decrypt(file, file, key) : cipher.checkDecrypt(file, key);
    };

    ScriptedYielder yielder;
    yielder.stopAtCall = stopAtCall;
    clsBinaryEncryptor cipher;
    cipher.setYielder(&yielder);
    place();
    const CipherResult result = callWith(cipher);
    QCOMPARE(result.outcome, outcome);
    if (reason == QLatin1String("*")) {
        QVERIFY(!result.reason.isEmpty());
    } else {
        QCOMPARE(result.reason, reason);
    }
    QCOMPARE(result.done(), outcome == CipherOutcome::Done);
    QCOMPARE(result.refused(), !result.message().isEmpty());
    if (!result.done()) {
        QVERIFY(readAll(file) == (content == "<none>" ? QByteArray("<unreadable>") : content));
    }

    // The older interface, on the same file as it was.
    yielder.calls = 0;
    place();
    QString message = Untouched;
    bool done = false;
    if (call == QLatin1String("encrypt")) {
        done = cipher.EncryptFile(file, file, key, message);
    } else if (call == QLatin1String("decrypt")) {
        done = cipher.DecryptFile(file, file, key, message);
    } else {
        done = cipher.CheckDecrypt(file, key, message);
    }
    QCOMPARE(done, result.done());
    QCOMPARE(message, result.refused() ? result.message() : Untouched);
    QCOMPARE(cipher.lastFailure(), result.refused() ? QString() : result.reason);
    QCOMPARE(cipher.lastCallCancelled(), outcome == CipherOutcome::Cancelled);
}

QTEST_GUILESS_MAIN(TestFileCipher)
#include "tst_filecipher.moc"
