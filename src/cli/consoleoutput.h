#pragma once

#include <QString>

#include <cstdio>

// Where the command line writes: results to the output stream, failures to the error stream, and
// on a terminal one progress line on the error stream, rewritten in place. The progress line is
// cleared before any other line is written to the same terminal, so that no line ever starts in
// the middle of it.
class ConsoleOutput
{
public:
    ConsoleOutput(FILE* out = stdout, FILE* err = stderr);

    // Quiet: no results, no progress line; failures still go to the error stream.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }
    // The progress line is drawn when the error stream is a terminal and the output is not quiet.
    bool progressWanted() const { return m_errIsTerminal && !m_quiet; }
    bool progressShown() const { return m_progressShown; }
    // The terminal's width in columns, 0 when unknown.
    int terminalWidth() const;

    // A line on the output stream, unless quiet.
    void result(const QString& line);
    // A line on the error stream, after the program's name: "quorrix-cli: LINE".
    void failure(const QString& line);
    // Shows `line` as the progress line, in place of the one shown before.
    void showProgress(const QString& line);
    // Takes the progress line away, when one is shown.
    void clearProgress();

    static inline const QString Prefix = QStringLiteral("quorrix-cli: ");

private:
    FILE* m_out;
    FILE* m_err;
    bool m_outIsTerminal;
    bool m_errIsTerminal;
    bool m_quiet = false;
    bool m_progressShown = false;
};
