#pragma once

#include "app/windowyielder.h"

#include <QWidget>

#include <memory>

class AddFileRoutes;
class BatchRun;
class DialogService;
class ErrorReport;
class FileListModel;
class FileListView;
class PasswordStrengthHint;
class QMimeData;
class RowReorder;
class SettingsStore;
class WindowBatchBridge;
class WindowPointer;
class WindowProgress;
class clsBinaryEncryptor;

namespace Ui {
class Form1;
}

// The program's one window. Its controls are laid out by Ui::Form1; the add routes, the pointer
// and the progress bar are small classes of their own, and each named handler hands its work to
// one of them. Start-up runs in the constructor; closing during long work makes every yield
// answer "stop" so nothing is left half done.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    // Pointer shapes, as values.
    static constexpr int PointerDefault = 0;
    static constexpr int PointerHourglass = 11;
    static constexpr int PointerCustom = 99;
    static constexpr int ListPointerArrow = 1;

    static inline const QString ProductTitle = QStringLiteral("Quorrix");

    Form1(DialogService& dialogs, SettingsStore& settings, const QString& programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    // The window's pointer shape: 0 default, 11 hourglass (busy), 99 the hand picture.
    int MousePointer() const;
    bool isBusy() const;
    // True while a batch run is in progress (a second start is ignored meanwhile).
    bool isRunning() const;
    // Busy operations may overlap (a folder add inside a batch run's yield): the hourglass stays
    // until the last one ends.
    void beginBusy();
    void endBusy();

    // The list's own pointer shape: 99 the drag icon, 1 the arrow.
    int listMousePointer() const { return m_listPointer; }

    FileListModel& fileList() { return *m_list; }
    FileListView& listView();
    clsBinaryEncryptor* EN() { return m_EN.get(); }
    WindowYielder& yielder() { return m_yielder; }
    WindowPointer& pointer() { return *m_pointer; }
    WindowProgress& progress() { return *m_progress; }
    const QString& programFolder() const { return m_programFolder; }
    bool hasHandCursor() const;
    bool skinApplied() const { return m_skinApplied; }
    // True when the dark variant of the shipped skin was applied in its place.
    bool darkSkinApplied() const { return m_darkSkin; }

    // The progress bar's value on its 0 to 100 scale, as last set.
    double progressValue() const;
    QString progressText() const;
    void setProgressValue(double value);
    void setProgressText(const QString& text);

    // Adds files and folders named on the command line (as the system holds their names) the way
    // a drop on the list adds them; those that cannot be added are named in one message.
    void addArguments(const QList<QByteArray>& paths);
    // Chooses Encrypt (or Decrypt) for this start only, as a command-line option asks: the
    // choice saved in the settings stays as it is until the user clicks an option.
    void chooseForThisStart(bool encrypt);

    void SetAppTitle();
    QString applicationTitle() const { return m_appTitle; }

public slots:
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void Option1_Click();
    void Option2_Click();
    // "Strong encryption" is remembered at once.
    void Check1_Click(bool checked);

    void ListView1_KeyDown(int keyCode);
    void ListView1_DblClick();
    void ListView1_ItemClick(const QModelIndex& index);
    void ListView1_MouseDown(Qt::MouseButton button);
    void ListView1_MouseMove(const QPoint& pos, Qt::MouseButtons buttons);
    void ListView1_MouseUp(Qt::MouseButton button);
    void ListView1_OLEDragOver(const QMimeData* data, bool& accepted);
    void ListView1_OLEDragDrop(const QMimeData* data);
    // Ctrl+Up and Ctrl+Down: the selected row's file trades places with its neighbour's, as a drag
    // over that neighbour would make it; the selection follows the file.
    void moveSelectedRow(int step);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void connectControls();
    void Form_Load();
    void Form_Unload();
    void ApplySkin();
    void OccasionalHomePage();
    void RemoveSelectedRow();
    void connectEN();

    DialogService& m_dialogs;
    SettingsStore& m_settings;
    // True while the program itself sets the Encrypt/Decrypt choice for this start only.
    bool m_choosingForThisStart = false;
    const QString m_programFolder;
    std::unique_ptr<ErrorReport> m_errorReport;
    WindowYielder m_yielder;
    std::unique_ptr<Ui::Form1> m_ui;

    FileListModel* m_list = nullptr;
    RowReorder* m_reorder = nullptr;
    WindowPointer* m_pointer = nullptr;
    std::unique_ptr<WindowProgress> m_progress;
    std::unique_ptr<AddFileRoutes> m_routes;
    PasswordStrengthHint* m_strength = nullptr;

    std::unique_ptr<clsBinaryEncryptor> m_EN;
    std::unique_ptr<WindowBatchBridge> m_bridge;
    std::unique_ptr<BatchRun> m_batchRun;

    QString m_appTitle;
    bool m_skinApplied = false;
    bool m_darkSkin = false;
    int m_listPointer = ListPointerArrow;
};
