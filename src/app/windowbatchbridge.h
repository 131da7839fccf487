#pragma once

#include "batch/batchsink.h"
#include "batch/batchsource.h"

#include <QPersistentModelIndex>

#include <map>

class FileListModel;
class WindowPointer;
class WindowProgress;
class QLineEdit;
class QRadioButton;

// The window's side of the batch run: it gives the run the list's rows, the option buttons and the
// password box, and shows what the run reports: the bar names the row in hand, the row shows its
// progress and its status and follows its renamed file, and the pointer is the hourglass while the
// run is busy.
class WindowBatchBridge final : public BatchSource, public BatchSink
{
public:
    struct Controls
    {
        QRadioButton* encrypt;    // Option1
        QRadioButton* decrypt;    // Option2
        QRadioButton* nameOption; // Option4
        QLineEdit* password;      // Text1
    };

    WindowBatchBridge(WindowProgress& progress, WindowPointer& pointer, FileListModel& list, Controls controls);

    int rowCount() const override;
    QString rowPath(int row) const override;
    bool encryptSelected() const override;
    bool decryptSelected() const override;
    bool nameOptionSelected() const override;
    QString passwordText() const override;
    // The window is closing when a yield asks to stop: nothing more is done.
    bool strongSelected() const override { return false; }
    bool renameBeforeStopping() const override { return false; }

    void rowComing(const RowStart& start) override;
    void busyChanged(bool busy) override;
    void rowStarted(const RowStart& start) override;
    void rowProgress(const RowProgress& progress) override;
    void rowFinished(const RowOutcome& outcome) override;
    void runFinished(RunEnd end) override;

    // The row being processed (CurrentItem); it follows its row when rows move.
    QPersistentModelIndex currentItem() const { return m_currentItem; }

private:
    void checkRow(int row) const;
    void showStatus(const QPersistentModelIndex& item, const QString& status);

    WindowProgress& m_progress;
    WindowPointer& m_pointer;
    FileListModel& m_list;
    Controls m_controls;
    QPersistentModelIndex m_currentItem;
    // The rows started and not finished yet, by their number at the start: the run reports the
    // rows of a group of small files together, after later rows started.
    std::map<int, QPersistentModelIndex> m_startedRows;
};
