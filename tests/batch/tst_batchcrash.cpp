// A power cut at any moment of a batch run: every call the run makes on the file system is
// recorded, every state a cut could leave is replayed into a folder of its own, and each is held
// to the promise that every listed file is exactly as it was or completely processed, under a
// name the program gives it, with nothing else touched and nothing plain under a name (or after
// a status) that says encrypted. The record also shows that a temporary file is private from its
// creation until its access is final.

#include "batch/strongrunkey.h"
#include "batchfixture.h"
#include "common/temporaryname.h"
#include "crashstates.h"
#include "fileio/filesystemsync.h"
#include "recordingfilesystem.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <chrono>
#include <linux/magic.h>
#include <set>

using Kind = RowOutcome::Kind;
using Outcome = BatchRun::Outcome;
using Event = RecordingFileSystem::Event;

namespace {

// Tells the recorder the moment each row's outcome reaches the user, then the window.
class MarkingSink final : public BatchSink
{
public:
    MarkingSink(FakeWindow& window, RecordingFileSystem& recorder)
        : m_window(window)
        , m_recorder(recorder)
    {
    }
    void rowComing(const RowStart& start) override { m_window.rowComing(start); }
    void busyChanged(bool busy) override { m_window.busyChanged(busy); }
    void rowStarted(const RowStart& start) override { m_window.rowStarted(start); }
    void rowProgress(const RowProgress& progress) override { m_window.rowProgress(progress); }
    void rowFinished(const RowOutcome& outcome) override
    {
        m_recorder.markReported(outcome.row);
        m_window.rowFinished(outcome);
    }
    void passwordRefused(PasswordRefusal reason) override { m_window.passwordRefused(reason); }
    void errorReported(const RunError& error) override { m_window.errorReported(error); }
    void runFinished(RunEnd end) override { m_window.runFinished(end); }

private:
    FakeWindow& m_window;
    RecordingFileSystem& m_recorder;
};

// What one listed file may look like: its name and bytes before the run, and after it when the run
// processed it.
struct ListedFile
{
    QString oldName;
    QByteArray oldBytes;
    bool processed = false;
    QString newName;
    // After the run: the bytes under the old and the new name (none: the name is free).
    std::optional<QByteArray> finalAtOld;
    std::optional<QByteArray> finalAtNew;
    // Decrypted into its restored name: for a moment both names hold a complete file.
    bool bothNamesAllowed = false;
};

std::optional<QByteArray> at(const CrashStates::State& state, const QString& name)
{
    const auto found = state.find(name);
    return found == state.end() ? std::nullopt : std::optional(found->second);
}

// What is wrong with a state (empty: nothing); `reported` are the rows told to the user before the cut.
QString breach(const CrashStates::State& state, const std::vector<int>& reported, const std::vector<ListedFile>& rows,
               const CrashStates::State& unlisted)
{
    std::set<QString> claimed;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const ListedFile& file = rows[row];
        const std::optional<QByteArray> underOld = at(state, file.oldName);
        claimed.insert(file.oldName);
        const QString what = QStringLiteral("row %1 (%2): ").arg(row).arg(file.oldName);
        if (!file.processed) {
            if (underOld != file.oldBytes) {
                return what + QStringLiteral("a file the run did not process changed");
            }
            continue;
        }
        const bool renamed = file.newName != file.oldName;
        const std::optional<QByteArray> underNew = renamed ? at(state, file.newName) : std::nullopt;
        claimed.insert(file.newName);
        const QByteArray& newBytes = renamed ? *file.finalAtNew : *file.finalAtOld;
        if (std::find(reported.begin(), reported.end(), int(row)) != reported.end()) {
            // Told to the user: exactly what the status says, whatever is lost of what was unsynced.
            if (underOld != file.finalAtOld || (renamed && underNew != file.finalAtNew)) {
                return what + QStringLiteral("not as its reported status says");
            }
            continue;
        }
        if (underOld && *underOld != file.oldBytes && *underOld != newBytes) {
            return what + QStringLiteral("neither its old nor its new bytes under its name");
        }
        if (underNew && *underNew != newBytes) {
            return what + QStringLiteral("not its complete new bytes under its new name");
        }
        if (!underOld && !underNew) {
            return what + QStringLiteral("lost under every name");
        }
        if (underOld && underNew && !file.bothNamesAllowed) {
            return what + QStringLiteral("under two names");
        }
    }
    for (const auto& [path, bytes] : state) {
        if (claimed.count(path)) {
            continue;
        }
        // A leftover of a replacement cut short: private, and skipped by every folder listing of
        // the program, which recognises the name.
        if (TemporaryName::isTemporaryName(QFileInfo(path).fileName())) {
            continue;
        }
        if (at(unlisted, path) != bytes) {
            return QStringLiteral("a file nobody listed appeared or changed: ") + path;
        }
    }
    for (const auto& [path, bytes] : unlisted) {
        if (at(state, path) != bytes) {
            return QStringLiteral("a file nobody listed was lost: ") + path;
        }
    }
    return QString();
}

// What is wrong with the way a temporary file was made (empty: nothing): it is created private
// (0600 or stricter), its owner is given before any byte goes in, and while bytes go in it grants
// nobody else access unless its access is already final (no mode, owner or attribute follows).
QString accessBreach(const std::vector<Event>& events)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct Made
    {
        mode_t mode = 0;
        bool written = false;
        std::size_t lastAccessChange = 0;
    };
    // The last access change of each file made (by the index of its creation).
    std::map<RecordingFileSystem::FileId, std::size_t> madeAt;
    std::map<std::size_t, std::size_t> lastChange;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        if (event.kind == Event::Kind::Create) {
            madeAt[event.file] = i;
            lastChange[i] = i;
        } else if ((event.kind == Event::Kind::Chmod || event.kind == Event::Kind::Chown ||
                    event.kind == Event::Kind::Attribute) &&
                   madeAt.count(event.file)) {
            lastChange[madeAt[event.file]] = i;
        }
    }
    madeAt.clear();
    std::map<std::size_t, Made> made;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        if (event.kind == Event::Kind::Create) {
            if ((event.mode & 077) != 0) {
                return QStringLiteral("%1 created with mode %2")
                    .arg(QString::fromUtf8(event.name))
                    .arg(event.mode, 0, 8);
            }
            madeAt[event.file] = i;
            made[i] = Made{mode_t(event.mode & ~mask), false, lastChange[i]};
            continue;
        }
        const auto found = madeAt.find(event.file);
        if (found == madeAt.end()) {
            continue;
        }
        Made& file = made[found->second];
        if (event.kind == Event::Kind::Chmod) {
            file.mode = event.mode;
        } else if (event.kind == Event::Kind::Chown && file.written) {
            return QStringLiteral("owner given after bytes were written");
        } else if (event.kind == Event::Kind::Write && (file.mode & 077) != 0 && i < file.lastAccessChange) {
            return QStringLiteral("bytes written while the file was open to others (mode %1)").arg(file.mode, 0, 8);
        }
        file.written = file.written || event.kind == Event::Kind::Write;
    }
    return QString();
}

// Runs of real files with the real ciphers, their calls recorded, and every state a cut could
// leave checked.
class CrashRun
{
public:
    explicit CrashRun(const QString& root)
        : m_root(root)
    {
        EN.setYielder(&yielder);
        // A file system that honours syncfs, wherever the test's folder lies.
        FileSystemSync sync;
        sync.typeOf = [](int) { return std::optional<long>(EXT4_SUPER_MAGIC); };
        setSync(sync);
    }

    void setSync(const FileSystemSync& sync) { m_sync = sync; }
    void setBudget(const CommitGroup::Budget& budget) { m_budget = budget; }
    void failSyncOf(const QString& name) { m_failing = name; }

    // Runs the batch over the rows and checks every crash state; the number of states checked.
    int runAndExplore(const QStringList& names)
    {
        CrashStates states(m_root);
        RecordingFileSystem recorder(m_root);
        if (!m_failing.isEmpty()) {
            recorder.failFileSyncWhen(
                [this](const QString& path) { return path.startsWith(u'.' + m_failing + TemporaryName::Marker); });
        }
        std::vector<ListedFile> rows;
        CrashStates::State unlisted = CrashStates::read(m_root);
        for (const QString& name : names) {
            window.add(m_root + u'/' + name);
            ListedFile file;
            file.oldName = name;
            file.oldBytes = unlisted.at(name);
            rows.push_back(file);
            unlisted.erase(name);
        }
        MarkingSink sink(window, recorder);
        BatchRun run(window, sink, yielder, EN);
        run.setGroupBudget(m_budget);
        run.setFileSystemSync(m_sync);
        run.setCostlyKeyBound(BatchRun::KeyCost{});
        [&] { QCOMPARE(run.start(), Outcome::Completed); }();
        // The run's key goes with the run, not with the object that ran it.
        [&] { QCOMPARE(StrongRunKey::alive(), 0); }();
        const std::vector<Event> events = recorder.events();

        const CrashStates::State after = CrashStates::read(m_root);
        // The record is the whole truth: replayed with every call kept, it is the folder as it is.
        [&] { QVERIFY(states.everythingKept(events) == after); }();
        [&] {
            const QString access = accessBreach(events);
            QVERIFY2(access.isEmpty(), qPrintable(access));
        }();
        for (const RowOutcome& outcome : window.outcomes) {
            ListedFile& file = rows[std::size_t(outcome.row)];
            file.processed = outcome.succeeded();
            file.newName = outcome.newPath.isEmpty() ? file.oldName : QFileInfo(outcome.newPath).fileName();
            file.finalAtOld = at(after, file.oldName);
            file.finalAtNew = at(after, file.newName);
            file.bothNamesAllowed = window.decrypt && file.newName != file.oldName;
        }
        if (QTest::currentTestFailed()) {
            return 0;
        }

        QTemporaryDir scratch;
        int checked = 0;
        QString first;
        const int visited =
            states.explore(events, [&](const CrashStates::State& state, const std::vector<int>& reported) {
                const QString folder = scratch.filePath(QString::number(checked++));
                if (!QDir().mkpath(folder) || !CrashStates::materialise(state, folder)) {
                    first = QStringLiteral("could not write a state");
                    return;
                }
                const QString wrong = breach(CrashStates::read(folder), reported, rows, unlisted);
                QDir(folder).removeRecursively();
                if (first.isEmpty() && !wrong.isEmpty()) {
                    first = wrong;
                }
            });
        [&] { QVERIFY2(first.isEmpty(), qPrintable(first)); }();
        m_checked += visited;
        return visited;
    }

    static int checkedInAll() { return m_checked; }

    FakeWindow window;
    ScriptedYielder yielder;
    clsBinaryEncryptor EN;

private:
    QString m_root;
    FileSystemSync m_sync;
    CommitGroup::Budget m_budget;
    QString m_failing;
    static inline int m_checked = 0;
};

CommitGroup::Budget countedBudget(qint64 bytes)
{
    CommitGroup::Budget budget;
    budget.files = 256;
    budget.bytes = bytes;
    budget.time = std::chrono::hours(1);
    return budget;
}

} // namespace

class TestBatchCrash : public QObject
{
    Q_OBJECT

private slots:
    void everyCutKeepsEveryFile_data();
    void everyCutKeepsEveryFile();
    void failedSyncKeepsItsFileOnly();
    void cleanupTestCase();
};

void TestBatchCrash::everyCutKeepsEveryFile_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("hideNames");
    QTest::addColumn<bool>("bigFile");
    QTest::newRow("classic, names kept") << false << false << false;
    QTest::newRow("classic, hidden names") << false << true << false;
    QTest::newRow("classic, a big file among small ones") << false << true << true;
    QTest::newRow("strong, names kept") << true << false << false;
    QTest::newRow("strong, hidden names, a big file") << true << true << true;
}

void TestBatchCrash::everyCutKeepsEveryFile()
{
    // Each case encrypts a group of small files (and, where asked, one bigger than the group's
    // byte budget, a group of its own) beside a file nobody listed, then decrypts them again:
    // hidden names are decrypted into their restored names.
    QFETCH(bool, strong);
    QFETCH(bool, hideNames);
    QFETCH(bool, bigFile);
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    std::map<QString, QByteArray> plain;
    for (int i = 0; i < names.size(); ++i) {
        plain[names[i]] = plainBytes(40 + 25 * i, quint32(i + 1));
    }
    if (bigFile) {
        names.insert(1, QStringLiteral("big.bin"));
        plain[names[1]] = plainBytes(3000, 99);
    }
    for (const auto& [name, bytes] : plain) {
        writeAll(root + u'/' + name, bytes);
    }
    writeAll(root + QStringLiteral("/unlisted.txt"), "not listed");

    // The byte budget is lowered so that a file of a few KiB is big.
    const CommitGroup::Budget budget = countedBudget(bigFile ? 1000 : qint64(64) << 20);
    CrashRun encrypting(root);
    encrypting.setBudget(budget);
    encrypting.window.setMode(true);
    encrypting.window.strong = strong;
    encrypting.window.nameOption = hideNames;
    const int encryptStates = encrypting.runAndExplore(names);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(encrypting.window.statuses(), QStringList(names.size(), BatchRun::DoneEncrypting));

    QStringList encryptedNames;
    for (const QString& path : encrypting.window.texts()) {
        encryptedNames << QFileInfo(path).fileName();
    }
    if (hideNames) {
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(encryptedNames[i] != names[i]);
        }
    } else {
        // A strong file whose name stays visible is marked with ".qrx".
        QStringList marked = names;
        for (QString& name : marked) {
            name += strong ? QStringLiteral(".qrx") : QString();
        }
        QCOMPARE(encryptedNames, marked);
    }
    CrashRun decrypting(root);
    decrypting.setBudget(budget);
    decrypting.window.setMode(false);
    const int decryptStates = decrypting.runAndExplore(encryptedNames);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(decrypting.window.statuses(), QStringList(names.size(), BatchRun::DoneDecrypting));
    // The round trip gives every plain file back under its own name: the new bytes of both runs
    // were each a correct processing of the old ones.
    CrashStates::State expected(plain.begin(), plain.end());
    expected[QStringLiteral("unlisted.txt")] = "not listed";
    QVERIFY(CrashStates::read(root) == expected);
    qInfo("%d + %d crash states checked", encryptStates, decryptStates);
    QVERIFY(encryptStates > 10 && decryptStates > 10);
}

void TestBatchCrash::failedSyncKeepsItsFileOnly()
{
    // On a file system where each file is fsynced, one file's sync fails: that file is left
    // exactly as it was at every moment, the others of its group take their new content.
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    for (int i = 0; i < names.size(); ++i) {
        writeAll(root + u'/' + names[i], plainBytes(60, quint32(i + 1)));
    }
    CrashRun run(root);
    FileSystemSync sync;
    sync.typeOf = [](int) { return std::optional<long>(FUSE_SUPER_MAGIC); };
    run.setSync(sync);
    run.setBudget(countedBudget(qint64(64) << 20));
    run.failSyncOf(QStringLiteral("b.txt"));
    run.window.setMode(true);
    run.window.nameOption = true;
    const int states = run.runAndExplore(names);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(run.window.kinds(), (QList<Kind>{Kind::Done, Kind::Failed, Kind::Done}));
    QCOMPARE(readAll(root + QStringLiteral("/b.txt")), plainBytes(60, 2));
    qInfo("%d crash states checked", states);
}

void TestBatchCrash::cleanupTestCase()
{
    qInfo("%d crash states checked in all", CrashRun::checkedInAll());
}

QTEST_GUILESS_MAIN(TestBatchCrash)
#include "tst_batchcrash.moc"
