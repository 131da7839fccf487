#include "app/windowbatchbridge.h"

#include "app/windowpointer.h"
#include "app/windowprogress.h"
#include "batch/batchrun.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "filelist/filelistmodel.h"

#include <QLineEdit>
#include <QRadioButton>

WindowBatchBridge::WindowBatchBridge(WindowProgress& progress, WindowPointer& pointer, FileListModel& list,
                                     Controls controls)
    : m_progress(progress)
    , m_pointer(pointer)
    , m_list(list)
    , m_controls(controls)
{
}

void WindowBatchBridge::checkRow(int row) const
{
    if (row < 0 || row >= m_list.count()) {
        failStatement(QStringLiteral("Index out of bounds"));
    }
}

int WindowBatchBridge::rowCount() const
{
    return m_list.count();
}

QString WindowBatchBridge::rowPath(int row) const
{
    checkRow(row);
    return m_list.text(row);
}

bool WindowBatchBridge::encryptSelected() const
{
    return m_controls.encrypt->isChecked();
}

bool WindowBatchBridge::decryptSelected() const
{
    return m_controls.decrypt->isChecked();
}

bool WindowBatchBridge::nameOptionSelected() const
{
    return m_controls.nameOption->isChecked();
}

QString WindowBatchBridge::passwordText() const
{
    return m_controls.password->text();
}

void WindowBatchBridge::rowComing(const RowStart& start)
{
    // A real number on the bar's scale of 0 to 100.
    if (start.rowCount > 0) {
        m_progress.setValue((start.row + 1) * 100.0 / start.rowCount);
    }
    m_progress.setText(BatchRun::ProcessingPrefix + PathText::GetFileName(start.path));
}

void WindowBatchBridge::busyChanged(bool busy)
{
    if (busy) {
        m_pointer.beginBusy();
    } else {
        m_pointer.endBusy();
    }
}

void WindowBatchBridge::rowStarted(const RowStart& start)
{
    checkRow(start.row);
    m_currentItem = QPersistentModelIndex(m_list.index(start.row, FileListModel::TextColumn));
    m_startedRows[start.row] = m_currentItem;
}

void WindowBatchBridge::rowProgress(const RowProgress& progress)
{
    showStatus(m_currentItem, progress.status);
}

void WindowBatchBridge::rowFinished(const RowOutcome& outcome)
{
    const auto started = m_startedRows.find(outcome.row);
    const QPersistentModelIndex item = started != m_startedRows.end() ? started->second : m_currentItem;
    if (started != m_startedRows.end()) {
        m_startedRows.erase(started);
    }
    // A stop leaves the row as it is (the window is closing); with neither mode selected the row
    // keeps whatever status it had.
    if (outcome.kind == RowOutcome::Kind::Stopped || outcome.kind == RowOutcome::Kind::NotProcessed) {
        return;
    }
    showStatus(item, outcome.status);
    // The row follows its file, so a run right after finds it under its new name.
    if (!outcome.newPath.isEmpty() && item.isValid()) {
        m_list.setText(item.row(), outcome.newPath);
    }
}

void WindowBatchBridge::runFinished(RunEnd end)
{
    m_startedRows.clear();
    if (end == RunEnd::Completed) {
        m_progress.setValue(0.0);
        m_progress.setText(BatchRun::IdleBarText);
    }
}

void WindowBatchBridge::showStatus(const QPersistentModelIndex& item, const QString& status)
{
    // Nothing when the row was removed meanwhile.
    if (item.isValid()) {
        m_list.setProgress(item.row(), status);
    }
}
