// The code page and the text cipher on fixed vectors.

#include "common/guardedprocedure.h"
#include "engine/codepage.h"
#include "engine/keytext.h"
#include "engine/modcrypt.h"
#include "engine/textcipher.h"

#include <QtTest>

using TextCipher::Direction;

namespace {

// Encrypts under any key with the fixed seed, so every result starts from the same offset and the
// hex vectors below stay fixed.
QString encryptWith(const QString& key, const QString& text)
{
    return TextCipher::apply(Direction::Encrypt, key, text, TextCipher::FixedSeed);
}

// Decrypts with the same fixed seed, so a text made by encryptWith() under the same key comes
// back, as the round trips below check.
QString decryptWith(const QString& key, const QString& text)
{
    return TextCipher::apply(Direction::Decrypt, key, text, TextCipher::FixedSeed);
}

} // namespace

class TestTextCipher : public QObject
{
    Q_OBJECT

private slots:
    void codePageRoundTripsEveryByte();
    void codePageMapsSpecialCharacters_data();
    void codePageMapsSpecialCharacters();

    void encryptsFixedVectors_data();
    void encryptsFixedVectors();
    void decodesEveryCodeFrom1To254();
    void zeroComesBackAs255();
    void decryptReadsForeignTextLeniently_data();
    void decryptReadsForeignTextLeniently();
    void keyCyclesFromItsFirstCharacter();
    void cryptTakesEAndDOnly();
    void keyFailures();
    void keyTextInGuardedMemoryIsTheKeyText();
};

void TestTextCipher::codePageRoundTripsEveryByte()
{
    QByteArray all;
    // Each byte value from 0 to 255 appears once, so decoding must give one character per byte and
    // encoding must restore each one: the code page maps bytes and characters one to one.
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QString text = CodePage::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(CodePage::encode(text), all);
}

void TestTextCipher::codePageMapsSpecialCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codes");
    QTest::newRow("euro") << QStringLiteral("\u20AC") << QByteArray("\x80");
    // U+0081 has no special character of its own and encodes straight to the byte 0x81, which the
    // full round trip above also requires.
    QTest::newRow("undefined 0x81 is itself") << QStringLiteral("\u0081") << QByteArray("\x81");
    QTest::newRow("e acute") << QStringLiteral("\u00E9") << QByteArray("\xE9");
    QTest::newRow("trade mark") << QStringLiteral("\u2122") << QByteArray("\x99");
    QTest::newRow("cyrillic is unrepresentable") << QStringLiteral("\u0416") << QByteArray("?");
    // fromUcs4 builds the emoji as a surrogate pair, yet it encodes to a single '?', so
    // unrepresentable text is replaced per code point, not per UTF-16 unit.
    QTest::newRow("emoji counts as one character") << QString::fromUcs4(U"a\U0001F600b") << QByteArray("a?b");
}

void TestTextCipher::codePageMapsSpecialCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codes);
    QCOMPARE(CodePage::encode(text), codes);
}

void TestTextCipher::encryptsFixedVectors_data()
{
    // The seed 0.37 gives the start offset 0x83 in every hex form.
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QString() << QStringLiteral("83");
    QTest::newRow("one letter") << QStringLiteral("a") << QStringLiteral("8395");
    QTest::newRow("fallback password") << QStringLiteral("granite") << QStringLiteral("835FA5B8B8D30650");
    QTest::newRow("file name") << QStringLiteral("report.txt") << QStringLiteral("8384987896789DBA5EA76D");
    QTest::newRow("code page letters") << QStringLiteral("\u00E9\u20AC") << QStringLiteral("831CED");
    // The expected value is computed rather than written out: characters outside the code page
    // must encrypt exactly like literal question marks.
    QTest::newRow("outside the code page counts as ?")
        << QStringLiteral("\u0416\u4E2D") << TextCipher::encrypt(QStringLiteral("??"));
}

void TestTextCipher::encryptsFixedVectors()
{
    QFETCH(QString, plain);
    QFETCH(QString, hex);
    const QString made = TextCipher::encrypt(plain);
    QCOMPARE(made, hex);
    // Two digits for the start offset plus two per code point: "report.txt" has 10 characters, so
    // it gives 22 digits. toUcs4 makes a surrogate pair count once.
    QCOMPARE(made.size(), 2 + 2 * plain.toUcs4().size());
    QVERIFY(!made.contains(u'_'));
}

void TestTextCipher::decodesEveryCodeFrom1To254()
{
    QByteArray codes;
    // Code 0 is left out because it comes back as U+00FF, as zeroComesBackAs255 shows.
    for (int c = 1; c <= 254; ++c) {
        codes.append(static_cast<char>(c));
    }
    const QString plain = CodePage::decode(codes);
    // The last key is made of U+00FF and U+0001, so key characters at both ends of the range are
    // round-tripped over every code.
    for (const QString& key : {TextCipher::FixedKey, QStringLiteral("xyz"), QStringLiteral("\u00FF\u0001")}) {
        const QString hex = encryptWith(key, plain);
        QVERIFY(hex.contains(QStringLiteral(" "))); // values below 0x10 show a blank, not a zero
        QCOMPARE(decryptWith(key, hex), plain);
    }
}

void TestTextCipher::zeroComesBackAs255()
{
    const QString withZero = QStringLiteral("ab") + QChar(0) + QStringLiteral("c");
    const QString back = TextCipher::decrypt(TextCipher::encrypt(withZero));
    // The NUL goes in without complaint but comes back as U+00FF, while the characters around it
    // are untouched.
    QCOMPARE(back, QStringLiteral("ab\u00FFc"));
}

void TestTextCipher::decryptReadsForeignTextLeniently_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << QString() << QString();
    // Texts of one or two characters hold at most the start offset, so they decrypt to nothing.
    QTest::newRow("one character") << QStringLiteral("8") << QString();
    QTest::newRow("offset only") << QStringLiteral("83") << QString();
    QTest::newRow("odd length reads the last character alone") << QStringLiteral("83 1") << QStringLiteral("\u00EC");
    // The pair "zz" is not hex, yet it is read as 0 rather than rejected.
    QTest::newRow("non-hex pair reads as 0") << QStringLiteral("83zz") << QStringLiteral("\u00ED");
    // Text that was never encrypted, such as a plain file name, is still decrypted without
    // failing: here five characters give two plain ones.
    QTest::newRow("a user's own name") << QStringLiteral("notes") << QStringLiteral("qq");
    // These are the digits of the "fallback password" vector in lower case, so decryption accepts
    // either case.
    QTest::newRow("lower-case digits") << QStringLiteral("839b7f9171ab51c7") << QStringLiteral("granite");
}

void TestTextCipher::decryptReadsForeignTextLeniently()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(TextCipher::decrypt(text), plain);
}

void TestTextCipher::keyCyclesFromItsFirstCharacter()
{
    // With key "abc" the five characters use a, b, c, a, b.
    QCOMPARE(encryptWith(QStringLiteral("abc"), QStringLiteral("hello")), QStringLiteral("838A8D9A66B7"));
    // A one-character key serves every character.
    const QString hex = encryptWith(QStringLiteral("k"), QStringLiteral("aaaa"));
    // There is no fixed vector here: the round trip shows that a one-character key reused for
    // every position works both ways.
    QCOMPARE(decryptWith(QStringLiteral("k"), hex), QStringLiteral("aaaa"));
}

void TestTextCipher::cryptTakesEAndDOnly()
{
    // The older entry point: "E" and "D" are the two directions; any other action gives nothing.
    const QString plain = QStringLiteral("granite");
    // The older entry point, given "E" and its own key and seed constants, must produce the same
    // text as the one-argument encrypt().
    const QString hex = modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey, plain, modCrypt::CryptSeed);
    QCOMPARE(hex, TextCipher::encrypt(plain));
    QCOMPARE(modCrypt::Crypt(QStringLiteral("D"), modCrypt::CryptKey, hex, modCrypt::CryptSeed), plain);
    // Lower case, empty, unknown and doubled actions all give an empty string, so the action is
    // compared exactly and case-sensitively.
    for (const char* action : {"e", "d", "", "X", "EE"}) {
        QCOMPARE(modCrypt::Crypt(QString::fromLatin1(action), modCrypt::CryptKey, QStringLiteral("abc"),
                                 modCrypt::CryptSeed),
                 QString());
    }
}

void TestTextCipher::keyFailures()
{
    // An empty key fails only once a character needs it.
    QCOMPARE(encryptWith(QString(), QString()), QStringLiteral("83"));
    // StatementFailure is thrown in both directions as soon as the empty key has to supply a
    // character.
    QVERIFY_THROWS_EXCEPTION(StatementFailure, encryptWith(QString(), QStringLiteral("a")));
    QVERIFY_THROWS_EXCEPTION(StatementFailure, decryptWith(QString(), QStringLiteral("8395")));
    // 32768 characters throw even with empty text, while the 32767 on the next line are accepted:
    // the length limit is checked before any character is processed, unlike the empty-key case.
    const QString longKey(32768, u'k');
    QVERIFY_THROWS_EXCEPTION(StatementFailure, encryptWith(longKey, QString()));
    QCOMPARE(encryptWith(QString(32767, u'k'), QString()), QStringLiteral("83"));
}

void TestTextCipher::keyTextInGuardedMemoryIsTheKeyText()
{
    // Written straight into guarded memory, digit by digit: every code after every other (pairs
    // below 0x10 take a space), and texts of every vector above.
    QStringList texts{QString(), QStringLiteral("granite"), QStringLiteral("\u0416\u4E2D"),
                      QString::fromUcs4(U"a\U0001F600b")};
    // For each first code from 0 to 255, next runs 0, 15, ..., 255 (18 values), so each text
    // alternates one fixed code with a spread of others and is 36 characters long.
    for (int first = 0; first < 256; ++first) {
        QString text;
        for (int next = 0; next < 256; next += 15) {
            text += CodePage::charOf(static_cast<unsigned char>(first));
            text += CodePage::charOf(static_cast<unsigned char>(next));
        }
        texts << text;
    }
    for (const QString& text : texts) {
        // KeyText is made from the plain text and must hand back exactly what encrypt() gives for
        // it.
        const KeyText key(text);
        QCOMPARE(key.text(), TextCipher::encrypt(text));
    }
}

QTEST_GUILESS_MAIN(TestTextCipher)
#include "tst_textcipher.moc"
