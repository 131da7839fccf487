#include "cli/passwordsource.h"

#include "batch/batchrun.h"
#include "cli/stopsignals.h"
#include "crypto/passwordstrength.h"
#include "engine/codepage.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sodium.h>
#include <string>

namespace {

const QString NoMemory = QStringLiteral("no memory for the password");
// U+FEFF at the start of UTF-8 text.
constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

QString describeError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Asks on the terminal `fd` with echo off, into `password`; false when nothing could be read.
bool askOnTerminal(int fd, const char* prompt, PasswordBytes& password)
{
    termios saved = {};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        StopSignals::guardTerminal(fd, saved);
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
        if (!password.append(c) || password.tooLong()) {
            break; // refused as too long; the rest of the line is dropped with the terminal's input
        }
    }
    c = 0;
    if (isTerminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        StopSignals::releaseTerminal();
    }
    return ended || any;
}

// Asks on the process's terminal; false when there is none.
bool askOnTerminal(const char* prompt, PasswordBytes& password)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    const bool asked = askOnTerminal(fd, prompt, password);
    ::close(fd);
    return asked;
}

// The prompt, twice when asked to confirm; `source` names it for the rules' messages.
std::optional<PasswordBytes> ask(const PasswordSource::Request& request, QString& source, QString& problem)
{
    PasswordBytes password;
    if (!askOnTerminal("Password: ", password)) {
        problem = QStringLiteral("no password: use --password-file or %1, or run on a terminal")
                      .arg(PasswordSource::EnvironmentVariable);
        return std::nullopt;
    }
    source = QStringLiteral("the prompt");
    if (request.confirm && !password.isEmpty()) {
        // A typing mistake here would lock the files under a password nobody knows.
        PasswordBytes again;
        if (!askOnTerminal("Repeat password: ", again) || !(again == password)) {
            problem = QStringLiteral("the two passwords differ");
            return std::nullopt;
        }
    }
    return password;
}

std::optional<PasswordBytes> obtainUnchecked(const PasswordSource::Request& request, QString& source,
                                             QString& problem)
{
    if (request.file) {
        const QByteArray& native = *request.file;
        const bool standardInput = native == PasswordSource::StandardInput;
        if (standardInput && ::isatty(STDIN_FILENO) == 1) {
            // Typed, then: without echo, as at the prompt.
            return ask(request, source, problem);
        }
        const int fd = standardInput ? STDIN_FILENO : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        const QString shown = standardInput ? QStringLiteral("standard input") : request.fileShown;
        const auto cannotRead = [&](int error) {
            problem = standardInput ? QStringLiteral("cannot read the password from standard input: %1")
                                          .arg(describeError(error))
                                    : QStringLiteral("cannot read the password file %1: %2")
                                          .arg(shown, describeError(error));
        };
        if (fd < 0) {
            cannotRead(errno);
            return std::nullopt;
        }
        PasswordBytes password;
        int error = 0;
        const bool read = PasswordSource::readFirstLine(fd, password, error);
        if (!standardInput) {
            ::close(fd);
        }
        if (!read) {
            cannotRead(error);
            return std::nullopt;
        }
        source = QStringLiteral("the first line of %1").arg(shown);
        return password;
    }
    if (const char* value = std::getenv(PasswordSource::EnvironmentVariable.toLatin1().constData())) {
        PasswordBytes password;
        for (const char* c = value; *c && password.append(*c) && !password.tooLong(); ++c) {
        }
        source = PasswordSource::EnvironmentVariable;
        return password;
    }
    return ask(request, source, problem);
}

} // namespace

bool PasswordSource::readFirstLine(int fd, PasswordBytes& password, int& error)
{
    // Read in small steps into guarded memory, so that no more of the file than the first line
    // and one step beyond it ever passes through plain memory, and that step is wiped. Never more
    // than the longest password and its line end: a huge or endless file is refused at once.
    char chunk[256];
    constexpr std::size_t Limit = PasswordBytes::Capacity;
    std::size_t taken = 0;
    bool ended = false;
    bool ok = true;
    while (!ended && taken < Limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof(chunk), Limit - taken));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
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
            } else {
                password.append(chunk[i]); // room for every byte of the Limit
            }
        }
    }
    sodium_memzero(chunk, sizeof(chunk));
    if (ended && password.endsWith('\r')) {
        password.chop(1);
    }
    return ok;
}

std::optional<PasswordBytes> PasswordSource::obtain(const Request& request, QString& problem)
{
    try {
        QString source;
        std::optional<PasswordBytes> password = obtainUnchecked(request, source, problem);
        if (!password) {
            return std::nullopt;
        }
        if (password->isEmpty()) {
            // The window uses its fallback password for an empty box; here an empty one is a mistake.
            problem = QStringLiteral("the password from %1 is empty; an empty password is refused").arg(source);
            return std::nullopt;
        }
        if (password->tooLong()) {
            problem = QStringLiteral("the password from %1 is too long: at most %2 bytes are taken")
                          .arg(source)
                          .arg(BatchRun::MaxPasswordBytes);
            return std::nullopt;
        }
        if (password->view().startsWith(ByteOrderMark)) {
            // Decoding drops a leading mark, so the password would be the rest of the line: not what
            // the bytes say, and not what a reader of the format (tools/qrx-decrypt.py) takes.
            problem = QStringLiteral("the password from %1 begins with a byte-order mark (the bytes EF BB BF, which "
                                     "some editors put at the start of a file): it would not be part of the "
                                     "password, so the password is refused; save it without the mark")
                          .arg(source);
            return std::nullopt;
        }
        if (!password->view().isValidUtf8()) {
            // Decoding would turn every such byte into U+FFFD, and many passwords into one.
            problem = QStringLiteral("the password from %1 is not valid UTF-8: a password must be text, and bytes "
                                     "that are not would make different passwords open the same files")
                          .arg(source);
            return std::nullopt;
        }
        return password;
    } catch (const std::bad_alloc&) {
        problem = NoMemory;
        return std::nullopt;
    }
}

std::optional<QString> PasswordSource::toText(const PasswordBytes& password, bool classicEncryption,
                                              QString& problem)
{
    QString text = QString::fromUtf8(password.view());
    // The strong format takes any password; the classic one stores Windows-1252 characters only.
    if (classicEncryption && !CodePage::canEncode(text)) {
        wipe(text);
        problem = BatchRun::PasswordOutsideCodePage;
        problem.replace(u'\r', u'\n');
        return std::nullopt;
    }
    return text;
}

std::optional<QString> PasswordSource::weakness(const PasswordBytes& password)
{
    const QByteArrayView bytes = password.view();
    const PasswordStrength strength = PasswordStrength::estimate(
        {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())});
    return strength.weak() ? std::optional<QString>(strength.timeToGuess()) : std::nullopt;
}

void PasswordSource::wipe(QString& text)
{
    if (!text.isEmpty() && text.isDetached()) {
        sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}
