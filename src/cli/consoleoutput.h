#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>

// Where the command line writes: results to the output stream, failures to the error stream, and
// on a terminal one progress line on the error stream, rewritten in place. The progress line is
// cleared before any other line is written to the same terminal, so that no line ever starts in
// the middle of it. Every path is printed through QuotedPath, so that one line is one file.
//
// With NUL records (for scripts) every line becomes a record of three fields, each ended by a
// NUL byte: the path's raw bytes, the status text, and the new path's raw bytes (empty when the
// file kept its name). A message that concerns no path has an empty first field. There is no
// progress line then.
class ConsoleOutput
{
public:
    ConsoleOutput(FILE* out = stdout, FILE* err = stderr);

    // Quiet: no results, no progress line; failures still go to the error stream.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool quiet() const { return m_quiet; }
    void setNullRecords(bool records) { m_nullRecords = records; }
    bool nullRecords() const { return m_nullRecords; }
    // The progress line is drawn when the error stream is a terminal, the output is not quiet and
    // is written as lines.
    bool progressWanted() const { return m_errIsTerminal && !m_quiet && !m_nullRecords; }
    bool progressShown() const { return m_progressShown; }
    // The terminal's width in columns, 0 when unknown.
    int terminalWidth() const;

    // A line on the output stream, unless quiet.
    void result(const QString& line);
    // A line on the error stream, after the program's name: "quorrix-cli: LINE". A path in it
    // must already be quoted.
    void failure(const QString& line);
    // The outcome of one file, "PATH: STATUS", with " New name: NAME" when `newPath` is given:
    // on the output stream when it succeeded (unless quiet), else on the error stream after the
    // program's name and `lead` ("quorrix-cli: not added: PATH: STATUS"). A record's status
    // field is `lead` + `status`.
    void fileOutcome(bool succeeded, QByteArrayView path, const QString& status, QByteArrayView newPath = {},
                     const QString& lead = QString());
    // The errno of the first write to the output stream that failed, 0 while none did: the line
    // is lost, which the program must not end as a success.
    int outputFailure() const { return m_outputFailure; }
    // Shows `line` as the progress line, in place of the one shown before.
    void showProgress(const QString& line);
    // Takes the progress line away, when one is shown.
    void clearProgress();

    static inline const QString Prefix = QStringLiteral("quorrix-cli: ");
    static inline const QString NewNamePrefix = QStringLiteral(" New name: ");

private:
    void noteOutputWrite(int failure);

    FILE* m_out;
    FILE* m_err;
    bool m_outIsTerminal;
    bool m_errIsTerminal;
    bool m_quiet = false;
    bool m_nullRecords = false;
    bool m_progressShown = false;
    int m_outputFailure = 0;
};
