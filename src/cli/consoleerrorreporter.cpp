/*
 * Turns each error report into one console line. The file in hand is fetched from the callback at
 * report time, and composeStatus builds the text. write then sends it as a failed file outcome, or
 * as a plain failure when no path is known.
 */
#include "cli/consoleerrorreporter.h"

#include "cli/consoleoutput.h"

#include <QFile>

#include <utility>

ConsoleErrorReporter::ConsoleErrorReporter(std::function<QString()> currentPath, ConsoleOutput& output)
    : m_currentPath(std::move(currentPath))
    , m_output(output)
{
}

QString ConsoleErrorReporter::composeStatus(const QString& procedureId, int line, const QString& description)
{
    // The identifier ends with a blank, as the window's report writes it before "at line".
    return description + QStringLiteral(" (") + procedureId.trimmed() + QStringLiteral(" at line ") +
           QString::number(line) + u')';
}

void ConsoleErrorReporter::ReportError(const QString& procedureId, int line, const QString& description)
{
    // Counted before the line is written, so reportCount lets the caller fail the run.
    ++m_reports;
    write(m_output, m_currentPath ? m_currentPath() : QString(), procedureId, line, description);
}

void ConsoleErrorReporter::write(ConsoleOutput& output, const QString& path, const QString& procedureId, int line,
                                 const QString& description)
{
    if (path.isEmpty()) {
        output.failure(composeStatus(procedureId, line, description));
    } else {
        output.fileOutcome(false, QFile::encodeName(path), composeStatus(procedureId, line, description));
    }
}
