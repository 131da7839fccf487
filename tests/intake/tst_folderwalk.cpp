// The folder walk, the file lister and the folder expansion, on real temporary trees and, for the
// faults a root-run test can't provoke, on a scripted tree.

#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "countingyielder.h"
#include "fakefolderlister.h"
#include "intake/addfolder.h"
#include "intake/listingerror.h"
#include "realtree.h"
#include "recordingreporter.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace AddFolder;

namespace {

// The design's example: W holds A and B, A holds A1 and A2, B holds B1, listed in that order.
void addExampleTree(FakeFolderLister& lister)
{
    lister.addFolder("/W/A/A1");
    lister.addFolder("/W/A/A2");
    lister.addFolder("/W/B/B1");
}

const QStringList ExampleOrder = {"/W/", "/W/A/", "/W/B/", "/W/A/A1/", "/W/A/A2/", "/W/B/B1/"};

QStringList walk(const QStringList& input, const FolderLister& lister, RecordingReporter& reporter)
{
    QStringList folders = input;
    NoOpYielder yielder;
    [&] { QVERIFY(GetSubDirectories2016(folders, true, yielder, reporter, lister)); }();
    return folders;
}

QStringList collect(const QString& folder, const QString& pattern, const FolderLister& lister = FolderLister::system())
{
    NoOpYielder yielder;
    RecordingReporter reporter;
    const QStringList paths = CollectFolderFiles(folder, pattern, yielder, reporter, lister);
    [&] { QVERIFY(reporter.reports.empty()); }();
    return paths;
}

QStringList normalized(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths) {
        out.append(NormalizePath(path));
    }
    return out;
}

QStringList namesOf(const NameList& names)
{
    QStringList out;
    for (int i = 1; i <= names.upperIndex(); ++i) {
        out.append(names.at(i));
    }
    return out;
}

QString repeated(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

} // namespace

class TestFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Order and shape of the walk.
    void exampleComesOutBreadthFirst();
    void realTreesComeOutBreadthFirstInPlatformOrder_data();
    void realTreesComeOutBreadthFirstInPlatformOrder();
    void emptyInputStaysEmpty();
    void duplicatesAreWalkedAsOftenAsTheyOccur();

    // Listing faults and other failures.
    void refusedListings_data();
    void refusedListings();
    void aRefusedFolderRemovesTheFirstEqualEntry();
    void aRefusedListingKeepsTheSubfoldersAlreadyFound();
    void otherFailuresAreReportedWithTheWalkIdentifier();

    // What is entered.
    void exactAttributeValuesDecideEntry();
    void theRootIsAlwaysEnteredAndItsPathsCollapse();
    void symbolicLinksAreNeitherEnteredNorCollected();
    void aChosenLinkToAFolderIsWalkedAsGiven();
    void folderNamesInOtherScriptsAndUnsafeNames();
    void subfolderNamesOf260CharactersAreSkipped_data();
    void subfolderNamesOf260CharactersAreSkipped();
    void pathsOf260CharactersAreListedButNotEntered_data();
    void pathsOf260CharactersAreListedButNotEntered();

    // Yields.
    void yieldsOncePerEnteredListedAndMergedFolder();
    void aFalseYieldStopsTheWalkAtOnce_data();
    void aFalseYieldStopsTheWalkAtOnce();

    // The file lister.
    void fileListerPlaceholderAndGrowth();
    void fileListerListsOnlyRegularFiles();
    void fileListerWildcards_data();
    void fileListerWildcards();
    void fileListerThrowsListingFaultsExceptNotFound();

    // The expansion.
    void collectionLeavesOutTildeNamesAndHiddenArchiveFiles();
    void collectionOrderIsFolderByFolder();
    void collectionFailuresPropagateOrAreReportedByTheCaller();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
};

void TestFolderWalk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_base = m_dir->path();
}

void TestFolderWalk::cleanup()
{
    RealTree::removeAll(m_base); // also names Qt can't spell
}

void TestFolderWalk::exampleComesOutBreadthFirst()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    RecordingReporter reporter;
    QCOMPARE(walk({"/W/"}, lister, reporter), ExampleOrder);
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::realTreesComeOutBreadthFirstInPlatformOrder_data()
{
    QTest::addColumn<QStringList>("leaves");
    QTest::newRow("no subfolders") << QStringList{};
    QTest::newRow("chain of three, parent first") << QStringList{"c1/c2/c3"};
    QTest::newRow("example tree") << QStringList{"A/A1", "A/A2", "B/B1"};
    QTest::newRow("siblings before any child") << QStringList{"s1/t1/u1", "s2", "s3/t3"};
}

void TestFolderWalk::realTreesComeOutBreadthFirstInPlatformOrder()
{
    QFETCH(QStringList, leaves);
    const QString root = RealTree::folder(m_base + "/R");
    for (const QString& leaf : leaves) {
        RealTree::folder(root + u'/' + leaf);
        RealTree::file(root + u'/' + leaf + "/f.txt"); // files never become entries
    }
    // Level by level, each parent's subfolders in the order the file system lists them.
    QStringList expected{root + u'/'};
    for (qsizetype level = 0; level < expected.size(); ++level) {
        for (const QString& name : RealTree::platformOrder(expected[level])) {
            if (QFileInfo(expected[level] + name).isDir()) {
                expected.append(expected[level] + name + u'/');
            }
        }
    }
    RecordingReporter reporter;
    QCOMPARE(walk({root + u'/'}, FolderLister::system(), reporter), expected);
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::emptyInputStaysEmpty()
{
    RecordingReporter reporter;
    QCOMPARE(walk({}, FolderLister::system(), reporter), QStringList{});
}

void TestFolderWalk::duplicatesAreWalkedAsOftenAsTheyOccur()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    RecordingReporter reporter;
    const QStringList expected{"/W/",      "/W/",      "/W/A/",    "/W/B/",    "/W/A/",    "/W/B/",
                               "/W/A/A1/", "/W/A/A2/", "/W/B/B1/", "/W/A/A1/", "/W/A/A2/", "/W/B/B1/"};
    QCOMPARE(walk({"/W/", "/W/"}, lister, reporter), expected);
    QCOMPARE(lister.node("/W").listings, 2);
}

void TestFolderWalk::refusedListings_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("permission denied (70): both removed")
        << ListingError::PermissionDenied << QStringList{"/R/", "/R/C/", "/R/C/C1/"};
    QTest::newRow("path not found (76): both removed")
        << ListingError::PathNotFound << QStringList{"/R/", "/R/C/", "/R/C/C1/"};
    QTest::newRow("other fault: both stay, nothing below them")
        << ListingError::Other << QStringList{"/R/", "/R/A/", "/R/B/", "/R/C/", "/R/C/C1/"};
}

void TestFolderWalk::refusedListings()
{
    QFETCH(int, error);
    QFETCH(QStringList, expected);
    FakeFolderLister lister;
    lister.addFolder("/R/A/A1");
    lister.addFolder("/R/B/B1");
    lister.addFolder("/R/C/C1");
    lister.addFile("/R/r.txt");
    lister.addFile("/R/A/a.txt");
    lister.addFile("/R/C/c.txt");
    lister.node("/R/A").listingError = error;
    lister.node("/R/B").listingError = error;

    RecordingReporter reporter;
    QCOMPARE(walk({"/R/"}, lister, reporter), expected);
    QVERIFY(reporter.reports.empty()); // refused folders are dropped silently
    if (error != ListingError::Other) {
        QCOMPARE(collect("/R", "*.*", lister), (QStringList{"/R/r.txt", "/R/C/c.txt"}));
    }
}

void TestFolderWalk::aRefusedFolderRemovesTheFirstEqualEntry()
{
    FakeFolderLister lister;
    lister.addFolder("/X/X1");
    lister.addFolder("/Y/Y1");
    // X lists once, then is refused: the second visit removes the first entry equal to it.
    lister.node("/X").listingError = ListingError::PermissionDenied;
    lister.node("/X").failFromListing = 2;
    RecordingReporter reporter;
    QCOMPARE(walk({"/X/", "/Y/", "/X/"}, lister, reporter), (QStringList{"/Y/", "/X/", "/X/X1/", "/Y/Y1/"}));
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::aRefusedListingKeepsTheSubfoldersAlreadyFound()
{
    FakeFolderLister lister;
    lister.addFolder("/R/A/A1");
    lister.addFolder("/R/B");
    lister.node("/R").listingError = ListingError::PermissionDenied;
    lister.node("/R").failAfterEntries = 1;
    RecordingReporter reporter;
    QCOMPARE(walk({"/R/"}, lister, reporter), (QStringList{"/R/A/", "/R/A/A1/"}));
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::otherFailuresAreReportedWithTheWalkIdentifier()
{
    FakeFolderLister lister;
    lister.addFolder("/R/A/A1");
    lister.addFolder("/R/B/B1");
    lister.addFolder("/R/C");
    lister.node("/R/A").attributesFail = true;  // the entry test can't read A
    lister.node("/R/B").unexpectedFault = true; // B's listing breaks in an unforeseen way

    RecordingReporter reporter;
    // A failed entry test counts as passed: A is entered and kept. B stays, unlisted below.
    QCOMPARE(walk({"/R/"}, lister, reporter), (QStringList{"/R/", "/R/A/", "/R/B/", "/R/C/", "/R/A/A1/"}));
    QCOMPARE(reporter.reports.size(), size_t(3));
    const QList<std::pair<int, QString>> expected{
        {116, "Permission denied"}, {118, "Automation error"}, {158, "Permission denied"}};
    for (size_t i = 0; i < reporter.reports.size(); ++i) {
        QCOMPARE(reporter.reports[i].procedureId,
                 QStringLiteral("in Dunholt2021/08/31.AddFolder.GetSubDirectories2016 "));
        QCOMPARE(reporter.reports[i].line, expected[qsizetype(i)].first);
        QCOMPARE(reporter.reports[i].description, expected[qsizetype(i)].second);
    }
}

void TestFolderWalk::exactAttributeValuesDecideEntry()
{
    FakeFolderLister lister;
    lister.addFolder("/R/h22/x");
    lister.addFolder("/R/h1046/y");
    lister.addFolder("/R/r23/z");
    lister.addFolder("/R/a54/w");
    lister.node("/R/h22").attributeValue = 22;
    lister.node("/R/h1046").attributeValue = 1046;
    lister.node("/R/r23").attributeValue = 23;
    lister.node("/R/a54").attributeValue = 54;
    RecordingReporter reporter;
    QCOMPARE(walk({"/R/"}, lister, reporter), (QStringList{"/R/", "/R/r23/", "/R/a54/", "/R/r23/z/", "/R/a54/w/"}));
    QVERIFY(!lister.listed.contains("/R/h22"));
    QVERIFY(!lister.listed.contains("/R/h1046"));

    // A chosen folder that is hidden + system stays, is not walked, and its own files are collected.
    lister.addFolder("/H/sub");
    lister.addFile("/H/h.txt");
    lister.addFile("/H/sub/s.txt");
    lister.node("/H").attributeValue = 22;
    QCOMPARE(walk({"/H/"}, lister, reporter), QStringList{"/H/"});
    QCOMPARE(collect("/H", "*.*", lister), QStringList{"/H/h.txt"});
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::theRootIsAlwaysEnteredAndItsPathsCollapse()
{
    FakeFolderLister lister;
    lister.node("/").attributeValue = 22;
    lister.addFile("/r.txt");
    lister.addFile("/top/t.txt");
    const QStringList paths = collect("/", "*.*", lister);
    QCOMPARE(paths, (QStringList{"//r.txt", "//top/t.txt"}));
    QCOMPARE(normalized(paths), (QStringList{"/r.txt", "/top/t.txt"}));
}

void TestFolderWalk::symbolicLinksAreNeitherEnteredNorCollected()
{
    const QString outside = RealTree::folder(m_base + "/outside");
    RealTree::file(outside + "/o.txt");
    const QString root = RealTree::folder(m_base + "/R");
    RealTree::file(root + "/r.txt");
    RealTree::symlink(outside, root + "/linked-folder");
    RealTree::symlink(outside + "/o.txt", root + "/linked-file.txt");
    RealTree::symlink(root, root + "/loop"); // would never end if followed

    RecordingReporter reporter;
    QCOMPARE(walk({root + u'/'}, FolderLister::system(), reporter), QStringList{root + u'/'});
    QCOMPARE(collect(root, "*.*"), QStringList{root + "/r.txt"});
}

void TestFolderWalk::aChosenLinkToAFolderIsWalkedAsGiven()
{
    const QString target = RealTree::folder(m_base + "/target");
    RealTree::file(target + "/t.txt");
    RealTree::file(target + "/sub/s.txt");
    RealTree::symlink(target, target + "/sub/back"); // links below the chosen folder stay unfollowed
    const QString chosen = RealTree::symlink(target, m_base + "/chosen");
    QCOMPARE(collect(chosen, "*.*"), (QStringList{chosen + "/t.txt", chosen + "/sub/s.txt"}));
}

void TestFolderWalk::folderNamesInOtherScriptsAndUnsafeNames()
{
    const QString root = RealTree::folder(m_base + "/R");
    const QStringList walked{QString::fromUtf8("Ωμέγα"), QString::fromUtf8("日本語"), QString::fromUtf8("café"),
                             QString::fromUtf8("it\u2019s \u20AC")};
    const QStringList skipped{QStringLiteral("ctl") + QChar(1), QStringLiteral("del") + QChar(127),
                              QStringLiteral("nel") + QChar(133), QStringLiteral("why?")};
    for (const QString& name : walked + skipped) {
        RealTree::file(root + u'/' + name + "/f.txt");
        RealTree::file(root + u'/' + name + "/deeper/d.txt");
    }
    QSet<QString> expected;
    for (const QString& name : walked) {
        expected << root + u'/' + name + "/f.txt" << root + u'/' + name + "/deeper/d.txt";
    }
    const QStringList paths = collect(root, "*.*");
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()), expected);
    QCOMPARE(paths.size(), expected.size());
}

void TestFolderWalk::subfolderNamesOf260CharactersAreSkipped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("walked");
    QTest::newRow("259 characters") << repeated("n", 259) << true;
    QTest::newRow("260 characters") << repeated("n", 260) << false;
    QTest::newRow("259 characters beyond the BMP (518 UTF-16 units)")
        << repeated(QString::fromUtf8("\xF0\x9F\x98\x80"), 259) << true;
    QTest::newRow("260 characters beyond the BMP") << repeated(QString::fromUtf8("\xF0\x9F\x98\x80"), 260) << false;
}

void TestFolderWalk::subfolderNamesOf260CharactersAreSkipped()
{
    QFETCH(QString, name);
    QFETCH(bool, walked);
    FakeFolderLister lister;
    lister.addFolder("/R/" + name + "/k");
    lister.addFolder("/R/short");
    RecordingReporter reporter;
    // A walked name of 259 characters makes a path too long to enter: it is listed, not entered.
    const QStringList expected =
        walked ? QStringList{"/R/", "/R/" + name + "/", "/R/short/"} : QStringList{"/R/", "/R/short/"};
    QCOMPARE(walk({"/R/"}, lister, reporter), expected);
}

void TestFolderWalk::pathsOf260CharactersAreListedButNotEntered_data()
{
    QTest::addColumn<bool>("asSubfolder");
    QTest::addColumn<int>("length"); // of the folder's path with its final "/"
    QTest::newRow("chosen folder, 259") << false << 259;
    QTest::newRow("chosen folder, 260") << false << 260;
    QTest::newRow("subfolder, 259") << true << 259;
    QTest::newRow("subfolder, 260") << true << 260;
}

void TestFolderWalk::pathsOf260CharactersAreListedButNotEntered()
{
    QFETCH(bool, asSubfolder);
    QFETCH(int, length);
    const QString parent = asSubfolder ? RealTree::folder(m_base + "/p") : m_base;
    const qsizetype nameLength = length - parent.size() - 2;
    QVERIFY(nameLength > 0 && nameLength < 256);
    const QString folder = parent + u'/' + repeated("L", int(nameLength));
    QCOMPARE(folder.size() + 1, length);
    RealTree::file(folder + "/f.txt");
    RealTree::file(folder + "/below/b.txt");

    const bool entered = length < 260;
    QStringList expected{folder + "/f.txt"};
    if (entered) {
        expected << folder + "/below/b.txt";
    }
    QCOMPARE(collect(asSubfolder ? parent : folder, "*.*"), expected);
}

void TestFolderWalk::yieldsOncePerEnteredListedAndMergedFolder()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    lister.addFile("/W/file.txt");   // files cost no yield
    lister.addFolder("/W/bad?name"); // a listed subfolder costs one, even when refused
    QStringList folders{"/W/"};
    CountingYielder yielder;
    RecordingReporter reporter;
    QVERIFY(GetSubDirectories2016(folders, true, yielder, reporter, lister));
    QCOMPARE(folders, ExampleOrder);
    // Entered: W, A, B, A1, A2, B1 (6). Listed: A, B, bad?name, A1, A2, B1 (6).
    // Merged: A1, A2, B1 into level one (3), then A, B, A1, A2, B1 into the chosen level (5).
    QCOMPARE(yielder.count, 6 + 6 + 3 + 5);
}

void TestFolderWalk::aFalseYieldStopsTheWalkAtOnce_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::newRow("entering the chosen folder") << 1;
    QTest::newRow("listing the first subfolder") << 2;
    QTest::newRow("entering the second level") << 4;
    QTest::newRow("merging the deepest level") << 13;
    QTest::newRow("the very last merge") << 19;
}

void TestFolderWalk::aFalseYieldStopsTheWalkAtOnce()
{
    QFETCH(int, stopAt);
    FakeFolderLister lister;
    addExampleTree(lister);
    lister.addFile("/W/A/A1/a.txt");
    CountingYielder yielder(stopAt);
    qsizetype listedAtStop = -1;
    yielder.onStop = [&] { listedAtStop = lister.listed.size(); };
    RecordingReporter reporter;

    QStringList folders{"/W/"};
    QVERIFY(!GetSubDirectories2016(folders, true, yielder, reporter, lister));
    QCOMPARE(yielder.count, stopAt); // nothing yields again after the stop
    QCOMPARE(lister.listed.size(), listedAtStop);

    CountingYielder collectYielder(stopAt);
    bool added = false;
    QVERIFY(!CollectFolderFiles(
        "/W", "*.*", [&](const QString&) { added = true; }, collectYielder, reporter, lister));
    QVERIFY(!added);
    QCOMPARE(CollectFolderFiles("/W", "*.*", collectYielder, reporter, lister), QStringList{});
    QVERIFY(reporter.reports.empty());

    CountingYielder never(20);
    QVERIFY(CollectFolderFiles(
        "/W", "*.*", [](const QString&) {}, never, reporter, lister));
}

void TestFolderWalk::fileListerPlaceholderAndGrowth()
{
    const QString empty = RealTree::folder(m_base + "/empty");
    RealTree::folder(empty + "/only-a-folder");
    for (const QString& folder : {empty, empty + u'/', m_base + "/missing"}) {
        const NameList none = GetFilesInFolder(folder, "*.*");
        QVERIFY(none.isPlaceholder());
        QCOMPARE(none.lowerIndex(), 0);
        QCOMPARE(none.upperIndex(), 0);
        QCOMPARE(none.at(0), QString());
    }

    const QString many = RealTree::folder(m_base + "/many");
    for (int i = 1; i <= 101; ++i) {
        RealTree::file(many + QStringLiteral("/f%1.dat").arg(i));
    }
    const NameList names = GetFilesInFolder(many, "*.dat");
    QCOMPARE(names.lowerIndex(), 1);
    QCOMPARE(names.upperIndex(), 101);
    QCOMPARE(namesOf(names), RealTree::platformOrder(many));
    QCOMPARE(names.attributesAt(101), 32);
}

void TestFolderWalk::fileListerListsOnlyRegularFiles()
{
    const QString folder = RealTree::folder(m_base + "/mixed");
    RealTree::file(folder + "/regular.txt");
    RealTree::file(folder + "/.hidden.txt");
    RealTree::file(folder + "/locked.txt", 0000);
    RealTree::folder(folder + "/folder.txt");
    RealTree::fifo(folder + "/pipe.txt");
    RealTree::socket(folder + "/sock.txt");
    RealTree::symlink(folder + "/regular.txt", folder + "/link.txt");
    RealTree::rawNamedFile(folder, QByteArray("bad\xff.txt", 8));

    const QStringList names = namesOf(GetFilesInFolder(folder, "*.*"));
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"regular.txt", ".hidden.txt", "locked.txt"}));
    QCOMPARE(names.size(), 3);
}

void TestFolderWalk::fileListerWildcards_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    const QStringList txt{"B.TXT", "a.txt", "c.Txt", "x..txt"};
    QTest::newRow("answer txt") << "*.txt" << txt;
    QTest::newRow("answer TXT") << "*.TXT" << txt;
    QTest::newRow("answer .txt gives two dots") << "*..txt" << QStringList{"x..txt"};
    QTest::newRow("answer * gives every name")
        << "*." + QStringLiteral("*") << QStringList{"B.TXT", "a.txt", "c.Txt", "d.text", "noext", "x..txt"};
}

void TestFolderWalk::fileListerWildcards()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    const QString folder = RealTree::folder(m_base + "/w");
    for (const char* name : {"a.txt", "B.TXT", "c.Txt", "d.text", "noext", "x..txt"}) {
        RealTree::file(folder + u'/' + QLatin1String(name));
    }
    RealTree::folder(folder + "/sub.txt");
    QStringList names = namesOf(GetFilesInFolder(folder, pattern));
    names.sort();
    QCOMPARE(names, expected);
}

void TestFolderWalk::fileListerThrowsListingFaultsExceptNotFound()
{
    FakeFolderLister lister;
    lister.addFile("/D/a.txt");
    lister.addFile("/D/b.txt");
    lister.node("/D").listingError = ListingError::Other;
    lister.node("/D").failAfterEntries = 1;
    QVERIFY_THROWS_EXCEPTION(ListingError, GetFilesInFolder("/D", "*.*", lister));
    lister.node("/D").listingError = ListingError::PermissionDenied;
    QVERIFY_THROWS_EXCEPTION(ListingError, GetFilesInFolder("/D", "*.*", lister));
    lister.node("/D").listingError = ListingError::PathNotFound;
    QVERIFY(GetFilesInFolder("/D", "*.*", lister).isPlaceholder());
}

void TestFolderWalk::collectionLeavesOutTildeNamesAndHiddenArchiveFiles()
{
    const QString root = RealTree::folder(m_base + "/R");
    RealTree::file(root + "/a.txt");            // 32
    RealTree::file(root + "/ro.txt", 0444);     // 33
    RealTree::file(root + "/.hidden");          // 34: left out
    RealTree::file(root + "/.hidden-ro", 0444); // 35
    RealTree::file(root + "/~draft.txt");       // "~": left out
    RealTree::file(root + "/~.txt", 0444);
    RealTree::file(root + "/.config/in.txt"); // a hidden folder is walked

    QStringList expected;
    for (const QString& name : RealTree::platformOrder(root)) {
        if (name == u"a.txt" || name == u"ro.txt" || name == u".hidden-ro") {
            expected << root + u'/' + name;
        }
    }
    expected << root + "/.config/in.txt";
    QCOMPARE(collect(root, "*.*"), expected);
}

void TestFolderWalk::collectionOrderIsFolderByFolder()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    lister.addFile("/W/A/A1/deep.txt");
    lister.addFile("/W/B/b2.txt");
    lister.addFile("/W/B/b1.txt");
    lister.addFile("/W/w.txt");
    lister.addFile("/W/W.TXT");
    lister.addFile("/W/A/skip.doc");
    QCOMPARE(collect("/W/", "*.txt", lister), // a chosen folder with its final "/" gives "//" paths
             (QStringList{"/W//w.txt", "/W//W.TXT", "/W//B/b2.txt", "/W//B/b1.txt", "/W//A/A1/deep.txt"}));
    QCOMPARE(collect("/W", "*.txt", lister),
             (QStringList{"/W/w.txt", "/W/W.TXT", "/W/B/b2.txt", "/W/B/b1.txt", "/W/A/A1/deep.txt"}));
}

void TestFolderWalk::collectionFailuresPropagateOrAreReportedByTheCaller()
{
    FakeFolderLister lister;
    lister.addFile("/R/r.txt");
    lister.addFile("/R/A/a1.txt");
    lister.addFile("/R/A/a2.txt");
    lister.addFile("/R/B/b.txt");
    // A lists for the walk, then its file listing breaks after one name.
    lister.node("/R/A").listingError = ListingError::Other;
    lister.node("/R/A").failFromListing = 2;
    lister.node("/R/A").failAfterEntries = 1;

    NoOpYielder yielder;
    RecordingReporter reporter;
    QVERIFY_THROWS_EXCEPTION(ListingError, CollectFolderFiles("/R", "*.*", yielder, reporter, lister));
    QVERIFY(reporter.reports.empty());

    const QString callerId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton3_Click ");
    GuardedProcedure caller(reporter, callerId);
    QStringList added;
    QVERIFY(CollectFolderFiles(
        "/R", "*.*", [&](const QString& path) { added << path; }, yielder, reporter, lister, &caller));
    QCOMPARE(added, (QStringList{"/R/r.txt", "/R/B/b.txt"}));
    QCOMPARE(reporter.reports.size(), size_t(1));
    QCOMPARE(reporter.reports[0].procedureId, callerId);
    QCOMPARE(reporter.reports[0].line, 124);
    QCOMPARE(reporter.reports[0].description, QStringLiteral("Input/output error"));
}

int runFolderWalkTests(int argc, char** argv)
{
    TestFolderWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderwalk.moc"
