// The scrambled settings record and the sample files: the record's arithmetic, its escaping of
// characters the code page cannot carry, a real settings file, the loader's choices, and the user's
// copy of the samples for a program folder that cannot be written.

#include "common/guardedprocedure.h"
#include "common/settingsstore.h"
#include "common/yielder.h"
#include "engine/codepage.h"
#include "fakedialogservice.h"
#include "filelist/filelistmodel.h"
#include "filelist/samplefiles.h"
#include "filelist/scramblesetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot below as a test, in declaration order; a slot ending in _data
// fills the rows for the slot of the same name without it; init runs before every test,
// initTestCase once before all of them and cleanupTestCase once after.
class TestSampleFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // These tests call ScrambleSetting, UnscrambleSetting and the entry escaping directly, without
    // any sample folder.
    void scrambleArithmetic_data();
    void scrambleArithmetic();
    void roundTripsEveryCode_data();
    void roundTripsEveryCode();
    void yieldsOncePerCharacterAndStopsOnClose();
    void failures();
    void escapeRoundTrips_data();
    void escapeRoundTrips();
    void unescapeKeepsMalformedEscapes();
    void recordReadsBackThroughSettingsFile();

    // These tests run TakeSampleSnapshot and LoadSampleFiles against a writable program folder,
    // with memory or file settings and a fake dialog service.
    void snapshotRecordsTheSampleFolder();
    void snapshotOfMissingFolderIsEmpty();
    void snapshotOverflowWritesNothing();
    void loadAddsExistingSamplesOnce();
    void loadSkipsRenamedAndDeletedSamples();
    void loadAsksAndOpensOnlyOnYes_data();
    void loadAsksAndOpensOnlyOnYes();
    void loadWithoutRecordAddsNothingAndStillAsks();
    void loadFailureKeepsEarlierRowsAndSkipsQuestion();
    void closingStopsTheRecordAndTheLoad();

    // These tests make the program folder read-only, so the snapshot copies the samples into
    // SampleFiles::userSampleFolder() and records the copies.
    void readOnlyProgramFolderCopiesSamplesOnce();
    void goneRecordIsTakenAgain_data();
    void goneRecordIsTakenAgain();
    void keptFolderKeepsRecordOfHiddenNames();
    void copyFailureWritesNoRecord();
};

namespace {

// Builds text from code-page codes through CodePage::charOf, so that rows can state scrambled
// characters by number; each value is cast to unsigned char, so a value outside 0 to 255 would
// wrap, 300 becoming 44.
QString codes(std::initializer_list<int> values)
{
    QString out;
    for (const int value : values) {
        out.append(CodePage::charOf(static_cast<unsigned char>(value)));
    }
    return out;
}

// Codes 1 to 255 once each, in rising order, 255 characters in all; code 0 is not among them, and
// the round-trip test checks that scrambling never produces it.
QString allCodes()
{
    QString out;
    for (int code = 1; code <= 255; ++code) {
        out.append(CodePage::charOf(static_cast<unsigned char>(code)));
    }
    return out;
}

// Counts yields and reports closing once a given number of them has run.
class CountingYielder final : public Yielder
{
public:
    // A negative closeAfter, the default included, never reports closing; with 0, the very first
    // yield already answers false.
    explicit CountingYielder(int closeAfter = -1)
        : m_closeAfter(closeAfter)
    {
    }
    // The count rises before the answer, so with closeAfter 3 yields one to three answer true and
    // the fourth answers false, leaving count at 4 when the work stops.
    bool yieldToEvents() override
    {
        ++count;
        return m_closeAfter < 0 || count <= m_closeAfter;
    }
    // Public so that a test can read it and also reset it between calls, as the failures test
    // does.
    int count = 0;

private:
    int m_closeAfter;
};

// The platform's settings format in a file of our choosing.
class IniSettingsStore final : public SettingsStore
{
public:
    // Every call opens its own QSettings on the file, so each write is flushed when that object is
    // destroyed and each read parses the file anew, which makes a read a fresh reader of what was
    // stored.
    explicit IniSettingsStore(QString fileName)
        : m_fileName(std::move(fileName))
    {
    }
    QString ReadSetting(const QString& key, const QString& defaultValue) const override
    {
        QSettings settings(m_fileName, QSettings::IniFormat);
        // Both methods add the same group prefix to the key, so a read finds exactly what a write
        // stored.
        return settings.value(QStringLiteral("Quorrix/") + key, defaultValue).toString();
    }
    void WriteSetting(const QString& key, const QString& value) override
    {
        QSettings settings(m_fileName, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Quorrix/") + key, value);
    }

private:
    QString m_fileName;
};

// Creates or truncates the file and writes the six bytes "sample"; true only when the open
// succeeded and all six bytes went out. It also serves to put a plain file where a folder is
// expected.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("sample") == 6;
}

// The files of a folder by name, as the folder walk's lister answers; nothing for a missing folder.
QStringList listFiles(const QString& folder, const QString&)
{
    // The pattern is ignored; hidden files are included and names come back sorted, so the record
    // follows name order. QDir gives an empty list for a folder that does not exist.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool fileExists(const QString& path)
{
    // A missing path has no valid modification time, so this answers false for it without opening
    // anything.
    return QFileInfo(path).lastModified().isValid();
}

// Row texts in row order, so comparisons check order as well as content.
QStringList texts(const FileListModel& list)
{
    QStringList out;
    for (int row = 0; row < list.count(); ++row) {
        out << list.text(row);
    }
    return out;
}

// A program folder with a Samples folder of three files.
struct SampleFolder
{
    // Removed together with everything inside it when the SampleFolder is destroyed.
    QTemporaryDir dir;
    QString program;
    QStringList paths;

    explicit SampleFolder(const QString& programName = QStringLiteral("quorrix"),
                          const QStringList& names = {"a.txt", "b.dat", "c"})
    {
        // With the defaults, program is "<temp>/quorrix" and paths become
        // "<temp>/quorrix/Samples/a.txt", ".../b.dat" and ".../c", in that order; mkpath creates
        // the program folder and Samples in one step, even when the program name contains "|" or
        // "//".
        program = dir.path() + u'/' + programName;
        QDir().mkpath(program + QStringLiteral("/Samples"));
        for (const QString& name : names) {
            paths << program + QStringLiteral("/Samples/") + name;
            touch(paths.last());
        }
    }
};

// Reads the record, unscrambles it with the default key "plumtide" and splits it on "|"; entries
// are not unescaped, so this matches only paths made of code-page characters without "|". The
// empty check matters because splitting an empty text gives one empty entry rather than none.
QStringList entriesOf(const SettingsStore& settings)
{
    NoOpYielder yielder;
    // An empty default makes a missing record read as empty text, which yields an empty list.
    const QString record = settings.ReadSetting(SettingsStore::Snapshot, QString());
    const QString plain = UnscrambleSetting(record, QStringLiteral("plumtide"), yielder);
    return plain.isEmpty() ? QStringList() : plain.split(u'|');
}

// A file that cannot be opened gives the marker text instead of empty bytes, so a missing copy
// never equals a sample's six bytes.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Clears the owner write bit, as an installed program folder looks to a user; root, who runs the
// tests, could still write to it, which is why the bit counts as well.
void makeReadOnly(const QString& folder)
{
    // Read and execute stay for everyone so the folder can still be listed and its files read;
    // only writing is taken away.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

void makeWritable(const QString& folder)
{
    // Adds the owner write bit back so that QTemporaryDir can delete the folder's contents once
    // the test ends.
    QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner);
}

} // namespace

void TestSampleFiles::initTestCase()
{
    // The user's data folder lies under a test folder of its own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSampleFiles::init()
{
    // Whatever an earlier test or run left there, a folder or the file of the copy failure.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // QFile::remove deletes the location only if it is a plain file and leaves a folder alone;
    // removeRecursively then deletes a folder, and reports success when nothing is there.
    QFile::remove(data);
    QDir(data).removeRecursively();
}

void TestSampleFiles::cleanupTestCase()
{
    // Reuses init so that no copies or left-over files remain in the test data location after the
    // run.
    init();
}

// From these rows, scrambling adds the key's code and takes 255 off a sum above 255, while
// unscrambling subtracts and adds 255 to a result below 1, so results stay in 1 to 255 and code 0
// never appears.
void TestSampleFiles::scrambleArithmetic_data()
{
    QTest::addColumn<bool>("scramble");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // 200 + 100 = 300, and 300 − 255 = 45, not the 44 that wrapping by 256 would give.
    QTest::newRow("200 + 100 wraps to 45") << true << codes({200}) << codes({100}) << codes({45});
    QTest::newRow("20 + 100 is 120") << true << codes({20}) << codes({100}) << codes({120});
    QTest::newRow("155 + 100 is 255, no wrap") << true << codes({155}) << codes({100}) << codes({255});
    // 156 + 100 = 256, and 256 − 255 = 1: the first sum that wraps lands on 1, never on 0.
    QTest::newRow("156 + 100 wraps to 1") << true << codes({156}) << codes({100}) << codes({1});
    QTest::newRow("45 - 100 wraps to 200") << false << codes({45}) << codes({100}) << codes({200});
    QTest::newRow("120 - 100 is 20") << false << codes({120}) << codes({100}) << codes({20});
    // 100 − 100 = 0, which lies outside the range, so 255 is added and the result is 255.
    QTest::newRow("100 - 100 wraps to 255") << false << codes({100}) << codes({100}) << codes({255});
    // The key cycles from its first character: positions 1, 2, 1, 2, 1.
    QTest::newRow("key cycles") << true << QStringLiteral("AAAAA") << QStringLiteral("ab")
                                << codes({162, 163, 162, 163, 162});
    // Code-page characters of the upper half count by their code-page codes (euro 128, e acute 233).
    QTest::newRow("upper half by code") << true << QStringLiteral("\u20AC\u00E9") << codes({1, 1}) << codes({129, 234});
    // The Cyrillic letter is not in the code page and is counted as '?', code 63, so adding key
    // code 1 gives 64.
    QTest::newRow("outside the code page counts as ?") << true << QStringLiteral("\u0416") << codes({1}) << codes({64});
    // Empty text scrambles to empty text whatever the key.
    QTest::newRow("empty text") << true << QString() << QStringLiteral("plumtide") << QString();
}

void TestSampleFiles::scrambleArithmetic()
{
    QFETCH(bool, scramble);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    NoOpYielder yielder;
    // The row's flag picks the direction; both functions take the same text, key and yielder.
    QCOMPARE(scramble ? ScrambleSetting(text, key, yielder) : UnscrambleSetting(text, key, yielder), expected);
}

// Keys of one character at either end of the range, a key of upper-half codes, and a 255-character
// key in which every position has a different code.
void TestSampleFiles::roundTripsEveryCode_data()
{
    QTest::addColumn<QString>("key");
    QString reversed = allCodes();
    // Reversed, so the key starts at code 255 and no position holds the same code as the text it
    // first meets.
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("plumtide") << QStringLiteral("plumtide");
    QTest::newRow("code 1") << codes({1});
    QTest::newRow("code 255") << codes({255});
    QTest::newRow("upper half") << codes({128, 129, 159, 160, 200});
    QTest::newRow("every code, reversed") << reversed;
}

void TestSampleFiles::roundTripsEveryCode()
{
    QFETCH(QString, key);
    NoOpYielder yielder;
    // Every code under every key position, several times over.
    const QString plain = allCodes().repeated(3);
    const QString scrambled = ScrambleSetting(plain, key, yielder);
    // The two directions must be exact inverses and keep the length.
    QCOMPARE(scrambled.size(), plain.size());
    const QByteArray scrambledCodes = CodePage::encode(scrambled);
    // Encoding to the code page must give no zero byte, and decoding must give the same text, so
    // every scrambled character is one the code page carries.
    QVERIFY(!scrambledCodes.contains('\0'));
    QCOMPARE(CodePage::decode(scrambledCodes), scrambled);
    QCOMPARE(UnscrambleSetting(scrambled, key, yielder), plain);
}

void TestSampleFiles::yieldsOncePerCharacterAndStopsOnClose()
{
    CountingYielder yielder;
    ScrambleSetting(QStringLiteral("abcdef"), QStringLiteral("plumtide"), yielder);
    // One yield per character of "abcdef", six in total; the empty unscramble below adds none.
    QCOMPARE(yielder.count, 6);
    UnscrambleSetting(QString(), QStringLiteral("plumtide"), yielder);
    QCOMPARE(yielder.count, 6);

    CountingYielder closing(3);
    // The limit of 3 lets three yields pass; the fourth answers false and UnscrambleSetting throws
    // ScrambleAbandoned instead of finishing.
    QVERIFY_THROWS_EXCEPTION(ScrambleAbandoned,
                             UnscrambleSetting(QStringLiteral("abcdef"), QStringLiteral("plumtide"), closing));
    // A count of 4 shows the work stopped at the first false answer and did not go on to the sixth
    // character.
    QCOMPARE(closing.count, 4);
}

void TestSampleFiles::failures()
{
    CountingYielder yielder;
    const QString longest(32767, u'a');
    // 32,767 characters is still accepted and comes back with the same size.
    QCOMPARE(ScrambleSetting(longest, QStringLiteral("plumtide"), yielder).size(), 32767);
    // Reset so that the check after the loop counts only the yields of the two failing calls.
    yielder.count = 0;
    for (const bool scramble : {true, false}) {
        try {
            const QString tooLong(32768, u'a');
            // One character past the limit fails with "Overflow" in both directions, whatever the
            // key.
            scramble ? ScrambleSetting(tooLong, QStringLiteral("k"), yielder)
                     : UnscrambleSetting(tooLong, QStringLiteral("k"), yielder);
            QFAIL("no overflow");
        } catch (const StatementFailure& failure) {
            QCOMPARE(failure.description(), QStringLiteral("Overflow"));
        }
    }
    // The text is measured before any work: a text that cannot be done costs no yields.
    QCOMPARE(yielder.count, 0);
    // Empty key with non-empty text fails with this description.
    try {
        ScrambleSetting(QStringLiteral("a"), QString(), yielder);
        QFAIL("an empty key must fail");
    } catch (const StatementFailure& failure) {
        QCOMPARE(failure.description(), QStringLiteral("Invalid procedure call or argument"));
    }
    // Empty text with an empty key does not fail, so the emptiness of the text is handled before
    // the key is checked.
    QCOMPARE(ScrambleSetting(QString(), QString(), yielder), QString());
}

// From these rows, each character outside the code page, plus "|" and the escape character itself,
// becomes the escape followed by six uppercase hex digits of its code point. An emoji is one
// escape of its whole code point, not two surrogates, and a lone surrogate is escaped by its own
// value.
void TestSampleFiles::escapeRoundTrips_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("escaped");
    // Rows take the escape character from SampleFiles::Escape, so they follow whatever character
    // it is.
    const QChar esc(SampleFiles::Escape);

    QTest::newRow("code-page path kept") << QStringLiteral("/opt/quorrix/Samples/caf\u00E9 \u20AC?.txt")
                                         << QStringLiteral("/opt/quorrix/Samples/caf\u00E9 \u20AC?.txt");
    QTest::newRow("separator") << QStringLiteral("/a|b") << QStringLiteral("/a") + esc + QStringLiteral("00007Cb");
    QTest::newRow("escape character") << QStringLiteral("/a\u007F") << QStringLiteral("/a") + esc + "00007F";
    QTest::newRow("cyrillic") << QStringLiteral("/\u0416") << QStringLiteral("/") + esc + "000416";
    QTest::newRow("cjk") << QStringLiteral("/\u6587\u4EF6") << QStringLiteral("/") + esc + "006587" + esc + "004EF6";
    QTest::newRow("emoji") << QString::fromUcs4(U"/\U0001F600.txt") << QStringLiteral("/") + esc + "01F600.txt";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'x' << esc + QStringLiteral("00D800x");
    QTest::newRow("empty") << QString() << QString();
}

void TestSampleFiles::escapeRoundTrips()
{
    QFETCH(QString, path);
    QFETCH(QString, escaped);
    // Three checks per row: the escaped form, that it survives encoding to the code page and back,
    // and that unescaping restores the original path.
    QCOMPARE(SampleFiles::escapeEntry(path), escaped);
    // Only code-page characters, so the scrambling carries every one of them.
    QCOMPARE(CodePage::decode(CodePage::encode(escaped)), escaped);
    QCOMPARE(SampleFiles::unescapeEntry(escaped), path);
}

void TestSampleFiles::unescapeKeepsMalformedEscapes()
{
    const QChar esc(SampleFiles::Escape);
    // Each of these stays exactly as written: a lone escape, only four digits before the end,
    // non-hex digits, a value above U+10FFFF, and a sign in front of the digits.
    for (const QString& entry :
         {QString(esc), QStringLiteral("/a") + esc + "0041", QStringLiteral("/a") + esc + "zz0041",
          esc + QStringLiteral("110000"), esc + QStringLiteral("+00041")}) {
        QCOMPARE(SampleFiles::unescapeEntry(entry), entry);
    }
    // Lowercase hex digits are accepted: 0x4A is 74, the letter J.
    QCOMPARE(SampleFiles::unescapeEntry(esc + QStringLiteral("00004a")), QStringLiteral("J"));
}

void TestSampleFiles::recordReadsBackThroughSettingsFile()
{
    // A program folder and sample names in scripts the code page cannot carry, plus "|" and characters
    // of the code page's upper half, kept in a real settings file.
    SampleFolder samples(QString::fromUcs4(U"\u041F\u0440\u043E\u0433 \u7A0B\u5E8F|\U0001F600 caf\u00E9"),
                         {QString::fromUcs4(U"\u6587\u4EF6.txt"), QString::fromUcs4(U"\U0001F600\u20AC.dat"),
                          QStringLiteral("plain.txt")});
    // Without a valid temporary folder every path below would be wrong.
    QVERIFY(samples.dir.isValid());
    // The settings file lies inside the temporary folder and goes away with it.
    const QString iniFile = samples.dir.filePath(QStringLiteral("Brenvale.conf"));
    IniSettingsStore settings(iniFile);
    NoOpYielder yielder;
    // The program name holds "|", so the record only splits back correctly if the separator is
    // escaped inside entries.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);

    // The stored text reads back character for character in a fresh reader.
    const QString stored = settings.ReadSetting(SettingsStore::Snapshot, QString());
    QVERIFY(!stored.isEmpty());
    // The stored text must use code-page characters only and must not be empty.
    QCOMPARE(CodePage::decode(CodePage::encode(stored)), stored);
    MemorySettingsStore memory;
    SampleFiles::TakeSampleSnapshot(samples.program, memory, yielder, listFiles);
    // The same snapshot taken into a memory store must match the text read back from the file,
    // showing that the file kept it character for character.
    QCOMPARE(stored, memory.ReadSetting(SettingsStore::Snapshot, QString()));

    FileListModel list;
    FakeDialogService dialogs;
    // Answering No keeps any folder from being opened.
    dialogs.messageAnswers = {DialogService::Answer::No};
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists);
    QStringList expected = samples.paths;
    // Both sides are sorted because the lister returns names in sorted order, which need not match
    // the order in which the names were created.
    expected.sort();
    QStringList loaded = texts(list);
    loaded.sort();
    QCOMPARE(loaded, expected);
}

void TestSampleFiles::snapshotRecordsTheSampleFolder()
{
    SampleFolder samples;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    QStringList askedFolders;
    // The wrapping lister records every folder and pattern it is asked about before answering as
    // usual.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder,
                                    [&](const QString& folder, const QString& pattern) {
                                        askedFolders << folder + u' ' + pattern;
                                        return listFiles(folder, pattern);
                                    });
    // The snapshot lists exactly once: the program's Samples folder with the pattern "*.*".
    QCOMPARE(askedFolders, QStringList{samples.program + QStringLiteral("/Samples *.*")});
    // Plain paths of code-page characters make the plain record of older versions: entries joined with "|".
    const QString record = settings.ReadSetting(SettingsStore::Snapshot, QString());
    QCOMPARE(UnscrambleSetting(record, QStringLiteral("plumtide"), yielder), samples.paths.join(u'|'));

    // Another scrambling key from the settings is used both ways.
    settings.WriteSetting(SettingsStore::SnapshotKey, QStringLiteral("kestrel"));
    // With SnapshotKey set, the new snapshot is scrambled under "kestrel", and the load must
    // unscramble with the same key.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
    const QString keyed = settings.ReadSetting(SettingsStore::Snapshot, QString());
    QCOMPARE(UnscrambleSetting(keyed, QStringLiteral("kestrel"), yielder), samples.paths.join(u'|'));
    FileListModel list;
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists, listFiles);
    // All three samples are found, so the load read the record with the stored key and not the
    // default one.
    QCOMPARE(list.count(), samples.paths.size());
}

void TestSampleFiles::snapshotOfMissingFolderIsEmpty()
{
    QTemporaryDir dir;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    // The temporary folder has no Samples folder, so the lister answers with no names.
    SampleFiles::TakeSampleSnapshot(dir.path(), settings, yielder, listFiles);
    // The record is still written, once, as empty text; reading it gives "" and not the default
    // "absent".
    QCOMPARE(settings.values.count(SettingsStore::Snapshot), 1u);
    QCOMPARE(settings.ReadSetting(SettingsStore::Snapshot, QStringLiteral("absent")), QString());

    FileListModel list;
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, dir.path(), settings, dialogs, yielder, fileExists);
    QCOMPARE(list.count(), 0);
    // No rows, but the question about opening the folder is still asked once.
    QCOMPARE(dialogs.messageBoxes.size(), 1);
}

void TestSampleFiles::snapshotOverflowWritesNothing()
{
    MemorySettingsStore settings;
    NoOpYielder yielder;
    // 400 names of 80 characters: a record of more than 32,767 characters.
    QStringList names;
    for (int i = 0; i < 400; ++i) {
        // Each number is padded with leading zeros to 80 digits, so 7 becomes 79 zeros and a 7,
        // and all 400 names differ.
        names << QStringLiteral("%1").arg(i, 80, 10, QLatin1Char('0'));
    }
    try {
        SampleFiles::TakeSampleSnapshot(QStringLiteral("/opt/quorrix"), settings, yielder,
                                        [&](const QString&, const QString&) { return names; });
        QFAIL("no overflow");
    } catch (const StatementFailure& failure) {
        QCOMPARE(failure.description(), QStringLiteral("Overflow"));
    }
    // The failed snapshot leaves no record at all, not even an empty one.
    QVERIFY(settings.values.empty());
}

void TestSampleFiles::loadAddsExistingSamplesOnce()
{
    SampleFolder samples;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);

    FileListModel list;
    // A row that was there before must stay first, with the samples added after it.
    list.AddFileRow(QStringLiteral("/elsewhere/x.txt"));
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists);
    // Loading a second time must not add the same paths again.
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists);
    QCOMPARE(texts(list), QStringList{QStringLiteral("/elsewhere/x.txt")} + samples.paths);
    // The question is asked on every load, two in all, even though the second load adds nothing.
    QCOMPARE(dialogs.messageBoxes.size(), 2);
}

void TestSampleFiles::loadSkipsRenamedAndDeletedSamples()
{
    // A doubled separator in the program folder stays: entries are added exactly as recorded.
    SampleFolder samples(QStringLiteral("pro//gram"));
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
    // The first sample is renamed and the third deleted, so of the recorded entries only the
    // second still exists.
    QVERIFY(QFile::rename(samples.paths[0], samples.paths[0] + QStringLiteral("_enc")));
    QVERIFY(QFile::remove(samples.paths[2]));

    FileListModel list;
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists);
    QCOMPARE(texts(list), QStringList{samples.paths[1]});
    // The path keeps the doubled separator, so entries are not normalised before they are added.
    QVERIFY(list.text(0).contains(QStringLiteral("pro//gram/Samples/")));
}

void TestSampleFiles::loadAsksAndOpensOnlyOnYes_data()
{
    QTest::addColumn<DialogService::Answer>("answer");
    QTest::addColumn<bool>("browserOpens");
    QTest::addColumn<bool>("opens");
    // The columns are the answer to the question, whether the fake file browser opens the folder,
    // and whether a folder open is expected.
    QTest::newRow("yes") << DialogService::Answer::Yes << true << true;
    // No file browser took the folder: the user is told where it is instead of waiting for it.
    QTest::newRow("yes, no browser") << DialogService::Answer::Yes << false << true;
    QTest::newRow("no") << DialogService::Answer::No << true << false;
}

void TestSampleFiles::loadAsksAndOpensOnlyOnYes()
{
    QFETCH(DialogService::Answer, answer);
    QFETCH(bool, browserOpens);
    QFETCH(bool, opens);
    SampleFolder samples;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);

    FileListModel list;
    FakeDialogService dialogs;
    dialogs.messageAnswers = {answer};
    dialogs.folderOpens = browserOpens;
    // The rows are in the list by the time the question shows.
    int rowsWhenAsked = -1;
    // The hook runs when the question is shown and stores how many rows the list holds at that
    // moment.
    dialogs.onMessageBox = [&](const FakeDialogService::MessageBoxCall&) { rowsWhenAsked = list.count(); };
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists);

    // All three samples are already in the list when the question is asked.
    QCOMPARE(rowsWhenAsked, 3);
    // A second box, the warning, appears only when Yes was answered and the browser failed to open
    // the folder.
    const bool warned = opens && !browserOpens;
    QCOMPARE(dialogs.messageBoxes.size(), warned ? 2 : 1);
    const FakeDialogService::MessageBoxCall& box = dialogs.messageBoxes.first();
    QCOMPARE(box.text, QStringLiteral("Would you like this software to open the folder where these sample files are "
                                      "stored (so that you can view them before working with them)?"));
    QCOMPARE(box.caption, QString());
    QCOMPARE(box.buttons, DialogService::Buttons::YesNo);
    QCOMPARE(box.icon, DialogService::Icon::None);
    QCOMPARE(box.defaultButton, DialogService::Answer::Yes);
    // The folder is opened with a trailing slash after Samples, and only when Yes was answered.
    QCOMPARE(dialogs.openedFolders, opens ? QStringList{samples.program + QStringLiteral("/Samples/")} : QStringList{});
    if (warned) {
        const FakeDialogService::MessageBoxCall& warning = dialogs.messageBoxes.last();
        const QString folder = samples.program + QStringLiteral("/Samples/");
        QCOMPARE(warning.text, QStringLiteral("The folder of the sample files could not be opened: ") + folder);
        QCOMPARE(warning.caption, QString());
        QCOMPARE(warning.buttons, DialogService::Buttons::Ok);
        QCOMPARE(warning.icon, DialogService::Icon::Warning);
    }
}

void TestSampleFiles::loadWithoutRecordAddsNothingAndStillAsks()
{
    QTemporaryDir dir;
    // Run where a file of the unscrambled stand-in's name could be found if relative names were tried.
    MemorySettingsStore settings;
    NoOpYielder yielder;
    FileListModel list;
    FakeDialogService dialogs;
    QStringList checked;
    SampleFiles::LoadSampleFiles(list, dir.path(), settings, dialogs, yielder, [&](const QString& path) {
        checked << path;
        return fileExists(path);
    });
    // With no record stored, the loader checks exactly one path: the text "False" unscrambled
    // under the default key, which the comparison computes the same way.
    QCOMPARE(checked, QStringList{UnscrambleSetting(QStringLiteral("False"), QStringLiteral("plumtide"), yielder)});
    QCOMPARE(list.count(), 0);
    QCOMPARE(dialogs.messageBoxes.size(), 1);
    // With the fake's default answer the folder is opened, so a load without a record still offers
    // the Samples folder.
    QCOMPARE(dialogs.openedFolders, QStringList{dir.path() + QStringLiteral("/Samples/")});
}

void TestSampleFiles::loadFailureKeepsEarlierRowsAndSkipsQuestion()
{
    SampleFolder samples;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);

    FileListModel list;
    FakeDialogService dialogs;
    int checks = 0;
    try {
        SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, [&](const QString& path) {
            // The second existence check throws a statement failure, after the first sample has
            // already been added.
            if (++checks == 2) {
                failStatement(QStringLiteral("Device not ready"));
            }
            return fileExists(path);
        });
        QFAIL("the failure must reach the caller");
    } catch (const StatementFailure& failure) {
        QCOMPARE(failure.description(), QStringLiteral("Device not ready"));
    }
    // The row added before the failure stays in the list, and the question is never reached.
    QCOMPARE(texts(list), QStringList{samples.paths[0]});
    QVERIFY(dialogs.messageBoxes.isEmpty());

    // A stored record too long for the character counter fails the same way, before any row.
    settings.WriteSetting(SettingsStore::Snapshot, QString(32768, u'a'));
    // A 32,768-character record overflows when it is unscrambled, so the load fails before it adds
    // any row.
    QVERIFY_THROWS_EXCEPTION(
        StatementFailure, SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists));
    QCOMPARE(list.count(), 1);
    QVERIFY(dialogs.messageBoxes.isEmpty());
}

void TestSampleFiles::closingStopsTheRecordAndTheLoad()
{
    SampleFolder samples;
    MemorySettingsStore settings;
    CountingYielder closing(5);
    // Five yields pass and the sixth answers false; the record is far longer than five characters,
    // so the snapshot is given up. No exception reaches the test, and nothing is written.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, closing, listFiles);
    QVERIFY(settings.values.empty());

    NoOpYielder yielder;
    // A complete record is taken first, so that the load below has entries to work through.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
    FileListModel list;
    FakeDialogService dialogs;
    CountingYielder closingAgain(5);
    // The load is given up the same way: no rows are added and no question is asked.
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, closingAgain, fileExists);
    QCOMPARE(list.count(), 0);
    QVERIFY(dialogs.messageBoxes.isEmpty());
}

void TestSampleFiles::readOnlyProgramFolderCopiesSamplesOnce()
{
    SampleFolder samples;
    makeReadOnly(samples.program);
    const QString copies = SampleFiles::userSampleFolder();
    // The copies must live outside the read-only program folder.
    QVERIFY(!copies.startsWith(samples.program));
    MemorySettingsStore settings;
    NoOpYielder yielder;
    // A read-only program folder makes the snapshot copy the samples and record the copies in
    // their place.
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);

    // The record names the user's copies; the copies are the samples' bytes and can be replaced.
    QStringList copied;
    for (const QString& path : samples.paths) {
        copied << copies + u'/' + QFileInfo(path).fileName();
        QCOMPARE(contentOf(copied.last()), contentOf(path));
        // Each copy must be writable by its owner, so the user can replace it.
        QVERIFY(QFile::permissions(copied.last()) & QFileDevice::WriteOwner);
    }
    QCOMPARE(entriesOf(settings), copied);
    // The copy folder must not be writable by other users.
    QVERIFY(!(QFile::permissions(copies) & QFileDevice::WriteOther));
    // Only the Samples folder is created under its parent.
    QCOMPARE(QDir(QFileInfo(copies).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Samples")});

    FileListModel list;
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists, listFiles);
    QCOMPARE(texts(list), copied);
    // The load adds the copies and opens the copy folder with a trailing slash, not the program's
    // folder.
    QCOMPARE(dialogs.openedFolders, QStringList{copies + u'/'});

    // Once: a copy the user encrypted under a hidden name is not copied again beside it.
    QVERIFY(QFile::rename(copied[0], copies + QStringLiteral("/6162_enc")));
    // A fresh store has no record, so this snapshot decides from the folder as it now stands.
    MemorySettingsStore fresh;
    SampleFiles::TakeSampleSnapshot(samples.program, fresh, yielder, listFiles);
    // The renamed copy is not copied again under its old name.
    QVERIFY(!QFileInfo::exists(copied[0]));
    // The three entries come from listing the user's folder, so the renamed file is recorded in
    // place of the missing copy.
    QCOMPARE(entriesOf(fresh).size(), 3);
    QVERIFY(entriesOf(fresh).contains(copies + QStringLiteral("/6162_enc")));
    // Gives write permission back so that the temporary folder can be deleted.
    makeWritable(samples.program);
}

void TestSampleFiles::goneRecordIsTakenAgain_data()
{
    // Each row makes the recorded paths disappear in a different way: by moving the program
    // folder, or by deleting the user's copies.
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("moved program folder") << false;
    QTest::newRow("deleted copy of a read-only program folder") << true;
}

void TestSampleFiles::goneRecordIsTakenAgain()
{
    QFETCH(bool, readOnly);
    SampleFolder samples;
    if (readOnly) {
        makeReadOnly(samples.program);
    }
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
    // The record names three existing files before the paths are taken away.
    const QStringList before = entriesOf(settings);
    QCOMPARE(before.size(), 3);

    QString program = samples.program;
    if (readOnly) {
        QVERIFY(QDir(SampleFiles::userSampleFolder()).removeRecursively());
    } else {
        program = samples.dir.path() + QStringLiteral("/moved");
        QVERIFY(QDir().rename(samples.program, program));
    }

    FileListModel list;
    FakeDialogService dialogs;
    dialogs.messageAnswers = {DialogService::Answer::No};
    // Every recorded path is now gone, so the loader takes the snapshot again from the current
    // program folder.
    SampleFiles::LoadSampleFiles(list, program, settings, dialogs, yielder, fileExists, listFiles);
    // The expected folder is the user's copy folder when the program folder is read-only,
    // otherwise the moved program folder's Samples folder.
    const QString folder = readOnly ? SampleFiles::userSampleFolder() : program + QStringLiteral("/Samples");
    QStringList expected;
    for (const QString& path : before) {
        expected << folder + u'/' + QFileInfo(path).fileName();
    }
    QCOMPARE(texts(list), expected);
    // The new entries are also stored, so the next load reads them instead of the old ones.
    QCOMPARE(entriesOf(settings), expected);
    // The question is still asked once after the snapshot is retaken.
    QCOMPARE(dialogs.messageBoxes.size(), 1);
    // For the moved row the folder was never made read-only, so this only adds a bit it already
    // has.
    makeWritable(program);
}

void TestSampleFiles::keptFolderKeepsRecordOfHiddenNames()
{
    // Every sample's name hidden: the folder is still there, so the record stays and finds the
    // samples again once their names are restored.
    SampleFolder samples;
    MemorySettingsStore settings;
    NoOpYielder yielder;
    SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
    const QString record = settings.ReadSetting(SettingsStore::Snapshot, QString());
    for (const QString& path : samples.paths) {
        // Every sample gets a new name while the Samples folder itself stays in place.
        QVERIFY(QFile::rename(path, path + QStringLiteral("_enc")));
    }
    FileListModel list;
    FakeDialogService dialogs;
    SampleFiles::LoadSampleFiles(list, samples.program, settings, dialogs, yielder, fileExists, listFiles);
    QCOMPARE(list.count(), 0);
    // The record is left as it was, so the original names are found once the files are renamed
    // back.
    QCOMPARE(settings.ReadSetting(SettingsStore::Snapshot, QString()), record);
}

void TestSampleFiles::copyFailureWritesNoRecord()
{
    SampleFolder samples;
    makeReadOnly(samples.program);
    // A file where the data folder should be: the copy cannot be made.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The parent of the data location is created so that the plain file below can be put in place.
    QVERIFY(QDir().mkpath(QFileInfo(data).path()));
    // A plain file where the data folder should be stops the folder from being made.
    QVERIFY(touch(data));
    MemorySettingsStore settings;
    NoOpYielder yielder;
    try {
        SampleFiles::TakeSampleSnapshot(samples.program, settings, yielder, listFiles);
        QFAIL("the failed copy must reach the caller");
    } catch (const StatementFailure& failure) {
        // Only the start of the description is fixed; QVERIFY2 prints the whole description when
        // it does not match.
        QVERIFY2(failure.description().startsWith(QStringLiteral("The sample files could not be copied to ")),
                 qPrintable(failure.description()));
    }
    // The failed copy leaves no record behind; init removes the plain file before the next test.
    QVERIFY(settings.values.empty());
    makeWritable(samples.program);
}

int runSampleFilesTests(int argc, char** argv)
{
    TestSampleFiles test;
    // Runs every slot of one TestSampleFiles with the given arguments and returns the result of
    // qExec, 0 when all tests pass.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_samplefiles.moc"
