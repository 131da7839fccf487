// The error report's text and the continuation rules of guarded procedures.

#include "common/errorreport.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/programfolder.h"
#include "common/yieldingwait.h"
#include "fakedialogservice.h"
#include "recordingreporter.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Its trailing space becomes the space before "at line" in the composed message, as the Form_Load
// case shows.
const QString Proc = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton2_Click ");

} // namespace

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void composesTheMessageExactly();
    void emptyDescriptionStartsWithTheLineBreak();
    void failedStepIsReportedAndTheProcedureGoesOn();
    void failingTestContinuesWithTheGuardedBranch();
    void loopReportsOnePerFailingPassInOrder();
    void unknownExceptionsAreStillReported();
    void reportIsAWarningBoxWithOneButton();
    void normalizePathCollapsesPairs_data();
    void normalizePathCollapsesPairs();
    void longWorkYieldsUntilItIsDone();
    void closingYieldStillWaitsForTheWork();
    void stoppedWorkIsAbandonedAndDropsItsResult();
    void programFolderPrefersResourcesBesideTheExecutable_data();
    void programFolderPrefersResourcesBesideTheExecutable();
};

// The layout is description, CR LF, procedure id, "at line" and the number, two bare CRs, then a
// fixed support line.
void TestCommon::composesTheMessageExactly()
{
    const QString text = ErrorReport::composeMessage(QStringLiteral("in Fenloq2021/08/31.Form1.Form_Load "), 104,
                                                     QStringLiteral("Permission denied"));
    QCOMPARE(text, QStringLiteral("Permission denied\r\nin Fenloq2021/08/31.Form1.Form_Load at line 104\r\r"
                                  "Please email screenshot of this message to support@example.com"));
}

void TestCommon::emptyDescriptionStartsWithTheLineBreak()
{
    // Nothing stands in for a missing description: the text begins directly with the CR LF.
    const QString text = ErrorReport::composeMessage(Proc, 100, QString());
    QVERIFY(text.startsWith(QStringLiteral("\r\nin Fenloq2021/08/31.Form1.PushButton2_Click at line 100\r\r")));
}

// A step runs its statement, catches whatever it throws, reports it under the step's line and
// returns false; the steps after it still run.
void TestCommon::failedStepIsReportedAndTheProcedureGoesOn()
{
    RecordingReporter reporter;
    GuardedProcedure proc(reporter, Proc);
    QStringList ran;

    QVERIFY(proc.step(100, [&] { ran << "100"; }));
    // failStatement throws at once, so the rest of the lambda is skipped, and its text becomes the
    // report's description.
    QVERIFY(!proc.step(102, [&] {
        ran << "102 begun";
        failStatement(QStringLiteral("File name too long"));
        ran << "102 ended"; // never reached: the failed statement is not finished or retried
    }));
    // A std::runtime_error's message becomes the description just as failStatement's text does.
    QVERIFY(!proc.step(104, [&] { throw std::runtime_error("Overflow"); }));
    QVERIFY(proc.step(106, [&] { ran << "106"; }));

    QCOMPARE(ran, QStringList({"100", "102 begun", "106"}));
    QCOMPARE(reporter.reports.size(), std::size_t(2));
    QCOMPARE(reporter.reports[0].procedureId, Proc);
    QCOMPARE(reporter.reports[0].line, 102);
    QCOMPARE(reporter.reports[0].description, QStringLiteral("File name too long"));
    QCOMPARE(reporter.reports[1].line, 104);
    QCOMPARE(reporter.reports[1].description, QStringLiteral("Overflow"));
    // failureCount counts the two failed steps, 102 and 104.
    QCOMPARE(proc.failureCount(), 2);
}

// When a test's condition throws, the failure is reported and test returns true, so control enters
// the guarded branch rather than the else.
void TestCommon::failingTestContinuesWithTheGuardedBranch()
{
    RecordingReporter reporter;
    GuardedProcedure proc(reporter, Proc);
    bool guardedRan = false;
    bool elseRan = false;
    if (proc.test(106, [&]() -> bool { throw std::runtime_error("Bad file name"); })) {
        guardedRan = true;
    } else {
        elseRan = true;
    }
    QVERIFY(guardedRan);
    QVERIFY(!elseRan);
    QCOMPARE(reporter.reports.size(), std::size_t(1));
    QCOMPARE(reporter.reports[0].line, 106);
    // A test that does not fail keeps its value.
    QVERIFY(!proc.test(108, [] { return false; }));
}

void TestCommon::loopReportsOnePerFailingPassInOrder()
{
    RecordingReporter reporter;
    GuardedProcedure proc(reporter, Proc);
    int afterFailure = 0;
    for (int i = 1; i <= 4; ++i) {
        proc.step(170, [&] {
            if (i % 2 == 0) {
                failStatement(QStringLiteral("rename %1").arg(i));
            }
        });
        proc.step(178, [&] { ++afterFailure; }); // the rest of the pass still runs
    }
    QCOMPARE(afterFailure, 4);
    QCOMPARE(reporter.reports.size(), std::size_t(2));
    QCOMPARE(reporter.reports[0].description, QStringLiteral("rename 2"));
    QCOMPARE(reporter.reports[1].description, QStringLiteral("rename 4"));
}

void TestCommon::unknownExceptionsAreStillReported()
{
    RecordingReporter reporter;
    GuardedProcedure proc(reporter, Proc);
    // An int is no std::exception, yet the step still reports; the test fixes no wording, only
    // that the description is not empty.
    QVERIFY(!proc.step(140, [] { throw 42; }));
    QCOMPARE(reporter.reports.size(), std::size_t(1));
    QCOMPARE(reporter.reports[0].line, 140);
    QVERIFY(!reporter.reports[0].description.isEmpty());
}

// The caption is "Application Error" whatever application title the dialog service holds; the box
// carries a warning icon, an OK button only, and composeMessage's text.
void TestCommon::reportIsAWarningBoxWithOneButton()
{
    FakeDialogService dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Quorrix"));
    ErrorReport report(dialogs);
    report.ReportError(Proc, 176, QStringLiteral("File name too long"));
    QCOMPARE(dialogs.messageBoxes.size(), 1);
    const auto& box = dialogs.messageBoxes.front();
    QCOMPARE(box.shownCaption, QStringLiteral("Application Error"));
    QCOMPARE(box.icon, DialogService::Icon::Warning);
    QCOMPARE(box.buttons, DialogService::Buttons::Ok);
    QCOMPARE(box.text, ErrorReport::composeMessage(Proc, 176, QStringLiteral("File name too long")));
}

void TestCommon::normalizePathCollapsesPairs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
#ifndef Q_OS_WIN
    // Pairs collapse left to right without overlap; a leading run keeps one separator.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"", ""},
        {"/home/user/f.txt", "/home/user/f.txt"},
        {"docs/f.txt", "docs/f.txt"},
        {"/", "/"},
        {"/home//f.txt", "/home/f.txt"},
        {"a//b", "a/b"},
        {"/a///b", "/a//b"},
        {"a////b", "a//b"},
        {"///x//y", "/x/y"},
        {"//", "/"},
        {"/a//", "/a/"},
    };
    for (const auto& [path, expected] : cases) {
        // Rows are named by the input path, so the empty path gives a row with an empty name.
        QTest::addRow("%s", path) << QString::fromLatin1(path) << QString::fromLatin1(expected);
    }
#endif
}

void TestCommon::normalizePathCollapsesPairs()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(PathText::NormalizePath(path), expected);
}

namespace {

// Counts its yields and answers what it is told.
class CountingYielder final : public Yielder
{
public:
    explicit CountingYielder(bool answer)
        : m_answer(answer)
    {
    }
    // Answering true lets the wait go on; answering false ends it.
    bool yieldToEvents() override
    {
        ++count;
        return m_answer;
    }
    int count = 0;

private:
    bool m_answer;
};

} // namespace

// A count of at least 3 shows that runWhileYielding kept calling yieldToEvents while the 120 ms of
// work ran, instead of blocking once.
void TestCommon::longWorkYieldsUntilItIsDone()
{
    CountingYielder yielder(true);
    const std::optional<int> result = runWhileYielding(yielder, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        return 42;
    });
    QCOMPARE(result, std::optional<int>(42));
    QVERIFY2(yielder.count >= 3, "the caller kept yielding while the work ran");
}

// The first yield answers false, so the result is empty, yet finished is already true: the call
// blocks until the work ends, and it yields no more after the false.
void TestCommon::closingYieldStillWaitsForTheWork()
{
    CountingYielder yielder(false);
    // Atomic because the work's thread writes it and this thread reads it.
    std::atomic<bool> finished = false;
    const std::optional<int> result = runWhileYielding(yielder, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        finished = true;
        return 1;
    });
    QVERIFY(!result);
    // The work may use the caller's objects, so it has ended before the call returns.
    QVERIFY(finished);
    QCOMPARE(yielder.count, 1);
}

namespace {

// A result that says when it is destroyed, and on which thread.
struct Tracked
{
    explicit Tracked(std::atomic<int>* destroyedOn)
        : destroyed(destroyedOn)
    {
    }
    // The source's pointer is cleared, so a moved-from object records nothing when it dies; only
    // the last owner writes.
    Tracked(Tracked&& other) noexcept
        : destroyed(std::exchange(other.destroyed, nullptr))
    {
    }
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked()
    {
        // It writes 1 when destroyed on the thread stored in mainThread and 2 on any other.
        if (destroyed) {
            *destroyed = std::this_thread::get_id() == mainThread ? 1 : 2;
        }
    }
    std::atomic<int>* destroyed;
    static inline std::thread::id mainThread;
};

} // namespace

// Unlike runWhileYielding, runUnlessStopped returns empty at once on a false yield and leaves the
// work running; unfinishedWork counts such abandoned work.
void TestCommon::stoppedWorkIsAbandonedAndDropsItsResult()
{
    Tracked::mainThread = std::this_thread::get_id();
    // Finished work hands its result over; the caller destroys it.
    std::atomic<int> kept = 0;
    CountingYielder goOn(true);
    std::optional<Tracked> result = runUnlessStopped(goOn, [&kept] { return Tracked(&kept); });
    QVERIFY(result);
    // Destroying the result here, on the main thread, records 1.
    result.reset();
    QCOMPARE(kept.load(), 1);

    // A stop returns at once, while the work still waits; the work then ends on its own and
    // destroys its result on its own thread.
    std::atomic<bool> release = false;
    std::atomic<int> dropped = 0;
    CountingYielder stop(false);
    const std::optional<Tracked> none = runUnlessStopped(stop, [&release, &dropped] {
        // The loop holds the work open, so it is still running when the stop's single yield
        // returns.
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Tracked(&dropped);
    });
    QVERIFY(!none);
    QCOMPARE(stop.count, 1);
    QCOMPARE(unfinishedWork(), 1);
    release = true;
    // QTRY_COMPARE polls until the work ends; dropped then reads 2, so the result was destroyed on
    // the work's thread.
    QTRY_COMPARE(unfinishedWork(), 0);
    QCOMPARE(dropped.load(), 2);

    // A throw from the work reaches the caller.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             runUnlessStopped(goOn, []() -> int { throw std::runtime_error("no memory"); }));
    // Work that threw is not left counted as unfinished.
    QTRY_COMPARE(unfinishedWork(), 0);
}

#include "tst_common.moc"

void TestCommon::programFolderPrefersResourcesBesideTheExecutable_data()
{
    // Files made under <root>/lib/quorrix (the executable's folder) and <root>/share/quorrix, and
    // the folder expected, relative to <root>.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    const QString installed = QStringLiteral("share/quorrix");
    QTest::newRow("build tree") << QStringList{QStringLiteral("lib/quorrix/x/o.cjs")} << QStringLiteral("lib/quorrix");
    // Any one resource beside the executable makes it a build tree, even with an install present.
    QTest::newRow("one pointer beside, install too")
        << QStringList{QStringLiteral("lib/quorrix/drag.ico"), QStringLiteral("share/quorrix/drag.ico")}
        << QStringLiteral("lib/quorrix");
    QTest::newRow("samples beside") << QStringList{QStringLiteral("lib/quorrix/Samples/a.txt")}
                                    << QStringLiteral("lib/quorrix");
    QTest::newRow("installed")
        << QStringList{QStringLiteral("lib/quorrix/quorrix"), QStringLiteral("share/quorrix/HAND-M.CUR")} << installed;
    // Other files beside the executable (the executables themselves) do not count.
    QTest::newRow("installed, only executables beside")
        << QStringList{QStringLiteral("lib/quorrix/quorrix-cli"), QStringLiteral("share/quorrix/x/o.cjs")} << installed;
    // With no resources anywhere, the executable's own folder is chosen.
    QTest::newRow("nothing anywhere") << QStringList{QStringLiteral("lib/quorrix/quorrix")}
                                      << QStringLiteral("lib/quorrix");
}

// Each listed file is created empty inside a temporary root, with its parent folders; the
// executable folder is then made in case no row put a file there.
void TestCommon::programFolderPrefersResourcesBesideTheExecutable()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& file : files) {
        const QString path = root.filePath(file);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("lib/quorrix"))));
    // The installed layout's own relative path, so a change of install folders shows here.
    QCOMPARE(ProgramFolder::installedDataFromExecutable(), QStringLiteral("../../share/quorrix"));
    // locate is handed the executable's folder, and the answer is compared as an absolute path
    // under the root.
    QCOMPARE(ProgramFolder::locate(root.filePath(QStringLiteral("lib/quorrix"))), root.filePath(expected));
}

QTEST_GUILESS_MAIN(TestCommon)
