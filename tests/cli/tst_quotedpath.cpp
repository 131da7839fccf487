// How the command line prints a path: ordinary names as they are, every name that could end a
// line, drive the terminal or pass for another name as a C string literal that reads back to it.

#include "cli/quotedpath.h"
#include "intake/filesystemfacts.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Reads a printed path back to its bytes, as a script or a person would: a C string literal, or
// the text itself. Empty with `ok` false when the literal is malformed.
QByteArray readBack(const QString& printed, bool& ok)
{
    ok = true;
    if (!printed.startsWith(u'"')) {
        return printed.toUtf8();
    }
    ok = printed.size() >= 2 && printed.endsWith(u'"');
    QByteArray bytes;
    for (qsizetype i = 1; ok && i < printed.size() - 1; ++i) {
        if (printed[i] == u'"') {
            ok = false; // an unescaped quote inside
        } else if (printed[i] != u'\\') {
            const qsizetype length = printed[i].isHighSurrogate() ? 2 : 1;
            bytes += printed.mid(i, length).toUtf8();
            i += length - 1;
        } else if (i + 1 >= printed.size() - 1) {
            ok = false;
        } else {
            const char16_t escape = printed[++i].unicode();
            const QString named = QStringLiteral("abtnvfre\\\"");
            const char values[] = {'\a', '\b', '\t', '\n', '\v', '\f', '\r', '\x1b', '\\', '"'};
            if (const qsizetype n = named.indexOf(QChar(escape)); n >= 0) {
                bytes += values[n];
            } else if (escape == u'x' || escape == u'u') {
                const int digits = escape == u'x' ? 2 : 4;
                const uint value = printed.mid(i + 1, digits).toUInt(&ok, 16);
                if (escape == u'x') {
                    bytes += char(value);
                } else {
                    const char32_t c = value;
                    bytes += QString::fromUcs4(&c, 1).toUtf8();
                }
                i += digits;
            } else {
                ok = false;
            }
        }
    }
    return bytes;
}

} // namespace

class TestQuotedPath : public QObject
{
    Q_OBJECT

private slots:
    void printedForm_data();
    void printedForm();
    void everyPrintedFormReadsBackToItsBytes();
    void shownNamesGiveTheirBytesBack_data();
    void shownNamesGiveTheirBytesBack();
};

void TestQuotedPath::printedForm_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::addColumn<QString>("printed");

    // Nothing to fear: printed as they are, inner spaces and quotes included.
    QTest::newRow("plain") << QByteArray("/home/ann/report.txt") << QStringLiteral("/home/ann/report.txt");
    QTest::newRow("inner space and quotes") << QByteArray("my \"best\" it's.txt")
                                            << QStringLiteral("my \"best\" it's.txt");
    QTest::newRow("letters of any script")
        << QByteArray("Gr\xc3\xbc\xc3\x9f\x65 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91")
        << QStringLiteral("Grüße 日本 \U0001F511");
    QTest::newRow("a real U+FFFD") << QByteArray("a\xef\xbf\xbd") << QStringLiteral("a\uFFFD");

    // Names that would drive a terminal or forge a line.
    QTest::newRow("cursor up, erase line, return")
        << QByteArray("a\x1b[1A\x1b[2K\rimportant.doc") << QStringLiteral("\"a\\e[1A\\e[2K\\rimportant.doc\"");
    QTest::newRow("newline") << QByteArray("x.txt: Done Encrypting.\nreal.txt")
                             << QStringLiteral("\"x.txt: Done Encrypting.\\nreal.txt\"");
    QTest::newRow("named controls") << QByteArray("\a\b\t\v\f") << QStringLiteral("\"\\a\\b\\t\\v\\f\"");
    QTest::newRow("other C0 and DEL") << QByteArray("\x01-\x1f-\x7f") << QStringLiteral("\"\\x01-\\x1f-\\x7f\"");
    QTest::newRow("C1 controls") << QByteArray("\xc2\x85-\xc2\x9b" "2J") << QStringLiteral("\"\\u0085-\\u009b2J\"");
    QTest::newRow("first after C1") << QByteArray("\xc2\xa0nbsp") << QStringLiteral("\u00A0nbsp");
    QTest::newRow("right-to-left override") << QByteArray("invoice\xe2\x80\xaetxt.exe")
                                            << QStringLiteral("\"invoice\\u202etxt.exe\"");
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8" "b") << QStringLiteral("\"a\\u2028b\"");
    // Every other character that reorders or breaks a line without drawing anything.
    const QList<std::pair<char32_t, const char*>> layoutCharacters = {
        {0x061C, "arabic letter mark"},
        {0x200E, "left-to-right mark"},
        {0x200F, "right-to-left mark"},
        {0x202A, "left-to-right embedding"},
        {0x202B, "right-to-left embedding"},
        {0x202C, "pop directional formatting"},
        {0x202D, "left-to-right override"},
        {0x2066, "left-to-right isolate"},
        {0x2067, "right-to-left isolate"},
        {0x2068, "first strong isolate"},
        {0x2069, "pop directional isolate"},
        {0x2029, "paragraph separator"},
    };
    for (const auto& [character, name] : layoutCharacters) {
        QTest::addRow("%s", name) << (QByteArray("a") + QString::fromUcs4(&character, 1).toUtf8() + "b")
                                  << QStringLiteral("\"a\\u%1b\"").arg(uint(character), 4, 16, QLatin1Char('0'));
    }

    // Names that would read as another name, or as a literal.
    QTest::newRow("backslash") << QByteArray("a\\nb") << QStringLiteral("\"a\\\\nb\"");
    QTest::newRow("leading space") << QByteArray(" lead") << QStringLiteral("\" lead\"");
    QTest::newRow("trailing space") << QByteArray("trail ") << QStringLiteral("\"trail \"");
    QTest::newRow("leading double quote") << QByteArray("\"a\\nb\"") << QStringLiteral("\"\\\"a\\\\nb\\\"\"");
    QTest::newRow("quote inside a literal") << QByteArray("say \"hi\"\n") << QStringLiteral("\"say \\\"hi\\\"\\n\"");

    // Bytes that are not UTF-8, each on its own.
    QTest::newRow("stray byte") << QByteArray("bad\xffname") << QStringLiteral("\"bad\\xffname\"");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << QStringLiteral("\"a\\xc0\\xafb\"");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\"\\xed\\xa0\\x80\"");
    QTest::newRow("cut at the end") << QByteArray("euro\xe2\x82") << QStringLiteral("\"euro\\xe2\\x82\"");
}

void TestQuotedPath::printedForm()
{
    QFETCH(QByteArray, native);
    QFETCH(QString, printed);
    QCOMPARE(QuotedPath::quoteBytes(native), printed);
    // A printed form is one line whose characters are all visible.
    for (const QChar c : printed) {
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), qPrintable(printed));
    }
    if (FileSystemFacts::CanCarryName(native)) {
        QCOMPARE(QuotedPath::quote(QString::fromUtf8(native)), printed);
    }
}

void TestQuotedPath::everyPrintedFormReadsBackToItsBytes()
{
    // Names stitched from pieces that need escaping, pieces that don't, and parts of multi-byte
    // sequences: whatever comes out is one line of visible characters that reads back to the name.
    const QList<QByteArray> pieces = {
        "a",    " ",     "\"",    "\\",    "\n",       "\r",           "\t",               "\x1b",     "\x7f",
        "x41",  "'",     "\xff",  "\xc2",  "\xe2\x80",  "u202e",        "\xc2\x85",          "\xc3\xa9", "\xe2\x80\xae",
        "\xf0\x9f\x94\x91", "\xef\xbf\xbd"};
    QRandomGenerator random(20261213);
    for (int round = 0; round < 5000; ++round) {
        QByteArray name;
        const int count = int(random.bounded(1, 8));
        for (int n = 0; n < count; ++n) {
            name += pieces[random.bounded(int(pieces.size()))];
        }
        const QString printed = QuotedPath::quoteBytes(name);
        for (const QChar c : printed) {
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F) && c != u'\u202e',
                     name.toHex().constData());
        }
        bool ok = false;
        QCOMPARE(readBack(printed, ok).toHex(), name.toHex());
        QVERIFY2(ok, qPrintable(printed));
    }
}

void TestQuotedPath::shownNamesGiveTheirBytesBack_data()
{
    QTest::addColumn<QByteArray>("native");
    QTest::newRow("valid") << QByteArray("dir/Gr\xc3\xbc\xc3\x9f" "e.txt");
    QTest::newRow("one stray byte") << QByteArray("dir/bad\xff.txt");
    QTest::newRow("several, with a folder") << QByteArray("d\xfe/x\xe9\xe9y\xc3");
    QTest::newRow("ASCII escape text stays text") << QByteArray("a\\x41\\xZZ\\x");
}

void TestQuotedPath::shownNamesGiveTheirBytesBack()
{
    QFETCH(QByteArray, native);
    QCOMPARE(QuotedPath::fromShownName(FileSystemFacts::ShownName(native)), native);
}

QTEST_GUILESS_MAIN(TestQuotedPath)

#include "tst_quotedpath.moc"
