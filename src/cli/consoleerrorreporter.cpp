#include "cli/consoleerrorreporter.h"

#include "cli/consoleoutput.h"

#include <utility>

ConsoleErrorReporter::ConsoleErrorReporter(std::function<QString()> currentPath, ConsoleOutput& output)
    : m_currentPath(std::move(currentPath))
    , m_output(output)
{
}

QString ConsoleErrorReporter::composeLine(const QString& path, const QString& procedureId, int line,
                                          const QString& description)
{
    QString text;
    if (!path.isEmpty()) {
        text += path + QStringLiteral(": ");
    }
    // The identifier ends with a blank, as the window's report writes it before "at line".
    return text + description + QStringLiteral(" (") + procedureId.trimmed() + QStringLiteral(" at line ") +
           QString::number(line) + u')';
}

void ConsoleErrorReporter::ReportError(const QString& procedureId, int line, const QString& description)
{
    ++m_reports;
    const QString path = m_currentPath ? m_currentPath() : QString();
    m_output.failure(composeLine(path, procedureId, line, description));
}
