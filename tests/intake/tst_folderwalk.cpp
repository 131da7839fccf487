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

#include <climits>

using namespace AddFolder;

namespace {

// A small tree: W holds A and B, A holds A1 and A2, B holds B1, listed in that order.
void addExampleTree(FakeFolderLister& lister)
{
    // Each added path brings its parent folders with it, so these three calls give the six folders
    // of ExampleOrder.
    lister.addFolder("/W/A/A1");
    lister.addFolder("/W/A/A2");
    lister.addFolder("/W/B/B1");
}

// Breadth-first, every folder with a trailing slash: the chosen folder, then level one (A, B),
// then level two in parent order (A1 and A2 under A come before B1 under B).
const QStringList ExampleOrder = {"/W/", "/W/A/", "/W/B/", "/W/A/A1/", "/W/A/A2/", "/W/B/B1/"};

// Runs GetSubDirectories2016 on a copy of the input, which it extends in place with the folders
// found, and returns that copy.
QStringList walk(const QStringList& input, const FolderLister& lister, RecordingReporter& reporter)
{
    QStringList folders = input;
    NoOpYielder yielder;
    // QVERIFY returns from its enclosing function on failure, which a helper returning a list
    // can't do, so it sits in an immediately called void lambda.
    [&] { QVERIFY(GetSubDirectories2016(folders, true, yielder, reporter, lister)); }();
    return folders;
}

// Collects the files below folder that match pattern, using a yielder that never stops, and
// requires that nothing was reported; the default lister is the real file system.
QStringList collect(const QString& folder, const QString& pattern, const FolderLister& lister = FolderLister::system())
{
    NoOpYielder yielder;
    RecordingReporter reporter;
    const QStringList paths = CollectFolderFiles(folder, pattern, yielder, reporter, lister);
    [&] { QVERIFY(reporter.reports.empty()); }();
    return paths;
}

// Passes every path through PathText::NormalizePath, so a test can show that doubled slashes
// collapse.
QStringList normalized(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths) {
        out.append(PathText::NormalizePath(path));
    }
    return out;
}

// A NameList holds its names from index 1 to upperIndex; index 0 is skipped, so a placeholder list
// (lower and upper index 0) gives an empty result.
QStringList namesOf(const NameList& names)
{
    QStringList out;
    for (int i = 1; i <= names.upperIndex(); ++i) {
        out.append(names.at(i));
    }
    return out;
}

// Appends unit times times; for example, repeated("C", 200) gives 200 letters, and zero or fewer
// times gives an empty string.
QString repeated(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init before and cleanup after each
// one, so every test builds its real tree in a fresh temporary directory.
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
    void aChosenLinkToAFolderIsWalkedAtItsRealPath();
    void namesOfAnyCharactersAreWalkedAndCollected();
    void pathsLongerThan260CharactersAreWalked();
    void namesThatCannotBeCarriedAreReported();
    void pathsTheSystemRefusesAreReported();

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
    void collectionListsEachFolderOnce();
    void collectionFailuresPropagateOrAreReportedByTheCaller();

private:
    // Replaced in each init, which destroys the previous QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path every real-tree test builds under; cleanup empties it.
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
    // The scripted tree walked from /W/ must come out exactly as ExampleOrder, with nothing
    // reported.
    QCOMPARE(walk({"/W/"}, lister, reporter), ExampleOrder);
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::realTreesComeOutBreadthFirstInPlatformOrder_data()
{
    QTest::addColumn<QStringList>("leaves");
    // Each row gives leaf paths below R; the last row checks that s2 and s3 on level one come
    // before t1 on level two.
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
    // expected serves as its own breadth-first queue: the loop reads entries appended during its
    // own run and ends once the deepest level adds nothing. For the chain row this gives R/, then
    // c1/, then c1/c2/, then c1/c2/c3/.
    for (qsizetype level = 0; level < expected.size(); ++level) {
        for (const QString& name : RealTree::platformOrder(expected[level])) {
            if (QFileInfo(expected[level] + name).isDir()) {
                expected.append(expected[level] + name + u'/');
            }
        }
    }
    RecordingReporter reporter;
    // The system lister must reproduce exactly this order, so the walk keeps each listing's order
    // rather than sorting it.
    QCOMPARE(walk({root + u'/'}, FolderLister::system(), reporter), expected);
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::emptyInputStaysEmpty()
{
    RecordingReporter reporter;
    // With no chosen folder there is nothing to list, and the walk still returns true (walk
    // verifies that).
    QCOMPARE(walk({}, FolderLister::system(), reporter), QStringList{});
}

void TestFolderWalk::duplicatesAreWalkedAsOftenAsTheyOccur()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    RecordingReporter reporter;
    const QStringList expected{"/W/",      "/W/",      "/W/A/",    "/W/B/",    "/W/A/",    "/W/B/",
                               "/W/A/A1/", "/W/A/A2/", "/W/B/B1/", "/W/A/A1/", "/W/A/A2/", "/W/B/B1/"};
    // Duplicates are not merged: two /W/ give A and B twice on level one and every grandchild
    // twice, and the fake lister records two listings of /W.
    QCOMPARE(walk({"/W/", "/W/"}, lister, reporter), expected);
    QCOMPARE(lister.node("/W").listings, 2);
}

void TestFolderWalk::refusedListings_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("expected");
    // For PermissionDenied and PathNotFound, A and B vanish together with what lies below them;
    // for Other they stay, but A1 and B1 never appear.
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
    // Only A and B fail to list, so C and C1 appear in every row.
    lister.node("/R/A").listingError = error;
    lister.node("/R/B").listingError = error;

    RecordingReporter reporter;
    QCOMPARE(walk({"/R/"}, lister, reporter), expected);
    QVERIFY(reporter.reports.empty()); // refused folders are dropped silently
    // The collection is checked only for the refusal rows; A's a.txt is missing because A is gone.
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
    // The first listing of X succeeds and later ones are refused: that is why X1 still appears
    // once.
    lister.node("/X").failFromListing = 2;
    RecordingReporter reporter;
    // Trace: the first /X/ finds X1, /Y/ finds Y1, and the second /X/ is refused, which removes
    // the first /X/ in the list and leaves /Y/, /X/ on level zero.
    QCOMPARE(walk({"/X/", "/Y/", "/X/"}, lister, reporter), (QStringList{"/Y/", "/X/", "/X/X1/", "/Y/Y1/"}));
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::aRefusedListingKeepsTheSubfoldersAlreadyFound()
{
    FakeFolderLister lister;
    lister.addFolder("/R/A/A1");
    lister.addFolder("/R/B");
    lister.node("/R").listingError = ListingError::PermissionDenied;
    // /R gives A and then fails before B: /R/ itself is removed as refused, while A, already
    // found, is kept and walked to A1, and B never appears.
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
    // All three reports carry the walk's procedure identifier, and their line field and error text
    // are compared in order.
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
    // Only the folders set to 22 and 1046 are left out and never listed; 23 holds every bit of 22
    // yet is entered, so entry depends on the exact value, not on a bit test.
    QCOMPARE(walk({"/R/"}, lister, reporter), (QStringList{"/R/", "/R/r23/", "/R/a54/", "/R/r23/z/", "/R/a54/w/"}));
    QVERIFY(!lister.listed.contains("/R/h22"));
    QVERIFY(!lister.listed.contains("/R/h1046"));

    // A chosen folder that is hidden + system stays, is not walked, and its own files are collected.
    lister.addFolder("/H/sub");
    lister.addFile("/H/h.txt");
    lister.addFile("/H/sub/s.txt");
    lister.node("/H").attributeValue = 22;
    // As the chosen folder, /H/ stays in the list but isn't walked, and the collection still lists
    // H's own files but not sub/s.txt.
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
    // The root is entered despite value 22, and joining "/" with "/r.txt" gives "//r.txt";
    // NormalizePath then collapses the doubled slash.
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
    // Only R itself comes out, since neither linked-folder nor the loop link is entered, and the
    // collection returns r.txt but not linked-file.txt.
    QCOMPARE(walk({root + u'/'}, FolderLister::system(), reporter), QStringList{root + u'/'});
    QCOMPARE(collect(root, "*.*"), QStringList{root + "/r.txt"});
}

void TestFolderWalk::aChosenLinkToAFolderIsWalkedAtItsRealPath()
{
    const QString target = RealTree::folder(m_base + "/target");
    RealTree::file(target + "/t.txt");
    RealTree::file(target + "/sub/s.txt");
    RealTree::symlink(target, target + "/sub/back"); // links below the chosen folder stay unfollowed
    const QString chosen = RealTree::symlink(target, m_base + "/chosen");
    // At its real path: the batch run reaches no file through a link, so these paths lead through none.
    const QString real = QFileInfo(target).canonicalFilePath();
    // Both the chosen link and a path through it resolve to canonical paths under target, and the
    // back link inside sub is not followed, so s.txt appears once.
    QCOMPARE(collect(chosen, "*.*"), (QStringList{real + "/t.txt", real + "/sub/s.txt"}));
    QCOMPARE(collect(chosen + "/sub", "*.*"), QStringList{real + "/sub/s.txt"});
    // A chosen folder behind no link keeps the path as given.
    QCOMPARE(collect(target + "/./sub", "*.*"), QStringList{target + "/./sub/s.txt"});
}

void TestFolderWalk::namesOfAnyCharactersAreWalkedAndCollected()
{
    // "?", control characters and every script are ordinary name characters on this system.
    const QString root = RealTree::folder(m_base + "/R");
    const QStringList names{QString::fromUtf8("Ωμέγα"),
                            QString::fromUtf8("日本語"),
                            QString::fromUtf8("café"),
                            QString::fromUtf8("it\u2019s \u20AC"),
                            QStringLiteral("What?"),
                            QStringLiteral("tab\there"),
                            QStringLiteral("line\nbreak"),
                            QStringLiteral("ctl") + QChar(1),
                            QStringLiteral("del") + QChar(127),
                            QStringLiteral("nel") + QChar(133)};
    // A set, because the order among these names is the platform's; the size comparison that
    // follows catches any name collected twice.
    QSet<QString> expected;
    for (const QString& name : names) {
        expected << RealTree::file(root + u'/' + name + "/f.txt")
                 << RealTree::file(root + u'/' + name + "/deeper/d.txt") << RealTree::file(root + u'/' + name + ".txt");
    }
    NoOpYielder yielder;
    RecordingReporter reporter;
    AddFolder::NotAddedList notAdded;
    QStringList paths;
    // This overload hands each added path to the first callback and each entry it can't add to the
    // last; nullptr means there is no guarding caller.
    QVERIFY(CollectFolderFiles(
        root, "*.*", [&](const QString& path) { paths << path; }, yielder, reporter, FolderLister::system(), nullptr,
        [&](const NotAdded& entry) { notAdded << entry; }));
    QCOMPARE(QSet<QString>(paths.begin(), paths.end()), expected);
    QCOMPARE(paths.size(), expected.size());
    QVERIFY(notAdded.isEmpty());
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::pathsLongerThan260CharactersAreWalked()
{
    // A chosen folder and a subfolder whose paths are far beyond 260 characters, and a file name
    // of 250: the system takes them all, so the walk does too.
    const QString chosen = RealTree::folder(m_base + u'/' + repeated("C", 200) + u'/' + repeated("D", 200));
    // Two 200-character components on top of the temporary base put the chosen path above 400
    // characters.
    QVERIFY(chosen.size() > 400);
    const QString sub = chosen + u'/' + repeated(QString::fromUtf8("é"), 120); // 240 bytes
    const QStringList expected{RealTree::file(chosen + u'/' + repeated("f", 250)), RealTree::file(sub + "/s.txt"),
                               RealTree::file(sub + u'/' + repeated("g", 200) + "/deep.txt")};
    // The order is folder by folder in walk order: the chosen folder's own file, then sub's file,
    // then the file one level deeper.
    QCOMPARE(collect(chosen, "*.*"), expected);
}

void TestFolderWalk::namesThatCannotBeCarriedAreReported()
{
    const QString root = RealTree::folder(m_base + "/R");
    // The raw names are byte strings, so they are joined to the root in its encoded form.
    const QByteArray native = QFile::encodeName(root);
    RealTree::file(root + "/good.txt");
    RealTree::rawFile(native + "/bad\xff.txt");
    RealTree::rawFile(native + "/~bad\xff.txt");         // "~": left out anyway, so not reported
    RealTree::rawFile(native + "/.bad\xff");             // hidden + archive (34): likewise
    RealTree::rawFile(native + "/.ro\xff", 0444);        // hidden + archive + read-only: reported
    RealTree::rawSymlink("good.txt", native + "/l\xff"); // links are never collected
    RealTree::rawFolder(native + "/d\xfe\xff");
    RealTree::rawFile(native + "/d\xfe\xff/inner.txt");
    RealTree::folder(root + "/sub");
    RealTree::rawFile(native + "/sub/x\xc3.txt"); // a cut-off two-byte sequence
    const QString accented = RealTree::file(root + QString::fromUtf8("/sub/ok\u00e9.txt"));

    // Collects with the given pattern, appending added paths to added and returning the reported
    // ones; every report must carry InvalidNameReason, and the inner lambda again lets QVERIFY
    // return.
    const auto run = [&](const QString& pattern, QStringList& added) {
        NoOpYielder yielder;
        RecordingReporter reporter;
        QStringList reported;
        [&] {
            QVERIFY(CollectFolderFiles(
                root, pattern, [&](const QString& path) { added << path; }, yielder, reporter, FolderLister::system(),
                nullptr,
                [&](const NotAdded& entry) {
                    QCOMPARE(entry.reason, AddFolder::InvalidNameReason);
                    reported << entry.path;
                }));
            QVERIFY(reporter.reports.empty());
        }();
        return reported;
    };

    QStringList added;
    QStringList reported = run("*.*", added);
    // Only good.txt and the accented name are added; reported paths show each byte that can't be
    // carried as a \xHH escape.
    QCOMPARE(added, (QStringList{root + "/good.txt", accented}));
    // The folders once the walk is done, then each folder's files in its turn.
    QCOMPARE(reported.mid(0, 1), QStringList{root + "/d\\xFE\\xFF/"});
    // R's two reported files come as a set because their order is the platform's, and sub's
    // cut-off name comes last, in sub's turn; ~bad, .bad and the link are not reported.
    QCOMPARE(QSet<QString>(reported.begin() + 1, reported.begin() + 3),
             (QSet<QString>{root + "/bad\\xFF.txt", root + "/.ro\\xFF"}));
    QCOMPARE(reported.mid(3), QStringList{root + "/sub/x\\xC3.txt"});

    // The pattern applies to reported names as it does to added ones.
    added.clear();
    reported = run("*.doc", added);
    QVERIFY(added.isEmpty());
    // The invalid folder is reported whatever the pattern, while the invalid file names drop out
    // because none of them ends in .doc.
    QCOMPARE(reported, QStringList{root + "/d\\xFE\\xFF/"});

    // The plain walk leaves them out; only a caller who asks hears of them.
    QVERIFY(GetFilesInFolder(root, "*.*").upperIndex() == 1);
    RecordingReporter reporter;
    QCOMPARE(walk({root + u'/'}, FolderLister::system(), reporter), (QStringList{root + u'/', root + "/sub/"}));
}

void TestFolderWalk::pathsTheSystemRefusesAreReported()
{
    // Folders nested until their path is longer than the system takes: every folder it can list
    // gives its file, and the first one beyond the limit is reported, not dropped.
    const QString name = repeated("n", 250);
    // Each level adds 251 bytes (a slash and 250 letters), so this nests past PATH_MAX with two
    // levels to spare; where PATH_MAX is 4096 that is 16 + 2 = 18 levels.
    const int levels = (PATH_MAX / 251) + 2;
    RealTree::nestedFolders(m_base, name, levels, "f");

    QStringList expected;
    QString reportedFolder;
    QString folder = m_base;
    // Mirrors the walk: each folder whose encoded path with its trailing slash stays below
    // PATH_MAX gives its file f, and the first one that doesn't becomes the single expected
    // report, where the loop stops.
    for (int level = 0; level < levels && reportedFolder.isEmpty(); ++level) {
        folder += u'/' + name;
        if (QFile::encodeName(folder + u'/').size() >= PATH_MAX) {
            reportedFolder = folder + u'/';
        } else {
            expected << folder + "/f";
        }
    }
    QVERIFY(!reportedFolder.isEmpty());

    NoOpYielder yielder;
    RecordingReporter reporter;
    QStringList added;
    AddFolder::NotAddedList notAdded;
    QVERIFY(CollectFolderFiles(
        m_base, "*.*", [&](const QString& path) { added << path; }, yielder, reporter, FolderLister::system(), nullptr,
        [&](const NotAdded& entry) { notAdded << entry; }));
    QCOMPARE(added, expected);
    QCOMPARE(notAdded.size(), 1);
    QCOMPARE(notAdded[0].path, reportedFolder);
    // The reason is the system's error text for the overlong path.
    QCOMPARE(notAdded[0].reason, QStringLiteral("File name too long"));
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::yieldsOncePerEnteredListedAndMergedFolder()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    lister.addFile("/W/file.txt"); // files cost no yield
    // A listed subfolder costs one, even when it is only reported.
    lister.addEntry("/W/bad\\xFF", EntryKind::FolderWithInvalidName);
    QStringList folders{"/W/"};
    CountingYielder yielder;
    RecordingReporter reporter;
    AddFolder::NotAddedList notAdded;
    // Passing notAdded makes the walk hand over the folder with the invalid name instead of only
    // leaving it out.
    QVERIFY(GetSubDirectories2016(folders, true, yielder, reporter, lister, &notAdded));
    QCOMPARE(folders, ExampleOrder);
    QCOMPARE(notAdded.size(), 1);
    QCOMPARE(notAdded[0].path, QStringLiteral("/W/bad\\xFF/"));
    // Entered: W, A, B, A1, A2, B1 (6). Listed: A, B, bad\xFF, A1, A2, B1 (6).
    // Merged: A1, A2, B1 into level one (3), then A, B, A1, A2, B1 into the chosen level (5).
    QCOMPARE(yielder.count, 6 + 6 + 3 + 5);
}

void TestFolderWalk::aFalseYieldStopsTheWalkAtOnce_data()
{
    QTest::addColumn<int>("stopAt");
    // With the single file, the example walk makes 19 yields (6 entered, 5 listed, 3 + 5 merged);
    // each row refuses at one of them, the last row at the final merge.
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
    // Records how many listings had happened when the yielder refused.
    yielder.onStop = [&] { listedAtStop = lister.listed.size(); };
    RecordingReporter reporter;

    QStringList folders{"/W/"};
    QVERIFY(!GetSubDirectories2016(folders, true, yielder, reporter, lister));
    // The walk returns false, makes no yield after the stop, and lists nothing more.
    QCOMPARE(yielder.count, stopAt); // nothing yields again after the stop
    QCOMPARE(lister.listed.size(), listedAtStop);

    // The collection runs the same walk, so the same stop makes it return false before adding any
    // file, and the list-returning overload gives an empty list.
    CountingYielder collectYielder(stopAt);
    bool added = false;
    QVERIFY(!CollectFolderFiles(
        "/W", "*.*", [&](const QString&) { added = true; }, collectYielder, reporter, lister));
    QVERIFY(!added);
    QCOMPARE(CollectFolderFiles("/W", "*.*", collectYielder, reporter, lister), QStringList{});
    QVERIFY(reporter.reports.empty());

    // A limit of 20 lies above the 19 yields, so this collection runs to the end and returns true.
    CountingYielder never(20);
    QVERIFY(CollectFolderFiles(
        "/W", "*.*", [](const QString&) {}, never, reporter, lister));
}

void TestFolderWalk::fileListerPlaceholderAndGrowth()
{
    const QString empty = RealTree::folder(m_base + "/empty");
    RealTree::folder(empty + "/only-a-folder");
    // An empty folder (holding only a subfolder), the same path with a trailing slash, and a
    // missing folder all give the placeholder: a single empty name at index 0.
    for (const QString& folder : {empty, empty + u'/', m_base + "/missing"}) {
        const NameList none = GetFilesInFolder(folder, "*.*");
        QVERIFY(none.isPlaceholder());
        QCOMPARE(none.lowerIndex(), 0);
        QCOMPARE(none.upperIndex(), 0);
        QCOMPARE(none.at(0), QString());
    }

    const QString many = RealTree::folder(m_base + "/many");
    // 101 files check that the list holds every name, indexed 1 to 101, in the platform's listing
    // order.
    for (int i = 1; i <= 101; ++i) {
        RealTree::file(many + QStringLiteral("/f%1.dat").arg(i));
    }
    const NameList names = GetFilesInFolder(many, "*.dat");
    QCOMPARE(names.lowerIndex(), 1);
    QCOMPARE(names.upperIndex(), 101);
    QCOMPARE(namesOf(names), RealTree::platformOrder(many));
    // A plain regular file has the value 32, as in the collection test below.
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
    // Hidden and unreadable regular files are listed, while the folder, fifo, socket, symbolic
    // link and undecodable name are not.
    QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{"regular.txt", ".hidden.txt", "locked.txt"}));
    QCOMPARE(names.size(), 3);

    // A file whose name can't be carried is handed over apart, under its shown name, when asked.
    NameList invalid;
    QCOMPARE(namesOf(GetFilesInFolder(folder, "*.*", FolderLister::system(), &invalid)).size(), 3);
    QCOMPARE(namesOf(invalid), QStringList{"bad\\xFF.txt"});
    QCOMPARE(invalid.attributesAt(1), 32);
}

void TestFolderWalk::fileListerWildcards_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // Matching ignores case (*.txt and *.TXT give the same four), the dot is literal (d.text is
    // out), and *.* also matches a name without a dot (noext).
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
    // A folder named sub.txt matches *.txt by name and must still not be listed.
    RealTree::folder(folder + "/sub.txt");
    QStringList names = namesOf(GetFilesInFolder(folder, pattern));
    // Sorted so the comparison doesn't depend on the platform's order; the sort is case-sensitive,
    // which puts B.TXT first.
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
    // A fault after the first name throws ListingError instead of returning a partial list, for
    // Other and for PermissionDenied; PathNotFound gives the placeholder, as a missing folder
    // does.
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

    // R's files in platform order, keeping a.txt, ro.txt and .hidden-ro, then the hidden folder's
    // file, since subfolders' files follow R's own; ~.txt is left out despite its different value.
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
    // Files keep the lister's order (b2 before b1, w before W.TXT) and folders the walk's order; A
    // gives nothing because skip.doc doesn't match.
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

void TestFolderWalk::collectionListsEachFolderOnce()
{
    FakeFolderLister lister;
    addExampleTree(lister);
    QStringList expected;
    // One file per folder, so the expected list is ExampleOrder with f.txt appended to each entry.
    for (const QString& folder : ExampleOrder) {
        lister.addFile(folder + "f.txt");
        expected << folder + "f.txt";
    }
    CountingYielder yielder;
    RecordingReporter reporter;
    QCOMPARE(CollectFolderFiles("/W", "*.*", yielder, reporter, lister), expected);
    // The walk's listings serve the files too: every folder is read once, in the walk's order,
    // and the files cost no yield beyond the walk's own (entered 6, listed 5, merged 3 + 5).
    QCOMPARE(lister.listed, (QStringList{"/W", "/W/A", "/W/B", "/W/A/A1", "/W/A/A2", "/W/B/B1"}));
    QCOMPARE(yielder.count, 6 + 5 + 3 + 5);

    // A chosen folder the walk doesn't enter (hidden + system) is read once, for its files.
    lister.listed.clear();
    lister.addFile("/H/h.txt");
    lister.addFile("/H/sub/s.txt");
    lister.node("/H").attributeValue = 22;
    QCOMPARE(collect("/H", "*.*", lister), QStringList{"/H/h.txt"});
    QCOMPARE(lister.listed, QStringList{"/H"});
    QVERIFY(reporter.reports.empty());
}

void TestFolderWalk::collectionFailuresPropagateOrAreReportedByTheCaller()
{
    FakeFolderLister lister;
    lister.addFile("/R/r.txt");
    lister.addFile("/R/A/a1.txt");
    lister.addFile("/R/A/a2.txt");
    lister.addFile("/R/B/b.txt");
    // A's listing breaks after one name: the walk keeps A, and A's files meet the fault in their turn.
    lister.node("/R/A").listingError = ListingError::Other;
    lister.node("/R/A").failAfterEntries = 1;

    NoOpYielder yielder;
    RecordingReporter reporter;
    // Without a caller, the ListingError met while reading A's files escapes the collection, and
    // nothing is reported.
    QVERIFY_THROWS_EXCEPTION(ListingError, CollectFolderFiles("/R", "*.*", yielder, reporter, lister));
    QVERIFY(reporter.reports.empty());

    const QString callerId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton3_Click ");
    // With a GuardedProcedure as caller, the fault is reported under the caller's identifier and
    // the collection goes on to return true; all of A's files are skipped, and r.txt and b.txt are
    // added.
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

// Runs every private slot of TestFolderWalk through qExec and returns its result, which is
// non-zero if any test failed.
int runFolderWalkTests(int argc, char** argv)
{
    TestFolderWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderwalk.moc"
