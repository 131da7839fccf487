#pragma once

#include "app/windowyielder.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class DialogService;
class ErrorReport;
class FileListModel;
class FileListView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class SettingsStore;
class clsBinaryEncryptor;
class BatchRun;
class RowReorder;
class WindowBatchBridge;

// The program's one window. It owns the controls, the file list, the file cipher `EN` and the
// window's pointer shape, which doubles as its busy flag. Start-up runs in the constructor;
// closing during long work makes every yield answer "stop" so nothing is left half done.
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
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int shape);
    bool isBusy() const { return m_mousePointer == PointerHourglass; }
    // True while a batch run is in progress (a second start is ignored meanwhile).
    bool isRunning() const;
    // Busy operations may overlap (a folder add inside a batch run's yield): the hourglass stays
    // until the last one ends.
    void beginBusy();
    void endBusy();

    // The list's own pointer shape: 99 the drag icon, 1 the arrow.
    int listMousePointer() const { return m_listPointer; }

    FileListModel& fileList() { return *m_list; }
    FileListView& listView() { return *m_listView; }
    clsBinaryEncryptor* EN() { return m_EN.get(); }
    WindowYielder& yielder() { return m_yielder; }
    const QString& programFolder() const { return m_programFolder; }
    bool hasHandCursor() const { return m_hasHandCursor; }
    bool skinApplied() const { return m_skinApplied; }

    // The progress bar's value on its 0 to 100 scale, as last set.
    double progressValue() const { return m_progressValue; }
    QString progressText() const;
    void setProgressValue(double value);
    void setProgressText(const QString& text);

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

    void ListView1_KeyDown(int keyCode);
    void ListView1_DblClick();
    void ListView1_ItemClick(const QModelIndex& index);
    void ListView1_MouseDown(Qt::MouseButton button);
    void ListView1_MouseMove(const QPoint& pos, Qt::MouseButtons buttons);
    void ListView1_MouseUp(Qt::MouseButton button);
    void ListView1_OLEDragOver(const QMimeData* data, bool& accepted);
    void ListView1_OLEDragDrop(const QMimeData* data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    void Form_Unload();
    void ApplySkin();
    void OccasionalHomePage();
    void RemoveSelectedRow();
    void applyPointer();
    void takeSampleSnapshot();
    void connectEN();
    QRect twips(int left, int top, int width, int height) const;
    int twipsToPixels(int twips) const;

    DialogService& m_dialogs;
    SettingsStore& m_settings;
    const QString m_programFolder;
    std::unique_ptr<ErrorReport> m_errorReport;
    WindowYielder m_yielder;

    FileListModel* m_list = nullptr;
    FileListView* m_listView = nullptr;
    QPushButton* m_pushButton2 = nullptr;
    QPushButton* m_pushButton3 = nullptr;
    QPushButton* m_pushButton4 = nullptr;
    QPushButton* m_pushButton5 = nullptr;
    QPushButton* m_pushButton6 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QRadioButton* m_option3 = nullptr;
    QRadioButton* m_option4 = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QProgressBar* m_progressBar1 = nullptr;

    std::unique_ptr<clsBinaryEncryptor> m_EN;
    std::unique_ptr<WindowBatchBridge> m_bridge;
    std::unique_ptr<BatchRun> m_batchRun;
    RowReorder* m_reorder = nullptr;

    QString m_appTitle;
    int m_mousePointer = PointerDefault;
    int m_busyDepth = 0;
    QCursor m_handCursor;
    bool m_hasHandCursor = false;
    bool m_skinApplied = false;
    double m_progressValue = 0;
    // The value the bar takes at the next pass of the event loop.
    int m_barValue = 0;
    bool m_barValuePending = false;

    int m_listPointer = ListPointerArrow;
};
