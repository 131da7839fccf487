// quorrix-cli: encrypts or decrypts files in place under one password, from the command line.

#include "clsbinaryencryptor.h"
#include "modcrypt.h"
#include "yielder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <termios.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;

// The password used when the one given is empty, as in the window.
const QString FallbackPassword = QStringLiteral("granite");
const QString PasswordVariable = QStringLiteral("QUORRIX_PASSWORD");

const char* const Usage = "Usage: quorrix-cli [--password-file PATH] encrypt|decrypt FILE...\n"
                          "\n"
                          "Encrypts or decrypts every FILE in place under one password.\n"
                          "\n"
                          "The password is the first line of PATH with --password-file, else the value of\n"
                          "QUORRIX_PASSWORD, else it is asked for on the terminal without echo. It is never\n"
                          "taken from the command line. An empty password means the fallback password.\n"
                          "\n"
                          "One line per file: \"FILE: status\".\n"
                          "Exit status: 0 when every file succeeded, 1 when any failed, 2 on a usage error.\n";

enum class Mode { Encrypt, Decrypt };

struct Options
{
    Mode mode = Mode::Encrypt;
    std::optional<QString> passwordFile;
    QStringList files;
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

class StopSignalYielder final : public Yielder
{
public:
    bool yieldToEvents() override { return g_stopSignal == 0; }
};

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
            options.files.append(argument);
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
    if (options.files.isEmpty()) {
        return usageError(QStringLiteral("no FILE given"));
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

// The status text of one finished file, as the window's list shows it.
QString statusOf(Mode mode, bool done, const QString& message, const QString& failure)
{
    if (done) {
        return mode == Mode::Encrypt ? QStringLiteral("Done Encrypting.") : QStringLiteral("Done Decrypting.");
    }
    if (!message.isEmpty()) {
        return message;
    }
    QString status = mode == Mode::Encrypt ? QStringLiteral("Error occured while encrypting this file")
                                           : QStringLiteral("Error occured while decrypting this file");
    if (!failure.isEmpty()) {
        status += QStringLiteral(" (%1)").arg(failure);
    }
    return status;
}

// Encrypts or decrypts each file in place and prints its status line. The number of failures.
int processFiles(Mode mode, const QStringList& files, const QString& keyText)
{
    clsBinaryEncryptor cipher;
    StopSignalYielder yielder;
    cipher.setYielder(&yielder);
    int failures = 0;
    for (const QString& path : files) {
        QString message;
        const bool done = mode == Mode::Encrypt ? cipher.EncryptFile(path, path, keyText, message)
                                                : cipher.DecryptFile(path, path, keyText, message);
        printLine(stdout, QStringLiteral("%1: %2").arg(path, statusOf(mode, done, message, cipher.lastFailure())));
        if (!done) {
            ++failures;
        }
        if (g_stopSignal) {
            break;
        }
    }
    return failures;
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
    const QString keyText = modCrypt::Crypt(QStringLiteral("E"), modCrypt::CryptKey,
                                            password->isEmpty() ? FallbackPassword : *password, modCrypt::CryptSeed);
    const int failures = processFiles(options.mode, options.files, keyText);
    if (g_stopSignal) {
        // The file in hand was left as it was; end the way the signal asked.
        const int signal = g_stopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return failures == 0 ? ExitSuccess : ExitSomeFailed;
}
