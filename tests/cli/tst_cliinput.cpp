// What quorrix-cli takes in: passwords it refuses before touching a file (empty, or with
// characters the classic format can't store when encrypting), old files it still opens, and names
// it cannot carry, which it names on stderr. The window's batch run refuses the same passwords.

#include "batch/batchrun.h"
#include "cli/consolebatch.h"
#include "cli/consoleoutput.h"
#include "cli/stoprequestyielder.h"
#include "crypto/runkey.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongparameters.h"
#include "crypto/strongresult.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/codepage.h"
#include "rawentries.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QStringList errors;
};

// Everything in the folder, hidden names included: a refused run leaves no temporary file.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The quorrix-cli under test, and the environment it runs in: this one without a password.
QString cliProgram()
{
    QString folder = qEnvironmentVariable("QUORRIX_BIN_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    }
    return folder + QStringLiteral("/quorrix-cli");
}

QProcessEnvironment environmentWithoutPassword()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUORRIX_PASSWORD"));
    return environment;
}

// Runs quorrix-cli in its own session (no terminal to ask on) with the password, when given, in
// QUORRIX_PASSWORD, and standard input read from `input`. Arguments beginning with "--shell" go through the shell (see below).
Run runCli(const QStringList& arguments, const std::optional<QString>& password,
           const QString& input = QProcess::nullDevice())
{
    QProcess process;
    QProcessEnvironment environment = environmentWithoutPassword();
    if (password) {
        environment.insert(QStringLiteral("QUORRIX_PASSWORD"), *password);
    }
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::setsid(); });
    process.setStandardInputFile(input);
    const QString program = cliProgram();
    if (arguments.value(0) == u"--shell") {
        // "--shell ARGUMENT... FORMAT VALUE": the last argument is made by printf, so that it can
        // hold bytes that are not valid UTF-8.
        const qsizetype count = arguments.size();
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("format=$1 value=$2; shift 2; "
                                                 "exec \"$0\" \"$@\" \"$(printf \"$format\" \"$value\")\""),
                                  program, arguments[count - 2], arguments[count - 1]} +
                          arguments.mid(1, count - 3));
    } else {
        process.start(program, arguments);
    }
    Run result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

// quorrix-cli on a terminal of its own, its controlling one, so that it asks for the password
// there: each prompt it shows is answered with the next of `answers` once it is shown (the prompt
// drops whatever was typed before it).
Run runAtThePrompt(const QStringList& arguments, const QList<QByteArray>& answers)
{
    Run result;
    int controller = -1;
    int terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
        return result;
    }
    ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
    QProcess process;
    QProcessEnvironment environment = environmentWithoutPassword();
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([terminal] {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
    });
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(cliProgram(), arguments);
    QByteArray shown;
    qsizetype answered = 0;
    QElapsedTimer waited;
    waited.start();
    const auto converse = [&] {
        char buffer[1024];
        for (ssize_t got; (got = ::read(controller, buffer, sizeof buffer)) > 0;) {
            shown.append(buffer, got);
        }
        if (answered < answers.size() && shown.count("assword: ") > answered) {
            const QByteArray line = answers[answered++] + '\n';
            [[maybe_unused]] const ssize_t wrote = ::write(controller, line.constData(), std::size_t(line.size()));
        }
    };
    while (!process.waitForFinished(10) && waited.elapsed() < 60000) {
        converse();
    }
    converse();
    ::close(terminal);
    ::close(controller);
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

const QString EmptyRefused = QStringLiteral("an empty password is refused");
const QString NotUtf8Refused = QStringLiteral("is not valid UTF-8: a password must be text");
const QString TooLongRefused = QStringLiteral("is too long: at most 4096 bytes are taken");
const QString MarkRefused = QStringLiteral("begins with a byte-order mark (the bytes EF BB BF");
const QString ClassicWarning = QStringLiteral("quorrix-cli: warning: the classic format stores the password in the "
                                              "file: it hides files from casual viewing only");
const QString CodePageRefused =
    QStringLiteral("The classic format accepts the Western European letters, digits and signs of Windows-1252");

} // namespace

class TestCliInput : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void codePageCharacters_data();
    void codePageCharacters();

    void refusedPasswordsTouchNothing_data();
    void refusedPasswordsTouchNothing();
    void passwordsMustBeTextOfBoundedLength_data();
    void passwordsMustBeTextOfBoundedLength();
    void theBatchRunRefusesToEncryptWithSuchAPassword_data();
    void theBatchRunRefusesToEncryptWithSuchAPassword();
    void filesMadeWithACollapsedPasswordStillOpen();
    void aPasswordFileIsReadToItsFirstLineEnd();
    void standardInputAsThePasswordFile();
    void weakPasswordsForTheStrongFormat_data();
    void weakPasswordsForTheStrongFormat();
    void aByteOrderMarkIsRefusedFromEverySource();
    void theRepeatedPasswordMustBeTheSame_data();
    void theRepeatedPasswordMustBeTheSame();

    void namesThatCannotBeCarriedAreNamedOnStderr();

    void costlyStrongFilesNeedToBeAllowed();

private:
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliInput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCliInput::codePageCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodable");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("ASCII") << QStringLiteral("secret 123!") << true;
    QTest::newRow("question mark itself") << QStringLiteral("why?") << true;
    QTest::newRow("Western letters and signs") << QString::fromUtf8("café Œuvre ß ñ € ™ “”") << true;
    QTest::newRow("a byte Windows-1252 leaves undefined") << QString(QChar(0x81)) << true;
    QTest::newRow("Cyrillic") << QString::fromUtf8("пароль") << false;
    QTest::newRow("one foreign letter among Western ones") << QString::fromUtf8("passwordп") << false;
    QTest::newRow("Japanese") << QString::fromUtf8("日本") << false;
    QTest::newRow("beyond the BMP") << QString::fromUtf8("\xF0\x9F\x98\x80") << false;
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) << false;
}

void TestCliInput::codePageCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, encodable);
    QCOMPARE(CodePage::canEncode(text), encodable);
    // What canEncode promises: encode() keeps every character, or turns one into "?".
    QCOMPARE(CodePage::decode(CodePage::encode(text)) == text, encodable);
}

void TestCliInput::refusedPasswordsTouchNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<std::optional<QByteArray>>("passwordFile");
    QTest::addColumn<QString>("message");
    const QString encrypt = QStringLiteral("encrypt");
    const QString decrypt = QStringLiteral("decrypt");
    using Env = std::optional<QString>;
    using File = std::optional<QByteArray>;
    QTest::newRow("QUORRIX_PASSWORD set and empty, encrypt") << encrypt << Env(QString()) << File() << EmptyRefused;
    QTest::newRow("QUORRIX_PASSWORD set and empty, decrypt") << decrypt << Env(QString()) << File() << EmptyRefused;
    QTest::newRow("empty password file") << encrypt << Env() << File(QByteArray()) << EmptyRefused;
    QTest::newRow("empty first line, second one ignored")
        << encrypt << Env(QStringLiteral("secret")) << File(QByteArray("\r\nsecret\n")) << EmptyRefused;
    QTest::newRow("Cyrillic password from the environment")
        << encrypt << Env(QString::fromUtf8("пароль")) << File() << CodePageRefused;
    QTest::newRow("Japanese password from a file") << encrypt << Env() << File(QByteArray("日本\n")) << CodePageRefused;
    QTest::newRow("a password that is not UTF-8") << encrypt << Env() << File(QByteArray("pass\xE9")) << NotUtf8Refused;
}

void TestCliInput::refusedPasswordsTouchNothing()
{
    QFETCH(QString, command);
    QFETCH(std::optional<QString>, environment);
    QFETCH(std::optional<QByteArray>, passwordFile);
    QFETCH(QString, message);
    const QString folder = pathOf(QStringLiteral("files"));
    const QString plain = folder + QStringLiteral("/plain.txt");
    const QString encrypted = folder + QStringLiteral("/sub/encrypted.txt");
    writeAll(plain, "only copy");
    writeAll(encrypted, "only copy too");
    QCOMPARE(
        runCli({QStringLiteral("--classic"), QStringLiteral("encrypt"), encrypted}, QStringLiteral("secret")).exitCode,
        0);
    const QByteArray encryptedBytes = readAll(encrypted);

    QStringList arguments{command, folder};
    // Only the classic format refuses characters outside its code page.
    if (message == CodePageRefused) {
        arguments.prepend(QStringLiteral("--classic"));
    }
    if (passwordFile) {
        const QString file = pathOf(QStringLiteral("pw"));
        writeAll(file, *passwordFile);
        arguments.prepend(file);
        arguments.prepend(QStringLiteral("--password-file"));
    }
    const Run result = runCli(arguments, environment);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.lines.isEmpty());
    QVERIFY2(!result.errors.isEmpty() && result.errors.first().startsWith(QStringLiteral("quorrix-cli: ")),
             qPrintable(result.errors.join(u'\n')));
    QVERIFY2(result.errors.join(u' ').contains(message), qPrintable(result.errors.join(u'\n')));
    QCOMPARE(readAll(plain), QByteArray("only copy"));
    QCOMPARE(readAll(encrypted), encryptedBytes);
    QCOMPARE(entriesOf(folder), (QStringList{QStringLiteral("plain.txt"), QStringLiteral("sub")}));
    QCOMPARE(entriesOf(folder + QStringLiteral("/sub")), QStringList{QStringLiteral("encrypted.txt")});
}

void TestCliInput::passwordsMustBeTextOfBoundedLength_data()
{
    // The password comes from a file (its first line) or from a path read as one; every format
    // refuses the same bytes, and the length counts bytes, not characters.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QString>("readFrom");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QStringList classic{QStringLiteral("--classic")};
    const QStringList strong{QStringLiteral("--strong")};
    const QString none;
    QTest::newRow("an invalid byte, strong") << strong << QByteArray("geheim\xFC\n") << none << NotUtf8Refused;
    QTest::newRow("another invalid byte, strong") << strong << QByteArray("geheim\xE9") << none << NotUtf8Refused;
    QTest::newRow("a cut-off character, classic") << classic << QByteArray("geheim\xC3") << none << NotUtf8Refused;
    QTest::newRow("an overlong '/'") << strong << QByteArray("geheim\xC0\xAF") << none << NotUtf8Refused;
    QTest::newRow("an overlong NUL") << classic << QByteArray("geheim\xC0\x80") << none << NotUtf8Refused;
    QTest::newRow("a lone surrogate encoded") << strong << QByteArray("geheim\xED\xA0\x80") << none << NotUtf8Refused;
    // Decoding would drop the mark, and the password be the rest of the line.
    QTest::newRow("a byte-order mark, strong") << strong << QByteArray("\xEF\xBB\xBFgeheim\n") << none << MarkRefused;
    QTest::newRow("a byte-order mark, classic") << classic << QByteArray("\xEF\xBB\xBFgeheim") << none << MarkRefused;
    QTest::newRow("a byte-order mark alone") << strong << QByteArray("\xEF\xBB\xBF\r\n") << none << MarkRefused;
    QTest::newRow("4096 bytes") << classic << QByteArray(4096, 'k') << none << QString();
    QTest::newRow("4096 bytes and a Windows line end")
        << strong << QByteArray(4096, 'k') + "\r\nrest" << none << QString();
    QTest::newRow("4096 bytes of two-byte letters, strong")
        << strong << QString(2048, u'\u00E9').toUtf8() << none << QString();
    QTest::newRow("4097 bytes") << classic << QByteArray(4097, 'k') + "\n" << none << TooLongRefused;
    QTest::newRow("4097 bytes of letters, strong")
        << strong << QString(2048, u'\u00E9').toUtf8() + "k" << none << TooLongRefused;
    QTest::newRow("a big file without a line end")
        << strong << QByteArray(8 * 1024 * 1024, 'k') << none << TooLongRefused;
    QTest::newRow("/dev/zero") << classic << QByteArray() << QStringLiteral("/dev/zero") << TooLongRefused;
}

void TestCliInput::passwordsMustBeTextOfBoundedLength()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, fileContent);
    QFETCH(QString, readFrom);
    QFETCH(QString, message);
    const QString file = pathOf(QStringLiteral("letter.txt"));
    writeAll(file, "dear reader");
    QString passwordFile = readFrom;
    if (passwordFile.isEmpty()) {
        passwordFile = pathOf(QStringLiteral("pw"));
        writeAll(passwordFile, fileContent);
    }
    const Run result =
        runCli(options + QStringList{QStringLiteral("--password-file"), passwordFile, QStringLiteral("encrypt"), file},
               QStringLiteral("ignored"));
    if (message.isEmpty()) {
        QCOMPARE(result.exitCode, 0);
        // A strong file's name gets ".qrx".
        const QString encrypted =
            options.contains(QStringLiteral("--classic")) ? file : file + QStringLiteral(".qrx");
        QVERIFY(!readAll(encrypted).isEmpty() && readAll(encrypted) != QByteArray("dear reader"));
        // And the same line opens it again.
        QCOMPARE(runCli({QStringLiteral("--password-file"), passwordFile, QStringLiteral("decrypt"), encrypted},
                        QStringLiteral("ignored"))
                     .exitCode,
                 0);
        QCOMPARE(readAll(file), QByteArray("dear reader"));
        return;
    }
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.lines.isEmpty());
    // The classic format's warning comes before the password is read.
    QStringList errors = result.errors;
    if (options.contains(QStringLiteral("--classic"))) {
        QCOMPARE(errors.value(0), ClassicWarning);
        errors.removeFirst();
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("quorrix-cli: the password from the first line of ")),
             qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(message), qPrintable(errors.first()));
    QCOMPARE(readAll(file), QByteArray("dear reader"));
    QCOMPARE(entriesOf(m_dir->path()).contains(QStringLiteral("letter.txt")), true);
    QCOMPARE(entriesOf(m_dir->path()).size(), readFrom.isEmpty() ? 2 : 1);
}

void TestCliInput::theBatchRunRefusesToEncryptWithSuchAPassword_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal"); // empty: the run goes on
    const int encrypt = int(ConsoleBatch::Mode::Encrypt);
    const int decrypt = int(ConsoleBatch::Mode::Decrypt);
    const QString taken;
    // The window's box adds the check box as the way out; the command line prints the refusal alone.
    const QString outsideCodePage = BatchRun::PasswordOutsideCodePage;
    QTest::newRow("encrypt, Cyrillic") << encrypt << false << QString::fromUtf8("пароль") << outsideCodePage;
    QTest::newRow("encrypt, emoji") << encrypt << false << QString::fromUtf8("\xF0\x9F\x98\x80") << outsideCodePage;
    QTest::newRow("encrypt, Western") << encrypt << false << QString::fromUtf8("Größe €5") << taken;
    QTest::newRow("decrypt, Cyrillic: old files still open")
        << decrypt << false << QString::fromUtf8("пароль") << taken;
    // A password box may hold anything it is given; the run takes only text of at most 4096 bytes.
    QTest::newRow("decrypt, 4097 bytes") << decrypt << false << QString(4097, u'k') << BatchRun::PasswordTooLong;
    QTest::newRow("strong, 1366 emoji (5464 bytes)")
        << encrypt << true << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(1366) << BatchRun::PasswordTooLong;
    QTest::newRow("encrypt, 2048 two-byte letters (4096 bytes)")
        << encrypt << false << QString(2048, u'\u00E9') << taken;
    QTest::newRow("strong, a lone surrogate")
        << encrypt << true << QStringLiteral("abc") + QChar(0xD800) << BatchRun::PasswordNotText;
    QTest::newRow("decrypt, a surrogate pair the wrong way round")
        << decrypt << false << QString(QChar(0xDE00)) + QChar(0xD83D) << BatchRun::PasswordNotText;
}

void TestCliInput::theBatchRunRefusesToEncryptWithSuchAPassword()
{
    // The window's path: BatchRun::start() itself refuses before any row, and the sink says why (the
    // command line on its error stream, as one failure line).
    QFETCH(int, mode);
    QFETCH(bool, strong);
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    const bool refused = !refusal.isEmpty();
    const QString file = pathOf(QStringLiteral("letter.txt"));
    writeAll(file, "dear reader");

    FILE* out = std::tmpfile();
    QVERIFY(out);
    BatchRun::Outcome outcome = BatchRun::Outcome::Completed;
    int failed = -1;
    {
        clsBinaryEncryptor cipher;
        ConsoleOutput output(out, out);
        ConsoleBatch batch(ConsoleBatch::Mode(mode), false, password, cipher, output);
        batch.addRow(file);
        batch.setStrong(strong);
        StopRequestYielder yielder([] { return false; });
        cipher.setYielder(&yielder);
        BatchRun run(batch, batch, yielder, cipher);
        outcome = run.start();
        failed = batch.failedRows();
    }
    std::rewind(out);
    QByteArray printed;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), out)) > 0;) {
        printed.append(buffer, qsizetype(got));
    }
    std::fclose(out);

    if (refused) {
        QCOMPARE(outcome, BatchRun::Outcome::Refused);
        QCOMPARE(failed, 0);
        QCOMPARE(QString::fromUtf8(printed), QStringLiteral("quorrix-cli: ") + refusal + u'\n');
        QVERIFY(BatchRun::PasswordOutsideCodePage.contains(CodePageRefused));
        QCOMPARE(readAll(file), QByteArray("dear reader"));
        QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("letter.txt")});
    } else {
        QCOMPARE(outcome, BatchRun::Outcome::Completed);
        QVERIFY(!QString::fromUtf8(printed).contains(BatchRun::PasswordOutsideCodePage));
        // The row was processed: encrypted, or refused as not encrypted when decrypting.
        if (ConsoleBatch::Mode(mode) == ConsoleBatch::Mode::Encrypt) {
            QVERIFY(readAll(file).startsWith("ENC"));
        } else {
            QCOMPARE(failed, 1);
        }
    }
}

void TestCliInput::filesMadeWithACollapsedPasswordStillOpen()
{
    // Before the refusal, "пароль" was stored as "??????": such files open with either.
    const QString file = pathOf(QStringLiteral("old.txt"));
    writeAll(file, "made long ago");
    QCOMPARE(runCli({QStringLiteral("--classic"), QStringLiteral("encrypt"), file}, QStringLiteral("??????")).exitCode,
             0);
    QVERIFY(readAll(file).startsWith("ENC"));
    const Run result = runCli({QStringLiteral("decrypt"), file}, QString::fromUtf8("пароль"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList{file + QStringLiteral(": Done Decrypting.")});
    QCOMPARE(readAll(file), QByteArray("made long ago"));
}

void TestCliInput::aPasswordFileIsReadToItsFirstLineEnd()
{
    // The file is read in steps of its own; a first line longer than any step, a Windows line end
    // and a last line without an end all give the same password as the environment.
    const QString password = QString::fromUtf8("long ") + QString(700, u'é') + QStringLiteral(" end");
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    QCOMPARE(runCli({QStringLiteral("--classic"), QStringLiteral("encrypt"), file}, password).exitCode, 0);
    const QString passwordFile = pathOf(QStringLiteral("pw"));
    for (const QByteArray& ending : {QByteArray("\r\nsecond line\n"), QByteArray()}) {
        writeAll(passwordFile, password.toUtf8() + ending);
        const Run decrypted = runCli({QStringLiteral("--password-file"), passwordFile, QStringLiteral("decrypt"), file},
                                     QStringLiteral("wrong"));
        QCOMPARE(decrypted.exitCode, 0);
        QCOMPARE(readAll(file), QByteArray("content"));
        QCOMPARE(runCli({QStringLiteral("--classic"), QStringLiteral("encrypt"), file}, password).exitCode, 0);
    }
}

void TestCliInput::standardInputAsThePasswordFile()
{
    // "-" reads the first line of standard input, by the rules of a file; it wins over the
    // environment, and a file called "-" is still reached as "./-".
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    const QString input = pathOf(QStringLiteral("input"));
    writeAll(input, "from stdin\r\nnot this\n");
    Run result = runCli({QStringLiteral("--classic"), QStringLiteral("--password-file"), QStringLiteral("-"),
                         QStringLiteral("encrypt"), file},
                        QStringLiteral("wrong"), input);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList{file + QStringLiteral(": Done Encrypting.")});
    result = runCli({QStringLiteral("decrypt"), file}, QStringLiteral("from stdin"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readAll(file), QByteArray("content"));

    // Nothing on standard input is an empty password.
    result = runCli({QStringLiteral("--password-file=-"), QStringLiteral("encrypt"), file}, QStringLiteral("wrong"));
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.errors, QStringList{QStringLiteral("quorrix-cli: the password from the first line of standard "
                                                       "input is empty; an empty password is refused")});
    QCOMPARE(readAll(file), QByteArray("content"));
}

void TestCliInput::aByteOrderMarkIsRefusedFromEverySource()
{
    // Standard input, the environment and the prompt give the password by the same rules as a
    // file: a leading mark is refused before any file is touched, wherever it comes from.
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    const QString input = pathOf(QStringLiteral("input"));
    writeAll(input, "\xEF\xBB\xBF" "from stdin\n");
    const QString marked = QChar(0xFEFF) + QStringLiteral("from the environment");
    const QList<std::pair<QString, Run>> runs{
        {QStringLiteral("the first line of standard input"),
         runCli({QStringLiteral("--password-file"), QStringLiteral("-"), QStringLiteral("encrypt"), file},
                std::nullopt, input)},
        {QStringLiteral("QUORRIX_PASSWORD"), runCli({QStringLiteral("encrypt"), file}, marked)},
        {QStringLiteral("the prompt"),
         runAtThePrompt({QStringLiteral("encrypt"), file},
                        {QByteArray("\xEF\xBB\xBFtyped"), QByteArray("\xEF\xBB\xBFtyped")})},
    };
    for (const auto& [source, result] : runs) {
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.errors.size(), 1);
        QVERIFY2(result.errors.first().startsWith(QStringLiteral("quorrix-cli: the password from ") + source +
                                                  QStringLiteral(" ") + MarkRefused),
                 qPrintable(result.errors.first()));
    }
    QCOMPARE(readAll(file), QByteArray("content"));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{QStringLiteral("f.txt"), QStringLiteral("input")}));
}

void TestCliInput::theRepeatedPasswordMustBeTheSame_data()
{
    // Only the very same bytes confirm the password: not the first ones of it, not nothing.
    QTest::addColumn<QByteArray>("repeated");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("the same") << QByteArray("correct horse battery staple") << true;
    QTest::newRow("all but its last letter") << QByteArray("correct horse battery stapl") << false;
    QTest::newRow("its first word") << QByteArray("correct") << false;
    QTest::newRow("nothing") << QByteArray() << false;
    QTest::newRow("a letter more") << QByteArray("correct horse battery staples") << false;
    QTest::newRow("its last letter changed") << QByteArray("correct horse battery staplf") << false;
}

void TestCliInput::theRepeatedPasswordMustBeTheSame()
{
    QFETCH(QByteArray, repeated);
    QFETCH(bool, confirmed);
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    // The classic format, which hashes nothing: the prompt is what is tested.
    const Run result = runAtThePrompt({QStringLiteral("--classic"), QStringLiteral("encrypt"), file},
                                      {QByteArray("correct horse battery staple"), repeated});
    QCOMPARE(result.errors.value(0), ClassicWarning);
    if (confirmed) {
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines, QStringList{file + QStringLiteral(": Done Encrypting.")});
        QCOMPARE(runCli({QStringLiteral("decrypt"), file}, QStringLiteral("correct horse battery staple")).exitCode,
                 0);
        QCOMPARE(readAll(file), QByteArray("content"));
        return;
    }
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.errors.mid(1), QStringList{QStringLiteral("quorrix-cli: the two passwords differ")});
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(readAll(file), QByteArray("content"));
}

void TestCliInput::weakPasswordsForTheStrongFormat_data()
{
    // Strong encryption warns about a password that could be guessed within a year (also with
    // -q), and --require-strong-password refuses it before any file is touched. The classic
    // format, which protects nothing either way, and decrypting say nothing.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors");
    const QString weak = QStringLiteral("secret");
    const QString strongPassword = QStringLiteral("correct horse battery staple Zq9!xv");
    const QString warning = QStringLiteral("quorrix-cli: warning: this password can be guessed in less than a second");
    const QString strong = QStringLiteral("--strong");
    const QString require = QStringLiteral("--require-strong-password");
    QTest::newRow("weak, strong format: a warning") << QStringList{strong} << weak << 0 << warning;
    QTest::newRow("weak, quiet: still the warning") << QStringList{strong, QStringLiteral("-q")} << weak << 0 << warning;
    QTest::newRow("weak, required strong: refused")
        << QStringList{strong, require} << weak << 2
        << QStringLiteral("quorrix-cli: this password can be guessed in less than a second; "
                          "--require-strong-password takes only one that holds out a year or more");
    QTest::newRow("strong password, required strong") << QStringList{strong, require} << strongPassword << 0
                                                      << QString();
    QTest::newRow("weak, classic format") << QStringList{QStringLiteral("--classic"), require} << weak << 0
                                          << ClassicWarning;
    QTest::newRow("weak, the default format: a warning") << QStringList() << weak << 0 << warning;
}

void TestCliInput::weakPasswordsForTheStrongFormat()
{
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    const QString file = pathOf(QStringLiteral("f.txt"));
    writeAll(file, "content");
    const Run encrypted = runCli(options + QStringList{QStringLiteral("encrypt"), file}, password);
    QCOMPARE(encrypted.exitCode, exitCode);
    QCOMPARE(encrypted.errors.join(u'\n'), errors);
    if (exitCode != 0) {
        QCOMPARE(readAll(file), QByteArray("content"));
        QVERIFY(encrypted.lines.isEmpty());
        return;
    }
    // A strong file's name gets ".qrx".
    const QString encryptedPath = options.contains(QStringLiteral("--classic")) ? file : file + QStringLiteral(".qrx");
    QVERIFY(!readAll(encryptedPath).isEmpty() && readAll(encryptedPath) != QByteArray("content"));
    const Run decrypted = runCli(options + QStringList{QStringLiteral("decrypt"), encryptedPath}, password);
    QCOMPARE(decrypted.exitCode, 0);
    QVERIFY(decrypted.errors.isEmpty());
    QCOMPARE(readAll(file), QByteArray("content"));
}

void TestCliInput::namesThatCannotBeCarriedAreNamedOnStderr()
{
    const QString folder = pathOf(QStringLiteral("tree"));
    writeAll(folder + QStringLiteral("/ok.txt"), "ok");
    writeAll(folder + QStringLiteral("/What?/tab\there.txt"), "ordinary names");
    const QByteArray native = QFile::encodeName(folder);
    RawEntries raw;
    raw.file(native + "/bad\xff.txt");
    raw.file(native + "/~bad\xff.txt"); // left out by the "~" rule anyway: not named
    raw.folder(native + "/dir\xfe");
    raw.file(native + "/dir\xfe/inside.txt");
    const QByteArray outside = QFile::encodeName(m_dir->path());
    raw.file(outside + "/given\xe9.txt");

    // A name given on the command line is handed over as raw bytes by the shell's printf.
    const Run result = runCli({QStringLiteral("--shell"), QStringLiteral("--classic"), QStringLiteral("encrypt"),
                               folder, QStringLiteral("%s/given\\351.txt"), m_dir->path()},
                              QStringLiteral("secret"));
    // The rest of the run happens; the exit status says that not everything was done.
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QSet<QString>(result.lines.begin(), result.lines.end()),
             (QSet<QString>{folder + QStringLiteral("/ok.txt: Done Encrypting."),
                            u'"' + folder + QStringLiteral("/What?/tab\\there.txt\": Done Encrypting.")}));
    // Printed as literals, with the bytes that are not UTF-8 as "\xNN".
    const QString prefix = QStringLiteral("quorrix-cli: not added: \"");
    QCOMPARE(result.errors.join(u'\n'),
             (QStringList{ClassicWarning,
                          prefix + m_dir->path() + QStringLiteral("/given\\xe9.txt\": Name is not valid UTF-8"),
                          prefix + folder + QStringLiteral("/dir\\xfe/\": Name is not valid UTF-8"),
                          prefix + folder + QStringLiteral("/bad\\xff.txt\": Name is not valid UTF-8")})
                 .join(u'\n'));
    for (const QByteArray& path :
         {native + "/bad\xff.txt", native + "/dir\xfe/inside.txt", outside + "/given\xe9.txt"}) {
        QFile file;
        const int fd = ::open(path.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QVERIFY(file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle));
        QCOMPARE(file.readAll(), QByteArray("plain"));
    }
}

void TestCliInput::costlyStrongFilesNeedToBeAllowed()
{
    // Strong files that name keys dearer than Quorrix's own (3 passes over 256 MiB): the largest
    // the format takes, under a key nobody knows (no hash here), and a real one of 4 passes.
    const auto makeFile = [&](const QString& name, const RunKey& key) {
        const QString path = pathOf(name);
        writeAll(path, name.toUtf8());
        StrongFileCipher cipher;
        const StrongResult made = cipher.encrypt(path, path, key, name, false);
        QVERIFY2(made.ok(), qPrintable(made.message()));
    };
    StrongParameters hostile;
    hostile.passes = StrongParameters::MaxPasses;
    hostile.memoryKiB = StrongParameters::MaxMemoryKiB;
    hostile.runSalt.fill(1);
    makeFile(QStringLiteral("hostile.txt"), RunKey::fromDerived(hostile, SecretBytes(RunKey::Size)));
    StrongParameters dearer;
    dearer.passes = 4;
    dearer.memoryKiB = StrongParameters::MinMemoryKiB;
    dearer.runSalt.fill(2);
    const std::optional<RunKey> dearerKey = RunKey::derive(QStringLiteral("secret"), dearer);
    QVERIFY(dearerKey);
    makeFile(QStringLiteral("dearer.txt"), *dearerKey);
    const QString hostilePath = pathOf(QStringLiteral("hostile.txt"));
    const QString dearerPath = pathOf(QStringLiteral("dearer.txt"));
    const QByteArray hostileBytes = readAll(hostilePath);
    const QByteArray dearerBytes = readAll(dearerPath);

    // Without the option both are refused at once, each with its cost, and left as they were.
    const Run refused = runCli({QStringLiteral("decrypt"), hostilePath, dearerPath}, QStringLiteral("secret"));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY(refused.lines.isEmpty());
    QCOMPARE(refused.errors, (QStringList{QStringLiteral("quorrix-cli: ") + hostilePath + QStringLiteral(": ") +
                                              BatchRun::CostlyKeyNotAllowed.arg(1024).arg(16),
                                          QStringLiteral("quorrix-cli: ") + dearerPath + QStringLiteral(": ") +
                                              BatchRun::CostlyKeyNotAllowed.arg(8).arg(4)}));
    QVERIFY(refused.errors.first().contains(QStringLiteral("--allow-costly-files")));
    QCOMPARE(readAll(hostilePath), hostileBytes);
    QCOMPARE(readAll(dearerPath), dearerBytes);

    // Allowed, the key is derived and the file opens.
    const Run allowed = runCli({QStringLiteral("decrypt"), QStringLiteral("--allow-costly-files"), dearerPath},
                               QStringLiteral("secret"));
    QCOMPARE(allowed.exitCode, 0);
    QCOMPARE(allowed.lines, QStringList{dearerPath + QStringLiteral(": Done Decrypting.")});
    QCOMPARE(readAll(dearerPath), QByteArray("dearer.txt"));
    QCOMPARE(readAll(hostilePath), hostileBytes);
}

QTEST_GUILESS_MAIN(TestCliInput)
#include "tst_cliinput.moc"
