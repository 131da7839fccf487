// Reading the add-files dialog's result into the paths to add.

#include "intake/addfilesdialogresult.h"

#include <QtTest>

class TestAddFilesDialogResult : public QObject
{
    Q_OBJECT

private slots:
    void pathsToAdd_data();
    void pathsToAdd();
};

// A row's fileName is the dialog's raw result: empty for cancel, a single path, or a folder
// followed by NUL-separated names, which expand to folder/name in the order given.
void TestAddFilesDialogResult::pathsToAdd_data()
{
    const QChar nul(u'\0');
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("cancel") << QString() << QStringList{};
    // A single path is passed through untouched, doubled separator included.
    QTest::newRow("one file, exactly as returned")
        << "/home/ann/My Files//report.txt" << QStringList{"/home/ann/My Files//report.txt"};
    QTest::newRow("three files in the dialog's order")
        << QStringLiteral("/home/ann/docs") + nul + "c.txt" + nul + "a.txt" + nul + "b b.txt"
        << QStringList{"/home/ann/docs/c.txt", "/home/ann/docs/a.txt", "/home/ann/docs/b b.txt"};
    QTest::newRow("root folder: no doubled separator")
        << QStringLiteral("/") + nul + "x" + nul + "y" << QStringList{"/x", "/y"};
    // The folder's own final separator is not doubled when a name is joined to it.
    QTest::newRow("folder ending with its separator")
        << QStringLiteral("/srv/share/") + nul + "z.doc" << QStringList{"/srv/share/z.doc"};
}

void TestAddFilesDialogResult::pathsToAdd()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, expected);
    QCOMPARE(AddFilesDialogResult::PathsToAdd(fileName), expected);
}

// Returns non-zero when any test function fails; main adds it to the others.
int runAddFilesDialogResultTests(int argc, char** argv)
{
    TestAddFilesDialogResult test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addfilesdialogresult.moc"
