#include "cli/consoleoutput.h"

#include "cli/quotedpath.h"
#include "common/standardoutput.h"

#include <QByteArray>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool isTerminal(FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

// 0, or the errno of the failed write.
int write(FILE* stream, const QString& text)
{
    return StandardOutput::writeFlushed(stream, text.toLocal8Bit());
}

int writeRecord(FILE* stream, QByteArrayView path, const QString& status, QByteArrayView newPath)
{
    QByteArray record;
    record.append(path).append('\0').append(status.toUtf8()).append('\0').append(newPath).append('\0');
    return StandardOutput::writeFlushed(stream, record);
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
    noteOutputWrite(write(m_out, line + u'\n'));
}

void ConsoleOutput::noteOutputWrite(int failure)
{
    if (m_outputFailure == 0) {
        m_outputFailure = failure;
    }
}

void ConsoleOutput::failure(const QString& line)
{
    if (m_nullRecords) {
        writeRecord(m_err, {}, line, {});
        return;
    }
    clearProgress();
    write(m_err, Prefix + line + u'\n');
}

void ConsoleOutput::fileOutcome(bool succeeded, QByteArrayView path, const QString& status, QByteArrayView newPath,
                                const QString& lead)
{
    if (succeeded && m_quiet) {
        return;
    }
    if (m_nullRecords) {
        if (succeeded) {
            noteOutputWrite(writeRecord(m_out, path, lead + status, newPath));
        } else {
            writeRecord(m_err, path, lead + status, newPath);
        }
        return;
    }
    QString line = lead + QuotedPath::quoteBytes(path) + QStringLiteral(": ") + status;
    if (!newPath.isEmpty()) {
        // Renames stay in the file's folder: its new name says it all.
        const QByteArrayView name = newPath.sliced(newPath.lastIndexOf('/') + 1);
        line += NewNamePrefix + QuotedPath::quoteBytes(name);
    }
    if (succeeded) {
        result(line);
    } else {
        failure(line);
    }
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
