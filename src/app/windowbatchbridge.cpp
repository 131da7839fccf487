#include "app/windowbatchbridge.h"

#include "app/windowpointer.h"
#include "app/windowprogress.h"
#include "batch/batchrun.h"
#include "common/dialogservice.h"
#include "common/errorreport.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/settingsstore.h"
#include "filelist/filelistmodel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

WindowBatchBridge::WindowBatchBridge(WindowProgress& progress, WindowPointer& pointer, FileListModel& list,
                                     const SettingsStore& settings, DialogService& dialogs, ErrorReport& errorReport,
                                     Controls controls)
    : m_progress(progress)
    , m_pointer(pointer)
    , m_list(list)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_errorReport(errorReport)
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

QString WindowBatchBridge::fallbackPassword() const
{
    return m_settings.ReadSetting(SettingsStore::FallbackPassword, BatchRun::FallbackPassword);
}

bool WindowBatchBridge::strongSelected() const
{
    return m_controls.strong->isChecked();
}

bool WindowBatchBridge::deriveCostlyKeys(const KeyCost& cost)
{
    return m_dialogs.messageBox(BatchRun::costlyKeyQuestion(cost), QString(), DialogService::Buttons::YesNo,
                                DialogService::Icon::Question,
                                DialogService::Answer::No) == DialogService::Answer::Yes;
}

void WindowBatchBridge::rowComing(const RowStart& start)
{
    // A real number on the bar's scale of 0 to 100.
    if (start.rowCount > 0) {
        m_progress.setValue((start.row + 1) * 100.0 / start.rowCount);
    }
    m_progress.setText(BatchRun::ProcessingPrefix + PathText::GetFileName(start.path));
    m_comingItem = QPersistentModelIndex(m_list.index(start.row, FileListModel::TextColumn));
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
    // The row of the file whose path the run read: rows moved during the yield in between do not
    // change it. A row removed meanwhile is not processed.
    m_startedRows[start.row] = StartedRow{m_comingItem, start.path};
    const int listed = listedRow(start.row);
    if (listed < 0) {
        m_startedRows.erase(start.row);
        failStatement(QStringLiteral("Index out of bounds"));
    }
    // The list follows the run: the row in hand is scrolled into view as its turn comes.
    if (m_controls.list) {
        m_controls.list->scrollTo(m_list.index(listed, FileListModel::TextColumn));
    }
}

int WindowBatchBridge::listedRow(int row)
{
    const auto found = m_startedRows.find(row);
    if (found == m_startedRows.end()) {
        return -1;
    }
    StartedRow& started = found->second;
    if (started.item.isValid() && m_list.text(started.item.row()) == started.path) {
        return started.item.row();
    }
    // Paths are unique in the list, and exchanges are rare: a search only after one.
    for (int listed = 0; listed < m_list.count(); ++listed) {
        if (m_list.text(listed) == started.path) {
            started.item = QPersistentModelIndex(m_list.index(listed, FileListModel::TextColumn));
            return listed;
        }
    }
    return -1;
}

void WindowBatchBridge::rowProgress(const RowProgress& progress)
{
    showStatus(listedRow(progress.row), progress.status);
}

void WindowBatchBridge::rowFinished(const RowOutcome& outcome)
{
    const int listed = listedRow(outcome.row);
    m_startedRows.erase(outcome.row);
    m_finishedRow = outcome.row;
    m_finishedItem = listed >= 0 ? QPersistentModelIndex(m_list.index(listed, FileListModel::TextColumn))
                                 : QPersistentModelIndex();
    // A stop leaves the row as it is (the window is closing); with neither mode selected the row
    // keeps whatever status it had.
    if (outcome.kind == RowOutcome::Kind::Stopped || outcome.kind == RowOutcome::Kind::NotProcessed) {
        return;
    }
    showStatus(listed, outcome.status);
    // The row follows its file, so a run right after finds it under its new name.
    if (!outcome.newPath.isEmpty() && listed >= 0) {
        m_list.setText(listed, outcome.newPath);
    }
}

void WindowBatchBridge::passwordRefused(PasswordRefusal reason)
{
    // The window has the check box the command line lacks: its box names it as the way out.
    const QString text = reason == PasswordRefusal::OutsideCodePage
                             ? BatchRun::PasswordOutsideCodePage + u' ' + BatchRun::StrongTakesAnyPassword
                             : BatchRun::refusalText(reason);
    m_dialogs.messageBox(text, QString(), DialogService::Buttons::Ok, DialogService::Icon::Warning);
}

int WindowBatchBridge::reportedRow(int row)
{
    const int listed = listedRow(row);
    if (listed >= 0 || row != m_finishedRow || !m_finishedItem.isValid()) {
        return listed;
    }
    return m_finishedItem.row();
}

void WindowBatchBridge::errorReported(const RunError& error)
{
    if (error.row < 0 || error.path.isEmpty()) {
        m_errorReport.ReportError(error.procedureId, error.line, error.description);
        return;
    }
    // A file of a group fails at its commit while the bar names a later file: the box comes with
    // the row it concerns in view and named, and the bar names the row in hand again after it.
    const int listed = reportedRow(error.row);
    if (listed >= 0 && m_controls.list) {
        const QModelIndex item = m_list.index(listed, FileListModel::TextColumn);
        m_controls.list->setCurrentIndex(item);
        m_controls.list->scrollTo(item);
    }
    const QString barText = m_progress.text();
    m_progress.setText(BatchRun::ProcessingPrefix + PathText::GetFileName(error.path));
    m_errorReport.reportAbout(error.path, error.procedureId, error.line, error.description);
    m_progress.setText(barText);
}

void WindowBatchBridge::runFinished(RunEnd end)
{
    m_startedRows.clear();
    m_comingItem = QPersistentModelIndex();
    m_finishedRow = -1;
    m_finishedItem = QPersistentModelIndex();
    switch (end) {
    case RunEnd::Completed:
        m_progress.setValue(0.0);
        m_progress.setText(BatchRun::IdleBarText);
        m_dialogs.messageBox(BatchRun::DoneMessage, QString(), DialogService::Buttons::Ok, DialogService::Icon::None);
        break;
    case RunEnd::NoFiles:
        m_dialogs.messageBox(BatchRun::NoFilesMessage, QString(), DialogService::Buttons::Ok,
                             DialogService::Icon::None);
        break;
    case RunEnd::Closed:
    case RunEnd::Refused:
        break;
    }
}

void WindowBatchBridge::showStatus(int listed, const QString& status)
{
    // Nothing when the row was removed meanwhile.
    if (listed >= 0) {
        m_list.setProgress(listed, status);
    }
}
