#include "app/windowbatchbridge.h"

#include "app/windowpointer.h"
#include "app/windowprogress.h"
#include "batch/batchrun.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "filelist/filelistmodel.h"

#include <QCheckBox>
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

bool WindowBatchBridge::strongSelected() const
{
    return m_controls.strong->isChecked();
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
}

void WindowBatchBridge::rowProgress(const RowProgress& progress)
{
    showStatus(progress.status);
}

void WindowBatchBridge::rowFinished(const RowOutcome& outcome)
{
    // A stop leaves the row as it is (the window is closing); with neither mode selected the row
    // keeps whatever status it had.
    if (outcome.kind == RowOutcome::Kind::Stopped || outcome.kind == RowOutcome::Kind::NotProcessed) {
        return;
    }
    showStatus(outcome.status);
    // The row follows its file, so a run right after finds it under its new name.
    if (!outcome.newPath.isEmpty() && m_currentItem.isValid()) {
        m_list.setText(m_currentItem.row(), outcome.newPath);
    }
}

void WindowBatchBridge::runFinished(RunEnd end)
{
    if (end == RunEnd::Completed) {
        m_progress.setValue(0.0);
        m_progress.setText(BatchRun::IdleBarText);
    }
}

void WindowBatchBridge::showStatus(const QString& status)
{
    // Nothing when the row was removed meanwhile.
    if (m_currentItem.isValid()) {
        m_list.setProgress(m_currentItem.row(), status);
    }
}
