// quorrix-cli run as a program: exit codes, status lines, round trips with and without hidden
// names, folder arguments, a stop by signal, and the leftovers of a killed replacement, which no
// folder listing may take for a user's file.

#include "batch/hiddenname.h"
#include "common/pathtext.h"
#include "common/temporaryname.h"
#include "common/yielder.h"
#include "fileio/filereplacement.h"
#include "intake/addfolder.h"
#include "recordingreporter.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <pty.h>
#include <termios.h>

namespace {

// Outcome of one run of the program. Every field keeps its default unless the program exited
// normally in time, so a hang, a crash or a failed terminal setup shows up as exitCode -1 with
// nothing captured.
struct Run
{
    // -1 means the run never ended normally; runClassic uses -2 for a run whose classic warning
    // was missing or repeated. No test expects either value, so both make the test's exit-code
    // check fail.
    int exitCode = -1;
    // Standard output split on '\n' with empty parts skipped, so a trailing newline or a blank
    // line adds no entry.
    QStringList lines;
    // Standard error as received, newlines included. For a terminal run it is the raw terminal
    // bytes, carriage returns and escape sequences included.
    QString errors;
};

// Builds the name that --names is expected to give a file by appending "_enc" to whatever
// HiddenName::hide returns. When hide returns nothing, the name cannot be hidden and the result is
// an empty string.
QString hiddenName(const QString& name)
{
    const std::optional<QString> hex = HiddenName::hide(name);
    return hex ? *hex + QStringLiteral("_enc") : QString();
}

// Lists only plain files, dot-files included and folders excluded, sorted by name. Tests compare
// it with exact lists to prove that nothing was renamed, added or left behind.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The line that every run encrypting in the classic format prints on stderr before anything else.
const QString ClassicWarning = QStringLiteral("quorrix-cli: warning: the classic format stores the password in the "
                                              "file: it hides files from casual viewing only\n");

// The first eight bytes the tests expect of a file in the strong format. The length is passed
// explicitly so the array holds exactly these bytes and no terminating NUL.
const QByteArray StrongMagic("\x89QRX\r\n\x1a\n", 8);

// Bytes that can't be mistaken for an encrypted file.
QByteArray someBytes(int size, char seed)
{
    // Every byte is written by the loop below, so the buffer does not need to start initialised.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Byte i is seed + 7*i, truncated to a char. For example, seed 'a' (97) gives 97, 104, 111
        // and so on. Because 7 and 256 share no factor, the pattern only repeats after 256 bytes.
        bytes[i] = static_cast<char>(seed + i * 7);
    }
    return bytes;
}

} // namespace

// Each private slot is a Qt Test case. A slot ending in _data supplies rows to the slot of the
// same name, and init runs before every case, so each case starts in a fresh empty folder with
// standard output on a pipe.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void quietPrintsFailuresOnly();
    void doubleDashEndsOptions();
    void strongWritesTheStrongFormat();
    void formatChoice_data();
    void formatChoice();
    void progressLineOnlyOnATerminal_data();
    void progressLineOnlyOnATerminal();
    void roundTripThroughEnvironmentAndPasswordFile();
    void statusLineForEveryFile();
    void namesCannotForgeLines();
    void nullRecordsCarryRawPaths();
    void noPasswordSource();
    void namesAreHiddenAndRestored();
    void wrongPasswordChangesNothing();
    void decryptingNeverDeletesTheFileWithTheRealName_data();
    void decryptingNeverDeletesTheFileWithTheRealName();
    void hidingNeverReplacesAnOlderEncryptedVersion();
    void aUsersEncNameKeepsItsName_data();
    void aUsersEncNameKeepsItsName();
    void twoRunsAtOnceLoseNothing();
    void folderArgumentsExpandAsADrop();
    void emptyFolderAddsNoFiles();
    void exitCodes_data();
    void exitCodes();
    void standardOutputThatCannotBeWrittenFails_data();
    void standardOutputThatCannotBeWrittenFails();
    void aSignalLeavesTheFileInHandAsItWas();
    void temporaryNames_data();
    void temporaryNames();
    void leftoverTemporaryFilesAreNeverListed();

private:
    // Starts quorrix-cli without waiting for it and returns the process, parented to this object.
    // Callers hold it in a unique_ptr, so it is deleted when they are done. A terminal of -1
    // leaves stderr on the usual pipe.
    QProcess* start(const QStringList& arguments, const std::optional<QString>& password = std::nullopt,
                    int terminal = -1);
    // Runs the program in its own session, so that it has no terminal to ask on.
    Run run(const QStringList& arguments, const std::optional<QString>& password = std::nullopt);
    // The same with stderr on a pseudo-terminal; `errors` is what the terminal received.
    Run runOnTerminal(const QStringList& arguments, const QString& password);
    // A run with --classic: its warning must come first on stderr, once; `errors` is what follows.
    Run runClassic(const QStringList& arguments, const std::optional<QString>& password, bool terminal = false);
    // Gives the absolute path of a name inside this case's temporary folder. These are the paths
    // the program receives and prints back in its lines.
    QString pathOf(const QString& name) const { return m_dir->filePath(name); }

    // Replaced in init before every case. The previous QTemporaryDir is destroyed then, and by
    // default that removes the folder and everything left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the program's standard output goes; empty: a pipe the test reads.
    QString m_outputFile;
};

// Sets up a clean state for the next case: a new folder, and standard output back on a pipe.
void TestCli::init()
{
    // Assigning the new folder destroys the last case's folder, so leftovers from one case can
    // never show up in another case's listings.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only standardOutputThatCannotBeWrittenFails sets an output file. Clearing it here keeps that
    // redirection from leaking into later cases.
    m_outputFile.clear();
}

// Builds the child's environment and standard streams, then starts the program from the binary
// folder.
QProcess* TestCli::start(const QStringList& arguments, const std::optional<QString>& password, int terminal)
{
    // QUORRIX_BIN_DIR chooses where the program lives. Without it, the program is looked for in
    // ../bin next to the test executable.
    QString folder = qEnvironmentVariable("QUORRIX_BIN_DIR");
    if (folder.isEmpty()) {
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
    }
    // The parent makes Qt delete the process with the test object. Deleting it earlier through a
    // unique_ptr is also fine, because a QObject detaches from its parent when deleted.
    auto* process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Any inherited QUORRIX_PASSWORD is removed first, so the child sees exactly the password the
    // case passes. With nullopt the child sees none at all, which is what noPasswordSource relies
    // on.
    environment.remove(QStringLiteral("QUORRIX_PASSWORD"));
    if (password) {
        environment.insert(QStringLiteral("QUORRIX_PASSWORD"), *password);
    }
    process->setProcessEnvironment(environment);
    // This runs in the child after fork and before exec. setsid gives the program a new session
    // with no controlling terminal, so it has nowhere to prompt. When a terminal is given, dup2
    // puts that pty onto stderr in place of Qt's pipe.
    process->setChildProcessModifier([terminal] {
        ::setsid();
        if (terminal >= 0) {
            ::dup2(terminal, STDERR_FILENO);
        }
    });
    // Standard input is the null device, so any read from it sees end of input at once and the
    // program can never wait on it.
    process->setStandardInputFile(QProcess::nullDevice());
    // With an output file set, standard output goes there, and readAllStandardOutput returns
    // nothing for that run.
    if (!m_outputFile.isEmpty()) {
        process->setStandardOutputFile(m_outputFile);
    }
    // The start is asynchronous. Each caller waits for the process to finish, or to start, before
    // looking at the results.
    process->start(folder + QStringLiteral("/quorrix-cli"), arguments);
    return process;
}

// Runs the program with stderr on the pty, reads the terminal's bytes from the controlling end,
// and returns them as errors. Standard output stays on the usual pipe.
Run TestCli::runOnTerminal(const QStringList& arguments, const QString& password)
{
    // Both descriptors start at -1. If openpty fails, the default Run with exitCode -1 is
    // returned, which fails the caller's exit-code check.
    int controller = -1;
    int terminal = -1;
    Run result;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
        return result;
    }
    // Bytes pass as written ("\n" stays "\n"), on a terminal 100 columns wide.
    termios settings = {};
    ::tcgetattr(terminal, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(terminal, TCSANOW, &settings);
    // A window of 24 rows is set along with the width. The ioctl below applies this size to the
    // terminal that becomes the program's stderr.
    winsize size = {};
    size.ws_col = 100;
    size.ws_row = 24;
    ::ioctl(terminal, TIOCSWINSZ, &size);
    ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);

    // The terminal descriptor is open in this process, so the forked child inherits it, and the
    // child modifier copies it onto STDERR_FILENO.
    std::unique_ptr<QProcess> process(start(arguments, password, terminal));
    QByteArray shown;
    // Reads everything the terminal currently holds. The controlling end was made non-blocking, so
    // read returns -1 once nothing is waiting, and the loop ends instead of blocking.
    const auto drainTerminal = [&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(controller, buffer, sizeof(buffer))) > 0;) {
            shown.append(buffer, got);
        }
    };
    // Caps the whole run at 60 seconds. The loop below checks for exit every 10 ms and empties the
    // terminal between checks.
    QElapsedTimer waited;
    waited.start();
    // Read while it runs, so that a full terminal buffer never holds the program up.
    while (!process->waitForFinished(10) && waited.elapsed() < 60000) {
        drainTerminal();
    }
    // A last read picks up bytes the program wrote just before it exited. Both ends are then
    // closed, because nothing else uses them.
    drainTerminal();
    ::close(terminal);
    ::close(controller);
    // A run still going after 60 seconds, or one ended by a crash, returns exitCode -1. When the
    // unique_ptr goes out of scope, deleting a QProcess that is still running kills it.
    if (process->state() != QProcess::NotRunning || process->exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process->exitCode();
    // Output is read only after the exit. Standard output still goes through Qt's pipe; only
    // stderr was moved to the terminal.
    result.lines = QString::fromUtf8(process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Because the terminal is in raw mode, these are exactly the bytes the program wrote: "\r",
    // "\033[K" and "\n" arrive unchanged.
    result.errors = QString::fromUtf8(shown);
    return result;
}

// Runs the program with both output streams on pipes and waits up to 60 seconds. A timeout or
// crash returns the default Run, with exitCode -1.
Run TestCli::run(const QStringList& arguments, const std::optional<QString>& password)
{
    std::unique_ptr<QProcess> process(start(arguments, password));
    Run result;
    if (!process->waitForFinished(60000) || process->exitStatus() != QProcess::NormalExit) {
        return result;
    }
    result.exitCode = process->exitCode();
    result.lines = QString::fromUtf8(process->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Everything the program wrote to stderr, kept whole. Tests compare it exactly, newlines
    // included.
    result.errors = QString::fromUtf8(process->readAllStandardError());
    return result;
}

// Runs with --classic as the first argument and checks that the classic warning is the first text
// on stderr and appears exactly once. The warning is then cut off, so callers compare only the
// failure lines.
Run TestCli::runClassic(const QStringList& arguments, const std::optional<QString>& password, bool terminal)
{
    const QStringList classic = QStringList{QStringLiteral("--classic")} + arguments;
    // runOnTerminal takes a plain QString, so a missing password becomes an empty string. start
    // then still sets QUORRIX_PASSWORD, to an empty value, rather than leaving it unset.
    Run result = terminal ? runOnTerminal(classic, password.value_or(QString())) : run(classic, password);
    // Checking the count as well as the start catches a warning printed a second time later in the
    // run, for example once per file.
    if (!result.errors.startsWith(ClassicWarning) || result.errors.count(ClassicWarning) != 1) {
        qWarning() << "the classic format's warning is not the first line, once:" << result.errors;
        // -2 matches no expected exit code, so the calling case fails at its exit-code check, with
        // the qWarning above explaining why.
        result.exitCode = -2;
        return result;
    }
    // Removes exactly the warning's length from the front, so an otherwise silent classic run
    // leaves errors empty.
    result.errors.remove(0, ClassicWarning.size());
    return result;
}

// Each row pairs arguments that must be rejected with the exact reason the program must print
// after "quorrix-cli: ".
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    const QString neverOnTheCommandLine = QStringLiteral(
        "the password is never taken from the command line; use --password-file, QUORRIX_PASSWORD or the prompt");
    QTest::newRow("nothing") << QStringList() << "missing command: encrypt, decrypt or verify";
    QTest::newRow("only options") << QStringList{"-q", "--names"} << "missing command: encrypt, decrypt or verify";
    QTest::newRow("no path") << QStringList{"encrypt"} << "no PATH given";
    QTest::newRow("names but no path") << QStringList{"--names", "encrypt"} << "no PATH given";
    QTest::newRow("unknown command") << QStringList{"scramble", "f"} << "unknown command scramble: encrypt, decrypt or verify";
    // After "--", the first word is taken as the command, so "--names" is an unknown command here
    // rather than the option.
    QTest::newRow("command after --") << QStringList{"--", "--names", "f"}
                                      << "unknown command --names: encrypt, decrypt or verify";
    QTest::newRow("unknown option") << QStringList{"--fast", "encrypt", "f"} << "unknown option --fast";
    // Options are parsed wherever they appear, so an unknown one after the paths is rejected just
    // like one before the command.
    QTest::newRow("unknown option after the paths") << QStringList{"encrypt", "f", "--fast"} << "unknown option --fast";
    QTest::newRow("unknown short option") << QStringList{"-x", "encrypt", "f"} << "unknown option -x";
    // Short options may be grouped. "q" is accepted, and the reason names only the first unknown
    // letter, "z".
    QTest::newRow("unknown letter among short ones") << QStringList{"-qz", "encrypt", "f"} << "unknown option -z";
    QTest::newRow("flag with a value") << QStringList{"--names=yes", "encrypt", "f"} << "--names takes no value";
    // The formats conflict even when the two options sit on opposite sides of the command word.
    QTest::newRow("both formats") << QStringList{"--strong", "encrypt", "--classic", "f"}
                                  << "--classic and --strong choose different formats; give one of them";
    // Both the separate form and the "=" form are refused with the same advice, whatever value
    // follows.
    QTest::newRow("password on the command line")
        << QStringList{"--password", "x", "encrypt", "f"} << neverOnTheCommandLine;
    QTest::newRow("password joined to its option")
        << QStringList{"encrypt", "--password=x", "f"} << neverOnTheCommandLine;
    QTest::newRow("password file without path")
        << QStringList{"encrypt", "f", "--password-file"} << "--password-file needs a PATH";
    // The reason ends with the system's text for the failed open, here the one for ENOENT.
    QTest::newRow("unreadable password file")
        << QStringList{"--password-file", "/nonexistent/pw", "encrypt", "f"}
        << "cannot read the password file /nonexistent/pw: No such file or directory";
}

// Every row must fail with exit code 2, print nothing on stdout and leave the file "f" unchanged.
void TestCli::usageErrors()
{
    // One line with the reason; a hint to --help when the arguments themselves are wrong.
    QFETCH(QStringList, arguments);
    // A password is always supplied through the environment, so a row can only fail because of its
    // arguments, never for want of a password.
    QFETCH(QString, reason);
    writeAll(pathOf(QStringLiteral("f")), "content");
    const Run result = run(arguments, QStringLiteral("secret"));
    // Exit code 2 is for usage problems. Runs that fail on individual files exit with 1 instead,
    // as the other cases show.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.lines.isEmpty());
    QString expected = QStringLiteral("quorrix-cli: ") + reason + u'\n';
    // Only the unreadable password file row starts with "cannot read". Its arguments are well
    // formed, so no --help hint follows the reason.
    if (!reason.startsWith(QLatin1String("cannot read"))) {
        expected += QStringLiteral("Try 'quorrix-cli --help'.\n");
    }
    QCOMPARE(result.errors, expected);
    // The file still holds its plain text, which shows the program stopped before touching any
    // path.
    QCOMPARE(readAll(pathOf(QStringLiteral("f"))), QByteArray("content"));
}

// Checks --help and --version: both exit 0, print only to stdout, and act even when no command is
// given.
void TestCli::helpAndVersion()
{
    // Either wins over a missing command, and says nothing on stderr.
    Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.errors.isEmpty());
    // The usage synopsis takes two lines. The second is indented, which is why it is compared
    // after trimming.
    QCOMPARE(result.lines.value(0),
             QStringLiteral("Usage: quorrix-cli [-q] [--names] [--strong|--classic] [--allow-costly-files] [--null]"));
    QCOMPARE(result.lines.value(1).trimmed(), QStringLiteral("[--password-file PATH] [--] encrypt|decrypt PATH..."));
    const QString text = result.lines.join(u'\n');
    // Every option must be named somewhere in the help text. The failure message names the option
    // that is missing.
    for (const char* option : {"-q, --quiet", "--names", "--strong", "--classic", "--allow-costly-files", "--null",
                               "--password-file PATH", "--help", "--version"}) {
        QVERIFY2(text.contains(QLatin1String(option)), option);
    }
    // -h followed by a command still prints the help instead of running the command.
    QCOMPARE(run({QStringLiteral("-h"), QStringLiteral("encrypt")}).lines.value(0), result.lines.value(0));

    result = run({QStringLiteral("--version")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.errors.isEmpty());
    // The expected line is made by joining string literals at compile time, so QUORRIX_VERSION has
    // to be a string literal.
    QCOMPARE(result.lines, QStringList{QStringLiteral("quorrix-cli " QUORRIX_VERSION)});
}

// Checks that with -q a mixed run prints only its failure lines, and a fully successful run prints
// nothing at all.
void TestCli::quietPrintsFailuresOnly()
{
    const QString plain = pathOf(QStringLiteral("plain.txt"));
    const QString encrypted = pathOf(QStringLiteral("encrypted.txt"));
    writeAll(plain, "plain");
    // Contents starting "ENC" like this are refused as already encrypted. Only the refusal is
    // printed, and it turns the exit code to 1.
    writeAll(encrypted, "ENC1_00");

    Run result =
        runClassic({QStringLiteral("-q"), QStringLiteral("encrypt"), plain, encrypted}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(result.errors, "quorrix-cli: " + encrypted + ": This file is already encrypted.\n");
    // The refusal of one file does not stop the run: the other file was still encrypted.
    QVERIFY(readAll(plain).startsWith("ENC"));

    // A run where everything succeeds says nothing at all.
    result = run({QStringLiteral("decrypt"), plain, QStringLiteral("--quiet")}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.lines.isEmpty());
    QVERIFY(result.errors.isEmpty());
    QCOMPARE(readAll(plain), QByteArray("plain"));
}

// Checks that "--" ends option parsing, so files named like options are processed as paths.
void TestCli::doubleDashEndsOptions()
{
    // Files named like options, given relative to the working folder as a user would type them.
    const QStringList names{QStringLiteral("-x"), QStringLiteral("--names"), QStringLiteral("-q"), QStringLiteral("-")};
    for (const QString& name : names) {
        writeAll(pathOf(name), name.toUtf8());
    }
    // The child inherits the test's current folder. The old folder is restored before any check,
    // because a failing QCOMPARE returns at once and would leave it changed for the cases that
    // follow.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const Run encrypted =
        runClassic(QStringList{QStringLiteral("encrypt"), QStringLiteral("--")} + names, QStringLiteral("secret"));
    // "-q" before "--" is the option; the command itself may follow "--".
    const Run decrypted =
        run(QStringList{QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral("decrypt")} + names,
            QStringLiteral("secret"));
    QVERIFY(QDir::setCurrent(before));

    QCOMPARE(encrypted.exitCode, 0);
    QStringList expected;
    for (const QString& name : names) {
        expected << name + QStringLiteral(": Done Encrypting.");
    }
    // Status lines repeat each path exactly as it was given, relative here, in argument order.
    QCOMPARE(encrypted.lines, expected);
    QVERIFY(encrypted.errors.isEmpty());
    QCOMPARE(decrypted.exitCode, 0);
    QVERIFY(decrypted.lines.isEmpty());
    QVERIFY(decrypted.errors.isEmpty());
    // "--names" after "--" hid no name.
    QStringList sorted = names;
    sorted.sort();
    // Exactly the four names remain, so no name was hidden and no ".qrx" name or other extra file
    // was left behind.
    QCOMPARE(filesIn(m_dir->path()), sorted);
    for (const QString& name : names) {
        // Each file is back to its own name as content, which proves decryption restored every one
        // of them.
        QCOMPARE(readAll(pathOf(name)), name.toUtf8());
    }
}

// Checks the strong format: it is written with the expected leading bytes, renamed with ".qrx",
// and read back by decrypt.
void TestCli::strongWritesTheStrongFormat()
{
    const QString file = pathOf(QStringLiteral("strong.txt"));
    const QString marked = file + QStringLiteral(".qrx");
    writeAll(file, "strong content");
    Run result = run({QStringLiteral("--strong"), QStringLiteral("encrypt"), file}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    // The status line reports only the new file name, not the whole new path.
    QCOMPARE(result.lines, QStringList{file + QStringLiteral(": Done Encrypting. New name: strong.txt.qrx")});
    QVERIFY(readAll(marked).startsWith(StrongMagic));

    // Decrypting takes the file back whatever its format, with or without the option, and drops
    // the ".qrx" again.
    result = run({QStringLiteral("decrypt"), QStringLiteral("--strong"), marked}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList{marked + QStringLiteral(": Done Decrypting. New name: strong.txt")});
    QCOMPARE(readAll(file), QByteArray("strong content"));
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("strong.txt")});

    // The strong format takes a password the classic one cannot store.
    result = run({QStringLiteral("--strong"), QStringLiteral("encrypt"), file}, QString::fromUtf8("пароль"));
    QCOMPARE(result.exitCode, 0);
    QVERIFY(readAll(marked).startsWith(StrongMagic));
}

// One row per option set. "classic" says whether the set chooses the classic format.
void TestCli::formatChoice_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("classic");
    QTest::newRow("default") << QStringList() << false;
    QTest::newRow("--strong") << QStringList{"--strong"} << false;
    QTest::newRow("quiet") << QStringList{"-q"} << false;
    QTest::newRow("--classic") << QStringList{"--classic"} << true;
    QTest::newRow("--classic, quiet") << QStringList{"-q", "--classic"} << true;
}

// Encrypts and then decrypts one file with each option set, checking its name, leading bytes and
// stderr at each step.
void TestCli::formatChoice()
{
    // The strong format unless --classic asks for the other, which says each time what it is worth,
    // even with -q; decrypting takes each file in its own format and warns of nothing.
    QFETCH(QStringList, options);
    QFETCH(bool, classic);
    const bool quiet = options.contains(QStringLiteral("-q"));
    // Strong enough that no warning about the password comes with it.
    const QString password = QStringLiteral("Tq8#vLm2!xR7wZp4&kD0");
    const QString file = pathOf(QStringLiteral("f"));
    // The classic format keeps the file's name; the strong one adds ".qrx".
    const QString now = classic ? file : file + QStringLiteral(".qrx");
    writeAll(file, "content");

    const Run result = run(options + QStringList{QStringLiteral("encrypt"), file}, password);
    QCOMPARE(result.exitCode, 0);
    // With --classic the warning is the whole of stderr, and it is still printed when -q is given.
    QCOMPARE(result.errors, classic ? ClassicWarning : QString());
    QStringList lines{file + (classic ? QStringLiteral(": Done Encrypting.")
                                      : QStringLiteral(": Done Encrypting. New name: f.qrx"))};
    // -q removes the success line and nothing else.
    QCOMPARE(result.lines, quiet ? QStringList() : lines);
    // Exactly one file is left, under its new name, so the plain original did not survive next to
    // the encrypted one.
    QCOMPARE(filesIn(m_dir->path()), QStringList{QFileInfo(now).fileName()});
    QVERIFY(readAll(now).startsWith(classic ? QByteArray("ENC") : StrongMagic));

    // Decrypting uses the same options, --classic included, and its stderr must stay empty, so the
    // warning is only about encrypting.
    const Run back = run(options + QStringList{QStringLiteral("decrypt"), now}, password);
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.errors, QString());
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("f")});
    QCOMPARE(readAll(file), QByteArray("content"));
}

// Each row chooses where stderr goes and whether -q is given. Only an unquiet run on a terminal
// should draw the progress line.
void TestCli::progressLineOnlyOnATerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("terminal") << true << false;
    QTest::newRow("terminal, quiet") << true << true;
    QTest::newRow("pipe") << false << false;
}

// The refused file comes first in the arguments, so its failure line lands in the middle of the
// progress drawing.
void TestCli::progressLineOnlyOnATerminal()
{
    // A refused file first, so that a failure line has to take the progress line's place; then a
    // file large enough for the cipher to report progress on the way.
    QFETCH(bool, terminal);
    QFETCH(bool, quiet);
    const QString encrypted = pathOf(QStringLiteral("encrypted.txt"));
    const QString large = pathOf(QStringLiteral("large.bin"));
    writeAll(encrypted, "ENC1_00");
    // 3 << 20 is 3,145,728 bytes, which the progress line shows as "3.0 MiB".
    writeAll(large, someBytes(3 << 20, 'l'));
    QStringList arguments{QStringLiteral("encrypt"), encrypted, large};
    if (quiet) {
        arguments.prepend(QStringLiteral("-q"));
    }
    // With terminal set, runClassic goes through runOnTerminal, so errors holds the terminal's raw
    // bytes.
    const Run result = runClassic(arguments, QStringLiteral("secret"), terminal);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines, quiet ? QStringList() : QStringList{large + QStringLiteral(": Done Encrypting.")});
    const QString failure = "quorrix-cli: " + encrypted + ": This file is already encrypted.\n";
    // On a pipe, and with -q, no progress is drawn: stderr carries only the failure line.
    if (!terminal || quiet) {
        QCOMPARE(result.errors, failure);
        return;
    }
    // The line is drawn at once, cleared before the failure line, drawn again and cleared at the end.
    const QString clear = QStringLiteral("\r\033[K");
    // The first draw counts 0 files and the total of both files. The refused file's 7 bytes are
    // too small to change "3.0 MiB".
    QVERIFY2(result.errors.startsWith(QStringLiteral("\r0 of 2 files, 0 B of 3.0 MiB\033[K")),
             qPrintable(result.errors));
    // After the refusal the line is redrawn with 1 of 2 files done. The 7 bytes of "ENC1_00"
    // already count as processed.
    QVERIFY2(result.errors.contains(clear + failure + QStringLiteral("\r1 of 2 files, 7 B of 3.0 MiB\033[K")),
             qPrintable(result.errors));
    QVERIFY(result.errors.endsWith(clear));
    // Every other text on the terminal is a redraw of the one line.
    const QStringList draws = result.errors.split(failure).join(QString()).split(u'\r', Qt::SkipEmptyParts);
    for (const QString& draw : draws) {
        QVERIFY2(draw == QLatin1String("\033[K") ||
                     (draw.contains(QLatin1String(" of 2 files, ")) && draw.endsWith(QLatin1String("\033[K"))),
                 qPrintable(draw));
    }
}

// Encrypts two files with the password in the environment, then decrypts them with a password file
// that has to override a wrong environment password.
void TestCli::roundTripThroughEnvironmentAndPasswordFile()
{
    const QString first = pathOf(QStringLiteral("one.txt"));
    const QString second = pathOf(QStringLiteral("two words.bin"));
    writeAll(first, "first file\n");
    // 5000 bytes, each 0x7f, as binary content.
    writeAll(second, QByteArray(5000, '\x7f'));

    Run result = runClassic({QStringLiteral("encrypt"), first, second}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList({first + ": Done Encrypting.", second + ": Done Encrypting."}));
    // Both files start with the same prefix even though their contents differ, so the prefix
    // depends on the password, not on the data.
    QVERIFY(readAll(first).startsWith("ENC14_83879D7093898C"));
    QVERIFY(readAll(second).startsWith("ENC14_83879D7093898C"));
    QVERIFY(result.errors.isEmpty()); // "Done." is not printed

    // The password file wins over the environment; a Windows line end is not part of it.
    const QString passwordFile = pathOf(QStringLiteral("pw"));
    // Only the first line counts as the password, and its "\r" is dropped, so it reads as "secret"
    // and the second line is ignored.
    writeAll(passwordFile, "secret\r\nsecond line\n");
    result = run({QStringLiteral("--password-file"), passwordFile, QStringLiteral("decrypt"), first, second},
                 QStringLiteral("wrong"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList({first + ": Done Decrypting.", second + ": Done Decrypting."}));
    QCOMPARE(readAll(first), QByteArray("first file\n"));
    QCOMPARE(readAll(second), QByteArray(5000, '\x7f'));
}

// Checks that every file gets exactly one line: successes on stdout, failures on stderr, each with
// its own reason.
void TestCli::statusLineForEveryFile()
{
    const QString plain = pathOf(QStringLiteral("plain.txt"));
    const QString encrypted = pathOf(QStringLiteral("already.txt"));
    const QString empty = pathOf(QStringLiteral("empty.txt"));
    const QString missing = pathOf(QStringLiteral("missing.txt"));
    writeAll(plain, "plain");
    // A file starting with the classic prefix is treated as already encrypted, even though its
    // tail "xyz" is not valid data.
    writeAll(encrypted, "ENC14_83879D7093898Cxyz");
    // An empty file cannot be encrypted or decrypted. It gets an error line of its own.
    writeAll(empty, QByteArray());

    // A missing path is named when the arguments are read; the others as the run finishes each.
    // Failures and refusals go to stderr, in the same order.
    Run result = runClassic({QStringLiteral("encrypt"), encrypted, missing, empty, plain}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines, QStringList({plain + ": Done Encrypting."}));
    // The missing file comes first even though it was the second argument, because missing paths
    // are reported before any file is processed.
    QCOMPARE(result.errors, "quorrix-cli: " + missing + ": No such file or directory\n" + "quorrix-cli: " + encrypted +
                                ": This file is already encrypted.\n" + "quorrix-cli: " + empty +
                                ": Error occured while encrypting this file: The file is empty.\n");
    QCOMPARE(readAll(encrypted), QByteArray("ENC14_83879D7093898Cxyz"));

    const QByteArray encryptedPlain = readAll(plain);
    // The wrong password is reported on the encrypted file, and the empty file still gets its own
    // error line.
    result = run({QStringLiteral("decrypt"), plain, empty}, QStringLiteral("other"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(result.errors, "quorrix-cli: " + plain + ": Invalid Decrypt Password.\n" + "quorrix-cli: " + empty +
                                ": Error occured while decrypting this file: The file is empty.\n");
    // A failed decryption leaves the encrypted bytes exactly as they were.
    QCOMPARE(readAll(plain), encryptedPlain);

    writeAll(plain, "not encrypted");
    // Decrypting a file that is not encrypted is refused with exit code 1.
    result = run({QStringLiteral("decrypt"), plain}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(result.errors, "quorrix-cli: " + plain + ": This file is not encrypted.\n");
}

// Checks that names containing control characters or a backslash are printed quoted and escaped,
// so no name can move the cursor or start a new output line.
void TestCli::namesCannotForgeLines()
{
    // One name moves the cursor up and wipes the line above, one would print a line of its own.
    const QString wiping = QStringLiteral("a\x1b[1A\x1b[2K\rimportant.doc");
    const QString forging = QStringLiteral("x.txt: Done Encrypting.\nimportant.doc");
    // In C++ source "\\" is one backslash, so this file name contains a single backslash.
    const QString refused = QStringLiteral("old\\one.txt");
    const QString plain = QStringLiteral("plain.txt");
    for (const QString& name : {wiping, forging, plain}) {
        writeAll(pathOf(name), "plain");
    }
    writeAll(pathOf(refused), "ENC14_83879D7093898Cxyz");

    // "gone\t" does not exist, so it fails with a name that has to be escaped.
    const Run result = runClassic({QStringLiteral("encrypt"), pathOf(wiping), pathOf(forging), pathOf(refused),
                                   pathOf(plain), pathOf(QStringLiteral("gone\t"))},
                                  QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    const QString folder = m_dir->path();
    // Each printed as a C string literal, one line for one file.
    QCOMPARE(result.lines,
             (QStringList{u'"' + folder + QStringLiteral("/a\\e[1A\\e[2K\\rimportant.doc\": Done Encrypting."),
                          u'"' + folder +
                              QStringLiteral("/x.txt: Done Encrypting.\\nimportant.doc\": Done Encrypting."),
                          pathOf(plain) + QStringLiteral(": Done Encrypting.")}));
    // In the expected string a backslash is doubled twice: the output shows "\\", which stands for
    // the one backslash in the name.
    QCOMPARE(result.errors,
             QStringLiteral("quorrix-cli: \"%1/gone\\t\": No such file or directory\n"
                            "quorrix-cli: \"%1/old\\\\one.txt\": This file is already encrypted.\n")
                 .arg(folder));
}

// Checks that with --null each line becomes three NUL-ended fields that carry the path bytes
// unquoted, on both stdout and stderr.
void TestCli::nullRecordsCarryRawPaths()
{
    const QString wiping = QStringLiteral("a\x1b[2K\rimportant.doc");
    const QString forging = QStringLiteral("two\nlines.txt");
    const QString refused = QStringLiteral("refused\n.txt");
    writeAll(pathOf(wiping), "plain");
    writeAll(pathOf(forging), "plain");
    writeAll(pathOf(refused), "ENC14_83879D7093898Cxyz");

    // --names is on, so the successful files are renamed. The order is wiping, refused, forging,
    // then a missing file.
    std::unique_ptr<QProcess> process(start({QStringLiteral("--null"), QStringLiteral("--names"),
                                             QStringLiteral("--classic"), QStringLiteral("encrypt"), pathOf(wiping),
                                             pathOf(refused),
                                             pathOf(forging), pathOf(QStringLiteral("gone"))},
                                            QStringLiteral("secret")));
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitCode(), 1);
    // PATH, STATUS, NEW PATH, each ended by NUL; the paths as their bytes, never quoted.
    const auto record = [](const QString& path, const QString& status, const QString& newPath) {
        return path.toUtf8() + '\0' + status.toUtf8() + '\0' + newPath.toUtf8() + '\0';
    };
    // Only successes appear on stdout. The third field is each file's hidden path, because --names
    // renamed them.
    QCOMPARE(process->readAllStandardOutput(),
             record(pathOf(wiping), QStringLiteral("Done Encrypting."), pathOf(hiddenName(wiping))) +
                 record(pathOf(forging), QStringLiteral("Done Encrypting."), pathOf(hiddenName(forging))));
    // The classic format's warning concerns no file: its PATH is empty.
    QCOMPARE(process->readAllStandardError(),
             record(QString(), ClassicWarning.mid(13).chopped(1), QString()) +
                 record(pathOf(QStringLiteral("gone")), QStringLiteral("No such file or directory"), QString()) +
                 record(pathOf(refused), QStringLiteral("This file is already encrypted."), QString()));
    const QStringList files = filesIn(m_dir->path());
    // Compared as sets, so the check does not depend on how the hidden names sort against
    // "refused\n.txt".
    QCOMPARE(QSet<QString>(files.begin(), files.end()),
             (QSet<QString>{hiddenName(wiping), hiddenName(forging), refused}));
}

// Checks that with no environment password, no password file and no terminal to ask on, the
// program exits with 2 and touches nothing.
void TestCli::noPasswordSource()
{
    const QString file = pathOf(QStringLiteral("f"));
    writeAll(file, "content");
    // No password goes to start, and setsid leaves the program without a controlling terminal.
    const Run result = run({QStringLiteral("encrypt"), file});
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.errors.contains(QStringLiteral("no password")));
    QCOMPARE(readAll(file), QByteArray("content"));
}

// Checks that --names renames a file only when its name can be hidden, and that decrypting
// restores such names by itself.
void TestCli::namesAreHiddenAndRestored()
{
    // A name of the code page is hidden; one outside it can't come back from its hex form and is
    // kept; a name ending in "_enc" that this program did not make is not "restored".
    const QString report = QStringLiteral("report café.txt");
    const QString cyrillic = QStringLiteral("отчёт.txt");
    const QString notes = QStringLiteral("notes_enc");
    const QByteArray reportBytes = someBytes(1200, 'a');
    const QByteArray cyrillicBytes = someBytes(10, 'b');
    const QByteArray notesBytes = someBytes(700, 'c');
    writeAll(pathOf(report), reportBytes);
    writeAll(pathOf(cyrillic), cyrillicBytes);
    writeAll(pathOf(notes), notesBytes);
    const QString hidden = hiddenName(report);
    // The name has to be hideable, or the expected hidden name would be empty and the checks below
    // would compare against "".
    QVERIFY(!hidden.isEmpty());

    Run result = runClassic(
        {QStringLiteral("encrypt"), QStringLiteral("--names"), pathOf(report), pathOf(cyrillic), pathOf(notes)},
        QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    // A renamed file's line names its new name.
    QCOMPARE(result.lines, QStringList({pathOf(report) + ": Done Encrypting. New name: " + hidden,
                                        pathOf(cyrillic) + ": Done Encrypting. Name kept: it cannot be hidden.",
                                        pathOf(notes) + ": Done Encrypting. Name kept: not a name this program hid."}));
    // The cyrillic file and "notes_enc" keep their names, and the report now has only its hidden
    // name.
    QCOMPARE(filesIn(m_dir->path()), QStringList({hidden, notes, cyrillic}));
    QVERIFY(readAll(pathOf(hidden)).startsWith("ENC"));

    // Decrypting restores the hidden name without being asked to.
    result =
        run({QStringLiteral("decrypt"), pathOf(hidden), pathOf(cyrillic), pathOf(notes)}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList({pathOf(hidden) + ": Done Decrypting. New name: " + report,
                                        pathOf(cyrillic) + ": Done Decrypting.",
                                        pathOf(notes) + ": Done Decrypting. Name kept: not a name this program hid."}));
    // The report is back under its real name, and the other two names never changed.
    QCOMPARE(filesIn(m_dir->path()), QStringList({notes, report, cyrillic}));
    QCOMPARE(readAll(pathOf(report)), reportBytes);
    QCOMPARE(readAll(pathOf(cyrillic)), cyrillicBytes);
    QCOMPARE(readAll(pathOf(notes)), notesBytes);

    // --names with decrypt does not hide the names of files that were never hidden.
    result = runClassic({QStringLiteral("encrypt"), pathOf(report)}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    // --names on decrypt still decrypts the file but does not rename it.
    result = run({QStringLiteral("--names"), QStringLiteral("decrypt"), pathOf(report)}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readAll(pathOf(report)), reportBytes);
}

// Checks that decrypting with the wrong password leaves both the hidden name and the encrypted
// bytes untouched.
void TestCli::wrongPasswordChangesNothing()
{
    const QString name = QStringLiteral("letter.txt");
    writeAll(pathOf(name), "dear reader");
    const Run hiding =
        runClassic({QStringLiteral("--names"), QStringLiteral("encrypt"), pathOf(name)}, QStringLiteral("right"));
    QCOMPARE(hiding.exitCode, 0);
    const QString hidden = pathOf(hiddenName(name));
    const QByteArray encrypted = readAll(hidden);

    const Run result = run({QStringLiteral("decrypt"), hidden}, QStringLiteral("wrong"));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.errors, "quorrix-cli: " + hidden + ": Invalid Decrypt Password.\n");
    // No file with the real name appeared, and the hidden file is still the only file.
    QCOMPARE(filesIn(m_dir->path()), QStringList({hiddenName(name)}));
    QCOMPARE(readAll(hidden), encrypted);
}

// The only variable is whether the hidden encrypted file can be written.
void TestCli::decryptingNeverDeletesTheFileWithTheRealName_data()
{
    QTest::addColumn<bool>("readOnly"); // the hidden file
    QTest::newRow("hidden file writable") << false;
    QTest::newRow("hidden file read-only") << true;
}

// Recreates the real name with new content after hiding, then decrypts the hidden copy. The new
// content must survive in both variants.
void TestCli::decryptingNeverDeletesTheFileWithTheRealName()
{
    // echo old > report.txt; encrypt --names; echo "new, only copy" > report.txt; decrypt HIDDEN
    QFETCH(bool, readOnly);
    const QString report = pathOf(QStringLiteral("report.txt"));
    const QString hidden = pathOf(hiddenName(QStringLiteral("report.txt")));
    const QString passwordFile = pathOf(QStringLiteral("pw"));
    // The password comes from a file. runClassic gets nullopt, so QUORRIX_PASSWORD is not set.
    writeAll(passwordFile, "secret\n");
    writeAll(report, "old\n");
    Run result = runClassic({QStringLiteral("encrypt"), QStringLiteral("--names"), QStringLiteral("--password-file"),
                             passwordFile, report},
                            std::nullopt);
    QCOMPARE(result.exitCode, 0);
    writeAll(report, "new, only copy\n");
    if (readOnly) {
        // With the hidden file read-only, decryption has to refuse before changing anything.
        QVERIFY(QFile::setPermissions(hidden, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const QByteArray encrypted = readAll(hidden);

    result = run({QStringLiteral("decrypt"), QStringLiteral("--password-file"), passwordFile, hidden});
    // Whichever way the run goes, report.txt keeps its new content.
    QCOMPARE(readAll(report), QByteArray("new, only copy\n"));
    if (readOnly) {
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.lines.isEmpty());
        QCOMPARE(result.errors,
                 "quorrix-cli: " + hidden + ": Error occured while decrypting this file: The file is read-only.\n");
        QCOMPARE(readAll(hidden), encrypted);
    } else {
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.lines,
                 QStringList{hidden + ": Done Decrypting. Name kept: a file with that name already exists."});
        QVERIFY(result.errors.isEmpty());
        // The hidden file is decrypted in place, because its real name is taken.
        QCOMPARE(readAll(hidden), QByteArray("old\n"));
    }
}

// Checks that hiding a second version does not overwrite the first hidden copy: the new one keeps
// its plain name instead.
void TestCli::hidingNeverReplacesAnOlderEncryptedVersion()
{
    // echo v3 > a.txt; encrypt --names a.txt; echo v4 > a.txt; encrypt --names a.txt
    const QString file = pathOf(QStringLiteral("a.txt"));
    const QString hidden = pathOf(hiddenName(QStringLiteral("a.txt")));
    writeAll(file, "v3");
    const QStringList hideAndEncrypt{QStringLiteral("--names"), QStringLiteral("encrypt"), file};
    QCOMPARE(runClassic(hideAndEncrypt, QStringLiteral("secret")).exitCode, 0);
    writeAll(file, "v4");
    Run result = runClassic(hideAndEncrypt, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    // The second run encrypts a.txt in place, since its hidden name already holds the encrypted
    // v3.
    QCOMPARE(result.lines, QStringList{file + ": Done Encrypting. Name kept: a file with that name already exists."});
    QCOMPARE(filesIn(m_dir->path()), QStringList({hiddenName(QStringLiteral("a.txt")), QStringLiteral("a.txt")}));

    // Both versions come back: v4 in place, v3 under its hidden name, since a.txt is taken.
    result = run({QStringLiteral("decrypt"), file, hidden}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines,
             QStringList({file + ": Done Decrypting.",
                          hidden + ": Done Decrypting. Name kept: a file with that name already exists."}));
    QCOMPARE(readAll(file), QByteArray("v4"));
    QCOMPARE(readAll(hidden), QByteArray("v3"));
}

// The second column names a file that the test creates and that must come through untouched. It is
// empty when there is no such file.
void TestCli::aUsersEncNameKeepsItsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("leniently"); // what a lenient decoding of the name gives
    QTest::newRow("2023_enc") << QStringLiteral("2023_enc") << QStringLiteral("2");
    QTest::newRow("notes_enc") << QStringLiteral("notes_enc") << QString();
}

// Checks that a user's name ending in "_enc" is treated as an ordinary name: --names neither hides
// it on encrypt nor restores it on decrypt.
void TestCli::aUsersEncNameKeepsItsName()
{
    // echo keep > 2; echo budget > 2023_enc; encrypt 2023_enc
    QFETCH(QString, name);
    QFETCH(QString, leniently);
    const QString file = pathOf(name);
    writeAll(file, "budget");
    if (!leniently.isEmpty()) {
        writeAll(pathOf(leniently), "keep");
    }
    const QStringList before = filesIn(m_dir->path());
    // Encrypts and then decrypts the same file, both with --names. The file listing must not
    // change at any step.
    for (const QString& command : {QStringLiteral("encrypt"), QStringLiteral("decrypt")}) {
        const bool encrypting = command == QLatin1String("encrypt");
        const QStringList arguments{QStringLiteral("--names"), command, file};
        // Only encrypting needs runClassic; the decrypt run prints no warning.
        const Run result = encrypting ? runClassic(arguments, QStringLiteral("secret"))
                                      : run(arguments, QStringLiteral("secret"));
        QCOMPARE(result.exitCode, 0);
        const QString done = command == QLatin1String("encrypt") ? QStringLiteral("Done Encrypting.")
                                                                 : QStringLiteral("Done Decrypting.");
        QCOMPARE(result.lines, QStringList{file + ": " + done + " Name kept: not a name this program hid."});
        // The listing matches the one taken before the loop, so nothing was renamed, created or
        // deleted.
        QCOMPARE(filesIn(m_dir->path()), before);
        if (!leniently.isEmpty()) {
            // The file whose name a lenient decoding would give still holds its own content.
            QCOMPARE(readAll(pathOf(leniently)), QByteArray("keep"));
        }
    }
    QCOMPARE(readAll(file), QByteArray("budget"));
}

// Checks that two runs racing on the same folder lose no file's content, for both encrypting and
// decrypting.
void TestCli::twoRunsAtOnceLoseNothing()
{
    // encrypt --names DIR & encrypt --names DIR, then decrypt DIR & decrypt DIR: every file is still
    // there once, and after one more decryption every file is plain under its own name.
    const QString folder = pathOf(QStringLiteral("tree"));
    QList<QByteArray> contents;
    QStringList names;
    // 300 files of different sizes, 200 + 37*i bytes each. The last, file 299, has 11,263 bytes.
    for (int i = 0; i < 300; ++i) {
        names << QStringLiteral("file %1.txt").arg(i);
        contents << someBytes(200 + i * 37, char(i));
        writeAll(folder + u'/' + names.last(), contents.last());
    }
    for (const QString& command : {QStringLiteral("encrypt"), QStringLiteral("decrypt")}) {
        QStringList arguments{command, folder};
        if (command == QLatin1String("encrypt")) {
            // Only encrypting gets --names and --classic. Decrypting takes each file in its own
            // format.
            arguments = QStringList{QStringLiteral("--names"), QStringLiteral("--classic")} + arguments;
        }
        std::unique_ptr<QProcess> first(start(arguments, QStringLiteral("secret")));
        // Both processes are started before either is waited for, so they work on the folder at
        // the same time.
        std::unique_ptr<QProcess> second(start(arguments, QStringLiteral("secret")));
        QVERIFY(first->waitForFinished(120000));
        QVERIFY(second->waitForFinished(120000));
        // Only a normal exit is required here, not a particular exit code, because the two runs
        // race for the same files.
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    }
    // Whatever is left encrypted (under either name) decrypts; plain copies under a hidden name
    // whose real name has the same bytes may stay.
    const Run last = run({QStringLiteral("decrypt"), folder}, QStringLiteral("secret"));
    // Exit code 1 is allowed, since files that are already plain may be refused.
    QVERIFY(last.exitCode == 0 || last.exitCode == 1);
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY2(readAll(folder + u'/' + names[i]) == contents[i], qPrintable(names[i]));
        const QString hidden = folder + u'/' + hiddenName(names[i]);
        // A copy under the hidden name may remain, but only if it holds the same plain content.
        if (QFile::exists(hidden)) {
            QVERIFY2(readAll(hidden) == contents[i], qPrintable(names[i]));
        }
    }
    const QStringList left = filesIn(folder);
    for (const QString& name : left) {
        // Nothing else may remain: no temporary file and no name outside the originals and their
        // "_enc" forms.
        QVERIFY2(names.contains(name) || name.endsWith(QLatin1String("_enc")), qPrintable(name));
    }
}

// Checks which files a folder argument adds, and in what order, and that a file named directly is
// used whatever its name.
void TestCli::folderArgumentsExpandAsADrop()
{
    const QString root = pathOf(QStringLiteral("tree"));
    writeAll(root + "/b.txt", "b");
    writeAll(root + "/a.txt", "a");
    writeAll(root + "/.profile", "hidden");            // hidden + archive: left out
    writeAll(root + "/~draft.txt", "draft");           // "~": left out
    writeAll(root + "/.a.txt.quorrix-tmp-Ab3xZ9", "x", // a leftover, even read-only: left out
             QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    writeAll(root + "/.keep", "kept", QFile::ReadOwner); // hidden + read-only: collected
    writeAll(root + "/sub/c.txt", "c");
    writeAll(root + "/sub/deeper/d.txt", "d");
    const QString single = pathOf(QStringLiteral("~single.txt")); // a named file is used as given
    writeAll(single, "single");

    // The folder's own files come first (in the file system's order), then each level below.
    const Run result = runClassic({QStringLiteral("encrypt"), root + u'/', single}, QStringLiteral("secret"));
    // Exit code 1 comes only from the refused ".keep". All five other files succeed.
    QCOMPARE(result.exitCode, 1); // the read-only file is refused
    QCOMPARE(result.errors, "quorrix-cli: " + root +
                                "/.keep: Error occured while encrypting this file: The file is "
                                "read-only.\n");
    // Five successes: a.txt and b.txt, then c.txt and d.txt from the levels below, then the file
    // named directly.
    QCOMPARE(result.lines.size(), 5);
    const QStringList own = result.lines.mid(0, 2);
    // The folder's own two files are compared as a set, because their order is the file system's.
    QCOMPARE(QSet<QString>(own.begin(), own.end()),
             (QSet<QString>{root + "/a.txt: Done Encrypting.", root + "/b.txt: Done Encrypting."}));
    QCOMPARE(result.lines.mid(2),
             QStringList({root + "/sub/c.txt: Done Encrypting.", root + "/sub/deeper/d.txt: Done Encrypting.",
                          single + ": Done Encrypting."}));
    // The skipped files keep their plain contents, so they were never touched.
    QCOMPARE(readAll(root + "/.profile"), QByteArray("hidden"));
    QCOMPARE(readAll(root + "/~draft.txt"), QByteArray("draft"));
    QCOMPARE(readAll(root + "/.a.txt.quorrix-tmp-Ab3xZ9"), QByteArray("x"));
}

// Checks that a folder with only a hidden file and empty subfolders adds nothing, exits with 1 and
// says so once.
void TestCli::emptyFolderAddsNoFiles()
{
    const QString folder = pathOf(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(folder + "/nothing/here"));
    writeAll(folder + "/.hidden", "h");
    const Run result = runClassic({QStringLiteral("encrypt"), folder}, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.lines.isEmpty());
    QCOMPARE(result.errors, QStringLiteral("quorrix-cli: No files added.\n"));
    QCOMPARE(readAll(folder + "/.hidden"), QByteArray("h"));
}

// Each row lists files to encrypt with --names, and the exit code the whole run must give.
void TestCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("all done") << QStringList{"ok1", "ok2"} << 0;
    QTest::newRow("one refused") << QStringList{"ok1", "encrypted"} << 1;
    QTest::newRow("one missing") << QStringList{"ok1", "missing"} << 1;
    // A name that cannot be hidden is kept, but the file is still encrypted, so the run succeeds.
    QTest::newRow("name kept still counts as done") << QStringList{"ok1", "名前.txt"} << 0;
}

// Creates every candidate file, encrypts the row's selection with --names, and compares the exit
// code. "missing" is never created.
void TestCli::exitCodes()
{
    QFETCH(QStringList, names);
    QFETCH(int, exitCode);
    writeAll(pathOf("ok1"), "one");
    writeAll(pathOf("ok2"), "two");
    writeAll(pathOf("encrypted"), "ENC1_00");
    writeAll(pathOf(QStringLiteral("名前.txt")), "name");
    QStringList arguments{QStringLiteral("--names"), QStringLiteral("encrypt")};
    for (const QString& name : names) {
        arguments << pathOf(name);
    }
    const Run result = runClassic(arguments, QStringLiteral("secret"));
    QCOMPARE(result.exitCode, exitCode);
    // One line for each file, on stdout or stderr.
    QCOMPARE(result.lines.size() + result.errors.count(u'\n'), names.size());
}

// Each row runs with standard output sent to a device that refuses every write, and gives the
// expected exit code, stderr text and final file name.
void TestCli::standardOutputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("arguments"); // "FILE" is a plain file, "ENCRYPTED" a classic one
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("fileAfter"); // the name the plain file has after the run
    // The one line added when stdout could not be written. It follows any other stderr lines.
    const QString lost = QStringLiteral("quorrix-cli: write error: No space left on device\n");
    // Even --version and --help fail with 1 when their text cannot be written.
    QTest::newRow("--version") << QStringList{"--version"} << 1 << lost << "f.txt";
    QTest::newRow("--help") << QStringList{"--help"} << 1 << lost << "f.txt";
    // The file's work is done and stays done; only its line is lost.
    QTest::newRow("a run") << QStringList{"encrypt", "FILE"} << 1 << lost << "f.txt.qrx";
    QTest::newRow("a run with NUL records") << QStringList{"--null", "encrypt", "FILE"} << 1 << lost << "f.txt.qrx";
    QTest::newRow("a run that failed keeps its status")
        << QStringList{"encrypt", "FILE", "missing"} << 1
        << QStringLiteral("quorrix-cli: MISSING: No such file or directory\n") + lost << "f.txt.qrx";
    // A usage error writes nothing to stdout, so no write error is added and the exit code stays
    // 2.
    QTest::newRow("a usage error keeps its status") << QStringList{"--fast", "encrypt", "FILE"} << 2
                                                    << QStringLiteral("quorrix-cli: unknown option --fast\n"
                                                                      "Try 'quorrix-cli --help'.\n")
                                                    << "f.txt";
    // Nothing is written, so nothing is lost.
    QTest::newRow("quiet") << QStringList{"-q", "encrypt", "FILE"} << 0 << QString() << "f.txt.qrx";
    // --stdout says so itself, once.
    QTest::newRow("--stdout") << QStringList{"decrypt", "--stdout", "ENCRYPTED"} << 1
                              << QStringLiteral("quorrix-cli: ENCRYPTED: Cannot write the plain content: No space "
                                                "left on device\n")
                              << "f.txt";
}

// Replaces the placeholders with real paths, runs with standard output on /dev/full, and checks
// stderr, the exit code and the name the file ends up with.
void TestCli::standardOutputThatCannotBeWrittenFails()
{
    // As coreutils: output that never reached standard output (a full disk) is said on stderr and
    // fails the program, once the files' work is done.
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    QFETCH(QString, fileAfter);
    // A strong password, so no warning about the password adds to stderr.
    const QString password = QStringLiteral("Vq7#mZ2!pL9@xR4$wK");
    writeAll(pathOf(QStringLiteral("f.txt")), "some plain words");
    writeAll(pathOf(QStringLiteral("e.txt")), "more plain words");
    // e.txt is encrypted in the classic format first, so the ENCRYPTED rows have a real encrypted
    // file.
    QCOMPARE(runClassic({QStringLiteral("-q"), QStringLiteral("encrypt"), pathOf(QStringLiteral("e.txt"))}, password)
                 .exitCode,
             0);
    // The placeholders in the arguments become absolute paths in this case's folder.
    for (QString& argument : arguments) {
        argument = argument == u"FILE"        ? pathOf(QStringLiteral("f.txt"))
                   : argument == u"ENCRYPTED" ? pathOf(QStringLiteral("e.txt"))
                   : argument == u"missing"   ? pathOf(QStringLiteral("missing"))
                                              : argument;
    }
    // The same placeholders in the expected stderr become the same paths.
    errors.replace(QStringLiteral("MISSING"), pathOf(QStringLiteral("missing")))
        .replace(QStringLiteral("ENCRYPTED"), pathOf(QStringLiteral("e.txt")));

    // Writing to /dev/full always fails with "No space left on device".
    m_outputFile = QStringLiteral("/dev/full");
    // run rather than runClassic, because none of the rows gives --classic.
    const Run result = run(arguments, password);
    QCOMPARE(result.errors, errors);
    QCOMPARE(result.exitCode, exitCode);
    // The file's work, or the lack of it, is on disk under the expected name whatever happened to
    // the output.
    QVERIFY(QFileInfo::exists(pathOf(fileAfter)));
}

// Checks that SIGTERM during a long encryption removes the temporary file, leaves the original
// bytes alone and reports the file on stderr.
void TestCli::aSignalLeavesTheFileInHandAsItWas()
{
    // A large sparse file takes long enough that the signal comes while its temporary file is
    // being written; the stop is asked for as soon as that file appears.
    const QString big = pathOf(QStringLiteral("big.bin"));
    const QString small = pathOf(QStringLiteral("small.txt"));
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A sparse file of 2 GiB (2,147,483,648 bytes) made by resizing. It reads as zeros.
        QVERIFY(file.resize(qint64(2) << 30));
    }
    writeAll(small, "small");
    std::unique_ptr<QProcess> process(
        start({QStringLiteral("--classic"), QStringLiteral("encrypt"), big, small}, QStringLiteral("secret")));
    QVERIFY(process->waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Polls every 2 ms, for up to 20 seconds, until a third file (the temporary one) appears next
    // to big.bin and small.txt.
    while (filesIn(m_dir->path()).size() < 3 && waited.elapsed() < 20000) {
        QThread::msleep(2);
    }
    QVERIFY2(filesIn(m_dir->path()).size() == 3, "the temporary file never appeared");
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    QVERIFY(process->waitForFinished(60000));

    // Ended by the signal (143 in a shell), after saying what became of the file in hand.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    QCOMPARE(process->exitCode(), SIGTERM);
    QVERIFY(process->readAllStandardOutput().isEmpty());
    QCOMPARE(QString::fromUtf8(process->readAllStandardError()),
             ClassicWarning + QStringLiteral("quorrix-cli: ") + big +
                 QStringLiteral(": Stopped; the file was left as it was.\n"));
    // The temporary file was removed and small.txt was never reached, so only the two original
    // files remain.
    QCOMPARE(filesIn(m_dir->path()), QStringList({QStringLiteral("big.bin"), QStringLiteral("small.txt")}));
    QCOMPARE(QFileInfo(big).size(), qint64(2) << 30);
    QFile file(big);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first 4096 bytes are still zeros, so the original content was never overwritten.
    QCOMPARE(file.read(4096), QByteArray(4096, '\0'));
    QCOMPARE(readAll(small), QByteArray("small"));
}

// Each row gives a name and whether it should count as a temporary file. Together the rows pin the
// shape: a leading dot, a non-empty name, ".quorrix-tmp-", then exactly six ASCII letters or
// digits.
void TestCli::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    // Six letters and digits after the marker, with the file's name between the dot and the
    // marker.
    QTest::newRow("made for a.txt") << ".a.txt.quorrix-tmp-Ab3xZ9" << true;
    QTest::newRow("made for a hidden name") << ".8395B256BF45_enc.quorrix-tmp-000000" << true;
    // The name part may be in any script. Only the six-character suffix has to be ASCII.
    QTest::newRow("other script") << QStringLiteral(".отчёт.txt.quorrix-tmp-zzzzzz") << true;
    QTest::newRow("no leading dot") << "a.txt.quorrix-tmp-Ab3xZ9" << false;
    QTest::newRow("no name") << "..quorrix-tmp-Ab3xZ9" << false;
    // Five characters are too few and seven too many, so the suffix has to be exactly six.
    QTest::newRow("suffix too short") << ".a.txt.quorrix-tmp-Ab3xZ" << false;
    QTest::newRow("suffix too long") << ".a.txt.quorrix-tmp-Ab3xZ90" << false;
    QTest::newRow("suffix with a dash") << ".a.txt.quorrix-tmp-Ab3-Z9" << false;
    QTest::newRow("suffix not ASCII") << QStringLiteral(".a.txt.quorrix-tmp-Ab3xZé") << false;
    // Text after the suffix makes it a user's name, even though the rest fits the pattern.
    QTest::newRow("user's own name") << ".a.txt.quorrix-tmp-Ab3xZ9.txt" << false;
    QTest::newRow("plain dot-file") << ".profile" << false;
}

// Calls the name check directly, with no program run, for each row.
void TestCli::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(TemporaryName::isTemporaryName(name), temporary);
}

// Leaves real leftovers by killing children in the middle of a replacement, then checks that the
// name check, the folder listing and the folder expansion all treat them as temporary.
void TestCli::leftoverTemporaryFilesAreNeverListed()
{
    // A child that is killed in the middle of a replacement, the way a crash leaves one behind: its
    // temporary file is complete on disk and nobody removes it.
    const QString folder = pathOf(QStringLiteral("samples"));
    QVERIFY(QDir().mkpath(folder));
    // Names close to the 255-byte limit get a shortened stem in their temporary name, cut between
    // whole characters.
    const QString names[] = {QStringLiteral("a.txt"), QStringLiteral("long name ") + QString(240, u'x'),
                             QStringLiteral("ЖЖЖ日本語") + QString(78, u'語')};
    for (const QString& name : names) {
        // Every name fits the 255-byte limit, so only the temporary name has to be shortened.
        QVERIFY(QFile::encodeName(name).size() <= 255);
        const QString destination = folder + u'/' + name;
        writeAll(destination, "original");
        // The child runs the replacement itself, in this process's copy, rather than running the
        // program.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Returns no error when the whole buffer was written, otherwise the errno of the
            // failed write.
            FileReplacement replacement([](int fd, const char* data, std::size_t size) {
                return ::write(fd, data, size) == static_cast<ssize_t>(size)
                           ? std::error_code()
                           : std::error_code(errno, std::generic_category());
            });
            // begin creates the temporary file and write puts "partial" into it. SIGKILL comes
            // before anything can finish or clean up.
            const bool written = replacement.begin(destination) && replacement.write(QByteArray("partial"));
            ::kill(::getpid(), SIGKILL);
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        // The parent waits for that one child and requires that it died by a signal, so the
        // leftover was never cleaned up.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
    }
    // A dot-file that is not a leftover, to show the listing does not simply skip every hidden
    // name.
    writeAll(folder + "/.hidden", "h");

    // Seven files: three originals, three leftovers and ".hidden".
    const QStringList onDisk = filesIn(folder);
    QStringList leftovers;
    for (const QString& name : onDisk) {
        if (name.contains(TemporaryName::Marker)) {
            leftovers << name;
            // Every name that contains the marker, the shortened ones included, must also pass the
            // full check.
            QVERIFY2(TemporaryName::isTemporaryName(name), qPrintable(name));
        }
    }
    // One leftover for each killed child.
    QCOMPARE(leftovers.size(), 3);

    // The sample record's listing (hidden files included) and the folder expansion both skip them.
    const NameList listed = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    QStringList listedNames;
    // The list is read from index 1 to upperIndex inclusive, so its entries start at index 1.
    for (int i = 1; i <= listed.upperIndex(); ++i) {
        listedNames << listed.at(i);
    }
    listedNames.sort();
    QStringList expected = onDisk;
    for (const QString& leftover : leftovers) {
        expected.removeOne(leftover);
    }
    expected.sort();
    // The listing is exactly the folder minus the leftovers, so it leaves out nothing else, not
    // even the dot-file.
    QCOMPARE(listedNames, expected);
    QVERIFY(listedNames.contains(QStringLiteral(".hidden")));
    // Four entries: the three originals and ".hidden".
    QCOMPARE(listedNames.size(), 4);

    NoOpYielder yielder;
    RecordingReporter reporter;
    const QStringList collected = AddFolder::CollectFolderFiles(folder, QStringLiteral("*.*"), yielder, reporter);
    // The expansion gives three paths, the originals. It also leaves out ".hidden", as
    // folderArgumentsExpandAsADrop shows for dot-files.
    QCOMPARE(collected.size(), 3);
    for (const QString& path : collected) {
        QVERIFY2(!path.contains(TemporaryName::Marker), qPrintable(path));
    }
}

// Creates a QCoreApplication without a GUI and runs every slot. The application object is what
// applicationDirPath in start needs.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
