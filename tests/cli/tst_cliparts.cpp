// The command line's pieces, each in this process: its arguments read into a plain value (or a
// usage error), its password read into guarded memory from a file or a pipe, the expansion of
// its paths, and the stop signals.

#include "cli/cliarguments.h"
#include "cli/consoleoutput.h"
#include "cli/passwordsource.h"
#include "cli/pathexpansion.h"
#include "cli/stopsignals.h"
#include "common/yielder.h"
#include "recordingreporter.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

// Registers CliArguments as a metatype so that addColumn<CliArguments> and QFETCH can carry whole
// expected values through the data rows.
Q_DECLARE_METATYPE(CliArguments)

namespace {

using Command = CliArguments::Command;

// Puts the program name in front as argv[0], so each row lists only what follows it; for example
// {"encrypt", "a"} is parsed as {"quorrix-cli", "encrypt", "a"}.
QList<QByteArray> argv(const QList<QByteArray>& arguments)
{
    return QList<QByteArray>{QByteArrayLiteral("quorrix-cli")} + arguments;
}

// Sets only the command and the paths; every other field keeps the default of a fresh
// CliArguments, and the rows that test a flag change that field on the copy they get back.
CliArguments expected(Command command, const QStringList& paths)
{
    CliArguments arguments;
    arguments.command = command;
    arguments.paths = paths;
    return arguments;
}

// Everything written to a temporary stream, which is closed.
QByteArray drain(FILE* stream)
{
    // The writer leaves the position at the end of what it wrote, so without the rewind fread
    // would find nothing to read.
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    // fread returns 0 both at end of file and on error, so either one ends the loop with the bytes
    // gathered so far.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0;) {
        bytes.append(buffer, qsizetype(got));
    }
    // std::tmpfile removes its file when the stream is closed, so the caller must not use `stream`
    // after this call.
    std::fclose(stream);
    return bytes;
}

// Reads the password with `bytes` on standard input, written by a thread through a pipe (so that
// a reader that stops early leaves the writer to its EPIPE, never blocked).
std::optional<QByteArray> obtainFromPipe(const QByteArray& bytes, QString& problem)
{
    // ends[0] is the read end and ends[1] the write end.
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        problem = QStringLiteral("no pipe");
        return std::nullopt;
    }
    // The content can be up to 8 MiB, far more than a pipe buffers, so it is written from its own
    // thread; a single thread writing everything before reading would block.
    std::thread writer([&] {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(ends[1], bytes.constData() + done, std::size_t(bytes.size() - done));
            // A failed write, such as EPIPE once every read end is closed, stops the writer
            // instead of retrying forever. SIGPIPE is ignored in initTestCase, so the write
            // returns an error instead of killing the process.
            if (wrote <= 0) {
                break;
            }
            // A short write is normal on a pipe; the loop continues from `done` until every byte
            // has gone or a write fails.
            done += wrote;
        }
        ::close(ends[1]);
    });
    // The real standard input is kept so it can be put back. Closing ends[0] right after dup2
    // leaves fd 0 as the pipe's only read end, so once fd 0 is restored no reader remains and the
    // writer cannot block.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    // The source names standard input, with "-" as its shown name, which is the prefix the pipe's
    // problem messages are checked against.
    const std::optional<PasswordBytes> password =
        PasswordSource::obtain({PasswordSource::StandardInput, QStringLiteral("-"), false}, problem);
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    // Joined only after fd 0 is restored: by then the read end is gone, so a writer left with
    // unread bytes ends on EPIPE. Joining earlier could hang when the reader stopped early.
    writer.join();
    // Copies the password out of guarded memory into a plain QByteArray, so the test can compare
    // it with the row's expected bytes.
    return password ? std::optional<QByteArray>(password->view().toByteArray()) : std::nullopt;
}

} // namespace

class TestCliParts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void argumentsAreRead_data();
    void argumentsAreRead();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersionWinOverEverything();

    void passwordFromAFileOrAPipe_data();
    void passwordFromAFileOrAPipe();
    void passwordFileThatCannotBeRead();
    void passwordFromTheEnvironment();
    void theClassicFormatTakesCodePagePasswordsOnly();
    void weakPasswordsAreNamedByTheEstimate();

    void pathsExpandAsADrop();

    void aStopSignalIsOnlyNoted();
};

// Ignoring SIGPIPE holds for the whole process: a write to a pipe whose reader has gone returns
// EPIPE to the writer thread instead of ending the test run.
void TestCliParts::initTestCase()
{
    // A reader that stops early closes the pipe on the writing thread.
    std::signal(SIGPIPE, SIG_IGN);
}

// Each row gives the arguments after the program name and the CliArguments value the parser must
// produce from them.
void TestCliParts::argumentsAreRead_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<CliArguments>("parsed");

    QTest::newRow("encrypt one file") << QList<QByteArray>{"encrypt", "a"} << expected(Command::Encrypt, {"a"});
    QTest::newRow("decrypt, paths in order") << QList<QByteArray>{"decrypt", "b", "a", "b"}
                                             << expected(Command::Decrypt, {"b", "a", "b"});
    CliArguments every = expected(Command::Encrypt, {"a", "b"});
    // The chained assignment sets all five flags to true in one statement.
    every.quiet = every.hideNames = every.strong = every.allowCostly = every.nullRecords = true;
    every.requireStrongPassword = true;
    // Options are accepted before the command, after it and between paths, and the paths keep
    // their order a, b.
    QTest::newRow("every flag, before and after")
        << QList<QByteArray>{"-q",    "--names",  "encrypt", "a", "--strong", "b", "--allow-costly-files",
                             "--null", "--require-strong-password"}
        << every;
    CliArguments compacted = expected(Command::Decrypt, {"a"});
    compacted.quiet = true;
    // A repeated letter in a compacted group only sets quiet again, so "-qq" gives the same value
    // as the "--quiet" row that follows.
    QTest::newRow("short options compacted, long spelling") << QList<QByteArray>{"-qq", "decrypt", "a"} << compacted;
    QTest::newRow("--quiet") << QList<QByteArray>{"decrypt", "--quiet", "a"} << compacted;
    // After "--" every token is a path, even one spelled like an option, and "-" among them too.
    QTest::newRow("after --, option names are paths")
        << QList<QByteArray>{"encrypt", "--", "-q", "--names", "-"}
        << expected(Command::Encrypt, {"-q", "--names", "-"});
    // With "--" before everything, the first token after it is still taken as the command and the
    // rest as paths.
    QTest::newRow("the command after --") << QList<QByteArray>{"--", "decrypt", "-x"}
                                          << expected(Command::Decrypt, {"-x"});
    CliArguments toStdout = expected(Command::Decrypt, {"-"});
    toStdout.toStdout = true;
    QTest::newRow("decrypt --stdout, - for standard input") << QList<QByteArray>{"--stdout", "decrypt", "-"}
                                                           << toStdout;
    QTest::newRow("decrypt --stdout, - after --") << QList<QByteArray>{"--stdout", "decrypt", "--", "-"} << toStdout;
    QTest::newRow("verify, - among the paths") << QList<QByteArray>{"verify", "a", "-", "b"}
                                               << expected(Command::Verify, {"a", "-", "b"});
    CliArguments classic = expected(Command::Encrypt, {"a"});
    // --classic sets strong to false explicitly, so the expected value states it as well.
    classic.strong = false;
    QTest::newRow("--classic") << QList<QByteArray>{"encrypt", "--classic", "a"} << classic;
    CliArguments verify = expected(Command::Verify, {"a", "b"});
    verify.strong = true;
    // Verify takes --strong as decrypt would, so no usage error arises and the field is set.
    QTest::newRow("verify, --strong taken as for decrypt") << QList<QByteArray>{"verify", "a", "--strong", "b"}
                                                           << verify;
    CliArguments withFile = expected(Command::Decrypt, {"a"});
    // passwordFile holds the raw bytes given; passwordFileShown is the form used in messages.
    withFile.passwordFile = QByteArray("pw file");
    withFile.passwordFileShown = QStringLiteral("pw file");
    QTest::newRow("password file apart") << QList<QByteArray>{"--password-file", "pw file", "decrypt", "a"}
                                         << withFile;
    QTest::newRow("password file joined") << QList<QByteArray>{"decrypt", "--password-file=pw file", "a"}
                                          << withFile;
    CliArguments rawFile = expected(Command::Decrypt, {"a"});
    rawFile.passwordFile = QByteArray("pw\xff");
    // A byte that is not UTF-8 shows in quotes with a \xff escape, while passwordFile keeps the
    // raw byte; the apart and joined spellings give the same result.
    rawFile.passwordFileShown = QStringLiteral("\"pw\\xff\"");
    QTest::newRow("password file not UTF-8, apart") << QList<QByteArray>{"--password-file", "pw\xff", "decrypt", "a"}
                                                    << rawFile;
    QTest::newRow("password file not UTF-8, joined") << QList<QByteArray>{"--password-file=pw\xff", "decrypt", "a"}
                                                     << rawFile;
    // The path that is not UTF-8 goes into uncarriedPaths as bytes; paths keeps the others, in
    // order {"a", "c"}.
    CliArguments uncarried = expected(Command::Encrypt, {"a", "c"});
    uncarried.uncarriedPaths = {QByteArray("b\xfe")};
    QTest::newRow("a path that is not UTF-8 is kept as bytes")
        << QList<QByteArray>{"encrypt", "a", "b\xfe", "c"} << uncarried;
}

// The fields are compared one by one before the whole value, so a failure names the field that
// differs. The final == also covers the flags that are not compared separately.
void TestCliParts::argumentsAreRead()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(CliArguments, parsed);
    const ParsedArguments result = CliArgumentParser::parse(argv(arguments));
    QCOMPARE(result.error, QString());
    QCOMPARE(result.action, ParsedArguments::Action::Run);
    QCOMPARE(result.arguments.command, parsed.command);
    QCOMPARE(result.arguments.paths, parsed.paths);
    QCOMPARE(result.arguments.uncarriedPaths, parsed.uncarriedPaths);
    QCOMPARE(result.arguments.passwordFile, parsed.passwordFile);
    QCOMPARE(result.arguments.passwordFileShown, parsed.passwordFileShown);
    QVERIFY(result.arguments == parsed);
}

// Each row must end in UsageError with exactly the message given.
void TestCliParts::usageErrors_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("error");
    const QString neverOnTheCommandLine = QStringLiteral(
        "the password is never taken from the command line; use --password-file, QUORRIX_PASSWORD or the prompt");
    QTest::newRow("nothing") << QList<QByteArray>() << "missing command: encrypt, decrypt or verify";
    QTest::newRow("no path") << QList<QByteArray>{"-q", "decrypt"} << "no PATH given";
    // The escape byte in the unknown command comes back as \e inside the quotes, so the control
    // sequence is not echoed raw to a terminal.
    QTest::newRow("unknown command, quoted")
        << QList<QByteArray>{"scr\x1b[2Jamble", "f"} << "unknown command \"scr\\e[2Jamble\": encrypt, decrypt or verify";
    QTest::newRow("unknown option") << QList<QByteArray>{"encrypt", "f", "--fast"} << "unknown option --fast";
    // In a compacted group, only the unknown letter is named: "-qz" reports -z.
    QTest::newRow("unknown letter") << QList<QByteArray>{"-qz", "encrypt", "f"} << "unknown option -z";
    QTest::newRow("flag with a value") << QList<QByteArray>{"--strong=1", "encrypt", "f"} << "--strong takes no value";
    QTest::newRow("--classic with a value") << QList<QByteArray>{"--classic=1", "encrypt", "f"}
                                            << "--classic takes no value";
    // --classic and --strong conflict even when they stand on different sides of the command and
    // the path.
    QTest::newRow("--classic with --strong") << QList<QByteArray>{"--classic", "decrypt", "f", "--strong"}
                                             << "--classic and --strong choose different formats; give one of them";
    // Both the apart and the joined spellings of --password get the same refusal, which points to
    // the other sources.
    QTest::newRow("password") << QList<QByteArray>{"--password", "x", "encrypt", "f"} << neverOnTheCommandLine;
    QTest::newRow("password joined") << QList<QByteArray>{"encrypt", "--password=x", "f"} << neverOnTheCommandLine;
    QTest::newRow("--stdout with encrypt") << QList<QByteArray>{"encrypt", "--stdout", "f"}
                                           << "--stdout goes with decrypt only";
    QTest::newRow("--stdout with verify") << QList<QByteArray>{"--stdout", "verify", "f"}
                                          << "--stdout goes with decrypt only";
    QTest::newRow("--stdout with two files") << QList<QByteArray>{"decrypt", "--stdout", "f", "g"}
                                             << "--stdout takes exactly one FILE";
    QTest::newRow("--stdout with --names") << QList<QByteArray>{"decrypt", "--stdout", "--names", "f"}
                                           << "--names does not go with --stdout, which renames nothing";
    QTest::newRow("verify with --names") << QList<QByteArray>{"verify", "--names", "f"}
                                         << "--names does not go with verify, which renames nothing";
    QTest::newRow("--require-strong-password with a value")
        << QList<QByteArray>{"--require-strong-password=yes", "encrypt", "f"}
        << "--require-strong-password takes no value";
    QTest::newRow("--stdout with a value") << QList<QByteArray>{"decrypt", "--stdout=x", "f"}
                                           << "--stdout takes no value";
    const QString once = QStringLiteral("\"-\" (standard input) can be read once only");
    // A second "-" in the paths is refused, because standard input can be read only once.
    QTest::newRow("verify, - twice") << QList<QByteArray>{"verify", "-", "a", "-"} << once;
    const QString passwordThere = QStringLiteral(
        "standard input cannot give both the password and the file \"-\"; give the password another way");
    // "-" as the password file and "-" as the path both claim standard input, so the parser
    // refuses the pair.
    QTest::newRow("- with the password from standard input")
        << QList<QByteArray>{"--password-file", "-", "decrypt", "--stdout", "-"} << passwordThere;
    QTest::newRow("verify - with the password from standard input")
        << QList<QByteArray>{"verify", "--password-file=-", "-"} << passwordThere;
    // --password-file as the last argument has no value to take.
    QTest::newRow("password file without its PATH")
        << QList<QByteArray>{"encrypt", "f", "--password-file"} << "--password-file needs a PATH";
}

void TestCliParts::usageErrors()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, error);
    const ParsedArguments result = CliArgumentParser::parse(argv(arguments));
    QCOMPARE(result.action, ParsedArguments::Action::UsageError);
    QCOMPARE(result.error, error);
}

void TestCliParts::helpAndVersionWinOverEverything()
{
    // Help wins even over the unknown command "scramble", which on its own would be a usage error,
    // and also when it comes after a valid command.
    QCOMPARE(CliArgumentParser::parse(argv({"-h", "scramble"})).action, ParsedArguments::Action::Help);
    QCOMPARE(CliArgumentParser::parse(argv({"encrypt", "--help"})).action, ParsedArguments::Action::Help);
    QCOMPARE(CliArgumentParser::parse(argv({"--version"})).action, ParsedArguments::Action::Version);
    // HelpText is compared through QByteArray, so it is taken as a C string.
    QVERIFY(QByteArray(CliArgumentParser::HelpText).startsWith("Usage: quorrix-cli "));
}

void TestCliParts::passwordFromAFileOrAPipe_data()
{
    // Every source of bytes reads the same first line by the same rules; an empty `taken` means
    // refused with `problem`.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("taken");
    QTest::addColumn<QString>("problem");
    const QString none;
    QTest::newRow("one line") << QByteArray("secret\n") << QByteArray("secret") << none;
    QTest::newRow("no line end") << QByteArray("secret") << QByteArray("secret") << none;
    QTest::newRow("Windows line end, then more") << QByteArray("secret\r\nnext\n") << QByteArray("secret") << none;
    // Only a CR LF pair is taken off the end; a lone CR stays part of the password.
    QTest::newRow("a lone CR stays") << QByteArray("secret\r") << QByteArray("secret\r") << none;
    QTest::newRow("spaces stay") << QByteArray(" secret \n") << QByteArray(" secret ") << none;
    QTest::newRow("empty") << QByteArray() << QByteArray() << QStringLiteral("is empty; an empty password is refused");
    QTest::newRow("empty first line") << QByteArray("\nsecret\n") << QByteArray()
                                      << QStringLiteral("is empty; an empty password is refused");
    // 4096 bytes is the largest length accepted; one byte more, in the next row, is refused.
    QTest::newRow("4096 bytes and CR LF") << QByteArray(4096, 'k') + "\r\n" << QByteArray(4096, 'k') << none;
    QTest::newRow("4097 bytes") << QByteArray(4097, 'k') + "\n" << QByteArray()
                                << QStringLiteral("is too long: at most 4096 bytes are taken");
    // 8 << 20 is 8,388,608 bytes with no line end. The reader gives up long before the end, so
    // this row depends on the writer thread ending on EPIPE.
    QTest::newRow("8 MiB without a line end") << QByteArray(8 << 20, 'k') << QByteArray()
                                              << QStringLiteral("is too long: at most 4096 bytes are taken");
    // 0xe9 followed by a newline is not a valid UTF-8 sequence, so the first line is refused as
    // text.
    QTest::newRow("not UTF-8") << QByteArray("pass\xe9\n") << QByteArray()
                               << QStringLiteral("is not valid UTF-8: a password must be text");
}

// Each row is read twice, once from a temporary file and once through a pipe on standard input,
// and both results must agree with the row.
void TestCliParts::passwordFromAFileOrAPipe()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, taken);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    writeAll(file, content);

    QString fileProblem;
    // The source carries the encoded path for opening and the QString path for messages.
    const std::optional<PasswordBytes> fromFile =
        PasswordSource::obtain({QFile::encodeName(file), file, true}, fileProblem);
    QString pipeProblem;
    const std::optional<QByteArray> fromPipe = obtainFromPipe(content, pipeProblem);
    if (problem.isEmpty()) {
        QVERIFY2(fromFile, qPrintable(fileProblem));
        QCOMPARE(fromFile->view().toByteArray(), taken);
        QVERIFY2(fromPipe, qPrintable(pipeProblem));
        QCOMPARE(*fromPipe, taken);
        return;
    }
    QVERIFY(!fromFile);
    // The message must begin with the source's name followed by the row's problem. For example,
    // "the password from the first line of <dir>/pw is empty; an empty password is refused";
    // startsWith allows more text after it.
    QVERIFY2(fileProblem.startsWith(QStringLiteral("the password from the first line of ") + file + u' ' + problem),
             qPrintable(fileProblem));
    QVERIFY(!fromPipe);
    QVERIFY2(pipeProblem.startsWith(QStringLiteral("the password from the first line of standard input ") + problem),
             qPrintable(pipeProblem));
}

void TestCliParts::passwordFileThatCannotBeRead()
{
    QTemporaryDir dir;
    QString problem;
    // The reason comes from the system's error text for the failed open.
    QVERIFY(!PasswordSource::obtain({QByteArray("/nonexistent/pw"), QStringLiteral("/nonexistent/pw"), false}, problem));
    QCOMPARE(problem, QStringLiteral("cannot read the password file /nonexistent/pw: No such file or directory"));
    // `problem` is reused; each refusal overwrites it with the message checked just after.
    QVERIFY(!PasswordSource::obtain({QFile::encodeName(dir.path()), dir.path(), false}, problem));
    QCOMPARE(problem, QStringLiteral("cannot read the password file %1: Is a directory").arg(dir.path()));

    // Standard input closed altogether.
    const int savedInput = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    // With fd 0 closed, reading fails with "Bad file descriptor". Standard input is put back
    // before anything is checked, so a failing check cannot leave later tests without it.
    const bool read = PasswordSource::obtain({PasswordSource::StandardInput, QStringLiteral("-"), false}, problem)
                          .has_value();
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    QVERIFY(!read);
    QCOMPARE(problem, QStringLiteral("cannot read the password from standard input: Bad file descriptor"));
}

void TestCliParts::passwordFromTheEnvironment()
{
    // Without a file the variable is taken as it is, by the same rules.
    QString problem;
    qputenv("QUORRIX_PASSWORD", QByteArray(" from the environment\r"));
    // An empty source means no file was given, so the password comes from QUORRIX_PASSWORD.
    std::optional<PasswordBytes> password = PasswordSource::obtain({}, problem);
    QVERIFY2(password, qPrintable(problem));
    QCOMPARE(password->view().toByteArray(), QByteArray(" from the environment\r"));
    // 5000 bytes is over the 4096-byte limit the file and pipe rows also keep.
    qputenv("QUORRIX_PASSWORD", QByteArray(5000, 'k'));
    QVERIFY(!PasswordSource::obtain({}, problem));
    QCOMPARE(problem, QStringLiteral("the password from QUORRIX_PASSWORD is too long: at most 4096 bytes are taken"));
    // Unset, so the variable cannot feed a password to tests that run later.
    qunsetenv("QUORRIX_PASSWORD");
}

void TestCliParts::theClassicFormatTakesCodePagePasswordsOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    // The Cyrillic word is written as UTF-8 bytes and read back as the first line of the file.
    writeAll(file, QString::fromUtf8("пароль\n").toUtf8());
    QString problem;
    const std::optional<PasswordBytes> password = PasswordSource::obtain({QFile::encodeName(file), file}, problem);
    QVERIFY(password);
    // With false, the bytes convert to text; with true, the next line shows the same password is
    // refused, and the message is checked.
    QCOMPARE(PasswordSource::toText(*password, false, problem), QString::fromUtf8("пароль"));
    QVERIFY(!PasswordSource::toText(*password, true, problem));
    QVERIFY(problem.startsWith(QStringLiteral("This password cannot be used to encrypt:")));
    QVERIFY(!problem.contains(u'\r'));
}

void TestCliParts::weakPasswordsAreNamedByTheEstimate()
{
    QString problem;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pw"));
    // Only the first line, "password1", is taken, so the long second line does not count toward
    // the estimate.
    writeAll(file, "password1\nZq9!xv correct horse battery staple\n");
    const std::optional<PasswordBytes> weak = PasswordSource::obtain({QFile::encodeName(file), file}, problem);
    QVERIFY(weak);
    QCOMPARE(PasswordSource::weakness(*weak), QStringLiteral("less than a second"));
    writeAll(file, "Zq9!xv correct horse battery staple\n");
    const std::optional<PasswordBytes> strong = PasswordSource::obtain({QFile::encodeName(file), file}, problem);
    QVERIFY(strong);
    // A password strong enough gives no weakness at all, not an empty string.
    QCOMPARE(PasswordSource::weakness(*strong), std::nullopt);
}

void TestCliParts::pathsExpandAsADrop()
{
    // A folder gives its own files first, then its subfolders'; "~" names and dot-files are left
    // out; a missing path and a name that is not UTF-8 are failure lines, and the rest goes on.
    QTemporaryDir dir;
    const QString root = dir.path();
    writeAll(root + QStringLiteral("/tree/b.txt"), "b");
    writeAll(root + QStringLiteral("/tree/sub/c.txt"), "c");
    writeAll(root + QStringLiteral("/tree/~lock.txt"), "~");
    writeAll(root + QStringLiteral("/tree/.hidden"), ".");
    writeAll(root + QStringLiteral("/single.txt"), "s");

    // Two temporary streams stand in for standard output and standard error, so everything
    // ConsoleOutput writes can be read back.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    QVERIFY(out && err);
    QStringList added;
    PathExpansion::Result result;
    {
        ConsoleOutput output(out, err);
        NoOpYielder yielder;
        RecordingReporter reporter;
        // Three paths, one of them missing and one a folder, plus one name kept as bytes. Each
        // file taken is handed to the lambda, in order.
        result = PathExpansion::expand(
            {root + QStringLiteral("/single.txt"), root + QStringLiteral("/missing"), root + QStringLiteral("/tree/")},
            {QByteArray("bad\xff")}, [&](const QString& path) { added << path; }, yielder, reporter, output);
        QVERIFY(reporter.reports.empty());
    }
    QVERIFY(result.completed);
    // Two failures: the missing path and the name that is not UTF-8. The tree's ~lock.txt and
    // .hidden are skipped without counting as failures.
    QCOMPARE(result.failures, 2);
    // tree/b.txt comes before tree/sub/c.txt, because a folder gives its own files before those of
    // its subfolders.
    QCOMPARE(added, (QStringList{root + QStringLiteral("/single.txt"), root + QStringLiteral("/tree/b.txt"),
                                 root + QStringLiteral("/tree/sub/c.txt")}));
    QVERIFY(drain(out).isEmpty());
    // The name that is not UTF-8 is reported before the missing path, even though the missing path
    // came earlier among the paths given.
    QCOMPARE(QString::fromUtf8(drain(err)),
             QStringLiteral("quorrix-cli: not added: \"bad\\xff\": Name is not valid UTF-8\n"
                            "quorrix-cli: %1/missing: No such file or directory\n")
                 .arg(root));
}

void TestCliParts::aStopSignalIsOnlyNoted()
{
    // The first signal is noted for the run to stop between files; the process goes on.
    StopSignals::install();
    QVERIFY(!StopSignals::requested());
    // std::raise runs the installed handler before returning, so the request can be checked at
    // once.
    std::raise(SIGTERM);
    QVERIFY(StopSignals::requested());
    QCOMPARE(StopSignals::requestedSignal(), SIGTERM);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCliParts)
#include "tst_cliparts.moc"
