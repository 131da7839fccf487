#include "app/form1.h"

#include "app/addfileroutes.h"
#include "app/cursorfile.h"
#include "app/filelistview.h"
#include "app/form1ui.h"
#include "app/passwordstrengthhint.h"
#include "app/programicon.h"
#include "app/skin.h"
#include "app/textprogressbar.h"
#include "app/windowbatchbridge.h"
#include "app/windowpointer.h"
#include "app/windowprogress.h"
#include "batch/batchrun.h"
#include "common/dialogservice.h"
#include "common/endpoints.h"
#include "common/errorreport.h"
#include "common/guardedprocedure.h"
#include "common/settingsstore.h"
#include "engine/clsbinaryencryptor.h"
#include "filelist/filelistmodel.h"
#include "filelist/rowreorder.h"
#include "filelist/samplefiles.h"
#include "intake/filesystemfacts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>

static_assert(Form1::PointerDefault == WindowPointer::Default);
static_assert(Form1::PointerHourglass == WindowPointer::Hourglass);
static_assert(Form1::PointerCustom == WindowPointer::Custom);

namespace {

// The procedures as error reports name them.
const QString LoadId = QStringLiteral("in Fenloq2021/08/31.Form1.Form_Load ");
const QString ClearId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton5_Click ");

} // namespace

Form1::Form1(DialogService& dialogs, SettingsStore& settings, const QString& programFolder, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_programFolder(programFolder)
    , m_errorReport(std::make_unique<ErrorReport>(dialogs))
    , m_ui(std::make_unique<Ui::Form1>())
{
    m_list = new FileListModel(this);
    m_ui->setupUi(this);
    m_ui->ListView1->setModel(m_list);
    m_reorder = new RowReorder(*m_list, this);
    m_pointer = new WindowPointer(*this);
    m_progress = std::make_unique<WindowProgress>(*m_ui->ProgressBar1);
    m_routes = std::make_unique<AddFileRoutes>(m_dialogs, m_settings, *m_errorReport, *m_list, m_yielder, *m_pointer,
                                               m_programFolder);
    connectControls();
    m_strength = new PasswordStrengthHint(
        PasswordStrengthHint::Controls{m_ui->Text1, m_ui->Check1, m_ui->Option1, m_ui->Label3}, m_dialogs, this);
    Form_Load();
    // Start-up chose the format without a signal and may have moved the password box.
    m_strength->refresh();
}

Form1::~Form1() = default;

void Form1::connectControls()
{
    // Start-up restores the Encrypt/Decrypt choice, which runs the option's click handler when it
    // changes.
    connect(m_ui->Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_choosingForThisStart) {
            Option1_Click();
        }
    });
    connect(m_ui->Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_choosingForThisStart) {
            Option2_Click();
        }
    });
    connect(m_ui->Check1, &QCheckBox::toggled, this, &Form1::Check1_Click);
    connect(m_ui->Check1, &QCheckBox::toggled, this, [this] { m_ui->showFormatHint(); });

    m_pointer->watchHandGroup(
        {m_ui->PushButton4, m_ui->PushButton3, m_ui->PushButton5, m_ui->PushButton6, m_ui->PushButton2});
    m_pointer->watchArrowGroup({m_ui->Frame1, m_ui->Frame2, m_ui->Option1, m_ui->Option2, m_ui->Label1, m_ui->Text1,
                                m_ui->Check1, m_ui->Label2, m_ui->Label3});

    connect(m_ui->PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_ui->PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_ui->PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_ui->PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_ui->PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);

    FileListView* view = m_ui->ListView1;
    connect(view, &FileListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(view, &FileListView::dblClick, this, &Form1::ListView1_DblClick);
    connect(view, &FileListView::itemClick, this, &Form1::ListView1_ItemClick);
    connect(view, &FileListView::mouseDown, this, &Form1::ListView1_MouseDown);
    connect(view, &FileListView::mouseMove, this, &Form1::ListView1_MouseMove);
    connect(view, &FileListView::mouseUp, this, &Form1::ListView1_MouseUp);
    connect(view, &FileListView::dragOver, this, &Form1::ListView1_OLEDragOver);
    connect(view, &FileListView::dragDrop, this, &Form1::ListView1_OLEDragDrop);
    connect(view, &FileListView::moveRowRequested, this, &Form1::moveSelectedRow);

    // Enter in the password box starts the run, as the default button would in a dialog.
    m_ui->PushButton2->setDefault(true);
    connect(m_ui->Text1, &QLineEdit::returnPressed, this, &Form1::PushButton2_Click);
    // Rows just added are scrolled into view, the last of them at the bottom.
    connect(m_list, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int, int last) { listView().scrollTo(m_list->index(last, 0)); });
}

void Form1::Form_Load()
{
    GuardedProcedure proc(*m_errorReport, LoadId);

    proc.step(102, [&] { ApplySkin(); });
    proc.step(104, [&] {
        setWindowTitle(ProductTitle);
        setWindowIcon(makeProgramIcon());
        SetAppTitle();
    });
    if (proc.test(106, [&] { return FileSystemFacts::FileExists(m_programFolder + QStringLiteral("/HAND-M.CUR")); })) {
        proc.step(108, [&] {
            QFile file(m_programFolder + QStringLiteral("/HAND-M.CUR"));
            const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            QPixmap picture;
            if (!picture.loadFromData(contents)) {
                failStatement(tr("Invalid picture"));
            }
            // The fingertip is the file's hot spot; one outside the picture counts as its corner.
            QPoint hotSpot = cursorHotSpot(contents).value_or(QPoint(0, 0));
            if (!picture.rect().contains(hotSpot)) {
                hotSpot = QPoint(0, 0);
            }
            m_pointer->setHandCursor(QCursor(picture, hotSpot.x(), hotSpot.y()));
        });
    }
    proc.step(110, [&] { OccasionalHomePage(); });
    if (proc.test(110, [&] { return m_settings.ReadSetting(SettingsStore::Snapshot, QString()).isEmpty(); })) {
        proc.step(110, [&] { SampleFiles::TakeSampleSnapshot(m_programFolder, m_settings, m_yielder); });
    }
    proc.step(128, [&] { m_list->addColumn(tr("File(s)")); });
    proc.step(130, [&] { m_list->addColumn(tr("Progress")); });
    proc.step(132, [&] { listView().header()->resizeSection(0, Ui::twipsToPixels(*this, 5000)); });
    proc.step(134, [&] { listView().header()->resizeSection(1, Ui::twipsToPixels(*this, 2000)); });
    if (proc.test(136, [&] { return m_settings.ReadSetting(SettingsStore::Option, QStringLiteral("1")) == u"1"; })) {
        proc.step(138, [&] { m_ui->Option1->setChecked(true); });
    } else {
        proc.step(140, [&] { m_ui->Option2->setChecked(true); });
    }
    proc.step(142, [&] {
        m_EN = std::make_unique<clsBinaryEncryptor>();
        m_EN->setYielder(&m_yielder);
        connectEN();
    });
    // The format chosen last time. A profile that never chose starts with the strong format; only
    // an explicit "classic" (the one word besides "strong" the window writes) keeps the classic one.
    proc.step(144, [&] {
        // Shown, not chosen: nothing is written back.
        const QSignalBlocker quiet(m_ui->Check1);
        m_ui->Check1->setChecked(m_settings.ReadSetting(SettingsStore::Format, SettingsStore::FormatStrong) !=
                                 SettingsStore::FormatClassic);
        m_ui->showFormatHint();
    });
}

void Form1::SetAppTitle()
{
    // The title loses its last word at least once, and then while it is longer than 40
    // characters. A title without a blank has nothing to cut and stays whole.
    QString title = ProductTitle;
    do {
        const qsizetype blank = title.lastIndexOf(u' ');
        if (blank < 0) {
            break;
        }
        title.truncate(blank);
    } while (title.size() > 40);
    m_appTitle = title;
    // The dialogs take the title as their default caption. It is not made the application's
    // display name: X11 would then append " — Quorrix" to every caption, the error box's
    // "Application Error" included.
    m_dialogs.setApplicationTitle(title);
}

void Form1::OccasionalHomePage()
{
    const int drawn = static_cast<int>(m_dialogs.randomDraw() * 100) + 1;
    if (drawn == 7 && !m_dialogs.openUrl(Endpoints::HomePage)) {
        failStatement(tr("The home page could not be opened."));
    }
}

void Form1::Option1_Click()
{
    m_settings.WriteSetting(SettingsStore::Option, QStringLiteral("1"));
}

void Form1::Option2_Click()
{
    m_settings.WriteSetting(SettingsStore::Option, QStringLiteral("2"));
}

void Form1::Check1_Click(bool checked)
{
    m_settings.WriteSetting(SettingsStore::Format,
                            checked ? SettingsStore::FormatStrong : SettingsStore::FormatClassic);
}

FileListView& Form1::listView()
{
    return *m_ui->ListView1;
}

int Form1::MousePointer() const
{
    return m_pointer->shape();
}

bool Form1::isBusy() const
{
    return m_pointer->isBusy();
}

void Form1::beginBusy()
{
    m_pointer->beginBusy();
}

void Form1::endBusy()
{
    m_pointer->endBusy();
}

bool Form1::hasHandCursor() const
{
    return m_pointer->hasHandCursor();
}

double Form1::progressValue() const
{
    return m_progress->value();
}

QString Form1::progressText() const
{
    return m_progress->text();
}

void Form1::setProgressValue(double value)
{
    m_progress->setValue(value);
}

void Form1::setProgressText(const QString& text)
{
    m_progress->setText(text);
}

void Form1::PushButton5_Click()
{
    GuardedProcedure proc(*m_errorReport, ClearId);
    proc.step(100, [&] {
        if (!isBusy()) {
            m_list->clear();
        }
    });
}

void Form1::RemoveSelectedRow()
{
    if (isBusy() || m_list->count() == 0) {
        return;
    }
    const QModelIndex selected = listView().currentIndex();
    const QModelIndexList rows = listView().selectionModel()->selectedRows();
    // Rows but none selected: nothing to remove.
    if (rows.isEmpty() || !selected.isValid()) {
        return;
    }
    m_list->removeFileRow(rows.front().row());
}

void Form1::ListView1_KeyDown(int keyCode)
{
    if (keyCode == Qt::Key_Delete) {
        RemoveSelectedRow();
    }
}

void Form1::moveSelectedRow(int step)
{
    const QModelIndex selected = listView().currentIndex();
    if (!selected.isValid() || listView().selectionModel()->selectedRows().isEmpty()) {
        return;
    }
    const int row = m_reorder->moveRow(selected.row(), step);
    if (row >= 0) {
        listView().setCurrentIndex(m_list->index(row, 0));
        listView().scrollTo(m_list->index(row, 0));
    }
}

void Form1::ListView1_DblClick()
{
    RemoveSelectedRow();
}

void Form1::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload()
{
    // Long work in progress sees its next yield answer "stop": the file in hand is abandoned and
    // left as it was, and nothing further is touched. The process ends when it has unwound.
    m_yielder.setClosing();
    if (m_pointer->isBusy()) {
        QCoreApplication::quit();
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // The window background belongs to the arrow group of the pointer feedback. Moves that a
    // control ignored arrive here too; they are that control's business.
    if (!childAt(event->position().toPoint())) {
        m_pointer->overArrowGroup();
    }
    QWidget::mouseMoveEvent(event);
}

void Form1::ApplySkin()
{
    const QString skinPath = m_programFolder + QStringLiteral("/x/o.cjs");
    const QFileInfo skin(skinPath);
    // Only a normal file counts; a hidden one does not.
    if (!skin.isFile() || skin.isHidden()) {
        return;
    }

    // The button face comes with the button text, so the pair stays readable on a dark desktop too.
    const QColor buttonFace = palette().color(QPalette::Button);
    const QColor buttonText = palette().color(QPalette::ButtonText);
    const auto takeButtonFace = [&](QWidget* w) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, buttonFace);
        pal.setColor(QPalette::WindowText, buttonText);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };
    takeButtonFace(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui->Frame1, m_ui->Frame2, m_ui->Option1, m_ui->Option2,
                                                      m_ui->Option3, m_ui->Option4, m_ui->Label1, m_ui->Check1,
                                                      m_ui->Label2, m_ui->Label3}) {
        takeButtonFace(w);
    }

    QFile file(skinPath);
    if (!file.open(QIODevice::ReadOnly)) {
        failStatement(file.errorString());
    }
    const QByteArray contents = file.readAll();
    QString styleSheet = skinStyleSheet(contents);
    if (styleSheet.isEmpty()) {
        failStatement(tr("The skin file could not be loaded: ") + skinPath);
    }
    // On a dark desktop the shipped light skin gives way to its dark variant beside it, when that one
    // is there and sound; a skin of the user's own is applied as it is.
    if (paletteIsDark(QApplication::palette()) && isShippedSkin(contents)) {
        const QFileInfo dark(m_programFolder + QStringLiteral("/x/o-dark.cjs"));
        QFile darkFile(dark.filePath());
        if (dark.isFile() && !dark.isHidden() && darkFile.open(QIODevice::ReadOnly)) {
            const QString darkSheet = skinStyleSheet(darkFile.readAll());
            if (!darkSheet.isEmpty()) {
                styleSheet = darkSheet;
                m_darkSkin = true;
            }
        }
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_ui->Option3, m_ui->Option4, m_ui->PushButton2, m_ui->PushButton3,
                                         m_ui->PushButton4, m_ui->PushButton5, m_ui->PushButton6, m_ui->ListView1}) {
        w->setStyleSheet(QString());
    }
    setStyleSheet(styleSheet + u'\n' + Ui::SkinOptionSpacingRule);
    m_skinApplied = true;
    m_ui->layOutRows();
}

void Form1::connectEN()
{
    m_bridge = std::make_unique<WindowBatchBridge>(
        *m_progress, *m_pointer, *m_list, m_settings, m_dialogs, *m_errorReport,
        WindowBatchBridge::Controls{m_ui->Option1, m_ui->Option2, m_ui->Option4, m_ui->Text1, m_ui->Check1,
                                    m_ui->ListView1});
    m_batchRun = std::make_unique<BatchRun>(*m_bridge, *m_bridge, m_yielder, *m_EN);
}

bool Form1::isRunning() const
{
    return m_batchRun && m_batchRun->isRunning();
}

void Form1::PushButton2_Click()
{
    // The run is made when the file cipher is, at the end of start-up; a second start while a
    // run is in progress is ignored. A weak password for the strong format is
    // questioned first, unless there is nothing to run.
    if (!m_batchRun || m_batchRun->isRunning() || (m_list->count() > 0 && !m_strength->startConfirmed())) {
        return;
    }
    // The run takes its mode, format and name option as it starts; while it goes they can't be
    // changed, so the window never shows choices other than the run's.
    m_ui->enableRunChoices(false);
    const auto enable = qScopeGuard([this] { m_ui->enableRunChoices(true); });
    m_batchRun->start();
}

void Form1::PushButton3_Click()
{
    m_routes->addFolderTree();
}

void Form1::PushButton4_Click()
{
    m_routes->addFromDialog();
}

void Form1::PushButton6_Click()
{
    m_routes->addSamples();
}

void Form1::ListView1_OLEDragOver(const QMimeData* data, bool& accepted)
{
    accepted = AddFileRoutes::takesDrag(data);
}

void Form1::ListView1_OLEDragDrop(const QMimeData* data)
{
    m_routes->addDropped(data);
}

void Form1::addArguments(const QList<QByteArray>& paths)
{
    m_routes->addArguments(paths);
}

void Form1::chooseForThisStart(bool encrypt)
{
    m_choosingForThisStart = true;
    (encrypt ? m_ui->Option1 : m_ui->Option2)->setChecked(true);
    m_choosingForThisStart = false;
}

void Form1::ListView1_ItemClick(const QModelIndex&)
{
    const QModelIndex selected = listView().currentIndex();
    if (m_reorder->itemClick(selected.isValid() ? selected.row() : -1) == RowReorder::ListPointer::DragIcon) {
        // A missing or unreadable icon keeps the list's normal pointer.
        QPixmap icon;
        if (icon.load(m_programFolder + QStringLiteral("/drag.ico"))) {
            listView().viewport()->setCursor(QCursor(icon));
            m_listPointer = PointerCustom;
        }
    }
}

void Form1::ListView1_MouseDown(Qt::MouseButton)
{
    m_reorder->mouseDown();
}

void Form1::ListView1_MouseMove(const QPoint& pos, Qt::MouseButtons)
{
    // The hover reset: the window's pointer goes back to the default unless it is busy.
    m_pointer->overArrowGroup();
    if (!m_reorder->dragActive()) {
        return;
    }
    FileListView& view = listView();
    const QModelIndex hit = view.indexAt(pos);
    RowReorder::ScrollBand band = RowReorder::ScrollBand::None;
    switch (view.bandAt(pos)) {
    case FileListView::Band::Top:
        band = RowReorder::ScrollBand::Top;
        break;
    case FileListView::Band::Bottom:
        band = RowReorder::ScrollBand::Bottom;
        break;
    case FileListView::Band::None:
        break;
    }
    const RowReorder::MoveResult result = m_reorder->mouseMove(hit.isValid() ? hit.row() : -1, band);
    if (result.selectRow >= 0) {
        view.setCurrentIndex(m_list->index(result.selectRow, 0));
    }
    if (result.scrollToRow >= 0) {
        view.scrollTo(m_list->index(result.scrollToRow, 0));
    }
}

void Form1::ListView1_MouseUp(Qt::MouseButton)
{
    m_reorder->mouseUp();
    listView().viewport()->setCursor(Qt::ArrowCursor);
    m_listPointer = ListPointerArrow;
}
