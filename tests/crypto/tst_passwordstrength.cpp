// The password strength estimate: weak and strong passwords told apart by zxcvbn's patterns, and
// the time to guess put in words.

#include "crypto/passwordstrength.h"

#include <QtTest>

class TestPasswordStrength : public QObject
{
    Q_OBJECT

private slots:
    void patternsCountForLittle_data();
    void patternsCountForLittle();
    void timeInWords_data();
    void timeInWords();
};

// The empty password counts as weak too; the strong rows include a long Cyrillic phrase, so the
// estimate must handle letters outside ASCII.
void TestPasswordStrength::patternsCountForLittle_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("weak");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("dictionary word") << QStringLiteral("password") << true;
    QTest::newRow("keyboard walk") << QStringLiteral("qwertyuiop") << true;
    QTest::newRow("leet word and year") << QStringLiteral("P4ssw0rd2023") << true;
    QTest::newRow("repeats") << QStringLiteral("abcabcabcabc") << true;
    QTest::newRow("four random words") << QStringLiteral("correct horse battery staple") << false;
    QTest::newRow("random characters") << QStringLiteral("xK9#mQ2$vL8pZ4wR") << false;
    QTest::newRow("long non-Latin phrase") << QStringLiteral("Съешь же ещё этих мягких французских булок")
                                           << false;
}

// Each row needs weak() to match and prints the bits and time to guess when it does not; the
// password is then estimated again from its UTF-8 bytes and must score the same bits, which the
// Cyrillic row tests with multi-byte letters.
void TestPasswordStrength::patternsCountForLittle()
{
    QFETCH(QString, password);
    QFETCH(bool, weak);
    const PasswordStrength strength = PasswordStrength::estimate(password);
    const QString seen = QStringLiteral("%1 bits, %2").arg(strength.bits()).arg(strength.timeToGuess());
    QVERIFY2(strength.weak() == weak, qPrintable(seen));
    // The bytes form and the text form agree.
    const QByteArray utf8 = password.toUtf8();
    QCOMPARE(PasswordStrength::estimate(std::span(reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                  std::size_t(utf8.size())))
                 .bits(),
             strength.bits());
}

// The rows fix the wording: 1.3 s reads as 1 second, so fractions are not rounded up, while 150 s,
// two and a half minutes, reads as 3; 0.2 s has its own phrase, and both 1e12 s and infinity read
// as centuries with no number at all.
void TestPasswordStrength::timeInWords_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("instant") << 0.2 << QStringLiteral("less than a second");
    QTest::newRow("one second") << 1.3 << QStringLiteral("about 1 second");
    QTest::newRow("seconds") << 42.0 << QStringLiteral("about 42 seconds");
    QTest::newRow("minutes") << 150.0 << QStringLiteral("about 3 minutes");
    QTest::newRow("hours") << 5 * 3600.0 << QStringLiteral("about 5 hours");
    QTest::newRow("one day") << 86400.0 << QStringLiteral("about 1 day");
    QTest::newRow("months") << 90 * 86400.0 << QStringLiteral("about 3 months");
    QTest::newRow("years") << 20 * 365.25 * 86400 << QStringLiteral("about 20 years");
    QTest::newRow("centuries") << 1e12 << QStringLiteral("centuries");
    QTest::newRow("beyond any number") << qInf() << QStringLiteral("centuries");
}

void TestPasswordStrength::timeInWords()
{
    QFETCH(double, seconds);
    QFETCH(QString, words);
    QCOMPARE(PasswordStrength::describe(seconds), words);
}

// Builds a main that runs without a GUI, needing only QCoreApplication.
QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_passwordstrength.moc"
