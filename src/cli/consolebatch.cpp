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
    m_rows.push_back(Row{path, QString(), QString()});
}

void ConsoleBatch::checkRow(int row) const
{
    if (row < 1 || row > rowCount()) {
        failStatement(QStringLiteral("Index out of bounds"));
    }
}

int ConsoleBatch::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

QString ConsoleBatch::rowText(int row) const
{
    checkRow(row);
    return m_rows[size_t(row - 1)].path;
}

QString ConsoleBatch::rowStatus(int row) const
{
    checkRow(row);
    return m_rows[size_t(row - 1)].status;
}

void ConsoleBatch::setCurrentItem(int row)
{
    checkRow(row);
    if (row != m_current) {
        settle();
        m_current = row;
        m_currentPrinted = false;
    }
    m_renamePending = false;
}

void ConsoleBatch::setCurrentItemStatus(const QString& status)
{
    if (m_current == 0) {
        return;
    }
    Row& row = m_rows[size_t(m_current - 1)];
    row.status = status;
    if (isProgress(status)) {
        if (m_toTerminal) {
            std::fputs(('\r' + status).toLocal8Bit().constData(), m_out);
            std::fflush(m_out);
            m_progressShown = true;
        }
        return;
    }
    m_renamePending = isSuccess(status);
}

void ConsoleBatch::setCurrentItemPath(const QString& path)
{
    if (m_current != 0) {
        m_rows[size_t(m_current - 1)].renamedTo = path;
    }
    // The rename was the last thing left for this file.
    m_renamePending = false;
}

void ConsoleBatch::setBarValue(double)
{
    // Steps 112 and 114 begin the next row (or, at the end, close the run): the row in hand is done.
    settle();
    m_renamePending = false;
}

void ConsoleBatch::setBarText(const QString&)
{
    settle();
    m_renamePending = false;
}

void ConsoleBatch::finish(bool stopped)
{
    if (stopped && m_current != 0 && !m_currentPrinted) {
        Row& row = m_rows[size_t(m_current - 1)];
        if (row.status.isEmpty() || isProgress(row.status)) {
            // The file cipher abandoned the file in hand, which stays exactly as it was.
            row.status = StoppedStatus;
        }
    }
    settle();
    m_renamePending = false;
}

QString ConsoleBatch::currentPath() const
{
    return m_current == 0 ? QString() : m_rows[size_t(m_current - 1)].path;
}

bool ConsoleBatch::isSuccess(const QString& status)
{
    // "Done Encrypting." and "Done Decrypting.", with or without a note that the name was kept.
    return status.startsWith(BatchRun::DoneEncrypting) || status.startsWith(BatchRun::DoneDecrypting);
}

bool ConsoleBatch::isProgress(const QString& status)
{
    return status.startsWith(BatchRun::EncryptingPrefix) || status.startsWith(BatchRun::DecryptingPrefix);
}

void ConsoleBatch::settle()
{
    if (m_current == 0 || m_currentPrinted) {
        return;
    }
    m_currentPrinted = true;
    const Row& row = m_rows[size_t(m_current - 1)];
    if (isSuccess(row.status)) {
        ++m_succeeded;
    } else {
        ++m_failed;
    }
    QString line = row.path + QStringLiteral(": ") + row.status;
    if (!row.renamedTo.isEmpty()) {
        line += NewNamePrefix + GetFileName(row.renamedTo);
    }
    printLine(line);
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
