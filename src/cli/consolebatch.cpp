#include "cli/consolebatch.h"

#include "batch/batchrun.h"
#include "cli/consoleerrorreporter.h"
#include "cli/consoleoutput.h"
#include "cli/runprogressline.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "fileio/batchfiles.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

ConsoleBatch::ConsoleBatch(Mode mode, bool hideNames, QString password, const clsBinaryEncryptor&,
                           ConsoleOutput& output)
    : m_mode(mode)
    , m_hideNames(hideNames)
    , m_password(std::move(password))
    , m_output(output)
{
}

void ConsoleBatch::addRow(const QString& path)
{
    m_rows.push_back(path);
}

void ConsoleBatch::checkRow(int row) const
{
    if (row < 0 || row >= rowCount()) {
        failStatement(QStringLiteral("Index out of bounds"));
    }
}

int ConsoleBatch::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

QString ConsoleBatch::rowPath(int row) const
{
    checkRow(row);
    return m_rows[size_t(row)];
}

QString ConsoleBatch::fallbackPassword() const
{
    return BatchRun::FallbackPassword;
}

void ConsoleBatch::rowStarted(const RowStart& start)
{
    checkRow(start.row);
    m_current = start.row;
    m_bytesInHand = 0;
    if (m_output.progressWanted()) {
        measureRows();
        drawProgress();
    }
}

void ConsoleBatch::rowProgress(const RowProgress& progress)
{
    if (!m_output.progressWanted() || progress.row < 0 || size_t(progress.row) >= m_sizes.size()) {
        return;
    }
    const qint64 percent =
        progress.stage == RowProgress::Stage::Written ? 100 : std::clamp<qint64>(progress.percent, 0, 100);
    // Split so that a huge size times the percentage cannot overflow.
    const qint64 size = m_sizes[size_t(progress.row)];
    m_bytesInHand = size / 100 * percent + size % 100 * percent / 100;
    drawProgress();
}

void ConsoleBatch::rowFinished(const RowOutcome& outcome)
{
    ++m_filesDone;
    if (outcome.row >= 0 && size_t(outcome.row) < m_sizes.size()) {
        m_bytesDone += m_sizes[size_t(outcome.row)];
    }
    m_bytesInHand = 0;
    // A file the run abandoned stays exactly as it was.
    if (!outcome.succeeded()) {
        ++m_failed;
    }
    m_output.fileOutcome(outcome.succeeded(), QFile::encodeName(outcome.path),
                         outcome.kind == RowOutcome::Kind::Stopped ? StoppedStatus : outcome.status,
                         QFile::encodeName(outcome.newPath));
    if (m_output.progressWanted()) {
        drawProgress();
    }
}

void ConsoleBatch::passwordRefused(PasswordRefusal reason)
{
    m_output.failure(BatchRun::refusalText(reason));
}

void ConsoleBatch::errorReported(const RunError& error)
{
    ++m_reports;
    ConsoleErrorReporter::write(m_output, error.path, error.procedureId, error.line, error.description);
}

void ConsoleBatch::runFinished(RunEnd end)
{
    if (end == RunEnd::NoFiles) {
        m_output.failure(BatchRun::NoFilesMessage);
    }
}

QString ConsoleBatch::currentPath() const
{
    return m_current < 0 ? QString() : m_rows[size_t(m_current)];
}

void ConsoleBatch::measureRows()
{
    if (m_measured) {
        return;
    }
    m_measured = true;
    m_runTime.start();
    m_sizes.reserve(m_rows.size());
    for (const QString& path : m_rows) {
        // The size of what the run will find there; a link is never followed, so it counts nothing.
        // Looked at the way the run will reach it, through no link on the way either.
        const std::optional<struct stat> facts = BatchFiles::factsOf(path);
        const bool regular = facts && S_ISREG(facts->st_mode);
        m_sizes.push_back(regular ? qint64(facts->st_size) : 0);
        m_bytesTotal += m_sizes.back();
    }
}

void ConsoleBatch::drawProgress()
{
    // Drawn at once when it is not on the screen (the first time, or after another line took its
    // place), else at most every ProgressIntervalMs.
    if (m_output.progressShown() && m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < ProgressIntervalMs) {
        return;
    }
    RunProgressFigures figures;
    figures.filesDone = m_filesDone;
    figures.filesTotal = rowCount();
    figures.bytesDone = m_bytesDone + m_bytesInHand;
    figures.bytesTotal = m_bytesTotal;
    figures.elapsedMs = m_runTime.isValid() ? m_runTime.elapsed() : 0;
    m_output.showProgress(runProgressLine(figures, m_output.terminalWidth()));
    m_sinceDrawn.start();
}
