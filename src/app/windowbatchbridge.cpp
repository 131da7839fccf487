#include "app/windowbatchbridge.h"

#include "app/form1.h"
#include "common/guardedprocedure.h"
#include "filelist/filelistmodel.h"

#include <QLineEdit>
#include <QRadioButton>

WindowBatchBridge::WindowBatchBridge(Form1& form, FileListModel& list, Controls controls)
    : m_form(form)
    , m_list(list)
    , m_controls(controls)
{
}

void WindowBatchBridge::checkRow(int row) const
{
    if (row < 1 || row > m_list.count()) {
        failStatement(QStringLiteral("Index out of bounds"));
    }
}

int WindowBatchBridge::rowCount() const
{
    return m_list.count();
}

QString WindowBatchBridge::rowText(int row) const
{
    checkRow(row);
    return m_list.text(row - 1);
}

QString WindowBatchBridge::rowStatus(int row) const
{
    checkRow(row);
    return m_list.progress(row - 1);
}

void WindowBatchBridge::setCurrentItem(int row)
{
    checkRow(row);
    m_currentItem = QPersistentModelIndex(m_list.index(row - 1, FileListModel::TextColumn));
}

void WindowBatchBridge::setCurrentItemStatus(const QString& status)
{
    if (m_currentItem.isValid()) {
        m_list.setProgress(m_currentItem.row(), status);
    }
}

void WindowBatchBridge::setCurrentItemPath(const QString& path)
{
    if (m_currentItem.isValid()) {
        m_list.setText(m_currentItem.row(), path);
    }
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

void WindowBatchBridge::setBarValue(double value)
{
    m_form.setProgressValue(value);
}

void WindowBatchBridge::setBarText(const QString& text)
{
    m_form.setProgressText(text);
}

void WindowBatchBridge::beginBusy()
{
    m_form.beginBusy();
}

void WindowBatchBridge::endBusy()
{
    m_form.endBusy();
}
