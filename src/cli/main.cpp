// quorrix-cli: encrypts or decrypts files in place under one password, from the command line.

#include "batch/batchrun.h"
#include "cli/consolebatch.h"
#include "cli/consoledialogservice.h"
#include "cli/consoleerrorreporter.h"
#include "cli/consoleoutput.h"
#include "cli/quotedpath.h"
#include "cli/stoprequestyielder.h"
#include "common/pathtext.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/codepage.h"
#include "intake/addfolder.h"
#include "intake/filesystemfacts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <sodium.h>
#include <string>
#include <termios.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;

const QString PasswordVariable = QStringLiteral("QUORRIX_PASSWORD");

// %1 and %2 are the passes and MiB of Quorrix's own keys, %3 the most costly keys a run derives.
const char* const Usage =
    "Usage: quorrix-cli [-q] [--names] [--strong] [--allow-costly-files] [--null] [--password-file PATH] [--]\n"
    "                   encrypt|decrypt PATH...\n"
    "\n"
    "Encrypts or decrypts files in place under one password, as the window's batch run does.\n"
    "A PATH that is a folder stands for every file in it and in its subfolders (the folder's own\n"
    "files first), as when the folder is dropped on the window: names beginning with \"~\" and\n"
    "hidden dot-files are left out. Any other PATH is used as given. A name that is not valid\n"
    "UTF-8 cannot be processed: each one is named on stderr and the rest of the run goes on.\n"
    "\n"
    "  -q, --quiet           print failures only: nothing on stdout, no progress line\n"
    "  --names               when encrypting, also hide each file's name; decrypting always\n"
    "                        restores names hidden this way\n"
    "  --strong              encrypt in the strong format (authenticated, with a key derived\n"
    "                        from the password); decrypting takes both formats on its own\n"
    "  --allow-costly-files  decrypt strong files whose key costs more to derive than Quorrix's\n"
    "                        own (%1 passes over %2 MiB), up to %3 such keys per run; without it\n"
    "                        such files are refused, since a file can ask for a lot\n"
    "  --null                for scripts: print records ended by NUL bytes instead of lines\n"
    "  --password-file PATH  read the password from the first line of PATH\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and exit\n"
    "  --                    end the options: every later argument is the command or a PATH,\n"
    "                        even one that begins with \"-\"\n"
    "\n"
    "The password is the first line of PATH with --password-file, else the value of\n"
    "QUORRIX_PASSWORD, else it is asked for on the terminal without echo. It is never\n"
    "taken from the command line. It must be UTF-8 text of at most 4096 bytes; an empty\n"
    "password is refused, and so is, when encrypting in the classic format, a password with\n"
    "characters that format cannot store: it accepts the Western European letters, digits and\n"
    "signs of Windows-1252.\n"
    "\n"
    "Results go to stdout, one line per file, \"PATH: status\", printed when the file is done.\n"
    "A file that failed or was refused goes to stderr instead, as \"quorrix-cli: PATH: status\",\n"
    "with every other problem. When stderr is a terminal, one progress line there shows the\n"
    "files and bytes done of the total, the rate and the time left.\n"
    "\n"
    "One line is one file: a PATH (or NAME) holding a control character, a backslash, a byte\n"
    "that is not valid UTF-8, a character that reorders text on the screen (U+200E, U+200F,\n"
    "U+202A..U+202E, U+2066..U+2069) or a line or paragraph separator, or that begins with a\n"
    "double quote or begins or ends with a space, is printed as a C string literal: in double\n"
    "quotes, with \\\\ and \\\" for themselves, \\a \\b \\t \\n \\v \\f \\r \\e, \\xNN for any other\n"
    "control byte and for a byte that is not UTF-8, and \\uNNNN for the other characters.\n"
    "\n"
    "With --null, every line becomes a record of three fields, each ended by a NUL byte:\n"
    "PATH, the status, and the file's new path when it was renamed (else empty), the paths\n"
    "as raw bytes, never quoted; results on stdout, failures and other problems on stderr,\n"
    "where a problem that concerns no file has an empty PATH. There is no progress line then.\n"
    "Usage errors and a refused password are still lines.\n"
    "\n"
    "Exit status: 0 when every file succeeded, 1 when any failed, a PATH could not be\n"
    "read, a name could not be added, an error was reported or no file was found, 2 on a\n"
    "usage error or a refused password (no file is touched then). SIGINT, SIGTERM\n"
    "and SIGHUP stop the run before the next file and then end the program by that signal\n"
    "(130, 143, 129 in a shell): the file in hand is left as it was, or given its new name\n"
    "when only that was left to do.\n";

using Mode = ConsoleBatch::Mode;

struct Options
{
    Mode mode = Mode::Encrypt;
    bool hideNames = false;
    bool strong = false;
    bool allowCostly = false;
    bool quiet = false;
    bool nullRecords = false;
    // The password file's name as the system takes it, and as it can be shown.
    std::optional<QByteArray> passwordFile;
    QString passwordFileShown;
    QStringList paths;
    // PATH arguments whose bytes are not valid UTF-8, as the system holds them.
    QList<QByteArray> uncarriedPaths;
};

// Bytes of a password in memory that libsodium guards: kept out of swap, and overwritten with
// zeros when the buffer grows or is freed.
class SecretBytes
{
public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { release(); }

    // False when no memory could be had.
    bool append(char c)
    {
        if (m_size == m_capacity && !grow()) {
            return false;
        }
        m_data[m_size++] = c;
        return true;
    }
    void chop(std::size_t count) { m_size -= std::min(count, m_size); }
    bool endsWith(char c) const { return m_size > 0 && m_data[m_size - 1] == c; }
    bool isEmpty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    bool operator==(const SecretBytes& other) const
    {
        return m_size == other.m_size && (m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0);
    }
    QByteArrayView view() const { return QByteArrayView(m_data, qsizetype(m_size)); }

private:
    bool grow()
    {
        const std::size_t capacity = m_capacity == 0 ? 256 : m_capacity * 2;
        auto* data = static_cast<char*>(sodium_malloc(capacity));
        if (!data) {
            return false;
        }
        const std::size_t size = m_size;
        if (size > 0) {
            std::memcpy(data, m_data, size);
        }
        release();
        m_data = data;
        m_size = size;
        m_capacity = capacity;
        return true;
    }
    void release()
    {
        if (m_data) {
            sodium_free(m_data); // wipes the bytes first
        }
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Overwrites the characters of a string this program holds alone with zeros, then empties it. A
// string that shares its characters with another holder is only let go: they still belong to
// that holder, which wipes them (or not) when it is done.
void wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached()) {
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}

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

// Arguments whose bytes are not valid UTF-8 can't be taken to text and back. The parser sees such
// an argument as its text with a mark after it that no decoded argument can hold (a lone
// surrogate) and its number, so that its bytes can be found again.
class ArgumentTexts
{
public:
    ArgumentTexts(int argc, char** argv)
        : m_argv(argv)
    {
        for (int i = 0; i < argc; ++i) {
            QString text = QFile::decodeName(argv[i]);
            if (i > 0 && !FileSystemFacts::CanCarryName(argv[i])) {
                text += Mark + QString::number(i);
            }
            m_texts.append(text);
        }
    }

    const QStringList& texts() const { return m_texts; }

    // The argument's number when `text` holds the mark; -1 when it came through as text.
    int rawIndex(const QString& text) const
    {
        const qsizetype mark = text.lastIndexOf(Mark);
        return mark < 0 ? -1 : text.mid(mark + 1).toInt();
    }
    QByteArray raw(int index) const { return QByteArray(m_argv[index]); }
    // The text before the mark: what the argument shows.
    static QString withoutMark(const QString& text)
    {
        const qsizetype mark = text.lastIndexOf(Mark);
        return mark < 0 ? text : text.left(mark);
    }

private:
    static constexpr QChar Mark = QChar(0xDC00);
    char** m_argv;
    QStringList m_texts;
};

int usageError(const QString& problem)
{
    printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
    std::fputs("Try 'quorrix-cli --help'.\n", stderr);
    return ExitUsage;
}

// Reads options and arguments; an exit status when the program should end at once.
std::optional<int> parseArguments(int argc, char** argv, Options& options)
{
    QCommandLineParser parser;
    // "-qx" is "-q -x"; options may come after the command and the paths; "--" ends them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")}, QString());
    const QCommandLineOption names(QStringLiteral("names"), QString());
    const QCommandLineOption strong(QStringLiteral("strong"), QString());
    const QCommandLineOption null(QStringLiteral("null"), QString());
    const QCommandLineOption allowCostly(QStringLiteral("allow-costly-files"), QString());
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOptions({quiet, names, strong, null, allowCostly, passwordFile, help, version});

    const ArgumentTexts arguments(argc, argv);
    if (!parser.parse(arguments.texts())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.contains(QStringLiteral("password"))) {
            return usageError(QStringLiteral("the password is never taken from the command line; use "
                                             "--password-file, %1 or the prompt")
                                  .arg(PasswordVariable));
        }
        if (!unknown.isEmpty()) {
            const QString name = ArgumentTexts::withoutMark(unknown.first());
            return usageError(
                QStringLiteral("unknown option %1").arg(QuotedPath::quote((name.size() == 1 ? "-" : "--") + name)));
        }
        // What is left: an option without its value, or with one it does not take.
        const QString error = ArgumentTexts::withoutMark(parser.errorText());
        if (error.contains(QStringLiteral("--password-file"))) {
            return usageError(QStringLiteral("--password-file needs a PATH"));
        }
        for (const QString& flag :
             {QStringLiteral("--quiet"), QStringLiteral("--names"), QStringLiteral("--strong"), QStringLiteral("--null"),
              QStringLiteral("--allow-costly-files"), QStringLiteral("--help"), QStringLiteral("--version")}) {
            if (error.contains(u'\'' + flag + u'\'')) {
                return usageError(QStringLiteral("%1 takes no value").arg(flag));
            }
        }
        return usageError(QuotedPath::quote(error));
    }
    if (parser.isSet(help)) {
        const BatchRun::KeyCost own;
        std::fputs(QString::fromUtf8(Usage)
                       .arg(own.passes)
                       .arg(own.memoryKiB / 1024)
                       .arg(BatchRun::MaxCostlyKeys)
                       .toUtf8()
                       .constData(),
                   stdout);
        return ExitSuccess;
    }
    if (parser.isSet(version)) {
        std::fputs("quorrix-cli " QUORRIX_VERSION "\n", stdout);
        return ExitSuccess;
    }
    options.quiet = parser.isSet(quiet);
    options.hideNames = parser.isSet(names);
    options.strong = parser.isSet(strong);
    options.nullRecords = parser.isSet(null);
    options.allowCostly = parser.isSet(allowCostly);
    if (parser.isSet(passwordFile)) {
        const QString value = parser.value(passwordFile);
        const int index = arguments.rawIndex(value);
        if (index < 0) {
            options.passwordFile = QFile::encodeName(value);
        } else {
            // "--password-file=PATH" in one argument, or PATH on its own.
            QByteArray raw = arguments.raw(index);
            const QByteArray joined = "--password-file=";
            if (raw.startsWith(joined) && ArgumentTexts::withoutMark(value) != QFile::decodeName(raw)) {
                raw = raw.mid(joined.size());
            }
            options.passwordFile = raw;
        }
        options.passwordFileShown = QuotedPath::quoteBytes(*options.passwordFile);
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return usageError(QStringLiteral("missing command: encrypt or decrypt"));
    }
    const QString command = ArgumentTexts::withoutMark(positional.takeFirst());
    if (command == QLatin1String("encrypt")) {
        options.mode = Mode::Encrypt;
    } else if (command == QLatin1String("decrypt")) {
        options.mode = Mode::Decrypt;
    } else {
        return usageError(QStringLiteral("unknown command %1: encrypt or decrypt").arg(QuotedPath::quote(command)));
    }
    if (positional.isEmpty()) {
        return usageError(QStringLiteral("no PATH given"));
    }
    for (const QString& path : positional) {
        const int index = arguments.rawIndex(path);
        if (index < 0) {
            options.paths.append(path);
        } else {
            options.uncarriedPaths.append(arguments.raw(index));
        }
    }
    return std::nullopt;
}

// The first line of the file, without its line end, into `secret`.
bool readPasswordFile(const QByteArray& native, const QString& path, SecretBytes& secret, QString& problem)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = QStringLiteral("cannot read the password file %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Read in small steps into guarded memory, so that no more of the file than the first line
    // and one step beyond it ever passes through plain memory, and that step is wiped. Never more
    // than the longest password and its line end: a huge or endless file is refused at once.
    char chunk[256];
    constexpr std::size_t Limit = std::size_t(BatchRun::MaxPasswordBytes) + 2;
    std::size_t taken = 0;
    bool ended = false;
    bool ok = true;
    while (!ended && ok && taken < Limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof(chunk), Limit - taken));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            problem = QStringLiteral("cannot read the password file %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        taken += std::size_t(got);
        for (ssize_t i = 0; i < got && !ended; ++i) {
            if (chunk[i] == '\n') {
                ended = true;
            } else if (!secret.append(chunk[i])) {
                problem = QStringLiteral("no memory for the password");
                ok = false;
                break;
            }
        }
    }
    sodium_memzero(chunk, sizeof(chunk));
    ::close(fd);
    if (ended && secret.endsWith('\r')) {
        secret.chop(1);
    }
    return ok;
}

// Asks on the terminal with echo off, into `secret`; false when there is no terminal.
bool askOnTerminal(const char* prompt, SecretBytes& secret)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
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
    char c = 0;
    bool ended = false;
    bool any = false;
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
        any = true;
        if (!secret.append(c)) {
            // Never go on with part of a password.
            ended = any = false;
            break;
        }
        if (secret.size() > std::size_t(BatchRun::MaxPasswordBytes)) {
            break; // refused as too long; the rest of the line is dropped with the terminal's input
        }
    }
    c = 0;
    if (isTerminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        g_terminalHidden = 0;
    }
    ::close(fd);
    return ended || any;
}

// The password from the file, the environment or the terminal, in that order, as text; nothing
// when there is none or it is refused. Its bytes pass only through guarded memory on the way.
std::optional<QString> obtainPassword(const Options& options, QString& problem)
{
    SecretBytes secret;
    QString source;
    if (options.passwordFile) {
        if (!readPasswordFile(*options.passwordFile, options.passwordFileShown, secret, problem)) {
            return std::nullopt;
        }
        source = QStringLiteral("the first line of %1").arg(options.passwordFileShown);
    } else if (const char* value = std::getenv(PasswordVariable.toLatin1().constData())) {
        for (const char* c = value; *c && secret.size() <= std::size_t(BatchRun::MaxPasswordBytes); ++c) {
            if (!secret.append(*c)) {
                problem = QStringLiteral("no memory for the password");
                return std::nullopt;
            }
        }
        source = PasswordVariable;
    } else {
        if (!askOnTerminal("Password: ", secret)) {
            problem =
                QStringLiteral("no password: use --password-file or %1, or run on a terminal").arg(PasswordVariable);
            return std::nullopt;
        }
        source = QStringLiteral("the prompt");
        if (options.mode == Mode::Encrypt && !secret.isEmpty()) {
            // A typing mistake here would lock the files under a password nobody knows.
            SecretBytes again;
            if (!askOnTerminal("Repeat password: ", again) || !(again == secret)) {
                problem = QStringLiteral("the two passwords differ");
                return std::nullopt;
            }
        }
    }
    if (secret.isEmpty()) {
        // The window uses its fallback password for an empty box; here an empty one is a mistake.
        problem = QStringLiteral("the password from %1 is empty; an empty password is refused").arg(source);
        return std::nullopt;
    }
    if (secret.size() > std::size_t(BatchRun::MaxPasswordBytes)) {
        problem = QStringLiteral("the password from %1 is too long: at most %2 bytes are taken")
                      .arg(source)
                      .arg(BatchRun::MaxPasswordBytes);
        return std::nullopt;
    }
    if (!secret.view().isValidUtf8()) {
        // Decoding would turn every such byte into U+FFFD, and many passwords into one.
        problem = QStringLiteral("the password from %1 is not valid UTF-8: a password must be text, and bytes that "
                                 "are not would make different passwords open the same files")
                      .arg(source);
        return std::nullopt;
    }
    QString password = QString::fromUtf8(secret.view());
    // The strong format takes any password; the classic one stores Windows-1252 characters only.
    if (options.mode == Mode::Encrypt && !options.strong && !CodePage::canEncode(password)) {
        wipe(password);
        problem = BatchRun::PasswordOutsideCodePage;
        problem.replace(u'\r', u'\n');
        return std::nullopt;
    }
    return password;
}

// Turns the paths named on the command line into rows, as a drop on the window does: a folder
// expands into its files, each path through NormalizePath; anything else is used as given. A path
// that can't be examined, or a folder that can't be listed, gets a line of its own and counts as a
// failure. False when a signal stopped the expansion.
bool expandPaths(const Options& options, ConsoleBatch& batch, Yielder& yielder, ErrorReporter& reporter,
                 ConsoleOutput& output, int& failures)
{
    // A name that can't be carried is named, never dropped silently, and the run still happens.
    const QString notAddedLead = QStringLiteral("not added: ");
    const auto notAdded = [&](const AddFolder::NotAdded& entry) {
        // The walk shows a name that is not UTF-8 with its other bytes as "\xNN".
        const QByteArray native = entry.reason == AddFolder::InvalidNameReason
                                      ? QuotedPath::fromShownName(entry.path)
                                      : QFile::encodeName(entry.path);
        output.fileOutcome(false, native, entry.reason, {}, notAddedLead);
        ++failures;
    };
    for (const QByteArray& native : options.uncarriedPaths) {
        output.fileOutcome(false, native, AddFolder::InvalidNameReason, {}, notAddedLead);
        ++failures;
    }
    for (const QString& path : options.paths) {
        struct stat facts = {};
        const QByteArray native = QFile::encodeName(path);
        if (native.isEmpty() || ::stat(native.constData(), &facts) != 0) {
            const int error = native.isEmpty() ? ENOENT : errno;
            output.fileOutcome(false, native, QString::fromLocal8Bit(std::strerror(error)));
            ++failures;
            continue;
        }
        if (!FileSystemFacts::IsFolder(path)) {
            batch.addRow(path);
            continue;
        }
        try {
            const bool completed = AddFolder::CollectFolderFiles(
                path, QStringLiteral("*.*"), [&](const QString& file) { batch.addRow(PathText::NormalizePath(file)); },
                yielder, reporter, FolderLister::system(), nullptr, notAdded);
            if (!completed) {
                return false;
            }
        } catch (const std::exception& error) {
            // The files found before the failure stay in the list.
            output.fileOutcome(false, QFile::encodeName(path), QString::fromUtf8(error.what()));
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
    // First of all: a core dump of this process could hold the password and the key text.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (sodium_init() < 0) {
        std::fputs("quorrix-cli: libsodium could not be initialised\n", stderr);
        return ExitSomeFailed;
    }
    Options options;
    if (const std::optional<int> exitStatus = parseArguments(argc, argv, options)) {
        return *exitStatus;
    }
    installStopHandlers();
    QString problem;
    std::optional<QString> password = obtainPassword(options, problem);
    if (!password) {
        printLine(stderr, QStringLiteral("quorrix-cli: %1").arg(problem));
        return ExitUsage;
    }

    ConsoleOutput output;
    output.setQuiet(options.quiet);
    output.setNullRecords(options.nullRecords);
    BatchRun::Outcome outcome = BatchRun::Outcome::Closed;
    int failures = 0;
    int failedRows = 0;
    int reports = 0;
    {
        // The batch and the run share the password's characters with `password`; once they are
        // gone it is their only holder and can be wiped.
        clsBinaryEncryptor cipher;
        ConsoleBatch batch(options.mode, options.hideNames, *password, cipher, output);
        // Decrypting reads both formats whatever the option says.
        batch.setStrong(options.strong && options.mode == Mode::Encrypt);
        batch.setAllowCostly(options.allowCostly);
        StopRequestYielder yielder([] { return g_stopSignal != 0; });
        cipher.setYielder(&yielder);
        ConsoleDialogService dialogs(output);
        ConsoleErrorReporter reporter([&batch] { return batch.currentPath(); }, output);

        const bool stopped = !expandPaths(options, batch, yielder, reporter, output, failures);
        if (!stopped) {
            BatchRun run(batch, batch, yielder, dialogs, reporter, cipher);
            QObject::connect(&cipher, &clsBinaryEncryptor::EncryptProgress, &run, &BatchRun::EN_EncryptProgress);
            QObject::connect(&cipher, &clsBinaryEncryptor::DecryptProgress, &run, &BatchRun::EN_DecryptProgress);
            outcome = run.start();
        }
        failedRows = batch.failedRows();
        reports = reporter.reportCount();
    }
    output.clearProgress();
    wipe(*password);

    if (g_stopSignal) {
        // No further file was touched; end the way the signal asked.
        const int signal = g_stopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    const bool allDone = outcome == BatchRun::Outcome::Completed && failures == 0 && failedRows == 0 && reports == 0;
    return allDone ? ExitSuccess : ExitSomeFailed;
}
