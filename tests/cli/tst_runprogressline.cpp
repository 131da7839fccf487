// The command line's progress line as text: counts, human units, the rate and the time left once
// they mean something, and a line that never outgrows the terminal.

#include "cli/runprogressline.h"

#include <QtTest>

#include <limits>

// Each _data slot fills a table whose columns its partner slot fetches by name, so a row's values
// must match the column types exactly: an int where int was declared, a qint64 where qint64 was.
class TestRunProgressLine : public QObject
{
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void humanUnits_data();
    void humanUnits();
    void fitsTheTerminal_data();
    void fitsTheTerminal();
};

namespace {

// One mebibyte, 1,048,576 bytes, as a qint64, so rows read in whole mebibytes and products such as
// 3724 * MiB, past the int range, stay 64-bit.
constexpr qint64 MiB = qint64(1) << 20;

} // namespace

// The rate and the time left appear only once at least a second has passed and some bytes are
// done: 999 ms or zero bytes leave them off.
void TestRunProgressLine::line_data()
{
    QTest::addColumn<int>("filesDone");
    QTest::addColumn<int>("filesTotal");
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("bytesTotal");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << 3 << qint64(0) << qint64(1000) << qint64(0) << "0 of 3 files, 0 B of 1000 B";
    QTest::newRow("no rate within the first second")
        << 1 << 3 << 10 * MiB << 40 * MiB << qint64(999) << "1 of 3 files, 10.0 MiB of 40.0 MiB";
    QTest::newRow("no rate before any byte")
        << 0 << 3 << qint64(0) << 40 * MiB << qint64(5000) << "0 of 3 files, 0 B of 40.0 MiB";
    // 10 MiB in 2000 ms is 5.0 MiB/s; the 30 MiB left take 30 / 5 = 6 seconds, shown as 0:06.
    QTest::newRow("rate and time left") << 1 << 3 << 10 * MiB << 40 * MiB << qint64(2000)
                                        << "1 of 3 files, 10.0 MiB of 40.0 MiB, 5.0 MiB/s, 0:06 left";
    // 39 MiB in 39000 ms is 1.0 MiB/s with 1 MiB left; the row requires a remainder under a whole
    // second to show as 0:01, never 0:00.
    QTest::newRow("a part of a second left counts as one")
        << 2 << 3 << 39 * MiB << 40 * MiB << qint64(39000)
        << "2 of 3 files, 39.0 MiB of 40.0 MiB, 1.0 MiB/s, 0:01 left";
    // The total of 3725 MiB is about 3.64 GiB, shown as 3.6 GiB; at 1 MiB/s the 3724 MiB left take
    // 3724 s, which is 1 h 2 min 4 s, so an hours field is added.
    QTest::newRow("hours") << 0 << 1 << MiB << 3724 * MiB + MiB << qint64(1000)
                           << "0 of 1 files, 1.0 MiB of 3.6 GiB, 1.0 MiB/s, 1:02:04 left";
    // 40 MiB in 4 s is 10.0 MiB/s, and nothing left reads 0:00.
    QTest::newRow("done") << 3 << 3 << 40 * MiB << 40 * MiB << qint64(4000)
                          << "3 of 3 files, 40.0 MiB of 40.0 MiB, 10.0 MiB/s, 0:00 left";
}

void TestRunProgressLine::line()
{
    QFETCH(int, filesDone);
    QFETCH(int, filesTotal);
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, bytesTotal);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    // The figures go in the order files done, files total, bytes done, bytes total, elapsed ms;
    // without a width the whole line comes back.
    QCOMPARE(runProgressLine(RunProgressFigures{filesDone, filesTotal, bytesDone, bytesTotal, elapsedMs}), text);
}

void TestRunProgressLine::humanUnits_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("last plain count") << qint64(1023) << "1023 B";
    QTest::newRow("one KiB") << qint64(1024) << "1.0 KiB";
    QTest::newRow("half") << qint64(1536) << "1.5 KiB";
    // Rounded to one decimal it would read 1024.0 KiB: the next unit takes it.
    QTest::newRow("just under a MiB") << MiB - 1 << "1.0 MiB";
    QTest::newRow("GiB") << qint64(5) * 1024 * MiB << "5.0 GiB";
    // The qint64 maximum, 2^63 - 1, sits one byte under 8 EiB and rounds up into it like the MiB
    // row above.
    QTest::newRow("largest size") << std::numeric_limits<qint64>::max() << "8.0 EiB";
}

void TestRunProgressLine::humanUnits()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(humanBytes(bytes), text);
}

// From 56, ", 0:06 left" drops to leave 45; from 40, the rate also drops to leave 34; from 20,
// only the 12-character file count remains.
void TestRunProgressLine::fitsTheTerminal_data()
{
    // The full line is "1 of 3 files, 10.0 MiB of 40.0 MiB, 5.0 MiB/s, 0:06 left" (56 characters).
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("wide") << 80 << "1 of 3 files, 10.0 MiB of 40.0 MiB, 5.0 MiB/s, 0:06 left";
    // A width of 0 sets no limit.
    QTest::newRow("unknown width") << 0 << "1 of 3 files, 10.0 MiB of 40.0 MiB, 5.0 MiB/s, 0:06 left";
    // The last column stays free.
    QTest::newRow("exactly one column short") << 56 << "1 of 3 files, 10.0 MiB of 40.0 MiB, 5.0 MiB/s";
    QTest::newRow("room for the bytes") << 40 << "1 of 3 files, 10.0 MiB of 40.0 MiB";
    QTest::newRow("room for the files") << 20 << "1 of 3 files";
    // Width 8 leaves 7 characters, so even the file count is cut mid-field.
    QTest::newRow("too narrow even for that") << 8 << "1 of 3 ";
}

void TestRunProgressLine::fitsTheTerminal()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    // The same figures as the "rate and time left" row of line_data.
    QCOMPARE(runProgressLine(RunProgressFigures{1, 3, 10 * MiB, 40 * MiB, 2000}, width), text);
}

QTEST_GUILESS_MAIN(TestRunProgressLine)
#include "tst_runprogressline.moc"
