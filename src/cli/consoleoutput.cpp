#include "cli/consoleoutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool isTerminal(FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void write(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

ConsoleOutput::ConsoleOutput(FILE* out, FILE* err)
    : m_out(out)
    , m_err(err)
    , m_outIsTerminal(isTerminal(out))
    , m_errIsTerminal(isTerminal(err))
{
}

int ConsoleOutput::terminalWidth() const
{
    winsize size = {};
    if (::ioctl(::fileno(m_err), TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

void ConsoleOutput::result(const QString& line)
{
    if (m_quiet) {
        return;
    }
    // Output to a file or a pipe does not disturb the progress line on the terminal.
    if (m_outIsTerminal) {
        clearProgress();
    }
    write(m_out, line + u'\n');
}

void ConsoleOutput::failure(const QString& line)
{
    clearProgress();
    write(m_err, Prefix + line + u'\n');
}

void ConsoleOutput::showProgress(const QString& line)
{
    if (!progressWanted()) {
        return;
    }
    // Back to the line's start, the new text, and away with what is left of a longer old text.
    write(m_err, u'\r' + line + QStringLiteral("\033[K"));
    m_progressShown = true;
}

void ConsoleOutput::clearProgress()
{
    if (!m_progressShown) {
        return;
    }
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
    m_progressShown = false;
}
