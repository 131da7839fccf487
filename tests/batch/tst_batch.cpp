// The batch run over real files: content and names, statuses, the bar, the busy state, yields that
// change options or close the program, failures reported by line, the guards on hidden names, and
// faults (a full disk, read-only files and folders, files that change or vanish before or during
// their turn) that must leave every file intact.

#include "batch/batchfiles.h"
#include "batch/batchrun.h"
#include "batch/hiddenname.h"
#include "common/pathtext.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/filefailure.h"
#include "engine/modcrypt.h"
#include "fakebusystate.h"
#include "fakedialogservice.h"
#include "fakeoptions.h"
#include "fakeprogressbar.h"
#include "fakerows.h"
#include "fulldiskencryptor.h"
#include "recordingreporter.h"
#include "scriptedyielder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>

using modCrypt::Crypt;
using modCrypt::CryptKey;
using modCrypt::CryptSeed;
using Outcome = BatchRun::Outcome;

namespace {

QString hexOf(const QString& text)
{
    return Crypt(QStringLiteral("E"), CryptKey, text, CryptSeed);
}

QString hiddenNameOf(const QString& name)
{
    return hexOf(name) + QStringLiteral("_enc");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

// Bytes of every value, so a cipher slip anywhere in the byte range shows.
QByteArray sampleBytes(int size, int salt)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + salt) & 0xFF);
    }
    return bytes;
}

QByteArray headerFor(const QString& password)
{
    const QString key = hexOf(password);
    return "ENC" + QByteArray::number(key.size()) + "_" + key.toLatin1();
}

QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    names.sort();
    return names;
}

// The window's parts around one run, with the real file cipher wired as the window wires it (or
// one whose disk fills up, for the tests that need it).
struct Harness
{
    explicit Harness(std::unique_ptr<clsBinaryEncryptor> cipher = std::make_unique<clsBinaryEncryptor>())
        : cipher(std::move(cipher))
    {
        EN.setYielder(&yielder);
        QObject::connect(&EN, &clsBinaryEncryptor::EncryptProgress, &run, &BatchRun::EN_EncryptProgress);
        QObject::connect(&EN, &clsBinaryEncryptor::DecryptProgress, &run, &BatchRun::EN_DecryptProgress);
    }

    // Yields that happen while the bar names this file.
    int yieldsFor(const QString& fileName)
    {
        return bar.text() == BatchRun::ProcessingPrefix + fileName ? ++m_yieldsPerText[fileName] : 0;
    }

    FakeRows rows;
    FakeOptions options;
    FakeProgressBar bar;
    FakeBusyState busy;
    ScriptedYielder yielder;
    FakeDialogService dialogs;
    RecordingReporter reporter;
    std::unique_ptr<clsBinaryEncryptor> cipher;
    clsBinaryEncryptor& EN = *cipher;
    BatchRun run{rows, options, bar, busy, yielder, dialogs, reporter, EN};

private:
    QHash<QString, int> m_yieldsPerText;
};

// A small tmpfs mounted over a folder for the life of the object: the real way to fill a disk up or
// to make a folder read-only even for root. Mounting needs root with the right to mount; without
// it mounted() is false and the test skips or falls back.
class ScratchMount
{
public:
    ScratchMount(const QString& folder, const char* options)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options) == 0;
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ~ScratchMount()
    {
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
        }
    }

    bool mounted() const { return m_mounted; }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Encrypts a file directly with the cipher, as an earlier run would have.
void encryptWith(const QString& path, const QString& password)
{
    clsBinaryEncryptor en;
    QString message;
    QVERIFY2(en.EncryptFile(path, path, hexOf(password), message), qPrintable(en.lastFailure()));
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void encryptThenDecryptRestoresContentAndNames();
    void emptyListShowsOnlyNoFilesAdded();
    void emptyPasswordUsesTheFallback_data();
    void emptyPasswordUsesTheFallback();
    void refusedDecryptionRenamesAndDeletesNothing_data();
    void refusedDecryptionRenamesAndDeletesNothing();
    void hiddenNameDecryptsIntoTheRestoredName_data();
    void hiddenNameDecryptsIntoTheRestoredName();
    void refusalsAndFailuresBecomeStatusesAndKeepNames();
    void failedRenameIsReportedAndTheRunGoesOn();
    void takenNamesAreKept_data();
    void takenNamesAreKept();
    void readOnlyHiddenFileIsRefused_data();
    void readOnlyHiddenFileIsRefused();
    void nameWithoutUnderscoreIsNeverRestored();
    void barShowsTheRowInHand();
    void rowShowsTheFilePercentage();
    void optionsAreReadAnewForEveryRow();
    void closingStopsAtOnce_data();
    void closingStopsAtOnce();
    void secondStartDuringARunIsIgnored();
    void removedRowsAreReportedAndSkipped();
    void namesThatCannotRoundTripAreKept_data();
    void namesThatCannotRoundTripAreKept();
    void craftedHiddenNamesAreNotRestored_data();
    void craftedHiddenNamesAreNotRestored();
    void renameLeavesAFileAnotherRunHolds_data();
    void renameLeavesAFileAnotherRunHolds();
    void fullDiskLeavesEveryFileIntact_data();
    void fullDiskLeavesEveryFileIntact();
    void unusableFilesBecomeFailureStatuses_data();
    void unusableFilesBecomeFailureStatuses();
    void percentRoundsHalfToEven_data();
    void percentRoundsHalfToEven();
    void progressTextIsRewrittenOnlyWhenItChanges();
};

void TestBatch::encryptThenDecryptRestoresContentAndNames()
{
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("report.txt"), QStringLiteral("photo 2021.jpg"),
                               QStringLiteral("no extension"), QStringLiteral("Müller_ß.bin")};
    QList<QByteArray> contents;
    Harness h;
    for (int i = 0; i < names.size(); ++i) {
        contents << sampleBytes(300 + i * 700, i);
        writeFile(dir.filePath(names[i]), contents[i]);
        h.rows.add(dir.filePath(names[i]));
    }
    h.options.nameOption = true;

    QCOMPARE(h.run.start(), Outcome::Completed);

    QStringList hidden;
    for (const QString& name : names) {
        hidden << hiddenNameOf(name);
    }
    QStringList expectedEntries = hidden;
    expectedEntries.sort();
    QCOMPARE(entries(dir.path()), expectedEntries);
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray encrypted = readFile(dir.filePath(hidden[i]));
        QVERIFY(encrypted.startsWith(headerFor(h.options.password)));
        QCOMPARE(encrypted.size(), headerFor(h.options.password).size() + contents[i].size());
    }
    QCOMPARE(h.rows.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.dialogs.messageBoxes[0].caption, QString());
    QCOMPARE(h.dialogs.messageBoxes[0].buttons, DialogService::Buttons::Ok);
    QCOMPARE(h.dialogs.messageBoxes[0].icon, DialogService::Icon::None);
    QCOMPARE(h.busy.begins, 1);
    QCOMPARE(h.busy.ends, 1);
    QCOMPARE(h.bar.values.last(), 0.0);
    QCOMPARE(h.bar.text(), BatchRun::IdleBarText);
    QCOMPARE(h.options.passwordReads, 1);
    QVERIFY(h.reporter.reports.empty());
    QVERIFY(!h.run.isRunning());
    // Every row follows its file.
    QStringList hiddenPaths;
    for (const QString& name : hidden) {
        hiddenPaths << dir.filePath(name);
    }
    QCOMPARE(h.rows.texts(), hiddenPaths);

    // Decrypting the same list right away restores the names, whether or not the name option is on,
    // and the rows follow the files back.
    h.options.setMode(false);
    h.options.nameOption = false;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QStringList sortedNames = names;
    sortedNames.sort();
    QCOMPARE(entries(dir.path()), sortedNames);
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(readFile(dir.filePath(names[i])), contents[i]);
        paths << dir.filePath(names[i]);
    }
    QCOMPARE(h.rows.texts(), paths);
    QCOMPARE(h.rows.statuses(), QStringList(names.size(), BatchRun::DoneDecrypting));
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::emptyListShowsOnlyNoFilesAdded()
{
    Harness h;
    QCOMPARE(h.run.start(), Outcome::NoFiles);
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::NoFilesMessage});
    QCOMPARE(h.dialogs.messageBoxes[0].caption, QString());
    QCOMPARE(h.dialogs.messageBoxes[0].buttons, DialogService::Buttons::Ok);
    QCOMPARE(h.dialogs.messageBoxes[0].icon, DialogService::Icon::None);
    QCOMPARE(h.busy.begins, 0);
    QCOMPARE(h.busy.ends, 0);
    QVERIFY(h.bar.values.isEmpty());
    QVERIFY(h.bar.texts.isEmpty());
    QCOMPARE(h.yielder.calls, 0);
    QVERIFY(h.reporter.reports.empty());
    QVERIFY(!h.run.isRunning());
}

void TestBatch::emptyPasswordUsesTheFallback_data()
{
    QTest::addColumn<QString>("typedToDecrypt");
    QTest::newRow("empty box again") << QString();
    QTest::newRow("fallback typed") << QStringLiteral("granite");
}

void TestBatch::emptyPasswordUsesTheFallback()
{
    QFETCH(QString, typedToDecrypt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    const QByteArray plain = sampleBytes(1234, 5);
    writeFile(path, plain);

    Harness h;
    h.rows.add(path);
    h.options.password.clear();
    QCOMPARE(h.run.start(), Outcome::Completed);
    QVERIFY(readFile(path).startsWith(headerFor(BatchRun::FallbackPassword)));

    Harness back;
    back.rows.add(path);
    back.options.setMode(false);
    back.options.password = typedToDecrypt;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.rows.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(readFile(path), plain);
}

void TestBatch::refusedDecryptionRenamesAndDeletesNothing_data()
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

void TestBatch::refusedDecryptionRenamesAndDeletesNothing()
{
    // A hidden file that would not decrypt keeps its name, and the file that already has the name
    // it would be restored to is not deleted.
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("letter.txt")));
    const QString occupant = dir.filePath(QStringLiteral("letter.txt"));
    writeFile(occupant, "an older letter");
    const bool present = content != "<missing>";
    if (content.isEmpty()) {
        writeFile(hiddenPath, sampleBytes(900, 1));
        encryptWith(hiddenPath, QStringLiteral("right"));
    } else if (present) {
        writeFile(hiddenPath, content);
    }
    const QByteArray before = readFile(hiddenPath);
    const QStringList entriesBefore = entries(dir.path());

    Harness h;
    h.rows.add(hiddenPath);
    h.options.setMode(false);
    h.options.nameOption = true;
    h.options.password = QStringLiteral("wrong");
    QCOMPARE(h.run.start(), Outcome::Completed);
    if (status.endsWith(QLatin1String(": "))) {
        QVERIFY2(h.rows.statuses().constFirst().startsWith(status), qPrintable(h.rows.statuses().constFirst()));
        QVERIFY(h.rows.statuses().constFirst().size() > status.size());
    } else {
        QCOMPARE(h.rows.statuses(), QStringList{status});
    }
    QCOMPARE(entries(dir.path()), entriesBefore);
    QCOMPARE(readFile(hiddenPath), before);
    QCOMPARE(readFile(occupant), QByteArray("an older letter"));
    QCOMPARE(h.rows.texts(), QStringList{hiddenPath});
    // Only the row's own yield: the one before a rename, which comes after the check, never came.
    QCOMPARE(h.yielder.calls, 1);
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::hiddenNameDecryptsIntoTheRestoredName_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("none") << QStringLiteral("none");
    QTest::newRow("closing in the cipher") << QStringLiteral("close");
    QTest::newRow("disk full") << QStringLiteral("full");
    QTest::newRow("hidden file changed after the decryption") << QStringLiteral("changed");
    QTest::newRow("hidden file locked by another run") << QStringLiteral("locked");
}

void TestBatch::hiddenNameDecryptsIntoTheRestoredName()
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
    writeFile(hiddenPath, plain);
    encryptWith(hiddenPath, QStringLiteral("s3cret"));
    QCOMPARE(::chmod(QFile::encodeName(hiddenPath).constData(), 0640), 0);
    const QByteArray encrypted = readFile(hiddenPath);

    const bool closing = fault == QLatin1String("close");
    // Room for the first 100 bytes only: the first write of the content fails.
    Harness h(fault == QLatin1String("full") ? std::make_unique<FullDiskEncryptor>(100)
                                             : std::make_unique<clsBinaryEncryptor>());
    h.rows.add(hiddenPath);
    h.options.setMode(false);
    QByteArray hiddenAtCipher;
    bool realAtCipher = true;
    // The row's yield, the one before the restored name is taken, then the cipher's first.
    h.yielder.onYield = [&] {
        if (h.yieldsFor(hiddenName) != 3) {
            return true;
        }
        hiddenAtCipher = readFile(hiddenPath);
        realAtCipher = QFile::exists(realPath);
        return !closing;
    };
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    h.rows.onStatus = [&](const QString& status) {
        if (status != BatchRun::DoneDecrypting) {
            return;
        }
        if (fault == QLatin1String("changed")) {
            QFile other(hiddenPath);
            QVERIFY(other.open(QIODevice::Append));
            other.write("appended");
        } else if (fault == QLatin1String("locked")) {
            holder = ::open(QFile::encodeName(hiddenPath).constData(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
    };
    QCOMPARE(h.run.start(), closing ? Outcome::Closed : Outcome::Completed);

    QVERIFY(hiddenAtCipher == encrypted);
    QVERIFY(!realAtCipher);
    if (fault == QLatin1String("none")) {
        QCOMPARE(h.rows.statuses(), QStringList{BatchRun::DoneDecrypting});
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("report.txt")});
        QVERIFY(readFile(realPath) == plain);
        QCOMPARE(h.rows.texts(), QStringList{realPath});
        // The plain file is no more open than the encrypted one was.
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(realPath).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QVERIFY(h.reporter.reports.empty());
        return;
    }
    if (fault == QLatin1String("changed") || fault == QLatin1String("locked")) {
        // The plain file is complete; the other program's file under the hidden name is kept, and
        // the run says why.
        QStringList expected = {hiddenName, QStringLiteral("report.txt")};
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
        QVERIFY(readFile(realPath) == plain);
        const bool changed = fault == QLatin1String("changed");
        QVERIFY(readFile(hiddenPath) == (changed ? encrypted + "appended" : encrypted));
        QCOMPARE(h.reporter.reports.size(), std::size_t(1));
        QCOMPARE(h.reporter.reports[0].line, 170);
        QCOMPARE(h.reporter.reports[0].description, changed ? BatchFiles::HiddenFileKept : BatchFiles::InUse);
        QCOMPARE(h.rows.texts(), QStringList{realPath});
        return;
    }
    // Back where it was, byte for byte, and no temporary file left.
    QCOMPARE(h.rows.statuses(),
             QStringList{closing ? QString() : BatchRun::DecryptFailed + QStringLiteral(": No space left on device")});
    QCOMPARE(entries(dir.path()), QStringList{hiddenName});
    QVERIFY(readFile(hiddenPath) == encrypted);
    QCOMPARE(h.rows.texts(), QStringList{hiddenPath});
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::refusalsAndFailuresBecomeStatusesAndKeepNames()
{
    QTemporaryDir dir;
    const QByteArray already = "ENC4_abcdsomething that looks encrypted";
    writeFile(dir.filePath(QStringLiteral("a.txt")), "plain a");
    writeFile(dir.filePath(QStringLiteral("b.enc")), already);
    writeFile(dir.filePath(QStringLiteral("d.txt")), "plain d");

    Harness h;
    for (const char* name : {"a.txt", "b.enc", "missing.txt", "d.txt"}) {
        h.rows.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.options.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.rows.statuses(),
             QStringList({BatchRun::DoneEncrypting, QStringLiteral("This file is already encrypted."),
                          QStringLiteral("Error occured while encrypting this file: No such file or directory"),
                          BatchRun::DoneEncrypting}));
    QStringList expected = {hiddenNameOf(QStringLiteral("a.txt")), QStringLiteral("b.enc"),
                            hiddenNameOf(QStringLiteral("d.txt"))};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("b.enc"))), already);

    // Decrypting: a plain file is refused, a missing one fails, and neither is renamed.
    writeFile(dir.filePath(QStringLiteral("plain.txt")), "just text");
    Harness back;
    back.rows.add(dir.filePath(QStringLiteral("plain.txt")));
    back.rows.add(dir.filePath(hiddenNameOf(QStringLiteral("gone.txt"))));
    back.options.setMode(false);
    back.options.nameOption = true;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.rows.statuses(),
             QStringList({QStringLiteral("This file is not encrypted."),
                          QStringLiteral("Error occured while decrypting this file: No such file or directory")}));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("just text"));
    QVERIFY(h.reporter.reports.empty());
    QVERIFY(back.reporter.reports.empty());
}

void TestBatch::failedRenameIsReportedAndTheRunGoesOn()
{
    // 130 characters hide as 266, beyond the 255 bytes a file name may have.
    QTemporaryDir dir;
    const QString first = QString(126, u'n') + QStringLiteral(".txt");
    const QString second = QStringLiteral("short.txt");
    const QByteArray plain = sampleBytes(700, 3);
    for (const QString& name : {first, second}) {
        writeFile(dir.filePath(name), plain);
    }

    Harness h;
    h.rows.add(dir.filePath(first));
    h.rows.add(dir.filePath(second));
    h.options.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.reporter.reports.size(), std::size_t(1));
    QCOMPARE(h.reporter.reports[0].procedureId, QStringLiteral("in Fenloq2021/08/31.Form1.PushButton2_Click "));
    QCOMPARE(h.reporter.reports[0].line, 176);
    QCOMPARE(h.reporter.reports[0].description, QStringLiteral("File name too long"));
    // The first file has its new content under its old name; the second was processed and renamed.
    QCOMPARE(h.rows.statuses(), QStringList({BatchRun::DoneEncrypting, BatchRun::DoneEncrypting}));
    QVERIFY(readFile(dir.filePath(first)).startsWith("ENC"));
    QVERIFY(QFile::exists(dir.filePath(hiddenNameOf(second))));
    QVERIFY(!QFile::exists(dir.filePath(second)));
    QCOMPARE(h.rows.texts(), QStringList({dir.filePath(first), dir.filePath(hiddenNameOf(second))}));
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});

    // Decrypting gives the content back under the name the file kept; hiding that name fails
    // again and is reported again, and nothing is lost.
    Harness back;
    back.rows.add(dir.filePath(first));
    back.options.setMode(false);
    back.options.nameOption = true;
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.rows.statuses(), QStringList{BatchRun::DoneDecrypting});
    QCOMPARE(readFile(dir.filePath(first)), plain);
    QCOMPARE(back.reporter.reports.size(), std::size_t(1));
    QCOMPARE(back.reporter.reports[0].line, 176);
    QCOMPARE(back.reporter.reports[0].description, QStringLiteral("File name too long"));
}

void TestBatch::takenNamesAreKept_data()
{
    QTest::addColumn<QString>("occupant"); // what has the name the file would take
    QTest::addColumn<bool>("encrypting");
    for (const char* occupant : {"file", "folder", "link to a file outside", "link to nowhere"}) {
        QTest::addRow("hidden name taken by a %s", occupant) << QString::fromLatin1(occupant) << true;
        QTest::addRow("restored name taken by a %s", occupant) << QString::fromLatin1(occupant) << false;
    }
}

void TestBatch::takenNamesAreKept()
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
    writeFile(path, plain);
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
    }
    const QString outside = root.filePath(QStringLiteral("outside.txt"));
    writeFile(outside, "kept");
    QByteArray occupantBytes;
    if (occupant == QLatin1String("file")) {
        writeFile(taken, encrypting ? "older version" : "new, only copy");
        if (encrypting) {
            encryptWith(taken, QStringLiteral("s3cret"));
        }
        occupantBytes = readFile(taken);
    } else if (occupant == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inside")));
    } else {
        QVERIFY(QFile::link(occupant.contains(QLatin1String("outside")) ? QStringLiteral("../outside.txt")
                                                                        : QStringLiteral("nowhere"),
                            taken));
    }

    Harness h;
    h.rows.add(path);
    h.options.setMode(encrypting);
    h.options.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    QCOMPARE(h.rows.statuses(),
             QStringList{(encrypting ? QStringLiteral("Done Encrypting.") : QStringLiteral("Done Decrypting.")) +
                         QStringLiteral(" Name kept: a file with that name already exists.")});
    QCOMPARE(h.rows.texts(), QStringList{path});
    const QByteArray now = readFile(path);
    QVERIFY(encrypting ? now.startsWith(headerFor(h.options.password)) : now == plain);
    QStringList expected = {QFileInfo(realPath).fileName(), QFileInfo(hiddenPath).fileName()};
    expected.sort();
    QCOMPARE(entries(folder), expected);
    if (occupant == QLatin1String("file")) {
        QVERIFY(readFile(taken) == occupantBytes);
    } else if (occupant == QLatin1String("folder")) {
        QVERIFY(QFileInfo(taken + QStringLiteral("/inside")).isDir());
    } else {
        QVERIFY(QFileInfo(taken).isSymLink());
    }
    QCOMPARE(readFile(outside), QByteArray("kept"));
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::readOnlyHiddenFileIsRefused_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::newRow("restored name free") << false;
    QTest::newRow("restored name taken") << true;
}

void TestBatch::readOnlyHiddenFileIsRefused()
{
    // Read-only files are refused, also under a hidden name, and the file that has the restored
    // name stays.
    QFETCH(bool, nameTaken);
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("report.txt")));
    const QString realPath = dir.filePath(QStringLiteral("report.txt"));
    writeFile(hiddenPath, "old");
    encryptWith(hiddenPath, QStringLiteral("s3cret"));
    QCOMPARE(::chmod(QFile::encodeName(hiddenPath).constData(), 0444), 0);
    const QByteArray encrypted = readFile(hiddenPath);
    if (nameTaken) {
        writeFile(realPath, "new, only copy");
    }

    Harness h;
    h.rows.add(hiddenPath);
    h.options.setMode(false);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.rows.statuses(), QStringList{BatchRun::DecryptFailed + QStringLiteral(": ") + FileFailure::ReadOnly});
    QVERIFY(readFile(hiddenPath) == encrypted);
    QCOMPARE(readFile(realPath), nameTaken ? QByteArray("new, only copy") : QByteArray("<missing>"));
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::nameWithoutUnderscoreIsNeverRestored()
{
    QTemporaryDir dir;
    const QString hiddenPath = dir.filePath(hiddenNameOf(QStringLiteral("one.txt")));
    const QString plainPath = dir.filePath(QStringLiteral("two"));
    for (const QString& path : {hiddenPath, plainPath}) {
        writeFile(path, "content");
        encryptWith(path, QStringLiteral("s3cret"));
    }

    Harness h;
    h.rows.add(hiddenPath);
    h.rows.add(plainPath);
    h.options.setMode(false);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("one.txt"), QStringLiteral("two")}));
    QCOMPARE(readFile(plainPath), QByteArray("content"));
    QCOMPARE(h.rows.statuses(), QStringList({BatchRun::DoneDecrypting, BatchRun::DoneDecrypting}));
}

void TestBatch::barShowsTheRowInHand()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeFile(dir.filePath(QString::fromLatin1(name)), "text");
        h.rows.add(dir.filePath(QString::fromLatin1(name)));
    }
    // The busy state is held from the first row to the end, and the bar is set before each yield.
    QList<bool> busyAtYield;
    h.yielder.onYield = [&] {
        busyAtYield << h.busy.busy();
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.bar.values, QList<double>({100.0 / 3, 200.0 / 3, 100.0, 0.0}));
    QCOMPARE(h.bar.texts, QStringList({QStringLiteral("Processing: a.txt"), QStringLiteral("Processing: b.txt"),
                                       QStringLiteral("Processing: c.txt"), QStringLiteral("Progress Bar")}));
    QCOMPARE(busyAtYield, QList<bool>({false, true, true}));
    QCOMPARE(h.busy.begins, 1);
    QCOMPARE(h.busy.ends, 1);
}

void TestBatch::rowShowsTheFilePercentage()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("thousand.bin"));
    const QString small = dir.filePath(QStringLiteral("small.bin"));
    writeFile(big, sampleBytes(1000, 2));
    writeFile(small, sampleBytes(499, 2));

    Harness h;
    h.rows.add(big);
    h.rows.add(small);
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.rows.rows[0].history, QStringList({QStringLiteral("Encrypting..50%"), QStringLiteral("Encrypting..100%"),
                                                  BatchRun::DoneEncrypting}));
    QCOMPARE(h.rows.rows[1].history, QStringList{BatchRun::DoneEncrypting});

    Harness back;
    back.rows.add(big);
    back.options.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(back.rows.rows[0].history, QStringList({QStringLiteral("Decrypting..50%"),
                                                     QStringLiteral("Decrypting..100%"), BatchRun::DoneDecrypting}));
}

void TestBatch::optionsAreReadAnewForEveryRow()
{
    QTemporaryDir dir;
    const QByteArray plainC = sampleBytes(800, 4);
    writeFile(dir.filePath(QStringLiteral("a.txt")), "aaa");
    writeFile(dir.filePath(QStringLiteral("b.txt")), "bbb");
    writeFile(dir.filePath(QStringLiteral("c.txt")), plainC);
    encryptWith(dir.filePath(QStringLiteral("c.txt")), QStringLiteral("s3cret"));

    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        h.rows.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.options.nameOption = true;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(QStringLiteral("b.txt")) == 1) {
            h.options.nameOption = false;
        }
        if (h.yieldsFor(QStringLiteral("c.txt")) == 1) {
            h.options.setMode(false);
            h.options.password = QStringLiteral("typed during the run"); // read once: no effect
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.rows.statuses(),
             QStringList({BatchRun::DoneEncrypting, BatchRun::DoneEncrypting, BatchRun::DoneDecrypting}));
    QStringList expected = {hiddenNameOf(QStringLiteral("a.txt")), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    QVERIFY(readFile(dir.filePath(QStringLiteral("b.txt"))).startsWith("ENC"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("c.txt"))), plainC);
    QCOMPARE(h.options.passwordReads, 1);
}

void TestBatch::closingStopsAtOnce_data()
{
    QTest::addColumn<QString>("closeIn");
    QTest::addColumn<int>("closeAtYield");
    QTest::addColumn<int>("busyBegins");
    QTest::newRow("first row's yield") << QStringLiteral("a.bin") << 1 << 0;
    QTest::newRow("next row's yield") << QStringLiteral("b.bin") << 1 << 1;
    QTest::newRow("inside the cipher") << QStringLiteral("b.bin") << 2 << 1;
    QTest::newRow("before a rename") << QStringLiteral("c.txt") << 2 << 1;
}

void TestBatch::closingStopsAtOnce()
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
    writeFile(occupant, "already there");
    Harness h;
    QList<QByteArray> contents;
    for (int i = 0; i < names.size(); ++i) {
        contents << sampleBytes(names[i].endsWith(QLatin1String(".bin")) ? 1200 : 100, i);
        writeFile(dir.filePath(names[i]), contents[i]);
        h.rows.add(dir.filePath(names[i]));
    }
    // The name option stays off until the small file, so only it would be renamed.
    h.yielder.onYield = [&] {
        if (h.bar.text() == BatchRun::ProcessingPrefix + QStringLiteral("c.txt")) {
            h.options.nameOption = true;
        }
        return h.yieldsFor(closeIn) != closeAtYield;
    };

    QCOMPARE(h.run.start(), Outcome::Closed);

    for (int i = 0; i < names.size(); ++i) {
        const QByteArray now = readFile(dir.filePath(names[i]));
        if (i < stopRow || (i == stopRow && closeIn == QLatin1String("c.txt"))) {
            QVERIFY2(now.startsWith("ENC"), qPrintable(names[i])); // finished before the close
        } else {
            QCOMPARE(now, contents[i]); // untouched, byte for byte
        }
    }
    QCOMPARE(readFile(occupant), QByteArray("already there"));
    QCOMPARE(entries(dir.path()).size(), names.size() + 1); // no temporary or renamed file left
    QCOMPARE(h.busy.begins, busyBegins);
    QCOMPARE(h.busy.ends, busyBegins);
    QVERIFY(h.dialogs.messageBoxes.isEmpty());
    QVERIFY(!h.bar.texts.contains(BatchRun::IdleBarText));
    QVERIFY(h.reporter.reports.empty());
    if (stopRow < names.size()) {
        QVERIFY(!h.rows.rows[static_cast<std::size_t>(stopRow)].status.startsWith(QLatin1String("Error")));
    }
    QVERIFY(h.rows.rows.back().history.isEmpty());
    QVERIFY(!h.run.isRunning());
}

void TestBatch::secondStartDuringARunIsIgnored()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt"}) {
        writeFile(dir.filePath(QString::fromLatin1(name)), "text");
        h.rows.add(dir.filePath(QString::fromLatin1(name)));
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
    QCOMPARE(runningInside, QList<bool>({true, true}));
    for (const FakeRows::Row& row : h.rows.rows) {
        QCOMPARE(row.history, QStringList{BatchRun::DoneEncrypting}); // never "already encrypted"
    }
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.busy.begins, 1);
    QCOMPARE(h.busy.ends, 1);
    QVERIFY(!h.run.isRunning());
}

void TestBatch::removedRowsAreReportedAndSkipped()
{
    QTemporaryDir dir;
    Harness h;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeFile(dir.filePath(QString::fromLatin1(name)), "text");
        h.rows.add(dir.filePath(QString::fromLatin1(name)));
    }
    h.yielder.onYield = [&] {
        if (h.rows.rowCount() == 3) {
            h.rows.removeFrom(2);
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(h.reporter.reports.size(), std::size_t(2));
    for (const RecordingReporter::Report& report : h.reporter.reports) {
        QCOMPARE(report.line, 110);
        QCOMPARE(report.description, QStringLiteral("Subscript out of range"));
    }
    QCOMPARE(h.rows.statuses(), QStringList{BatchRun::DoneEncrypting});
    QCOMPARE(h.rows.rows[0].history.size(), 1); // the first file is processed once, not again
    QCOMPARE(readFile(dir.filePath(QStringLiteral("b.txt"))), QByteArray("text"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("c.txt"))), QByteArray("text"));
    QCOMPARE(h.bar.values, QList<double>({100.0 / 3, 0.0}));
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
    QCOMPARE(h.busy.ends, h.busy.begins);
}

void TestBatch::namesThatCannotRoundTripAreKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("Western name") << QStringLiteral("Ærø café.txt") << true;
    QTest::newRow("Cyrillic") << QStringLiteral("отчёт.txt") << false;
    QTest::newRow("outside the BMP") << QStringLiteral("note \U0001F600.txt") << false;
    QTest::newRow("Greek letter among Latin") << QStringLiteral("alpha α.txt") << false;
}

void TestBatch::namesThatCannotRoundTripAreKept()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QCOMPARE(HiddenName::hide(name).has_value(), hidden);

    QTemporaryDir dir;
    writeFile(dir.filePath(name), "content");
    Harness h;
    h.rows.add(dir.filePath(name));
    h.options.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{hidden ? hiddenNameOf(name) : name});
    QCOMPARE(h.rows.statuses(),
             QStringList{hidden ? BatchRun::DoneEncrypting
                                : QStringLiteral("Done Encrypting. Name kept: it cannot be hidden.")});
    QVERIFY(h.reporter.reports.empty());

    // Hidden or not, decrypting gives the file back under the name it had.
    Harness back;
    back.rows.add(dir.filePath(entries(dir.path()).first()));
    back.options.setMode(false);
    QCOMPARE(back.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{name});
    QCOMPARE(readFile(dir.filePath(name)), QByteArray("content"));
}

void TestBatch::craftedHiddenNamesAreNotRestored_data()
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
    QTest::newRow("lower-case hex") << hiddenNameOf(QStringLiteral("report.txt")).toLower() << false;
}

void TestBatch::craftedHiddenNamesAreNotRestored()
{
    QFETCH(QString, name);
    QFETCH(bool, encrypting);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("sub/a")));
    const QString folder = root.filePath(QStringLiteral("sub"));
    const QString path = folder + u'/' + name;
    const QByteArray plain = sampleBytes(600, 7);
    writeFile(path, plain);
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
    }
    // The name a lenient decoding would give ("2" for "2023_enc") holds a file of its own.
    const QString decoded = Crypt(QStringLiteral("D"), CryptKey, name.section(u'_', 0, 0), CryptSeed);
    if (HiddenName::isPlainFileName(decoded)) {
        writeFile(folder + u'/' + decoded, "keep");
    }
    const QStringList rootBefore = entries(root.path());
    const QStringList folderBefore = entries(folder);

    Harness h;
    h.rows.add(path);
    h.options.setMode(encrypting);
    h.options.nameOption = true;
    QCOMPARE(h.run.start(), Outcome::Completed);

    const QString done = encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting;
    QCOMPARE(h.rows.statuses(), QStringList{done + QStringLiteral(" Name kept: not a name this program hid.")});
    QCOMPARE(entries(root.path()), rootBefore);
    QCOMPARE(entries(folder), folderBefore);
    QVERIFY(entries(folder + QStringLiteral("/a")).isEmpty());
    if (!encrypting) {
        QCOMPARE(readFile(path), plain);
    }
    if (HiddenName::isPlainFileName(decoded)) {
        QCOMPARE(readFile(folder + u'/' + decoded), QByteArray("keep"));
    }
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::renameLeavesAFileAnotherRunHolds_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("locked by another run") << QStringLiteral("locked");
    QTest::newRow("decrypted in place by another run") << QStringLiteral("decrypted");
}

void TestBatch::renameLeavesAFileAnotherRunHolds()
{
    // Between the encryption and the rename another run takes the file: while it holds the file's
    // lock, or once it has put plain bytes back, the file keeps its name (plain bytes under a hidden
    // name would never get their name back), and the run says why.
    QFETCH(QString, other);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeFile(path, "content");
    int holder = -1;
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    Harness h;
    h.rows.add(path);
    h.options.nameOption = true;
    h.rows.onStatus = [&](const QString& status) {
        if (status != BatchRun::DoneEncrypting) {
            return;
        }
        if (other == QLatin1String("locked")) {
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        } else {
            clsBinaryEncryptor en;
            QString message;
            QVERIFY(en.DecryptFile(path, path, hexOf(h.options.password), message));
        }
    };
    QCOMPARE(h.run.start(), Outcome::Completed);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(h.rows.texts(), QStringList{path});
    QCOMPARE(h.reporter.reports.size(), std::size_t(1));
    QCOMPARE(h.reporter.reports[0].line, 176);
    QCOMPARE(h.reporter.reports[0].description,
             other == QLatin1String("locked") ? BatchFiles::InUse : BatchFiles::ChangedBeforeRename);
    QVERIFY(readFile(path).startsWith(other == QLatin1String("locked") ? QByteArray("ENC") : QByteArray("content")));
}

void TestBatch::fullDiskLeavesEveryFileIntact_data()
{
    QTest::addColumn<bool>("realDisk");
    QTest::addColumn<bool>("encrypting");
    QTest::newRow("64 KiB file system, encrypting") << true << true;
    QTest::newRow("64 KiB file system, decrypting") << true << false;
    QTest::newRow("injected writer, encrypting") << false << true;
    QTest::newRow("injected writer, decrypting") << false << false;
}

void TestBatch::fullDiskLeavesEveryFileIntact()
{
    // A 40 KiB file does not fit twice into 64 KiB, so its new content runs out of room midway;
    // the small file after it still fits. The injected writer gives each new file 20,000 bytes.
    QFETCH(bool, realDisk);
    QFETCH(bool, encrypting);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("disk")));
    const QString disk = dir.filePath(QStringLiteral("disk"));
    std::unique_ptr<ScratchMount> mount;
    if (realDisk) {
        mount = std::make_unique<ScratchMount>(disk, "size=64k");
        if (!mount->mounted()) {
            QSKIP("Mounting a small file system needs root with the right to mount.");
        }
    }
    const QString bigName = encrypting ? QStringLiteral("big.bin") : hiddenNameOf(QStringLiteral("big.bin"));
    const QString smallName = encrypting ? QStringLiteral("small.txt") : hiddenNameOf(QStringLiteral("small.txt"));
    const QByteArray smallPlain = sampleBytes(1000, 2);
    // Made beside the small disk: encrypting them there would already fill it.
    for (const auto& [name, bytes] :
         {std::pair{bigName, sampleBytes(40 * 1024, 1)}, std::pair{smallName, smallPlain}}) {
        const QString staged = dir.filePath(name);
        writeFile(staged, bytes);
        if (!encrypting) {
            encryptWith(staged, QStringLiteral("s3cret"));
        }
        writeFile(disk + u'/' + name, readFile(staged));
    }
    const QString big = disk + u'/' + bigName;
    const QByteArray bigBefore = readFile(big);

    Harness h(realDisk ? std::make_unique<clsBinaryEncryptor>() : std::make_unique<FullDiskEncryptor>(20000));
    h.rows.add(big);
    h.rows.add(disk + u'/' + smallName);
    h.options.setMode(encrypting);
    h.options.nameOption = true;
    QString bigFailure;
    h.yielder.onYield = [&] {
        if (h.yieldsFor(smallName) == 1) {
            bigFailure = h.EN.lastFailure();
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    const QString full = QStringLiteral(": No space left on device");
    QCOMPARE(h.rows.statuses(), encrypting ? QStringList({BatchRun::EncryptFailed + full, BatchRun::DoneEncrypting})
                                           : QStringList({BatchRun::DecryptFailed + full, BatchRun::DoneDecrypting}));
    QCOMPARE(bigFailure, QStringLiteral("No space left on device"));
    QVERIFY(readFile(big) == bigBefore);
    // The big file kept its name, and no temporary file is left.
    const QString smallNow = encrypting ? hiddenNameOf(QStringLiteral("small.txt")) : QStringLiteral("small.txt");
    QStringList expected = {bigName, smallNow};
    expected.sort();
    QCOMPARE(entries(disk), expected);
    const QByteArray smallContent = readFile(disk + u'/' + smallNow);
    QVERIFY(encrypting ? smallContent.startsWith(headerFor(h.options.password)) : smallContent == smallPlain);
    QVERIFY(h.reporter.reports.empty());
}

void TestBatch::unusableFilesBecomeFailureStatuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("encrypting");
    const QList<std::pair<const char*, const char*>> kinds = {
        {"readonly", "read-only file"},
        {"readonly-folder", "read-only folder"},
        {"deleted", "deleted before its turn"},
        {"folder", "replaced by a folder before its turn"},
        {"fifo", "a FIFO"},
        {"appended", "appended to during its turn"},
    };
    for (const auto& [kind, description] : kinds) {
        QTest::addRow("%s, encrypting", description) << QString::fromLatin1(kind) << true;
        QTest::addRow("%s, decrypting", description) << QString::fromLatin1(kind) << false;
    }
}

void TestBatch::unusableFilesBecomeFailureStatuses()
{
    // The file in the first row can't be rewritten; it gets the failure status, stays exactly as it
    // is (or as another program left it) under its own name, nothing is reported, and the run goes
    // on with the next file.
    QFETCH(QString, kind);
    QFETCH(bool, encrypting);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("v")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("w")));
    const QString folder = dir.filePath(QStringLiteral("v"));
    const QByteArray encodedFolder = QFile::encodeName(folder);

    // Root writes into any folder whatever its mode bits, so the folder is made read-only as a
    // read-only mount; where mounting is not allowed, the mode bits stop anybody but root.
    std::unique_ptr<ScratchMount> mount;
    if (kind == QLatin1String("readonly-folder")) {
        mount = std::make_unique<ScratchMount>(folder, "size=1m");
        if (!mount->mounted() && ::geteuid() == 0) {
            QSKIP("A read-only folder stops root only as a read-only mount, which needs the right to mount.");
        }
    }

    const QString name = encrypting ? QStringLiteral("victim.txt") : hiddenNameOf(QStringLiteral("victim.txt"));
    const QString path = folder + u'/' + name;
    const QByteArray encodedPath = QFile::encodeName(path);
    // Over 500 bytes, so the cipher yields inside it.
    writeFile(path, sampleBytes(1200, 6));
    const QString nextName = encrypting ? QStringLiteral("next.txt") : hiddenNameOf(QStringLiteral("next.txt"));
    const QString next = dir.filePath(QStringLiteral("w/") + nextName);
    writeFile(next, "next");
    if (!encrypting) {
        encryptWith(path, QStringLiteral("s3cret"));
        encryptWith(next, QStringLiteral("s3cret"));
    }
    const QByteArray before = readFile(path);

    bool folderModeChanged = false;
    const auto restoreFolderMode = qScopeGuard([&] {
        if (folderModeChanged) {
            ::chmod(encodedFolder.constData(), 0755);
        }
    });
    if (kind == QLatin1String("readonly")) {
        QCOMPARE(::chmod(encodedPath.constData(), 0444), 0);
    } else if (kind == QLatin1String("readonly-folder")) {
        if (mount->mounted()) {
            QVERIFY(mount->makeReadOnly());
        } else {
            QCOMPARE(::chmod(encodedFolder.constData(), 0555), 0);
            folderModeChanged = true;
        }
    } else if (kind == QLatin1String("fifo")) {
        // Nobody ever writes to it: reading it would block for good.
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(encodedPath.constData(), 0600), 0);
    }

    Harness h;
    h.rows.add(path);
    h.rows.add(next);
    h.options.setMode(encrypting);
    h.options.nameOption = true;
    // The first yield of a row comes before its file is touched. Encrypting, the second is inside
    // the cipher; decrypting a hidden name, the second comes before the restored name is taken, and
    // the cipher's first comes third.
    const int cipherYield = encrypting ? 2 : 3;
    h.yielder.onYield = [&] {
        const int yield = h.yieldsFor(name);
        if (yield == 1 && kind == QLatin1String("deleted")) {
            QFile::remove(path);
        } else if (yield == 1 && kind == QLatin1String("folder")) {
            QFile::remove(path);
            QDir().mkpath(path + QStringLiteral("/inside"));
        } else if (yield == cipherYield && kind == QLatin1String("appended")) {
            QFile other(path);
            if (other.open(QIODevice::Append)) {
                other.write("appended");
            }
        }
        return true;
    };
    QCOMPARE(h.run.start(), Outcome::Completed);

    // The failure text is followed by the reason.
    const QString failure = (encrypting ? BatchRun::EncryptFailed : BatchRun::DecryptFailed) + QStringLiteral(": ");
    QVERIFY2(h.rows.rows[0].status.startsWith(failure) && h.rows.rows[0].status.size() > failure.size(),
             qPrintable(h.rows.rows[0].status));
    QCOMPARE(h.rows.rows[1].status, encrypting ? BatchRun::DoneEncrypting : BatchRun::DoneDecrypting);
    QCOMPARE(entries(folder), kind == QLatin1String("deleted") ? QStringList() : QStringList{name});
    struct stat st = {};
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::lstat(encodedPath.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
    } else if (kind == QLatin1String("appended")) {
        QVERIFY(readFile(path) == before + "appended");
    } else if (kind != QLatin1String("deleted")) {
        QVERIFY(readFile(path) == before);
        if (kind == QLatin1String("readonly")) {
            QCOMPARE(::stat(encodedPath.constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0444));
        }
    }
    QCOMPARE(entries(dir.filePath(QStringLiteral("w"))),
             QStringList{encrypting ? hiddenNameOf(QStringLiteral("next.txt")) : QStringLiteral("next.txt")});
    QVERIFY(h.reporter.reports.empty());
    QCOMPARE(h.dialogs.messageTexts(), QStringList{BatchRun::DoneMessage});
}

void TestBatch::percentRoundsHalfToEven_data()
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

void TestBatch::percentRoundsHalfToEven()
{
    QFETCH(qint64, progress);
    QFETCH(qint64, progressMax);
    QFETCH(qint64, percent);
    QCOMPARE(BatchRun::percentOf(progress, progressMax), percent);
}

void TestBatch::progressTextIsRewrittenOnlyWhenItChanges()
{
    Harness h;
    h.rows.add(QStringLiteral("/nowhere/a"));
    h.rows.setCurrentItem(1);
    // A 1000-byte body in 1-byte steps would give a thousand events; only 101 texts differ.
    for (qint64 p = 1; p <= 1000; ++p) {
        h.run.EN_EncryptProgress(p, 1000);
    }
    QCOMPARE(h.rows.rows[0].history.size(), 101);
    QCOMPARE(h.rows.rows[0].history.first(), QStringLiteral("Encrypting..0%"));
    QCOMPARE(h.rows.rows[0].history.last(), QStringLiteral("Encrypting..100%"));
    // The same percentage in the other direction is a different text.
    h.run.EN_DecryptProgress(1000, 1000);
    QCOMPARE(h.rows.rows[0].history.last(), QStringLiteral("Decrypting..100%"));
    QCOMPARE(h.rows.rows[0].history.size(), 102);
    // No current item any more: nothing is written and nothing escapes into the cipher.
    h.rows.removeFrom(1);
    h.run.EN_DecryptProgress(1, 2);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
