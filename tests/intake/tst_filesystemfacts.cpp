// File-system facts on real entries: attribute values, the folder/open/exists questions, the
// listing error numbers, the wildcard rule and the names that can't be carried as text.

#include "intake/filesystemfacts.h"
#include "intake/listingerror.h"
#include "intake/posixfolderlister.h"
#include "intake/wildcardpattern.h"
#include "realtree.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <system_error>

using namespace FileSystemFacts;

// init gives every test function, and every data row, a fresh temporary folder. make builds the
// entry each row names inside it, so rows can reuse the same file names.
class TestFileSystemFacts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void attributeValues_data();
    void attributeValues();
    void attributesOfAMissingPathThrowTheSystemDescription();
    void folderOpenAndExistsQuestions_data();
    void folderOpenAndExistsQuestions();
    void rootIsTheOnlyRootFolder();

    void listingErrorNumbers_data();
    void listingErrorNumbers();
    void realListingFailuresCarryTheirNumbers();
    void realListingKindsAndEarlyStop();

    void wildcardMatching_data();
    void wildcardMatching();
    void namesThatCanAndCannotBeCarried_data();
    void namesThatCanAndCannotBeCarried();

private:
    // Builds the entry a table row names inside the temporary folder and returns its path.
    QString make(const QString& what);

    // Reassigning in init destroys the previous QTemporaryDir, which removes its folder after
    // cleanup has emptied it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileSystemFacts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileSystemFacts::cleanup()
{
    // It also gives owner rights back to folders such as the read-only one, which might otherwise
    // block removal.
    RealTree::removeAll(m_dir->path()); // also names Qt can't spell
}

QString TestFileSystemFacts::make(const QString& what)
{
    const QString base = m_dir->path();
    if (what == u"root") {
        return QStringLiteral("/");
    }
    if (what == u"missing") {
        // Only the path is formed; nothing is created.
        return base + "/missing";
    }
    if (what == u"empty path") {
        return QString();
    }
    if (what == u"file") {
        return RealTree::file(base + "/plain.txt");
    }
    if (what == u"file with final separator") {
        // The file exists, but the path names it with a folder's final separator.
        return RealTree::file(base + "/plain.txt") + u'/';
    }
    if (what == u"hidden file") {
        return RealTree::file(base + "/.hidden");
    }
    if (what == u"read-only file") {
        return RealTree::file(base + "/ro.txt", 0444);
    }
    if (what == u"hidden read-only file") {
        return RealTree::file(base + "/.ro", 0444);
    }
    if (what == u"file without any permission") {
        return RealTree::file(base + "/locked", 0000);
    }
    if (what == u"folder") {
        return RealTree::folder(base + "/sub");
    }
    if (what == u"folder with final separator") {
        return RealTree::folder(base + "/sub") + u'/';
    }
    if (what == u"hidden folder") {
        return RealTree::folder(base + "/.config");
    }
    if (what == u"read-only folder") {
        const QString path = RealTree::folder(base + "/rofolder");
        // The owner can read and enter the folder but not write to it, which the attribute table
        // expects to report as read-only.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }
    if (what == u"link to file") {
        return RealTree::symlink(RealTree::file(base + "/target.txt"), base + "/link");
    }
    if (what == u"hidden link to file") {
        return RealTree::symlink(RealTree::file(base + "/target.txt"), base + "/.link");
    }
    if (what == u"link to folder") {
        return RealTree::symlink(RealTree::folder(base + "/target"), base + "/link");
    }
    if (what == u"link to folder with final separator") {
        return RealTree::symlink(RealTree::folder(base + "/target"), base + "/link") + u'/';
    }
    if (what == u"dangling link") {
        return RealTree::symlink(base + "/nowhere", base + "/link");
    }
    if (what == u"fifo") {
        return RealTree::fifo(base + "/pipe");
    }
    if (what == u"socket") {
        return RealTree::socket(base + "/sock");
    }
    // A misspelled row name fails the test instead of quietly building nothing.
    throw std::logic_error("unknown entry kind " + what.toStdString());
}

void TestFileSystemFacts::attributeValues_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("expected");
    // The expected values add up as the row names say: 16 folder, 32 archive, 2 hidden (a leading
    // dot), 1 when the owner write bit is clear and 1024 for a link. For example, hidden read-only
    // file is 32 + 2 + 1 = 35.
    QTest::newRow("regular file: archive") << "file" << 32;
    QTest::newRow("dot-file: hidden + archive") << "hidden file" << 34;
    QTest::newRow("owner write bit clear: read-only") << "read-only file" << 33;
    QTest::newRow("hidden read-only file") << "hidden read-only file" << 35;
    QTest::newRow("folder") << "folder" << 16;
    QTest::newRow("folder with final separator") << "folder with final separator" << 16;
    QTest::newRow("hidden folder") << "hidden folder" << 18;
    QTest::newRow("read-only folder") << "read-only folder" << 17;
    // A link carries its target's folder or archive value but is hidden by its own name; a
    // dangling link has only 1024, and a fifo has nothing.
    QTest::newRow("link to file: reparse point") << "link to file" << 1024 + 32;
    QTest::newRow("hidden link to file") << "hidden link to file" << 1024 + 32 + 2;
    QTest::newRow("link to folder") << "link to folder" << 1024 + 16;
    QTest::newRow("link to folder, final separator: still the link")
        << "link to folder with final separator" << 1024 + 16;
    QTest::newRow("dangling link") << "dangling link" << 1024;
    QTest::newRow("fifo: no bit of its own") << "fifo" << 0;
    QTest::newRow("root folder") << "root" << 16;
}

void TestFileSystemFacts::attributeValues()
{
    QFETCH(QString, what);
    QFETCH(int, expected);
    QCOMPARE(GetAttributes(make(what)), expected);
}

void TestFileSystemFacts::attributesOfAMissingPathThrowTheSystemDescription()
{
    try {
        GetAttributes(make("missing"));
        QFAIL("no failure");
    } catch (const std::system_error& e) {
        // The message must be the system's text with nothing added.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No such file or directory"));
    }
}

void TestFileSystemFacts::folderOpenAndExistsQuestions_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("exists");
    // A final separator after a file makes it neither a folder nor existing; a file without
    // permissions still exists, and a fifo must answer without blocking.
    QTest::newRow("file") << "file" << false << true;
    QTest::newRow("file with final separator") << "file with final separator" << false << false;
    QTest::newRow("no permission at all") << "file without any permission" << false << true;
    QTest::newRow("folder") << "folder" << true << true;
    QTest::newRow("folder with final separator") << "folder with final separator" << true << true;
    QTest::newRow("fifo never blocks") << "fifo" << false << true;
    QTest::newRow("socket") << "socket" << false << true;
    QTest::newRow("link to file") << "link to file" << false << true;
    // Links are judged by their target, so a dangling link does not exist.
    QTest::newRow("link to folder is a folder") << "link to folder" << true << true;
    QTest::newRow("dangling link") << "dangling link" << false << false;
    QTest::newRow("missing") << "missing" << false << false;
    QTest::newRow("empty path") << "empty path" << false << false;
}

void TestFileSystemFacts::folderOpenAndExistsQuestions()
{
    QFETCH(QString, what);
    QFETCH(bool, folder);
    QFETCH(bool, exists);
    const QString path = make(what);
    QCOMPARE(IsFolder(path), folder);
    QCOMPARE(FileExists(path), exists);
}

void TestFileSystemFacts::rootIsTheOnlyRootFolder()
{
    QVERIFY(IsRootFolder("/"));
    // A doubled root separator still counts as root, but "/tmp/" and the empty path do not.
    QVERIFY(IsRootFolder("//"));
    QVERIFY(!IsRootFolder(""));
    QVERIFY(!IsRootFolder("/tmp/"));
    QVERIFY(!IsRootFolder(m_dir->path()));
}

void TestFileSystemFacts::listingErrorNumbers_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    // Permission errors give 70, not-found and not-a-folder give 76, and anything else gives 0.
    // The description is the system text for the original errno, so EACCES and EPERM share a
    // number but not a text.
    QTest::newRow("EACCES") << EACCES << 70 << "Permission denied";
    QTest::newRow("EPERM") << EPERM << 70 << "Operation not permitted";
    QTest::newRow("ENOENT") << ENOENT << 76 << "No such file or directory";
    QTest::newRow("ENOTDIR") << ENOTDIR << 76 << "Not a directory";
    QTest::newRow("EIO") << EIO << 0 << "Input/output error";
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << 0 << "File name too long";
    QTest::newRow("ELOOP") << ELOOP << 0 << "Too many levels of symbolic links";
}

void TestFileSystemFacts::listingErrorNumbers()
{
    QFETCH(int, err);
    QFETCH(int, number);
    QFETCH(QString, description);
    const ListingError error = ListingError::fromErrno(err);
    QCOMPARE(error.errorNumber(), number);
    QCOMPARE(error.description(), description);
}

void TestFileSystemFacts::realListingFailuresCarryTheirNumbers()
{
    const PosixFolderLister lister;
    // Returns -1 when the listing succeeds, so the last check shows that an existing folder lists
    // without a fault.
    const auto numberOf = [&](const QString& folder) {
        try {
            lister.listEntries(folder, [](const ListedEntry&) { return true; });
        } catch (const ListingError& e) {
            return e.errorNumber();
        }
        return -1;
    };
    QCOMPARE(numberOf(make("missing")), ListingError::PathNotFound);
    // A file, a missing path below a linked folder and the empty path are all reported as
    // PathNotFound.
    QCOMPARE(numberOf(make("file")), ListingError::PathNotFound);
    QCOMPARE(numberOf(make("link to folder") + "/x/y"), ListingError::PathNotFound);
    QCOMPARE(numberOf(QString()), ListingError::PathNotFound);
    QCOMPARE(numberOf(make("folder")), -1);
}

void TestFileSystemFacts::realListingKindsAndEarlyStop()
{
    const QString base = m_dir->path();
    // One entry of each kind, plus three whose names are raw bytes that don't decode as text.
    RealTree::folder(base + "/dir");
    RealTree::file(base + "/file");
    RealTree::symlink(base + "/dir", base + "/dirlink");
    RealTree::symlink(base + "/file", base + "/filelink");
    RealTree::fifo(base + "/pipe");
    RealTree::rawNamedFile(base, QByteArray("bad\xff", 4));
    RealTree::rawFolder(QFile::encodeName(base) + "/dir\xfe");
    RealTree::rawSymlink("file", QFile::encodeName(base) + "/link\xfe");

    QHash<QString, EntryKind> kinds;
    QHash<QString, bool> opens;
    const PosixFolderLister lister;
    // The final separator on the folder path must be accepted.
    lister.listEntries(base + u'/', [&](const ListedEntry& entry) {
        kinds.insert(entry.name(), entry.kind());
        opens.insert(entry.name(), entry.openedFileAttributes().has_value());
        return true;
    });
    // Eight entries were made, so "." and ".." are never handed to the visitor.
    QCOMPARE(kinds.size(), 8);
    QCOMPARE(kinds.value("dir"), EntryKind::Folder);
    QCOMPARE(kinds.value("file"), EntryKind::File);
    QCOMPARE(kinds.value("dirlink"), EntryKind::SymbolicLink);
    QCOMPARE(kinds.value("filelink"), EntryKind::SymbolicLink);
    QCOMPARE(kinds.value("pipe"), EntryKind::Other);
    // A name that doesn't survive decoding can't be named again: such a file or folder has a kind
    // of its own and is named by its shown form, so that it can be reported.
    QCOMPARE(kinds.value("bad\\xFF"), EntryKind::FileWithInvalidName);
    QCOMPARE(kinds.value("dir\\xFE"), EntryKind::FolderWithInvalidName);
    QCOMPARE(kinds.value("link\\xFE"), EntryKind::Other);
    // Only regular files get opened attributes, including one with an undecodable name; links,
    // even to a file, get none.
    QCOMPARE(opens, (QHash<QString, bool>{{"dir", false},
                                          {"file", true},
                                          {"dirlink", false},
                                          {"filelink", false},
                                          {"pipe", false},
                                          {"bad\\xFF", true},
                                          {"dir\\xFE", false},
                                          {"link\\xFE", false}}));

    int visited = 0;
    // The visitor returns false on its second call and the listing stops there, so only 2 entries
    // are visited.
    lister.listEntries(base, [&](const ListedEntry&) { return ++visited < 2; });
    QCOMPARE(visited, 2);
}

void TestFileSystemFacts::wildcardMatching_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // Matching ignores case, including beyond ASCII. "*.*" matches every name, even one without a
    // dot, and a "?" takes exactly one character, even one outside the BMP.
    QTest::newRow("*.* with extension") << "*.*"
                                        << "a.txt" << true;
    QTest::newRow("*.* without a dot") << "*.*"
                                       << "README" << true;
    QTest::newRow("*.* dot-file") << "*.*"
                                  << ".profile" << true;
    QTest::newRow("* alone") << "*"
                             << "anything.at.all" << true;
    QTest::newRow("*.txt") << "*.txt"
                           << "a.txt" << true;
    QTest::newRow("*.txt upper-case name") << "*.txt"
                                           << "B.TXT" << true;
    QTest::newRow("*.TXT lower-case name") << "*.TXT"
                                           << "a.txt" << true;
    QTest::newRow("*.txt mixed case") << "*.txt"
                                      << "c.TxT" << true;
    QTest::newRow("*.txt other extension") << "*.txt"
                                           << "a.text" << false;
    QTest::newRow("*.txt longer extension") << "*.txt"
                                            << "a.txt.bak" << false;
    QTest::newRow("*.txt without the dot") << "*.txt"
                                           << "txt" << false;
    QTest::newRow("*.txt last of several dots") << "*.txt"
                                                << "a.b.txt" << true;
    // Each dot typed in the pattern must appear in the name, so "*..txt" needs two dots.
    QTest::newRow("*..txt (typed .txt) takes two dots") << "*..txt"
                                                        << "a..txt" << true;
    QTest::newRow("*..txt (typed .txt) not one") << "*..txt"
                                                 << "a.txt" << false;
    QTest::newRow("? is one character") << "*.t?t"
                                        << "a.tXt" << true;
    QTest::newRow("? is not zero characters") << "*.t?t"
                                              << "a.tt" << false;
    QTest::newRow("? takes a character beyond the BMP") << "*.?" << QString::fromUtf8("a.\xF0\x9F\x98\x80") << true;
    QTest::newRow("case folding beyond ASCII") << QString::fromUtf8("*.ÄÖ") << QString::fromUtf8("x.äö") << true;
    QTest::newRow("*.tar.* with extension") << "*.tar.*"
                                            << "a.tar.gz" << true;
    // A final ".*" may match nothing, dot included, so "a.tar" matches "*.tar.*".
    QTest::newRow("*.tar.* with the extension missing") << "*.tar.*"
                                                        << "a.tar" << true;
    QTest::newRow("*.tar.* other name") << "*.tar.*"
                                        << "a.tgz" << false;
    // The first "*" must give back characters for "a" and "b.c" to match later in the name.
    QTest::newRow("backtracking") << "*a*b.c"
                                  << "xaxxbyab.c" << true;
}

void TestFileSystemFacts::wildcardMatching()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WildcardPattern(pattern).matches(name), matches);
}

void TestFileSystemFacts::namesThatCanAndCannotBeCarried_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<bool>("carried");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("plain") << QByteArray("Reports 2021") << true << QStringLiteral("Reports 2021");
    QTest::newRow("question mark and tab") << QByteArray("What?\t") << true << QStringLiteral("What?\t");
    QTest::newRow("e acute") << QByteArray("caf\xc3\xa9") << true << QString::fromUtf8("café");
    QTest::newRow("beyond the BMP") << QByteArray("\xf0\x9f\x98\x80") << true << QString::fromUtf8("\xF0\x9F\x98\x80");
    // Per the rows, a byte that can't be part of valid text is shown as an upper-case \xHH escape,
    // and the well-formed parts around it are kept.
    QTest::newRow("a lone high byte") << QByteArray("bad\xff.txt") << false << QStringLiteral("bad\\xFF.txt");
    QTest::newRow("Latin-1 e acute between good ones")
        << QByteArray("\xc3\xa9\xe9\xc3\xa9") << false << QString::fromUtf8("é\\xE9é");
    QTest::newRow("cut-off sequence at the end") << QByteArray("x\xc3") << false << QStringLiteral("x\\xC3");
    // A cut-off sequence escapes each of its bytes and leaves the ASCII character after it as is.
    QTest::newRow("cut-off sequence before ASCII") << QByteArray("\xe2\x82(") << false << QStringLiteral("\\xE2\\x82(");
    // Overlong forms, encoded surrogates and code points above U+10FFFF are all refused as names.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false << QStringLiteral("\\xC0\\xAF");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << QStringLiteral("\\xED\\xA0\\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false
                                     << QStringLiteral("\\xF4\\x90\\x80\\x80");
}

void TestFileSystemFacts::namesThatCanAndCannotBeCarried()
{
    QFETCH(QByteArray, native);
    QFETCH(bool, carried);
    QFETCH(QString, shown);
    QCOMPARE(CanCarryName(native), carried);
    QCOMPARE(ShownName(native), shown);
}

// Returns non-zero when any test function fails; main adds it to the others.
int runFileSystemFactsTests(int argc, char** argv)
{
    TestFileSystemFacts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filesystemfacts.moc"
