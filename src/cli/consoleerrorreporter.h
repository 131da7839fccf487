#pragma once

#include "common/errorreporter.h"

#include <functional>

class ConsoleOutput;

// The error report on the command line: one line on the error stream with what failed, the
// procedure and the numbered line, and the file in hand when there is one:
//
//     quorrix-cli: PATH: The file changed after it was processed. (in
//     Fenloq2021/08/31.Form1.PushButton2_Click at line 176)
//
// (one line; wrapped here). PATH is printed as ConsoleOutput prints every path.
class ConsoleErrorReporter final : public ErrorReporter
{
public:
    // `currentPath` names the file in hand, or gives an empty text when there is none.
    ConsoleErrorReporter(std::function<QString()> currentPath, ConsoleOutput& output);

    void ReportError(const QString& procedureId, int line, const QString& description) override;

    // What the line says after the path (ConsoleOutput::fileOutcome prints the path).
    static QString composeStatus(const QString& procedureId, int line, const QString& description);
    // Prints the line, naming the file when `path` is not empty.
    static void write(ConsoleOutput& output, const QString& path, const QString& procedureId, int line,
                      const QString& description);

    int reportCount() const { return m_reports; }

private:
    std::function<QString()> m_currentPath;
    ConsoleOutput& m_output;
    int m_reports = 0;
};
