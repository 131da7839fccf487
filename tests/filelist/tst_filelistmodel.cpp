// The list model: rows, notifications, lookups.

#include "filelist/filelistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestFileListModel : public QObject
{
    Q_OBJECT

private slots:
    void staysConsistentThroughEveryEdit();
    void notifiesEachEdit();
    void ignoresRowsOutsideTheList();
    void keepsDuplicatesAndColumns();
    void isInList_data();
    void isInList();
    void rowToolTipShowsPathAndStatus();
};

namespace {

FileListModel* makeList(QObject* parent, const QStringList& paths)
{
    auto* list = new FileListModel(parent);
    list->addColumn(QStringLiteral("File(s)"));
    list->addColumn(QStringLiteral("Progress"));
    list->addFileRows(paths);
    return list;
}

QStringList texts(const FileListModel& list)
{
    QStringList out;
    for (int row = 0; row < list.count(); ++row) {
        out << list.text(row);
    }
    return out;
}

} // namespace

// Edits a model with no parent under QAbstractItemModelTester, which checks the model's structural
// rules after every change and reports breaks as QtTest failures. The sequence covers an empty
// batch, a double clear and removal of both the first and the last row.
void TestFileListModel::staysConsistentThroughEveryEdit()
{
    FileListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Rows before any column exists must be consistent too: the window adds its columns at start-up.
    list.AddFileRow(QStringLiteral("/a"));
    list.addColumn(QStringLiteral("File(s)"));
    list.addColumn(QStringLiteral("Progress"));
    list.AddFileRow(QStringLiteral("/b"));
    list.addFileRows({QStringLiteral("/c"), QStringLiteral("/d"), QStringLiteral("/e")});
    list.addFileRows({});
    list.setProgress(1, QStringLiteral("Encrypting..50%"));
    list.setText(2, QStringLiteral("/c2"));
    // At this point the rows are [/a, /b, /c2, /d, /e], so the swap gives [/e, /b, /c2, /d, /a].
    // The two removals that follow leave [/b, /c2, /d].
    list.swapTexts(0, 4);
    list.removeFileRow(0);
    list.removeFileRow(list.count() - 1);
    list.clear();
    list.clear();
    list.AddFileRow(QStringLiteral("/f"));

    // The clears drop every earlier row, so only /f remains, and its status cell is empty because
    // it never had setProgress called on it.
    QCOMPARE(texts(list), QStringList{QStringLiteral("/f")});
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.columnCount(), 2);
    // A valid parent index has no children, which shows the model is flat.
    QCOMPARE(list.rowCount(list.index(0, 0)), 0);
    QCOMPARE(list.data(list.index(0, FileListModel::TextColumn)).toString(), QStringLiteral("/f"));
    QCOMPARE(list.data(list.index(0, FileListModel::ProgressColumn)).toString(), QString());
}

// The spies are attached after makeList has added /0../3. The recorded insert rows therefore start
// at 4. rowsInserted and rowsRemoved carry (parent, first, last).
void TestFileListModel::notifiesEachEdit()
{
    QObject owner;
    FileListModel& list = *makeList(&owner, {"/0", "/1", "/2", "/3"});
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    list.AddFileRow(QStringLiteral("/4"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 4);
    QCOMPARE(inserted.at(0).at(2).toInt(), 4);
    // One batch of two rows gives one notification covering rows 5..6, not one notification per
    // row.
    list.addFileRows({QStringLiteral("/5"), QStringLiteral("/6")});
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 5);
    QCOMPARE(inserted.at(1).at(2).toInt(), 6);

    // The exchange moves paths only: two text cells change, the status cells stay put.
    list.setProgress(0, QStringLiteral("Done Encrypting."));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), list.index(0, FileListModel::ProgressColumn));
    changed.clear();
    // Setting the same status again emits no dataChanged, as the zero count on the next line
    // shows.
    list.setProgress(0, QStringLiteral("Done Encrypting."));
    QCOMPARE(changed.count(), 0);
    list.swapTexts(0, 5);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), list.index(0, FileListModel::TextColumn));
    QCOMPARE(changed.at(1).at(0).toModelIndex(), list.index(5, FileListModel::TextColumn));
    QCOMPARE(list.text(0), QStringLiteral("/5"));
    QCOMPARE(list.text(5), QStringLiteral("/0"));
    QCOMPARE(list.progress(0), QStringLiteral("Done Encrypting."));
    QCOMPARE(list.progress(5), QString());

    // Removal closes the gap; clearing removes every row in one notification.
    list.removeFileRow(2);
    // Removing /2 is reported as row 2, and the later rows move up by one.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(texts(list), (QStringList{"/5", "/1", "/3", "/4", "/0", "/6"}));
    list.clear();
    QCOMPARE(removed.count(), 2);
    // Clearing six rows is reported as one removal of rows 0..5. A second clear on an empty list
    // emits nothing.
    QCOMPARE(removed.at(1).at(1).toInt(), 0);
    QCOMPARE(removed.at(1).at(2).toInt(), 5);
    QCOMPARE(list.count(), 0);
    list.clear();
    QCOMPARE(removed.count(), 2);
}

// Row -1, row 2 (one past the end) and row 1000 are all ignored by every editor. Reads at those
// rows return an empty string, and swapping a row with itself emits nothing.
void TestFileListModel::ignoresRowsOutsideTheList()
{
    QObject owner;
    FileListModel& list = *makeList(&owner, {"/0", "/1"});
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    for (const int row : {-1, 2, 1000}) {
        list.removeFileRow(row);
        list.setText(row, QStringLiteral("/x"));
        list.setProgress(row, QStringLiteral("x"));
        list.swapTexts(row, 0);
        QCOMPARE(list.text(row), QString());
        QCOMPARE(list.progress(row), QString());
    }
    list.swapTexts(1, 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(texts(list), (QStringList{"/0", "/1"}));
}

// The list keeps duplicate paths. Headers exist only for the two added columns, so column 2 gives
// an invalid QVariant. Rows are neither draggable nor editable through the view's own flags.
void TestFileListModel::keepsDuplicatesAndColumns()
{
    QObject owner;
    FileListModel& list = *makeList(&owner, {});
    list.AddFileRow(QStringLiteral("/docs/report.txt"));
    list.AddFileRow(QStringLiteral("/docs/report.txt"));
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Progress"));
    QVERIFY(!list.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsDragEnabled));
    QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
}

// IsInList needs an exact whole-text match. It is case-sensitive, does not match a prefix and does
// not tidy separators. A path listed twice is still found, and an empty path matches nothing.
void TestFileListModel::isInList_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    const QStringList rows{"/docs/a.txt", "/docs/B.txt", "/docs/a.txt"};
    QTest::newRow("empty list") << QStringList{} << QStringLiteral("/docs/a.txt") << false;
    QTest::newRow("exact") << rows << QStringLiteral("/docs/B.txt") << true;
    QTest::newRow("listed twice") << rows << QStringLiteral("/docs/a.txt") << true;
    QTest::newRow("letter case differs") << rows << QStringLiteral("/docs/b.txt") << false;
    QTest::newRow("prefix only") << rows << QStringLiteral("/docs/a.tx") << false;
    QTest::newRow("doubled separator is another text") << rows << QStringLiteral("/docs//a.txt") << false;
    QTest::newRow("empty path") << rows << QString() << false;
}

void TestFileListModel::isInList()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QObject owner;
    FileListModel& list = *makeList(&owner, rows);
    QCOMPARE(list.IsInList(path), expected);
}

// Before a status is set, the text column's tooltip is the path alone. Once a status is set, both
// columns show the path and the status joined by a newline.
void TestFileListModel::rowToolTipShowsPathAndStatus()
{
    QObject owner;
    FileListModel& list = *makeList(&owner, {"/a/long/folder/report.txt"});
    const auto tip = [&](int column) { return list.data(list.index(0, column), Qt::ToolTipRole).toString(); };
    QCOMPARE(tip(FileListModel::TextColumn), QStringLiteral("/a/long/folder/report.txt"));
    list.setProgress(0, QStringLiteral("Error occured while encrypting this file: No space left on device"));
    const QString both =
        QStringLiteral("/a/long/folder/report.txt\nError occured while encrypting this file: No space left on device");
    QCOMPARE(tip(FileListModel::TextColumn), both);
    QCOMPARE(tip(FileListModel::ProgressColumn), both);
}

// Returns qExec's count of failed tests, which main adds to the other classes' counts to form the
// exit code.
int runFileListModelTests(int argc, char** argv)
{
    TestFileListModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filelistmodel.moc"
