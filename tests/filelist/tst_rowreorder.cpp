// The reorder gesture: which paths exchange, where the selection goes and what scrolls.

#include "filelist/filelistmodel.h"
#include "filelist/rowreorder.h"

#include <QtTest>

using Band = RowReorder::ScrollBand;

// Drives RowReorder through itemClick, mouseDown, mouseMove and mouseUp over a real FileListModel.
// It checks each MoveResult's exchanged, selectRow and scrollToRow, along with the resulting row
// texts.
class TestRowReorder : public QObject
{
    Q_OBJECT

private slots:
    void steadyMoveCarriesThePath();
    void skippedRowsStayPut();
    void movesThatExchangeNothing_data();
    void movesThatExchangeNothing();
    void scrollsTowardsTheNeighbour_data();
    void scrollsTowardsTheNeighbour();
    void followsThePointerStates();
    void removedDragRowIsNoneUntilNextClick();
    void dragRowFollowsRemovalsAbove();
};

namespace {

const QStringList FiveRows{"/r0", "/r1", "/r2", "/r3", "/r4"};

// Gives each row the status "status N" so that checkProgressUntouched can show that exchanges move
// paths only, never status cells.
void fill(FileListModel& list, const QStringList& paths)
{
    list.addColumn(QStringLiteral("File(s)"));
    list.addColumn(QStringLiteral("Progress"));
    list.addFileRows(paths);
    for (int row = 0; row < list.count(); ++row) {
        list.setProgress(row, QStringLiteral("status %1").arg(row));
    }
}

QStringList texts(const FileListModel& list)
{
    QStringList out;
    for (int row = 0; row < list.count(); ++row) {
        out << list.text(row);
    }
    return out;
}

void checkProgressUntouched(const FileListModel& list)
{
    for (int row = 0; row < list.count(); ++row) {
        QCOMPARE(list.progress(row), QStringLiteral("status %1").arg(row));
    }
}

} // namespace

// After clicking row 1 and pressing, a move over row 1 itself does nothing. Each later move swaps
// the dragged path with the row under the pointer, so /r1 walks down to row 4. The selection and
// dragRow follow the hit row, and Band::None never asks for a scroll.
void TestRowReorder::steadyMoveCarriesThePath()
{
    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    reorder.itemClick(1);
    reorder.mouseDown();
    QCOMPARE(reorder.mouseMove(1, Band::None).exchanged, false);
    for (const int row : {2, 3, 4}) {
        const RowReorder::MoveResult moved = reorder.mouseMove(row, Band::None);
        QVERIFY(moved.exchanged);
        QCOMPARE(moved.selectRow, row);
        QCOMPARE(moved.scrollToRow, -1);
        QCOMPARE(reorder.dragRow(), row);
    }
    QCOMPARE(texts(list), (QStringList{"/r0", "/r2", "/r3", "/r4", "/r1"}));
    checkProgressUntouched(list);
}

void TestRowReorder::skippedRowsStayPut()
{
    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    // Press before the click: the gesture does not depend on the order the toolkit delivers them in.
    reorder.mouseDown();
    reorder.itemClick(1);
    // Jumping from row 1 to row 4 swaps only those two rows, giving [/r0, /r4, /r2, /r3, /r1].
    // Rows 2 and 3 stay where they are.
    const RowReorder::MoveResult moved = reorder.mouseMove(4, Band::None);
    QVERIFY(moved.exchanged);
    QCOMPARE(moved.selectRow, 4);
    QCOMPARE(texts(list), (QStringList{"/r0", "/r4", "/r2", "/r3", "/r1"}));
    // And back up again, over the row above.
    QVERIFY(reorder.mouseMove(3, Band::None).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r0", "/r4", "/r2", "/r1", "/r3"}));
    checkProgressUntouched(list);
}

// Cases where a move must change nothing. These are a hit on empty space (-1), a hit on the
// dragged row, equal texts in either scroll band, no button held and no row clicked (-1). Equal
// texts give no exchange and no scroll even when a band is set.
void TestRowReorder::movesThatExchangeNothing_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("hitRow");
    QTest::addColumn<Band>("band");

    const QStringList same{"/same", "/same", "/same"};
    QTest::newRow("empty space below the last row") << FiveRows << 1 << true << -1 << Band::Bottom;
    QTest::newRow("the dragged row itself") << FiveRows << 1 << true << 1 << Band::Top;
    QTest::newRow("equal texts, in the top band") << same << 2 << true << 1 << Band::Top;
    QTest::newRow("equal texts, in the bottom band") << same << 0 << true << 1 << Band::Bottom;
    QTest::newRow("no button held") << FiveRows << 1 << false << 3 << Band::None;
    QTest::newRow("no row clicked") << FiveRows << -1 << true << 3 << Band::None;
}

// Every such move returns exchanged false with selectRow and scrollToRow at -1, and the list text
// is unchanged.
void TestRowReorder::movesThatExchangeNothing()
{
    QFETCH(QStringList, rows);
    QFETCH(int, clickRow);
    QFETCH(bool, pressed);
    QFETCH(int, hitRow);
    QFETCH(Band, band);

    FileListModel list;
    fill(list, rows);
    RowReorder reorder(list);
    reorder.itemClick(clickRow);
    if (pressed) {
        reorder.mouseDown();
    }
    const RowReorder::MoveResult moved = reorder.mouseMove(hitRow, band);
    QCOMPARE(moved.exchanged, false);
    QCOMPARE(moved.selectRow, -1);
    QCOMPARE(moved.scrollToRow, -1);
    QCOMPARE(texts(list), rows);
}

// The Top band asks for a scroll to the hit row minus one and the Bottom band to the hit row plus
// one. Examples: top at row 2 gives 1, and bottom at row 3 gives 4. The result is -1 when that
// neighbour does not exist in the five rows, or when the band is None.
void TestRowReorder::scrollsTowardsTheNeighbour_data()
{
    QTest::addColumn<int>("dragRow");
    QTest::addColumn<int>("hitRow");
    QTest::addColumn<Band>("band");
    QTest::addColumn<int>("scrollToRow");

    QTest::newRow("top band at the first row: no row above") << 1 << 0 << Band::Top << -1;
    QTest::newRow("top band at the second row") << 0 << 1 << Band::Top << 0;
    QTest::newRow("top band in the middle") << 4 << 2 << Band::Top << 1;
    QTest::newRow("bottom band at the last row: no row below") << 3 << 4 << Band::Bottom << -1;
    QTest::newRow("bottom band at the row before last") << 0 << 3 << Band::Bottom << 4;
    QTest::newRow("between the bands") << 0 << 3 << Band::None << -1;
}

void TestRowReorder::scrollsTowardsTheNeighbour()
{
    QFETCH(int, dragRow);
    QFETCH(int, hitRow);
    QFETCH(Band, band);
    QFETCH(int, scrollToRow);

    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    reorder.itemClick(dragRow);
    reorder.mouseDown();
    const RowReorder::MoveResult moved = reorder.mouseMove(hitRow, band);
    // Each case uses a dragged row that differs from the hit row and has distinct texts, so the
    // exchange always happens and only the scroll target varies.
    QVERIFY(moved.exchanged);
    QCOMPARE(moved.selectRow, hitRow);
    QCOMPARE(moved.scrollToRow, scrollToRow);
}

// itemClick returns DragIcon but starts no drag; mouseDown starts one and mouseUp ends it,
// returning Arrow. Trace: click 0, press, move 1 gives [/r1, /r0, ...]. The click on 3 then
// re-aims the drag, and the move to 4 swaps rows 3 and 4.
void TestRowReorder::followsThePointerStates()
{
    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    QVERIFY(!reorder.dragActive());
    QCOMPARE(reorder.dragRow(), -1);

    // A release in Idle only restores the arrow.
    QCOMPARE(reorder.mouseUp(), RowReorder::ListPointer::Arrow);
    QCOMPARE(reorder.itemClick(0), RowReorder::ListPointer::DragIcon);
    QVERIFY(!reorder.dragActive());
    reorder.mouseDown();
    QVERIFY(reorder.dragActive());
    QVERIFY(reorder.mouseMove(1, Band::None).exchanged);

    // A click while dragging re-aims the gesture without ending it.
    QCOMPARE(reorder.itemClick(3), RowReorder::ListPointer::DragIcon);
    QVERIFY(reorder.dragActive());
    QVERIFY(reorder.mouseMove(4, Band::None).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r1", "/r0", "/r2", "/r4", "/r3"}));

    // After the release moves do nothing, but the dragged row is kept for the next press.
    QCOMPARE(reorder.mouseUp(), RowReorder::ListPointer::Arrow);
    QVERIFY(!reorder.dragActive());
    QVERIFY(!reorder.mouseMove(0, Band::Top).exchanged);
    QCOMPARE(reorder.dragRow(), 4);
    reorder.mouseDown();
    // The kept drag row 4 (/r1) swaps with row 0 (/r3), giving [/r3, /r0, /r2, /r4, /r1].
    QVERIFY(reorder.mouseMove(0, Band::Top).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r3", "/r0", "/r2", "/r4", "/r1"}));
}

// Removing the dragged row sets dragRow to -1, and moves then do nothing. A clear and refill also
// drops the target even though row 1 exists again. The press from earlier is never released, so a
// fresh click alone lets the move to 3 swap rows 1 and 3.
void TestRowReorder::removedDragRowIsNoneUntilNextClick()
{
    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    reorder.itemClick(2);
    reorder.mouseDown();
    list.removeFileRow(2);
    QCOMPARE(reorder.dragRow(), -1);
    QVERIFY(!reorder.mouseMove(0, Band::None).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r0", "/r1", "/r3", "/r4"}));

    // Cleared and refilled: the old row number now names another path, which must not move.
    reorder.itemClick(1);
    list.clear();
    list.addFileRows(FiveRows);
    QVERIFY(!reorder.mouseMove(3, Band::None).exchanged);
    QCOMPARE(texts(list), FiveRows);

    reorder.itemClick(1);
    QVERIFY(reorder.mouseMove(3, Band::None).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r0", "/r3", "/r2", "/r1", "/r4"}));
}

// The dragged /r3 starts at row 3. Removing row 0 shifts it to row 2, while removing row 3 (/r4)
// below it and appending /r5 leave it there. The move to 0 then swaps /r3 with /r1.
void TestRowReorder::dragRowFollowsRemovalsAbove()
{
    FileListModel list;
    fill(list, FiveRows);
    RowReorder reorder(list);
    reorder.itemClick(3);
    reorder.mouseDown();
    list.removeFileRow(0);
    list.removeFileRow(3); // below the dragged row: no effect on it
    list.AddFileRow(QStringLiteral("/r5"));
    QCOMPARE(reorder.dragRow(), 2);
    QVERIFY(reorder.mouseMove(0, Band::None).exchanged);
    QCOMPARE(texts(list), (QStringList{"/r3", "/r2", "/r1", "/r5"}));
}

// Returns this class's failure count to main, which sums it with the other test classes.
int runRowReorderTests(int argc, char** argv)
{
    TestRowReorder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rowreorder.moc"
