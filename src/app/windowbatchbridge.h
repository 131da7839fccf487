#pragma once

#include "batch/batchbusystate.h"
#include "batch/batchoptions.h"
#include "batch/batchprogressbar.h"
#include "batch/batchrows.h"

#include <QPersistentModelIndex>

class FileListModel;
class Form1;
class QLineEdit;
class QRadioButton;

// What the batch run reads from and writes to the window: the list's rows and the current item,
// the option buttons and the password box, the progress bar and the busy pointer.
class WindowBatchBridge final : public BatchRows, public BatchOptions, public BatchProgressBar, public BatchBusyState
{
public:
    struct Controls
    {
        QRadioButton* encrypt;    // Option1
        QRadioButton* decrypt;    // Option2
        QRadioButton* nameOption; // Option4
        QLineEdit* password;      // Text1
    };

    WindowBatchBridge(Form1& form, FileListModel& list, Controls controls);

    int rowCount() const override;
    QString rowText(int row) const override;
    QString rowStatus(int row) const override;
    void setCurrentItem(int row) override;
    void setCurrentItemStatus(const QString& status) override;
    void setCurrentItemPath(const QString& path) override;

    bool encryptSelected() const override;
    bool decryptSelected() const override;
    bool nameOptionSelected() const override;
    QString passwordText() const override;

    void setBarValue(double value) override;
    void setBarText(const QString& text) override;

    void beginBusy() override;
    void endBusy() override;

    // The row being processed (CurrentItem); it follows its row when rows move.
    QPersistentModelIndex currentItem() const { return m_currentItem; }

private:
    void checkRow(int row) const;

    Form1& m_form;
    FileListModel& m_list;
    Controls m_controls;
    QPersistentModelIndex m_currentItem;
};
