#include "cli/consolebatch.h"

#include "batch/batchrun.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"

#include <unistd.h>

#include <utility>

ConsoleBatch::ConsoleBatch(Mode mode, bool hideNames, QString password, const clsBinaryEncryptor&, FILE* out)
    : m_mode(mode)
    , m_hideNames(hideNames)
    , m_password(std::move(password))
    , m_out(out)
    , m_toTerminal(::isatty(::fileno(out)) == 1)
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
}

void ConsoleBatch::rowProgress(const RowProgress& progress)
{
    if (progress.stage == RowProgress::Stage::Written || !m_toTerminal) {
        return;
    }
    std::fputs(('\r' + progress.status).toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
    m_progressShown = true;
}

void ConsoleBatch::rowFinished(const RowOutcome& outcome)
{
    if (!outcome.succeeded()) {
        ++m_failed;
    }
    // A file the run abandoned stays exactly as it was.
    QString line = outcome.path + QStringLiteral(": ") +
                   (outcome.kind == RowOutcome::Kind::Stopped ? StoppedStatus : outcome.status);
    if (!outcome.newPath.isEmpty()) {
        line += NewNamePrefix + PathText::GetFileName(outcome.newPath);
    }
    printLine(line);
}

QString ConsoleBatch::currentPath() const
{
    return m_current < 0 ? QString() : m_rows[size_t(m_current)];
}

void ConsoleBatch::printLine(const QString& text)
{
    if (m_progressShown) {
        // Clear the progress text this line replaces.
        std::fputs("\r\033[K", m_out);
        m_progressShown = false;
    }
    std::fputs((text + u'\n').toLocal8Bit().constData(), m_out);
    std::fflush(m_out);
}
