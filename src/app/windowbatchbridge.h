#pragma once

#include "batch/batchsink.h"
#include "batch/batchsource.h"

#include <QPersistentModelIndex>

#include <map>

class DialogService;
class ErrorReport;
class FileListModel;
class WindowPointer;
class WindowProgress;
class QAbstractItemView;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class SettingsStore;

// The window's side of the batch run: it gives the run the list's rows, the option buttons and the
// password box, and shows what the run reports: the bar names the row in hand, the row shows its
// progress and its status and follows its renamed file, and the pointer is the hourglass while the
// run is busy. The run's messages are its boxes: "No files added.", a refused password, "Done.",
// the question about costly keys and the error report; before an error report about a row opens,
// that row is made current and scrolled into view and the bar names its file.
class WindowBatchBridge final : public BatchSource, public BatchSink
{
public:
    struct Controls
    {
        QRadioButton* encrypt;    // Option1
        QRadioButton* decrypt;    // Option2
        QRadioButton* nameOption; // Option4
        QLineEdit* password;      // Text1
        QCheckBox* strong;        // Check1, "Strong encryption"
        QAbstractItemView* list;  // ListView1: keeps the row in hand in view
    };

    WindowBatchBridge(WindowProgress& progress, WindowPointer& pointer, FileListModel& list, const SettingsStore& settings,
                      DialogService& dialogs, ErrorReport& errorReport, Controls controls);

    int rowCount() const override;
    QString rowPath(int row) const override;
    bool encryptSelected() const override;
    bool decryptSelected() const override;
    bool nameOptionSelected() const override;
    QString passwordText() const override;
    // The setting "FallbackPassword", read at the start of every run.
    QString fallbackPassword() const override;
    bool strongSelected() const override;
    // The window is closing when a yield asks to stop: nothing more is done.
    bool renameBeforeStopping() const override { return false; }
    // Asks once per run, No being the default answer.
    bool deriveCostlyKeys(const KeyCost& cost) override;

    void rowComing(const RowStart& start) override;
    void busyChanged(bool busy) override;
    void rowStarted(const RowStart& start) override;
    void rowProgress(const RowProgress& progress) override;
    void rowFinished(const RowOutcome& outcome) override;
    void passwordRefused(PasswordRefusal reason) override;
    void errorReported(const RunError& error) override;
    void runFinished(RunEnd end) override;

private:
    // A row the run has started and not yet finished: the item it was on and its file's path.
    struct StartedRow
    {
        QPersistentModelIndex item;
        QString path;
    };

    void checkRow(int row) const;
    // Where the file of a started row is listed now, or -1 when its row was removed. The item
    // follows rows that are added or removed; when paths were exchanged by dragging, the row is
    // found by its path.
    int listedRow(int row);
    // listedRow, or for the row finished last (whose failures found at its commit follow its
    // rowFinished), where its item is now.
    int reportedRow(int row);
    void showStatus(int listed, const QString& status);

    WindowProgress& m_progress;
    WindowPointer& m_pointer;
    FileListModel& m_list;
    const SettingsStore& m_settings;
    DialogService& m_dialogs;
    ErrorReport& m_errorReport;
    Controls m_controls;
    // The item of the row whose path the run has just read (nothing yields in between), so that
    // a row's texts land on the row of its file.
    QPersistentModelIndex m_comingItem;
    std::map<int, StartedRow> m_startedRows;
    // The row finished last and its item.
    int m_finishedRow = -1;
    QPersistentModelIndex m_finishedItem;
};
