// The batch run's names: hidden names restored only when this program made them, the restored name
// decrypted into, names that are taken or cannot round-trip kept, and nothing deleted or replaced.

#include "batch/hiddenname.h"
#include "batchfixture.h"
#include "crypto/strongfilecipher.h"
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

class TestBatchNames : public QObject
{
    Q_OBJECT

private slots:
    void refusedDecryptionRenamesAndDeletesNothing_data();
    void refusedDecryptionRenamesAndDeletesNothing();
    void hiddenNameDecryptsIntoTheRestoredName_data();
    void hiddenNameDecryptsIntoTheRestoredName();
    void takenNamesAreKept_data();
    void takenNamesAreKept();
    void nameWithoutUnderscoreIsNeverRestored();
    void namesThatCannotRoundTripAreKept_data();
    void namesThatCannotRoundTripAreKept();
    void hiddenNamesTooLongAreKept_data();
    void hiddenNamesTooLongAreKept();
    void craftedHiddenNamesAreNotRestored_data();
    void craftedHiddenNamesAreNotRestored();
    void hiddenNamesAreRestoredInEitherCase_data();
    void hiddenNamesAreRestoredInEitherCase();
    void decryptingNeverHidesAName();
    void roundTripKeepsTheModificationTime_data();
    void roundTripKeepsTheModificationTime();
};

void TestBatchNames::refusedDecryptionRenamesAndDeletesNothing_data()
{
    QTest::addColumn<QByteArray>("content"); // what the file under the hidden name holds
    QTest::addColumn<QString>("status");
    const QString invalid = QStringLiteral("Invalid Decrypt Password.");
    // Encrypted under "right"; the run decrypts with "wrong".
    QTest::newRow("wrong password") << QByteArray() << invalid;
    QTest::newRow("not encrypted") << QByteArray("plain bytes under a hidden name")
                                   << QStringLiteral("This file is not encrypted.");
    // Failures carry the file cipher's reason after the failure text.
    const QString failed = BatchRun::DecryptFailed + QStringLiteral(": ");
    QTest::newRow("key cut short") << QByteArray("ENC14_8387") << failed;
    QTest::newRow("header and no body") << headerFor(QStringLiteral("wrong")) << failed;
    QTest::newRow("missing") << QByteArray("<missing>") << failed + QStringLiteral("No such file or directory");
}

void TestBatchNames::refusedDecryptionRenamesAndDeletesNothing()
{
    // A hidden file that would not decrypt keeps its name, and the file that already has the name
    // it would be restored to is not deleted.
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("letter.txt")));
    const QString occupant = dir.filePath(QStringLiteral("letter.txt"));
    writeAll(occupant, "an older letter");
    const bool present = content != "<missing>";
    if (content.isEmpty()) {
        writeAll(hiddenPath, sampleBytes(900, 1));
        encryptWith(hiddenPath, QStringLiteral("right"));
    } else if (present) {
        writeAll(hiddenPath, content);
    }
    const QByteArray before = readAll(hiddenPath);
    const QStringList entriesBefore = entries(dir.path());

    Harness h;
    h.list.add(hiddenPath);
    h.list.setMode(false);
    h.list.nameOption = true;
    h.list.password = QStringLiteral("wrong");
    QCOMPARE(h.run.start(), Outcome::Completed);
    if (status.endsWith(QLatin1String(": "))) {
        QVERIFY2(h.list.statuses().constFirst().startsWith(status), qPrintable(h.list.statuses().constFirst()));
        QVERIFY(h.list.statuses().constFirst().size() > status.size());
    } else {
        QCOMPARE(h.list.statuses(), QStringList{status});
    }
    QCOMPARE(entries(dir.path()), entriesBefore);
    QCOMPARE(readAll(hiddenPath), before);
    QCOMPARE(readAll(occupant), QByteArray("an older letter"));
    QCOMPARE(h.list.texts(), QStringList{hiddenPath});
    // Only the row's own yield: the one before a rename, which comes after the check, never came.
    QCOMPARE(h.yielder.calls, 1);
    QVERIFY(h.list.reports.empty());
}

void TestBatchNames::hiddenNameDecryptsIntoTheRestoredName_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("none") << QStringLiteral("none");
    QTest::newRow("closing in the cipher") << QStringLiteral("close");
    QTest::newRow("disk full") << QStringLiteral("full");
    QTest::newRow("hidden file changed after the decryption") << QStringLiteral("changed");
    QTest::newRow("another run trying the hidden file's lock") << QStringLiteral("locked");
}

void TestBatchNames::hiddenNameDecryptsIntoTheRestoredName()
{
    // The content goes into a new file under the restored name while the encrypted file stays under
    // its hidden name; only then is the encrypted file removed, and only while it is still the one
    // that was decrypted. A kill at any moment leaves the encrypted file, or the plain one, or both.
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString hiddenName = hiddenNameOf(QStringLiteral("report.txt"));
    const QString hiddenPath = dir.filePath(hiddenName);
    const QString realPath = dir.filePath(QStringLiteral("report.txt"));
    const QByteArray plain = sampleBytes(1200, 4);
    writeAll(hiddenPath, plain);
    encryptWith(hiddenPath, QStringLiteral("s3cret"));
    QCOMPARE(::chmod(QFile::encodeName(hiddenPath).constData(), 0640), 0);
    const QByteArray encrypted = readAll(hiddenPath);

    const bool closing = fault == QLatin1String("close");
    // Room for the first 100 bytes only: the first write of the content fails.
    Harness h(fault == QLatin1String("full") ? fullDiskWriter(100)
                                             : FileReplacement::Writer(&FileReplacement::writeAll));
    h.list.add(hiddenPath);
    h.list.setMode(false);
    if (fault == QLatin1String("changed") || fault == QLatin1String("locked")) {
        // A file committed on its own shows its done status between the plain file taking its name
        // and the removal of the hidden one.
        h.keepOwnPaths();
    }
    QByteArray hiddenAtCipher;
    bool realAtCipher = true;
    // The row's yield, then the cipher's first: the content is written before the yield that comes
    // before the restored name is taken.
    const int cipherYield = 2;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(hiddenName) != cipherYield) {
            return true;
        }
        hiddenAtCipher = readAll(hiddenPath);
        realAtCipher = QFile::exists(realPath);
        return !closing;
    };
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    h.list.onStatus = [&](const QString& status) {
        if (status != BatchRun::DoneDecrypting) {
            return;
        }
        if (fault == QLatin1String("changed")) {
            QFile other(hiddenPath);
            QVERIFY(other.open(QIODevice::Append));
            other.write("appended");
        } else if (fault == QLatin1String("locked")) {
            // The run holds the encrypted file's lock from its reading to its removal: another run
            // can't take it in between.
            holder = ::open(QFile::encodeName(hiddenPath).constData(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), -1);
        }
    };
    QCOMPARE(h.run.start(), closing ? Outcome::Closed : Outcome::Completed);

    QVERIFY(hiddenAtCipher == encrypted);
    QVERIFY(!realAtCipher);
    if (fault == QLatin1String("none") || fault == QLatin1String("locked")) {
        QCOMPARE(h.list.statuses(), QStringList{BatchRun::DoneDecrypting});
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("report.txt")});
        QVERIFY(readAll(realPath) == plain);
        QCOMPARE(h.list.texts(), QStringList{realPath});
        // The plain file is no more open than the encrypted one was.
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(realPath).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QVERIFY(h.list.reports.empty());
        return;
    }
    if (fault == QLatin1String("changed")) {
        // The plain file is complete; the other program's file under the hidden name is kept, and
        // the run says why.
        QStringList expected = {hiddenName, QStringLiteral("report.txt")};
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
        QVERIFY(readAll(realPath) == plain);
        QVERIFY(readAll(hiddenPath) == encrypted + "appended");
        QCOMPARE(h.list.reports.size(), std::size_t(1));
        QCOMPARE(h.list.reports[0].line, 170);
        QCOMPARE(h.list.reports[0].description, BatchFiles::HiddenFileKept);
        QCOMPARE(h.list.texts(), QStringList{realPath});
        return;
    }
    // Back where it was, byte for byte, and no temporary file left.
    QCOMPARE(h.list.statuses(),
             QStringList{closing ? QString() : BatchRun::DecryptFailed + QStringLiteral(": No space left on device")});
    QCOMPARE(entries(dir.path()), QStringList{hiddenName});
    QVERIFY(readAll(hiddenPath) == encrypted);
    QCOMPARE(h.list.texts(), QStringList{hiddenPath});
    QVERIFY(h.list.reports.empty());
}

void TestBatchNames::takenNamesAreKept_data()
{
    QTest::addColumn<QString>("occupant"); // what has the name the file would take
    QTest::addColumn<bool>("encrypting");
    for (const char* occupant : {"file", "folder", "link to a file outside", "link to nowhere"}) {
        QTest::addRow("hidden name taken by a %s", occupant) << QString::fromLatin1(occupant) << true;
        QTest::addRow("restored name taken by a %s", occupant) << QString::fromLatin1(occupant) << false;
    }
}

void TestBatchNames::takenNamesAreKept()
{
    // Nothing that has the new name is ever replaced or deleted: the file keeps its current name
    // with its new content, and its status says so. Encrypting, the occupant is an encrypted older
    // version of the same file; decrypting, a newer plain one.
    QFETCH(QString, occupant);
    QFETCH(bool, encrypting);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
    const QString folder = root.filePath(QStringLiteral("sub"));
    const QString realPath = folder + QStringLiteral("/report.txt");
    const QString hiddenPath = folder + u'/' + hiddenNameOf(QStringLiteral("report.txt"));
    const QString path = encrypting ? realPath : hiddenPath;
    const QString taken = encrypting ? hiddenPath : realPath;
    const QByteArray plain = sampleBytes(900, 8);
    writeAll(path, plain);
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
    }
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    writeAll(outside, "kept");
    QByteArray occupantBytes;
    if (occupant == QLatin1String("file")) {
        writeAll(taken, encrypting ? "older version" : "new, only copy");
        if (encrypting) {
            encryptWith(taken, QStringLiteral("s3cret"));
        }
        occupantBytes = readAll(taken);
    } else if (occupant == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));
    } else {
        QVERIFY(QFile::link(occupant.contains(QLatin1String("outside")) ? QStringLiteral("../outside.txt")
                                                                        : QStringLiteral("nowhere"),
                            taken));
    }

    Harness h;
    h.list.add(path);
    h.list.setMode(encrypting);
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.statuses(),
             QStringList{(encrypting ? QStringLiteral("Done Encrypting.") : QStringLiteral("Done Decrypting.")) +
                         QStringLiteral(" Name kept: a file with that name already exists.")});
    QCOMPARE(h.list.texts(), QStringList{path});
    QCOMPARE(h.list.kinds(), QList<Kind>{Kind::NameKept});
    const QByteArray now = readAll(path);
    QVERIFY(encrypting ? now.startsWith(headerFor(h.list.password)) : now == plain);
    QStringList expected = {QFileInfo(realPath).fileName(), QFileInfo(hiddenPath).fileName()};
    expected.sort();
    QCOMPARE(entries(folder), expected);
    if (occupant == QLatin1String("file")) {
        QVERIFY(readAll(taken) == occupantBytes);
    } else if (occupant == QLatin1String("folder")) {
        QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    } else {
        QVERIFY(QFileInfo(taken).isSymLink());
    }
    QCOMPARE(readAll(outside), QByteArray("kept"));
    QVERIFY(h.list.reports.empty());
}

void TestBatchNames::nameWithoutUnderscoreIsNeverRestored()
{
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("one.txt")));
    const QString plainPath = dir.filePath(QStringLiteral("two"));
    for (const QString& path : {hiddenPath, plainPath}) {
        writeAll(path, "content");
        encryptWith(path, QStringLiteral("s3cret"));
    }

    Harness h;
    h.list.add(hiddenPath);
    h.list.add(plainPath);
    h.list.setMode(false);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("one.txt"), QStringLiteral("two")}));
    QCOMPARE(readAll(plainPath), QByteArray("content"));
    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneDecrypting, BatchRun::DoneDecrypting}));
}

void TestBatchNames::namesThatCannotRoundTripAreKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("Western name") << QStringLiteral("Ærø café.txt") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("отчёт.txt") << false;
    QTest::newRow("outside the BMP") << QStringLiteral("note \U0001F600.txt") << false;
    QTest::newRow("Greek letter among Latin") << QStringLiteral("alpha α.txt") << false;
}

void TestBatchNames::namesThatCannotRoundTripAreKept()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QCOMPARE(HiddenName::hide(name).has_value(), hidden);

    QTemporaryDir dir;
    writeAll(dir.filePath(name), "content");
    Harness h;
    h.list.add(dir.filePath(name));
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{hidden ? hiddenNameOf(name) : name});
    QCOMPARE(h.list.statuses(),
             QStringList{hidden ? BatchRun::DoneEncrypting
                                : QStringLiteral("Done Encrypting. Name kept: it cannot be hidden.")});
    QVERIFY(h.list.reports.empty());

    // Hidden or not, decrypting gives the file back under the name it had.
    Harness back;
    back.list.add(dir.filePath(entries(dir.path()).first()));
    back.list.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{name});
    QCOMPARE(readAll(dir.filePath(name)), QByteArray("content"));
}

void TestBatchNames::hiddenNamesTooLongAreKept_data()
{
    QTest::addColumn<bool>("grouped");
    // The classic hidden name is about twice as long as the name: 200 letters give over 400. A
    // strong hidden name has 30 bytes, and names are given relative to their folder, so it is
    // never too long however deep the folder lies.
    QTest::newRow("classic, on its own way") << false;
    QTest::newRow("classic, in a group of small files") << true;
}

void TestBatchNames::hiddenNamesTooLongAreKept()
{
    // The file system refuses the hidden name ("File name too long"): the content is encrypted,
    // the name kept, and the row says so; no error report.
    QFETCH(bool, grouped);
    QTemporaryDir root;
    const QString folder = root.path();
    const QString name = QString(200, u'n') + QStringLiteral(".txt");
    const QString path = folder + u'/' + name;
    writeAll(path, "plain content");

    Harness h;
    if (!grouped) {
        h.keepOwnPaths();
    }
    h.list.add(path);
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.list.statuses(),
             QStringList{QStringLiteral("Done Encrypting. Name kept: the hidden name would be too long.")});
    QCOMPARE(h.list.kinds(), QList<Kind>{Kind::NameKept});
    QCOMPARE(h.list.texts(), QStringList{path});
    QVERIFY(h.list.outcomes[0].newPath.isEmpty());
    QVERIFY(h.list.reports.empty());
    QCOMPARE(entries(folder), QStringList{name});
    QVERIFY(readAll(path).startsWith(headerFor(h.list.password)));

    // It decrypts back where it is.
    Harness back;
    back.list.add(path);
    back.list.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(readAll(path), QByteArray("plain content"));
}

void TestBatchNames::craftedHiddenNamesAreNotRestored_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("encrypting");
    QTest::newRow("climbs out") << hiddenNameOf(QStringLiteral("../x")) << false;
    QTest::newRow("into a subfolder") << hiddenNameOf(QStringLiteral("a/b")) << false;
    QTest::newRow("dot") << hiddenNameOf(QStringLiteral(".")) << false;
    QTest::newRow("dot dot") << hiddenNameOf(QStringLiteral("..")) << false;
    QTest::newRow("empty name") << hiddenNameOf(QString()) << false;
    QTest::newRow("decodes to NUL") << QStringLiteral("FF71_enc") << false;
    QTest::newRow("not hex") << QStringLiteral("notes_enc") << false;
    QTest::newRow("odd length") << QStringLiteral("83A_enc") << false;
    QTest::newRow("nothing before") << QStringLiteral("_enc") << false;
    QTest::newRow("user's own name, encrypting") << QStringLiteral("notes_ENC") << true;
    // Hex forms that decode leniently to a plain name, but not ones this program makes.
    QTest::newRow("2023_enc, decrypting") << QStringLiteral("2023_enc") << false;
    QTest::newRow("2023_enc, encrypting") << QStringLiteral("2023_enc") << true;
}

void TestBatchNames::craftedHiddenNamesAreNotRestored()
{
    QFETCH(QString, name);
    QFETCH(bool, encrypting);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("sub/a")));
    const QString folder = root.filePath(QStringLiteral("sub"));
    const QString path = folder + u'/' + name;
    const QByteArray plain = sampleBytes(600, 7);
    writeAll(path, plain);
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
    }
    // The name a lenient decoding would give ("2" for "2023_enc") holds a file of its own.
    const QString decoded = Crypt(QStringLiteral("D"), CryptKey, name.section(u'_', 0, 0), CryptSeed);
    if (HiddenName::isPlainFileName(decoded)) {
        writeAll(folder + u'/' + decoded, "keep");
    }
    const QStringList rootBefore = entries(root.path());
    const QStringList folderBefore = entries(folder);

    Harness h;
    h.list.add(path);
    h.list.setMode(encrypting);
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    const QString done = encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting;
    QCOMPARE(h.list.statuses(), QStringList{done + QStringLiteral(" Name kept: not a name this program hid.")});
    QCOMPARE(entries(root.path()), rootBefore);
    QCOMPARE(entries(folder), folderBefore);
    QVERIFY(entries(folder + QStringLiteral("/a")).isEmpty());
    if (!encrypting) {
        QCOMPARE(readAll(path), plain);
    }
    if (HiddenName::isPlainFileName(decoded)) {
        QCOMPARE(readAll(folder + u'/' + decoded), QByteArray("keep"));
    }
    QVERIFY(h.list.reports.empty());
}

void TestBatchNames::hiddenNamesAreRestoredInEitherCase_data()
{
    QTest::addColumn<QString>("hidden");
    const QString made = hiddenNameOf(QStringLiteral("report.txt"));
    QTest::newRow("as made") << made;
    // A copy tool or a case-folding file system may have lowered the hex digits.
    QTest::newRow("lower-case hex") << made.section(u'_', 0, 0).toLower() + QStringLiteral("_enc");
    const QString hex = made.section(u'_', 0, 0);
    const qsizetype half = hex.size() / 2;
    QTest::newRow("mixed case") << hex.left(half) + hex.mid(half).toLower() + QStringLiteral("_enc");
}

void TestBatchNames::hiddenNamesAreRestoredInEitherCase()
{
    QFETCH(QString, hidden);
    QTemporaryDir dir;
    const QString path = dir.filePath(hidden);
    const QByteArray plain = sampleBytes(700, 3);
    writeAll(path, plain);
    encryptWith(path, QStringLiteral("s3cret"));

    Harness h;
    h.list.add(path);
    h.list.setMode(false);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("report.txt")});
    QCOMPARE(readAll(dir.filePath(QStringLiteral("report.txt"))), plain);
}

void TestBatchNames::decryptingNeverHidesAName()
{
    // With the name option still chosen, a decryption leaves plain names as they are: a plain file
    // under an encrypted-looking name would look protected. Hidden names are still restored.
    QTemporaryDir dir;
    const QString encrypted = dir.filePath(QStringLiteral("cp.txt"));
    const QString plainFile = dir.filePath(QStringLiteral("plain.txt"));
    const QString hidden = dir.filePath(hiddenNameOf(QStringLiteral("back.txt")));
    for (const QString& path : {encrypted, hidden}) {
        writeAll(path, "content");
        encryptWith(path, QStringLiteral("s3cret"));
    }
    writeAll(plainFile, "never encrypted");

    Harness h;
    for (const QString& path : {encrypted, plainFile, hidden}) {
        h.list.add(path);
    }
    h.list.setMode(false);
    h.list.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.list.statuses(), QStringList({BatchRun::DoneDecrypting, CipherResult::NotEncryptedMessage,
                                             BatchRun::DoneDecrypting}));
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("back.txt"), QStringLiteral("cp.txt"),
                                               QStringLiteral("plain.txt")}));
    QCOMPARE(readAll(encrypted), QByteArray("content"));
    QCOMPARE(readAll(plainFile), QByteArray("never encrypted"));
}


void TestBatchNames::roundTripKeepsTheModificationTime_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("hideNames");
    QTest::addColumn<bool>("alone"); // each file a group of its own, its content synced as it is finished
    for (const bool strong : {false, true}) {
        for (const bool hideNames : {false, true}) {
            for (const bool alone : {false, true}) {
                QTest::addRow("%s, names %s%s", strong ? "strong" : "classic", hideNames ? "hidden" : "kept",
                              alone ? ", alone" : "")
                    << strong << hideNames << alone;
            }
        }
    }
}

void TestBatchNames::roundTripKeepsTheModificationTime()
{
    // The encrypted file carries the plain file's modification time, and the decrypted file the
    // encrypted one's, to the nanosecond, whichever way the name goes.
    QFETCH(bool, strong);
    QFETCH(bool, hideNames);
    QFETCH(bool, alone);
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("big.bin")};
    const QList<QByteArray> contents = {"quarterly figures", sampleBytes(3 * 1024 * 1024 + 5, 9)};
    const struct timespec written[2] = {{1300000000, 123456789}, {1400000000, 987654321}};
    for (int i = 0; i < names.size(); ++i) {
        writeAll(dir.filePath(names[i]), contents[i]);
        const struct timespec times[2] = {{UTIME_OMIT, UTIME_OMIT}, written[i]};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(names[i])).constData(), times, 0), 0);
    }
    const auto modified = [](const QString& path) {
        struct stat look = {};
        ::stat(QFile::encodeName(path).constData(), &look);
        return std::pair(qint64(look.st_mtim.tv_sec), qint64(look.st_mtim.tv_nsec));
    };
    if (modified(dir.filePath(names[0])).second != written[0].tv_nsec) {
        QSKIP("the file system of the temporary folder keeps no nanoseconds");
    }

    Harness there;
    Harness back;
    for (Harness* run : {&there, &back}) {
        if (alone) {
            run->keepOwnPaths();
        }
        run->list.strong = strong;
        run->list.password = QStringLiteral("s3cret");
    }
    for (const QString& name : names) {
        there.list.add(dir.filePath(name));
    }
    there.list.nameOption = hideNames;
    QCOMPARE(there.run.start(), Outcome::Completed);
    QCOMPARE(there.list.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));
    for (int i = 0; i < names.size(); ++i) {
        const QString encrypted = there.list.texts()[i];
        QCOMPARE(encrypted == dir.filePath(names[i]), !strong && !hideNames);
        QCOMPARE(modified(encrypted), std::pair(qint64(written[i].tv_sec), qint64(written[i].tv_nsec)));
        back.list.add(encrypted);
    }

    back.list.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.list.statuses(), QStringList(names.size(), BatchRun::DoneDecrypting));
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(back.list.texts()[i], dir.filePath(names[i]));
        QCOMPARE(readAll(dir.filePath(names[i])), contents[i]);
        QCOMPARE(modified(dir.filePath(names[i])), std::pair(qint64(written[i].tv_sec), qint64(written[i].tv_nsec)));
    }
}

QTEST_GUILESS_MAIN(TestBatchNames)
#include "tst_batchnames.moc"
