// quorrix-cli: encrypts or decrypts files in place under one password, from the command line.

#include "batch/batchrun.h"
#include "cli/consolebatch.h"
#include "cli/consoledialogservice.h"
#include "cli/consoleerrorreporter.h"
#include "cli/stoprequestyielder.h"
#include "common/pathtext.h"
#include "engine/clsbinaryencryptor.h"
#include "intake/addfolder.h"
#include "intake/filesystemfacts.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <termios.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;

const QString PasswordVariable = QStringLiteral("QUORRIX_PASSWORD");

const char* const Usage =
    "Usage: quorrix-cli [--names] [--password-file PATH] encrypt|decrypt PATH...\n"
    "\n"
    "Encrypts or decrypts files in place under one password, as the window's batch run does.\n"
    "A PATH that is a folder stands for every file in it and in its subfolders (the folder's own\n"
    "files first), as when the folder is dropped on the window: names beginning with \"~\" and\n"
    "hidden dot-files are left out. Any other PATH is used as given.\n"
    "\n"
    "  --names               when encrypting, also hide each file's name (its hex form followed\n"
    "                        by \"_enc\"); decrypting always restores names hidden this way\n"
    "  --password-file PATH  read the password from the first line of PATH\n"
    "\n"
    "The password is the first line of PATH with --password-file, else the value of\n"
    "QUORRIX_PASSWORD, else it is asked for on the terminal without echo. It is never\n"
    "taken from the command line. An empty password means the fallback password.\n"
    "\n"
    "One line per file: \"FILE: status\", printed when the file is done.\n"
    "Exit status: 0 when every file succeeded, 1 when any failed, a PATH could not be\n"
    "read, an error was reported or no file was found, 2 on a usage error. SIGINT, SIGTERM\n"
    "and SIGHUP stop the run before the next file and then end the program by that signal\n"
    "(130, 143, 129 in a shell): the file in hand is left as it was, or given its new name\n"
    "when only that was left to do.\n";

using Mode = ConsoleBatch::Mode;

struct Options
{
    Mode mode = Mode::Encrypt;
    bool hideNames = false;
    std::optional<QString> passwordFile;
    QStringList paths;
};

// Set by SIGINT, SIGTERM or SIGHUP. The cipher's yield reads it and abandons the file in hand,
// which stays as it was, and no further file is touched.
volatile std::sig_atomic_t g_stopSignal = 0;
// While the password is typed without echo: the terminal settings to put back on a signal.
volatile std::sig_atomic_t g_terminalHidden = 0;
int g_terminalFd = -1;
termios g_terminalSaved = {};

extern "C" void onStopSignal(int signal)
{
    if (g_terminalHidden) {
        ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_terminalSaved);
    }
    if (g_terminalHidden || g_stopSignal) {
        // Nothing to clean up, or asked twice: end now.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

void installStopHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

void printLine(FILE* stream, const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

int usageError(const QString& problem)
{
    printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
    std::fputs("Try 'quorrix-cli --help'.\n", stderr);
    return ExitUsage;
}

// Reads options and arguments; an exit status when the program should end at once.
std::optional<int> parseArguments(int argc, char** argv, Options& options)
{
    std::optional<QString> command;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QFile::decodeName(argv[i]);
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                std::fputs(Usage, stdout);
                return ExitSuccess;
            } else if (argument == QLatin1String("--names")) {
                options.hideNames = true;
            } else if (argument == QLatin1String("--password-file")) {
                if (i + 1 >= argc) {
                    return usageError(QStringLiteral("--password-file needs a PATH"));
                }
                options.passwordFile = QFile::decodeName(argv[++i]);
            } else if (argument.startsWith(QLatin1String("--password-file="))) {
                options.passwordFile = argument.mid(static_cast<qsizetype>(sizeof("--password-file=") - 1));
            } else if (argument == QLatin1String("--password") || argument.startsWith(QLatin1String("--password="))) {
                return usageError(QStringLiteral("the password is never taken from the command line; use "
                                                 "--password-file, %1 or the prompt")
                                      .arg(PasswordVariable));
            } else {
                return usageError(QStringLiteral("unknown option %1").arg(argument));
            }
        } else if (!command) {
            command = argument;
        } else {
            options.paths.append(argument);
        }
    }
    if (!command) {
        return usageError(QStringLiteral("missing command: encrypt or decrypt"));
    }
    if (*command == QLatin1String("encrypt")) {
        options.mode = Mode::Encrypt;
    } else if (*command == QLatin1String("decrypt")) {
        options.mode = Mode::Decrypt;
    } else {
        return usageError(QStringLiteral("unknown command %1: encrypt or decrypt").arg(*command));
    }
    if (options.paths.isEmpty()) {
        return usageError(QStringLiteral("no PATH given"));
    }
    return std::nullopt;
}

// The first line of the file, without its line end.
std::optional<QString> readPasswordFile(const QString& path, QString& problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray line = file.readLine();
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return QString::fromUtf8(line);
}

// Asks on the terminal with echo off; nothing when there is no terminal.
std::optional<QString> askOnTerminal(const char* prompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    termios saved = {};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        g_terminalFd = fd;
        g_terminalSaved = saved;
        g_terminalHidden = 1;
        ::tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    [[maybe_unused]] const ssize_t shown = ::write(fd, prompt, std::char_traits<char>::length(prompt));
    QByteArray line;
    char c = 0;
    bool ended = false;
    while (true) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        line.append(c);
    }
    if (isTerminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        g_terminalHidden = 0;
    }
    ::close(fd);
    if (!ended && line.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromUtf8(line);
}

// The password from the file, the environment or the terminal, in that order.
std::optional<QString> obtainPassword(const Options& options, QString& problem)
{
    if (options.passwordFile) {
        return readPasswordFile(*options.passwordFile, problem);
    }
    if (qEnvironmentVariableIsSet(PasswordVariable.toLatin1().constData())) {
        return qEnvironmentVariable(PasswordVariable.toLatin1().constData());
    }
    const std::optional<QString> typed = askOnTerminal("Password: ");
    if (!typed) {
        problem = QStringLiteral("no password: use --password-file or %1, or run on a terminal").arg(PasswordVariable);
        return std::nullopt;
    }
    if (options.mode == Mode::Encrypt) {
        // A typing mistake here would lock the files under a password nobody knows.
        const std::optional<QString> again = askOnTerminal("Repeat password: ");
        if (!again || *again != *typed) {
            problem = QStringLiteral("the two passwords differ");
            return std::nullopt;
        }
    }
    return typed;
}

// Turns the paths named on the command line into rows, as a drop on the window does: a folder
// expands into its files, each path through NormalizePath; anything else is used as given. A path
// that can't be examined, or a folder that can't be listed, gets a line of its own and counts as a
// failure. False when a signal stopped the expansion.
bool expandPaths(const QStringList& paths, ConsoleBatch& batch, Yielder& yielder, ErrorReporter& reporter,
                 int& failures)
{
    for (const QString& path : paths) {
        struct stat facts = {};
        const QByteArray native = QFile::encodeName(path);
        if (native.isEmpty() || ::stat(native.constData(), &facts) != 0) {
            const int error = native.isEmpty() ? ENOENT : errno;
            printLine(stdout, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
            ++failures;
            continue;
        }
        if (!FileSystemFacts::IsFolder(path)) {
            batch.addRow(path);
            continue;
        }
        try {
            const bool completed = AddFolder::CollectFolderFiles(
                path, QStringLiteral("*.*"), [&](const QString& file) { batch.addRow(NormalizePath(file)); }, yielder,
                reporter);
            if (!completed) {
                return false;
            }
        } catch (const std::exception& error) {
            // The files found before the failure stay in the list.
            printLine(stdout, QStringLiteral("%1: %2").arg(path, QString::fromUtf8(error.what())));
            ++failures;
        }
        if (g_stopSignal) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> exitStatus = parseArguments(argc, argv, options)) {
        return *exitStatus;
    }
    installStopHandlers();
    QString problem;
    const std::optional<QString> password = obtainPassword(options, problem);
    if (!password) {
        printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
        return ExitUsage;
    }
    clsBinaryEncryptor cipher;
    ConsoleBatch batch(options.mode, options.hideNames, *password, cipher);
    StopRequestYielder yielder([] { return g_stopSignal != 0; });
    cipher.setYielder(&yielder);
    ConsoleDialogService dialogs;
    ConsoleErrorReporter reporter([&batch] { return batch.currentPath(); });

    int failures = 0;
    bool stopped = !expandPaths(options.paths, batch, yielder, reporter, failures);
    BatchRun::Outcome outcome = BatchRun::Outcome::Closed;
    if (!stopped) {
        BatchRun run(batch, batch, yielder, dialogs, reporter, cipher);
        QObject::connect(&cipher, &clsBinaryEncryptor::EncryptProgress, &run, &BatchRun::EN_EncryptProgress);
        QObject::connect(&cipher, &clsBinaryEncryptor::DecryptProgress, &run, &BatchRun::EN_DecryptProgress);
        outcome = run.start();
    }

    if (g_stopSignal) {
        // No further file was touched; end the way the signal asked.
        const int signal = g_stopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    const bool allDone = outcome == BatchRun::Outcome::Completed && failures == 0 && batch.failedRows() == 0 &&
                         reporter.reportCount() == 0;
    return allDone ? ExitSuccess : ExitSomeFailed;
}
