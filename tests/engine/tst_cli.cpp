// quorrix-cli run as a program: exit codes, status lines and round trips.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// If the program times out or crashes, run() returns this untouched, with exitCode -1 and no
// output.
struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A marker instead of an empty array, so a missing file never compares equal to the empty
    // contents some tests expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failing QVERIFY or QCOMPARE here records the failure and returns from this helper, not from
// the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void usageErrors_data();
    void usageErrors();
    void help();
    void roundTripThroughEnvironmentAndPasswordFile();
    void statusLineForEveryFile();
    void emptyPasswordMeansFallback();
    void noPasswordSource();

private:
    // Runs the program in its own session, so that it has no terminal to ask on.
    Run run(const QStringList& arguments, const std::optional<QString>& password = std::nullopt);
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    // Recreated in init() before every test function, so each test starts in a fresh, empty
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

Run TestCli::run(const QStringList& arguments, const std::optional<QString>& password)
{
    // QUORRIX_BIN_DIR overrides the default location, which is the bin folder next to the test
    // executable's folder.
    QString folder = qEnvironmentVariable("QUORRIX_BIN_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited value is dropped so that only the argument decides: nullopt leaves the
    // variable unset, and an empty QString sets it to an empty value.
    environment.remove(QStringLiteral("QUORRIX_PASSWORD"));
    if (password) {
        environment.insert(QStringLiteral("QUORRIX_PASSWORD"), *password);
    }
    process.setProcessEnvironment(environment);
    // setsid in the child detaches it from any controlling terminal. Together with stdin on the
    // null device, the program has nowhere to ask for a password.
    process.setChildProcessModifier([] { ::setsid(); });
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(folder + QStringLiteral("/quorrix-cli"), arguments);
    Run result;
    // Waits up to 60 seconds. A timeout or abnormal exit returns the default Run, which no test's
    // expected exit code matches.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process.exitCode();
    // SkipEmptyParts drops the empty piece after the final newline, so each element is one status
    // line.
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no file") << QStringList{"encrypt"};
    QTest::newRow("unknown command") << QStringList{"scramble", "f"};
    QTest::newRow("unknown option") << QStringList{"--fast", "encrypt", "f"};
    QTest::newRow("password on the command line") << QStringList{"--password", "x", "encrypt", "f"};
    QTest::newRow("password file without path") << QStringList{"encrypt", "f", "--password-file"};
    QTest::newRow("unreadable password file") << QStringList{"--password-file", "/nonexistent/pw", "encrypt", "f"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    // A valid password is always given, so the exit code 2 can only come from the arguments
    // themselves.
    const Run result = run(arguments, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.lines.isEmpty());
    QVERIFY(result.errors.startsWith(QStringLiteral("quorrix-cli: ")));
}

void TestCli::help()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(!result.lines.isEmpty());
    QVERIFY(result.lines.first().startsWith(QStringLiteral("Usage: quorrix-cli")));
}

void TestCli::roundTripThroughEnvironmentAndPasswordFile()
{
    const QString first = pathOf(QStringLiteral("one.txt"));
    const QString second = pathOf(QStringLiteral("two words.bin"));
    writeAll(first, "first file\n");
    writeAll(second, QByteArray(5000, '\x7f'));

    Run result = run({QStringLiteral("encrypt"), first, second}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList({first + ": Done Encrypting.", second + ": Done Encrypting."}));
    // Both files, of different contents and sizes, start with the same prefix.
    QVERIFY(readAll(first).startsWith("ENC14_83879D7093898C"));
    QVERIFY(readAll(second).startsWith("ENC14_83879D7093898C"));

    // The password file wins over the environment; a Windows line end is not part of it.
    const QString passwordFile = pathOf(QStringLiteral("pw"));
    // Only the first line is used, without its CR LF. The environment password "wrong" would fail
    // the decrypt, so success proves that the file was preferred.
    writeAll(passwordFile, "secret\r\nsecond line\n");
    result = run({QStringLiteral("--password-file"), passwordFile, QStringLiteral("decrypt"), first, second},
                 QStringLiteral("wrong"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList({first + ": Done Decrypting.", second + ": Done Decrypting."}));
    QCOMPARE(readAll(first), QByteArray("first file\n"));
    QCOMPARE(readAll(second), QByteArray(5000, '\x7f'));
}

void TestCli::statusLineForEveryFile()
{
    const QString plain = pathOf(QStringLiteral("plain.txt"));
    const QString encrypted = pathOf(QStringLiteral("already.txt"));
    const QString empty = pathOf(QStringLiteral("empty.txt"));
    const QString missing = pathOf(QStringLiteral("missing.txt"));
    const QString folder = m_dir->path();
    writeAll(plain, "plain");
    writeAll(encrypted, "ENC14_83879D7093898Cxyz");
    writeAll(empty, QByteArray());

    // There is one status line per argument, in argument order, and processing continues after
    // each failure. Exit code 1 signals that at least one file failed.
    Run result = run({QStringLiteral("encrypt"), missing, folder, encrypted, empty, plain}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines,
             QStringList({missing + ": Error occured while encrypting this file (No such file or directory)",
                          folder + ": Error occured while encrypting this file (Is a directory)",
                          encrypted + ": This file is already encrypted.",
                          empty + ": Error occured while encrypting this file (The file is empty.)",
                          plain + ": Done Encrypting."}));
    // The already-encrypted file is left byte for byte as it was.
    QCOMPARE(readAll(encrypted), QByteArray("ENC14_83879D7093898Cxyz"));

    const QByteArray encryptedPlain = readAll(plain);
    // A wrong password is reported per file, and the encrypted bytes stay unchanged, as the next
    // check shows.
    result = run({QStringLiteral("decrypt"), plain, pathOf(QStringLiteral("empty.txt"))}, QStringLiteral("other"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines, QStringList({plain + ": Invalid Decrypt Password.",
                                        empty + ": Error occured while decrypting this file (The file is empty.)"}));
    QCOMPARE(readAll(plain), encryptedPlain);

    writeAll(plain, "not encrypted");
    result = run({QStringLiteral("decrypt"), plain}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines, QStringList({plain + ": This file is not encrypted."}));
}

void TestCli::emptyPasswordMeansFallback()
{
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, "content");
    // An empty value is not the same as no value: it makes the program use its fallback password,
    // which decrypting with "granite" below confirms.
    Run result = run({QStringLiteral("encrypt"), file}, QString());
    QCOMPARE(result.exitCode, 0);
    // Crypt("E", "q", "granite", 0.37)
    QVERIFY(readAll(file).startsWith("ENC16_839B7F9171AB51C7"));
    result = run({QStringLiteral("decrypt"), file}, QStringLiteral("granite"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readAll(file), QByteArray("content"));
}

void TestCli::noPasswordSource()
{
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, "content");
    // With no password argument, run() unsets the variable and leaves no terminal. The program
    // must then give up with exit code 2 before touching the file.
    const Run result = run({QStringLiteral("encrypt"), file});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.errors.contains(QStringLiteral("no password")));
    QCOMPARE(readAll(file), QByteArray("content"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
