// The ways files enter the window's list: the add-files dialog, a folder tree, drag and drop and
// the sample files.

#include "app/filelistview.h"
#include "app/qtdialogservice.h"
#include "appfixture.h"
#include "filelist/filelistmodel.h"
#include "rawentries.h"

#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Creates the parent folders first, so one call can write a nested path such as
// tree/A/A1/deep.txt. A failed open records a test failure and returns from this helper only, not
// from the calling test. The default contents keep every file non-empty.
void makeFile(const QString& path, const QByteArray& contents = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Builds drag data with one local file URL per path, keeping the given order and any repeats. The
// object is allocated on the heap and returned to the caller, who owns it; the callers wrap it in
// a unique_ptr.
QMimeData* fileList(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    return data;
}

// Sends the drag events a drop brings; answers whether the list accepted the drop.
bool drop(FileListView& view, QMimeData* data)
{
    // The enter event and the drop use the same position.
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    // The drop is sent only after the enter was accepted, as a real drag would do. A refusal
    // therefore shows up here, at the enter stage, which is what dragWithoutFilesIsRefused checks.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent dropEvent(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &dropEvent);
    return dropEvent.isAccepted();
}

// The expected text of the box shown when the dialog reports too many files. Its lines are joined
// by "\r", as in the other expected message texts in this file.
const QString TooMany = QStringLiteral("You've selected too many files to add.\r\r"
                                       "Please try adding via the \"Add All\" button.");

} // namespace

// Each private slot is one QtTest case. A slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestIntakeRoutes : public QObject
{
    Q_OBJECT

private slots:
    void addFilesDialogResults_data();
    void addFilesDialogResults();
    void tooManyFilesAddsNothing();
    void addFilesDialogShowsEveryFileAndItsDescriptionOnce_data();
    void addFilesDialogShowsEveryFileAndItsDescriptionOnce();

    void addAllFilesOfOneExtensionInATree();
    void cancellingTheInputBoxOrTheFolderBrowser();
    void namesThatCannotBeAddedAreShownAfterTheFolderRoute();

    void dropOfFilesAndFolders();
    void dragWithoutFilesIsRefused();
    void aDropIsAlwaysACopy();
    void namesThatCannotBeAddedAreShownAfterADrop();
    void argumentsAreAddedAsADropAddsThem();
    void argumentsThatCannotBeAddedAreNamed();

    void sampleFilesLoadOnceAndOpenTheirFolder();
};

void TestIntakeRoutes::addFilesDialogResults_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("rows");
    // A null result stands for a cancelled dialog, so no row is added. A single file comes back
    // verbatim and is listed verbatim, doubled slash included.
    QTest::newRow("cancel") << QString() << QStringList();
    QTest::newRow("one file exactly as returned")
        << QStringLiteral("/docs//my file.txt") << QStringList{QStringLiteral("/docs//my file.txt")};
    // A multi-file result is the folder followed by NUL-separated names. For example
    // "/docs\0c.txt\0a.txt\0b.txt" becomes /docs/c.txt, /docs/a.txt and /docs/b.txt, in that order
    // and not sorted.
    QTest::newRow("three files in the dialog's order")
        << QStringLiteral("/docs\u0000c.txt\u0000a.txt\u0000b.txt")
        << QStringList{QStringLiteral("/docs/c.txt"), QStringLiteral("/docs/a.txt"), QStringLiteral("/docs/b.txt")};
    // The folder "/" joined with "a" must give "/a", not "//a".
    QTest::newRow("two files in the root")
        << QStringLiteral("/\u0000a\u0000b") << QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
}

void TestIntakeRoutes::addFilesDialogResults()
{
    QFETCH(QString, result);
    QFETCH(QStringList, rows);
    AppFixture fx;
    Form1& form = fx.start();
    // This row is listed first so that the "one file" and "three files" rows also check that a
    // path already listed is added again after it.
    form.fileList().AddFileRow(QStringLiteral("/docs/a.txt"));
    // Queues the fake dialog's answer. The second field carries the error code: it is 0 here,
    // while tooManyFilesAddsNothing sets it to TooManyFilesError.
    fx.dialogs.openResults.push_back({result, 0});
    click(form, "PushButton4");

    QCOMPARE(fx.dialogs.openRequests.size(), 1);
    QCOMPARE(fx.dialogs.openRequests[0].title, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    // The filter uses pipe-separated description|pattern pairs; nameFilters, tested below, turns
    // it into Qt's form.
    QCOMPARE(fx.dialogs.openRequests[0].filter, QStringLiteral("All Files (*.*)|*.*|"));
    QVERIFY(fx.dialogs.openRequests[0].multiSelect);
    // Duplicates are allowed: what was listed stays and the new rows follow.
    QCOMPARE(listedPaths(form), QStringList{QStringLiteral("/docs/a.txt")} + rows);
    QVERIFY(fx.dialogs.messageBoxes.isEmpty());
}

void TestIntakeRoutes::tooManyFilesAddsNothing()
{
    AppFixture fx;
    Form1& form = fx.start();
    // Even with an empty result, the error must add no rows and show exactly one OK box with no
    // icon.
    fx.dialogs.openResults.push_back({QString(), DialogService::TooManyFilesError});
    click(form, "PushButton4");
    QCOMPARE(form.fileList().count(), 0);
    QCOMPARE(fx.dialogs.messageBoxes.size(), 1);
    const auto& box = fx.dialogs.messageBoxes.front();
    QCOMPARE(box.text, TooMany);
    QCOMPARE(box.shownCaption, QStringLiteral("Quorrix"));
    QCOMPARE(box.icon, DialogService::Icon::None);
    QCOMPARE(box.buttons, DialogService::Buttons::Ok);
}

void TestIntakeRoutes::addFilesDialogShowsEveryFileAndItsDescriptionOnce_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // The window's own filter: every file, names without a dot included.
    QTest::newRow("all files") << QStringLiteral("All Files (*.*)|*.*|")
                               << QStringList{QStringLiteral("All Files (*)")};
    // Each description|pattern pair becomes "description (patterns)". A description that already
    // names its patterns, as "Text (*.txt)" does, does not get them a second time.
    QTest::newRow("two entries") << QStringLiteral("Text (*.txt)|*.txt|All Files (*.*)|*.*|")
                                 << QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("All Files (*)")};
    // A description without patterns gets them appended, with ';' turned into spaces.
    // "Documents|*.doc;*.*|" becomes "Documents (*.doc *)", where "*.*" has become "*".
    QTest::newRow("description without patterns, several patterns")
        << QStringLiteral("Documents|*.doc;*.*|") << QStringList{QStringLiteral("Documents (*.doc *)")};
}

void TestIntakeRoutes::addFilesDialogShowsEveryFileAndItsDescriptionOnce()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    // nameFilters is called as a static function, so this case starts no window.
    QCOMPARE(QtDialogService::nameFilters(filter), shown);
}

void TestIntakeRoutes::addAllFilesOfOneExtensionInATree()
{
    AppFixture fx;
    Form1& form = fx.start();
    // At the top level the tree has two .txt files (one in capitals), a .doc file, a "~" file and
    // a hidden file. Below that it has A, A/A1 and B.
    const QString root = fx.workFolder() + QStringLiteral("/tree");
    makeFile(root + QStringLiteral("/top.txt"));
    makeFile(root + QStringLiteral("/skip.doc"));
    makeFile(root + QStringLiteral("/UPPER.TXT"));
    makeFile(root + QStringLiteral("/~lock.txt"));
    makeFile(root + QStringLiteral("/.hidden.txt"));
    makeFile(root + QStringLiteral("/A/a.txt"));
    makeFile(root + QStringLiteral("/A/A1/deep.txt"));
    makeFile(root + QStringLiteral("/B/b.txt"));

    // The answers are taken in the order the button asks for them: the extension box first, then
    // the folder browser.
    fx.dialogs.inputAnswers = {QStringLiteral("txt")};
    fx.dialogs.folderAnswers = {root};
    click(form, "PushButton3");

    QCOMPARE(fx.dialogs.inputBoxes.size(), 1);
    QCOMPARE(fx.dialogs.inputBoxes[0].prompt,
             QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
                            "doc files, etc.)"));
    QCOMPARE(fx.dialogs.inputBoxes[0].title, QString());
    QCOMPARE(fx.dialogs.inputBoxes[0].defaultText, QStringLiteral("*"));
    QCOMPARE(fx.dialogs.folderPrompts, QStringList{QStringLiteral("Please select folder:")});
    // Both answers are stored as settings; the second click shows that the stored extension is
    // offered as the box's default.
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Extension"), QString()), QStringLiteral("txt"));
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("LastFolder"), QString()), root);

    // The chosen folder's files first, then each level below; "~" names and hidden files left out.
    QStringList rows = listedPaths(form);
    // The 5 rows are top.txt, UPPER.TXT (so the extension match ignores case), a.txt, b.txt and
    // deep.txt. Within a level the order is not fixed, so each level is sorted before it is
    // compared; only the level order is asserted.
    QCOMPARE(rows.size(), 5);
    QStringList top = rows.mid(0, 2);
    top.sort();
    QCOMPARE(top, QStringList({root + QStringLiteral("/UPPER.TXT"), root + QStringLiteral("/top.txt")}));
    QStringList level1 = rows.mid(2, 2);
    level1.sort();
    QCOMPARE(level1, QStringList({root + QStringLiteral("/A/a.txt"), root + QStringLiteral("/B/b.txt")}));
    QCOMPARE(rows[4], root + QStringLiteral("/A/A1/deep.txt"));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    QVERIFY(fx.dialogs.messageBoxes.isEmpty());

    // The next time the box proposes the last answer; the same folder again lists everything twice.
    fx.dialogs.inputAnswers = {QStringLiteral("*")};
    fx.dialogs.folderAnswers = {root + QStringLiteral("/")};
    click(form, "PushButton3");
    QCOMPARE(fx.dialogs.inputBoxes[1].defaultText, QStringLiteral("txt"));
    QCOMPARE(form.fileList().count(), 5 + 6); // top.txt, skip.doc, UPPER.TXT, a.txt, b.txt, deep.txt
    QVERIFY(!listedPaths(form).join(u'\n').contains(QStringLiteral("//")));
}

void TestIntakeRoutes::cancellingTheInputBoxOrTheFolderBrowser()
{
    AppFixture fx;
    Form1& form = fx.start();
    // With no input answer queued, the box is cancelled, and the stored "doc" must survive that.
    fx.settings.WriteSetting(QStringLiteral("Extension"), QStringLiteral("doc"));

    click(form, "PushButton3"); // the input box is cancelled
    // Cancelling the extension box ends the action before the folder browser is ever shown.
    QVERIFY(fx.dialogs.folderPrompts.isEmpty());
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Extension"), QString()), QStringLiteral("doc"));

    fx.dialogs.inputAnswers = {QStringLiteral("pdf")};
    // The extension is saved as soon as the box is answered, even though the folder browser is
    // then cancelled. LastFolder is written only when a folder is chosen.
    click(form, "PushButton3"); // the folder browser is cancelled
    QCOMPARE(fx.dialogs.folderPrompts.size(), 1);
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Extension"), QString()), QStringLiteral("pdf"));
    QCOMPARE(fx.settings.values.count(QStringLiteral("LastFolder")), std::size_t(0));
    QCOMPARE(form.fileList().count(), 0);
    // The mouse pointer must be back to the default on the cancel path too, not just after a
    // finished add.
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
}

void TestIntakeRoutes::namesThatCannotBeAddedAreShownAfterTheFolderRoute()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString root = fx.workFolder() + QStringLiteral("/tree");
    makeFile(root + QStringLiteral("/good.txt"));
    // These names contain '?' and a tab, yet they must be listed, unlike the entries made below.
    makeFile(root + QStringLiteral("/What?/tab\there.txt")); // ordinary names here
    // These entries are made from native byte names. The expected messages report them as "Name is
    // not valid UTF-8", with the offending byte shown escaped.
    RawEntries raw;
    const QByteArray native = QFile::encodeName(root);
    QSet<QString> unnamed;
    // Seven files, a to g, plus the folder made below give the 8 names reported. The set keeps the
    // expected display form of each file, since their order in the box is not asserted.
    for (char c = 'a'; c < 'h'; ++c) {
        raw.file(native + '/' + c + "\xff.txt");
        unnamed << root + u'/' + QLatin1Char(c) + QStringLiteral("\\xFF.txt (Name is not valid UTF-8)");
    }
    raw.folder(native + "/dir\xfe");
    // The file inside the bad folder is neither listed nor reported on its own: the count stays at
    // 8.
    raw.file(native + "/dir\xfe/inside.txt");

    fx.dialogs.inputAnswers = {QStringLiteral("txt")};
    fx.dialogs.folderAnswers = {root};
    click(form, "PushButton3");

    const QStringList rows = listedPaths(form);
    QCOMPARE(QSet<QString>(rows.begin(), rows.end()),
             (QSet<QString>{root + QStringLiteral("/good.txt"), root + QStringLiteral("/What?/tab\there.txt")}));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    // One box once the add is done: how many, the first five (the folder first), how many more.
    QCOMPARE(fx.dialogs.messageBoxes.size(), 1);
    const auto& box = fx.dialogs.messageBoxes.front();
    QCOMPARE(box.shownCaption, QStringLiteral("Quorrix"));
    QCOMPARE(box.buttons, DialogService::Buttons::Ok);
    // The box has a header, a blank line, five names and a tail line: 8 lines. The tail counts the
    // rest, 8 - 5 = 3.
    const QStringList lines = box.text.split(u'\r');
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("8 files or folders could not be added:"));
    QCOMPARE(lines[1], QString());
    // The folder comes first and ends with "/". Only four of the seven files fit, so each is
    // checked by membership in the set.
    QCOMPARE(lines[2], root + QStringLiteral("/dir\\xFE/ (Name is not valid UTF-8)"));
    for (int i = 3; i < 7; ++i) {
        QVERIFY2(unnamed.contains(lines[i]), qPrintable(lines[i]));
    }
    QCOMPARE(lines[7], QStringLiteral("...and 3 more."));
}

void TestIntakeRoutes::dropOfFilesAndFolders()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString w = fx.workFolder();
    makeFile(w + QStringLiteral("/one.txt"));
    makeFile(w + QStringLiteral("/~two.txt"));
    makeFile(w + QStringLiteral("/dir/inner.txt"));
    makeFile(w + QStringLiteral("/dir/~skipped.txt"));
    makeFile(w + QStringLiteral("/dir/.hidden"));
    makeFile(w + QStringLiteral("/dir/sub/deeper.txt"));
    QDir().mkpath(w + QStringLiteral("/empty"));

    // The drop holds a file, a folder, a missing path, a "~" file, an empty folder and one.txt a
    // second time.
    std::unique_ptr<QMimeData> data(
        fileList({w + QStringLiteral("/one.txt"), w + QStringLiteral("/dir"), w + QStringLiteral("/vanished.txt"),
                  w + QStringLiteral("/~two.txt"), w + QStringLiteral("/empty"), w + QStringLiteral("/one.txt")}));
    QVERIFY(drop(form.listView(), data.get()));

    // A "~" file dropped by name is kept, while "~" and hidden files inside a dropped folder are
    // skipped. The missing path is passed over without a message, and the empty folder adds
    // nothing. The folder's files take the folder's place in the order, and the repeated one.txt
    // is listed twice.
    QCOMPARE(listedPaths(form), QStringList({w + QStringLiteral("/one.txt"), w + QStringLiteral("/dir/inner.txt"),
                                             w + QStringLiteral("/dir/sub/deeper.txt"), w + QStringLiteral("/~two.txt"),
                                             w + QStringLiteral("/one.txt")}));
}

void TestIntakeRoutes::argumentsAreAddedAsADropAddsThem()
{
    AppFixture fx;
    const QString w = fx.workFolder();
    makeFile(w + QStringLiteral("/one.txt"));
    makeFile(w + QStringLiteral("/dir/inner.txt"));
    makeFile(w + QStringLiteral("/dir/~skipped.txt"));
    makeFile(w + QStringLiteral("/dir/sub/deeper.txt"));
    const QStringList named = {w + QStringLiteral("/dir"), w + QStringLiteral("/vanished.txt"),
                               w + QStringLiteral("/one.txt")};

    // A second, separate window gets the same names by drop; its list is the reference the
    // arguments must match.
    AppFixture dropped;
    Form1& dropTarget = dropped.start();
    std::unique_ptr<QMimeData> data(fileList(named));
    QVERIFY(drop(dropTarget.listView(), data.get()));

    Form1& form = fx.start();
    // A relative name means the folder the program was started in.
    const QString started = QDir::currentPath();
    // The current folder is set so that relative arguments resolve against the work folder. It is
    // restored right away so that later cases are not affected.
    QDir::setCurrent(w);
    // Arguments are byte strings, as a shell passes them, so the absolute path is encoded with
    // encodeName.
    form.addArguments({QFile::encodeName(w + QStringLiteral("/dir")), "vanished.txt", "./one.txt"});
    QDir::setCurrent(started);

    QCOMPARE(listedPaths(form), listedPaths(dropTarget));
    QCOMPARE(listedPaths(form),
             QStringList({w + QStringLiteral("/dir/inner.txt"), w + QStringLiteral("/dir/sub/deeper.txt"),
                          w + QStringLiteral("/one.txt")}));
    // A dropped file that vanished since the drag began is passed over; a name given to the
    // program is one the user just typed, so one that names nothing is reported.
    QVERIFY(dropped.dialogs.messageBoxes.isEmpty());
    // With one failure the header is singular. Each failed name is followed by its reason in
    // parentheses.
    QCOMPARE(fx.dialogs.messageTexts(),
             QStringList{QStringLiteral("1 file or folder could not be added:\r\r") + w +
                         QStringLiteral("/vanished.txt (No such file or directory)")});
}

void TestIntakeRoutes::argumentsThatCannotBeAddedAreNamed()
{
    // As a shell hands them over: a file, a name whose bytes are not UTF-8 (Qt would make it
    // "bad\uFFFDname.txt", which names nothing), a name that names nothing, a relative name.
    AppFixture fx;
    const QString w = fx.workFolder();
    const QByteArray native = QFile::encodeName(w);
    makeFile(w + QStringLiteral("/pick/report.txt"));
    RawEntries raw;
    // This file exists on disk, but it is still reported, because its name is not valid UTF-8.
    raw.file(native + "/bad\xffname.txt");
    Form1& form = fx.start();

    const QString started = QDir::currentPath();
    QDir::setCurrent(w);
    // The failures are reported in argument order. "gone/" appears without its trailing slash,
    // resolved against the current folder.
    form.addArguments({"pick/report.txt", "bad\xffname.txt", native + "/nonexistent.txt", "gone/"});
    QDir::setCurrent(started);

    QCOMPARE(listedPaths(form), QStringList{w + QStringLiteral("/pick/report.txt")});
    // The three reported lines are joined by "\r", with none after the last.
    QCOMPARE(fx.dialogs.messageTexts(),
             QStringList{QStringLiteral("3 files or folders could not be added:\r\r") + w +
                         QStringLiteral("/bad\\xFFname.txt (Name is not valid UTF-8)\r") + w +
                         QStringLiteral("/nonexistent.txt (No such file or directory)\r") + w +
                         QStringLiteral("/gone (No such file or directory)")});
}

void TestIntakeRoutes::dragWithoutFilesIsRefused()
{
    AppFixture fx;
    Form1& form = fx.start();
    // Text with no URLs is refused at the enter stage.
    QMimeData text;
    text.setText(QStringLiteral("some selected text"));
    QVERIFY(!drop(form.listView(), &text));
    QMimeData web;
    // A non-local URL is refused as well, so a web link adds nothing.
    web.setUrls({QUrl(QStringLiteral("https://example.com/file.txt"))});
    QVERIFY(!drop(form.listView(), &web));
    QCOMPARE(form.fileList().count(), 0);
}

void TestIntakeRoutes::aDropIsAlwaysACopy()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString file = fx.workFolder() + QStringLiteral("/only copy.txt");
    makeFile(file, "keep me");
    std::unique_ptr<QMimeData> data(fileList({file}));
    FileListView& view = form.listView();
    const QPoint at(20, 20);

    // A file manager proposing a move (Shift held) is told that a copy was taken, while the drag
    // hovers and when it is dropped: it never deletes the original.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(enter.proposedAction(), Qt::MoveAction);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(dropped.proposedAction(), Qt::MoveAction);
    QCoreApplication::sendEvent(view.viewport(), &dropped);
    QVERIFY(dropped.isAccepted());
    QCOMPARE(dropped.dropAction(), Qt::CopyAction);
    QCOMPARE(listedPaths(form), QStringList{file});

    // A source that offers only a move is refused: no copy can be reported back to it.
    QDropEvent moveOnly(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &moveOnly);
    QVERIFY(!moveOnly.isAccepted());
    QCOMPARE(listedPaths(form), QStringList{file});
    QCOMPARE(readAll(file), QByteArray("keep me"));
}

void TestIntakeRoutes::namesThatCannotBeAddedAreShownAfterADrop()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString w = fx.workFolder();
    makeFile(w + QStringLiteral("/dir/inner.txt"));
    makeFile(w + QStringLiteral("/one.txt"));
    RawEntries raw;
    const QByteArray native = QFile::encodeName(w);
    // One bad name lies inside the dropped folder, and one bad name is itself dropped.
    raw.file(native + "/dir/bad\xe9.txt");
    raw.file(native + "/dropped\xff");

    std::unique_ptr<QMimeData> data(new QMimeData);
    // The bad dropped name is built as an encoded URL with a percent escape, keeping the slashes
    // unescaped. fromLocalFile takes a QString.
    data->setUrls({QUrl::fromLocalFile(w + QStringLiteral("/dir")),
                   QUrl::fromEncoded("file://" + native.toPercentEncoding("/") + "/dropped%FF"),
                   QUrl::fromLocalFile(w + QStringLiteral("/one.txt"))});
    QVERIFY(drop(form.listView(), data.get()));

    QCOMPARE(listedPaths(form), (QStringList{w + QStringLiteral("/dir/inner.txt"), w + QStringLiteral("/one.txt")}));
    // Unlike a vanished file, a bad name is reported. The dropped name comes before the one found
    // inside the folder, even though the folder was dropped first.
    QCOMPARE(fx.dialogs.messageTexts(), QStringList{QStringLiteral("2 files or folders could not be added:\r\r") + w +
                                                    QStringLiteral("/dropped\\xFF (Name is not valid UTF-8)\r") + w +
                                                    QStringLiteral("/dir/bad\\xE9.txt (Name is not valid UTF-8)")});
    QCOMPARE(fx.dialogs.messageBoxes.front().shownCaption, QStringLiteral("Quorrix"));
}

void TestIntakeRoutes::sampleFilesLoadOnceAndOpenTheirFolder()
{
    AppFixture fx;
    fx.installResources(false);
    Form1& form = fx.start();
    const QString samples = fx.programFolder() + QStringLiteral("/Samples/");

    fx.dialogs.messageAnswers = {DialogService::Answer::No, DialogService::Answer::Yes, DialogService::Answer::No};
    click(form, "PushButton6");
    const QStringList first = listedPaths(form);
    QVERIFY(first.contains(samples + QStringLiteral("Café menu.txt")));
    QVERIFY(first.contains(samples + QStringLiteral("Meeting notes.rtf")));
    // Every file in the Samples folder gets exactly one row.
    QCOMPARE(first.size(), QDir(samples).entryList(QDir::Files).size());
    QVERIFY(fx.dialogs.openedFolders.isEmpty());

    // A renamed sample is not found under its recorded name; the rest are listed already.
    QVERIFY(QFile::rename(samples + QStringLiteral("budget.csv"), samples + QStringLiteral("renamed.csv")));
    // The list is cleared so the next count shows only what this click loads. The renamed file is
    // missed under its recorded name, and renamed.csv is not picked up, which leaves one row
    // fewer.
    form.fileList().clear();
    click(form, "PushButton6");
    QCOMPARE(form.fileList().count(), first.size() - 1);
    // Samples already listed are not added again, unlike the dialog and drop routes, so the count
    // stays the same.
    click(form, "PushButton6");
    QCOMPARE(form.fileList().count(), first.size() - 1);
    QCOMPARE(fx.dialogs.openedFolders, QStringList{samples});
    // front() is the first click's question, which offers Yes and No with Yes as the default.
    const auto& question = fx.dialogs.messageBoxes.front();
    QCOMPARE(question.buttons, DialogService::Buttons::YesNo);
    QCOMPARE(question.defaultButton, DialogService::Answer::Yes);
    QCOMPARE(question.shownCaption, QStringLiteral("Quorrix"));
    QVERIFY(question.text.startsWith(QStringLiteral("Would you like this software to open the folder")));
}

// Runs every test slot of the class with the given command-line arguments and returns
// QTest::qExec's result, which is zero when all pass.
int runIntakeRouteTests(int argc, char** argv)
{
    TestIntakeRoutes tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_intakeroutes.moc"
