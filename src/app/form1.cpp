#include "app/form1.h"

#include "app/filelistview.h"
#include "app/programicon.h"
#include "app/rowappender.h"
#include "app/skin.h"
#include "app/textprogressbar.h"
#include "app/windowbatchbridge.h"
#include "batch/batchrun.h"
#include "common/dialogservice.h"
#include "common/endpoints.h"
#include "common/errorreport.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/settingsstore.h"
#include "engine/clsbinaryencryptor.h"
#include "filelist/filelistmodel.h"
#include "filelist/rowreorder.h"
#include "filelist/samplefiles.h"
#include "intake/addfilesdialogresult.h"
#include "intake/addfolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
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
#include <QUrl>

namespace {

const QString LoadId = QStringLiteral("in Fenloq2021/08/31.Form1.Form_Load ");
const QString ClearId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton5_Click ");
const QString AddAllId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton3_Click ");
const QString AddFilesId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton4_Click ");
const QString SamplesId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton6_Click ");

const QString ExtensionPrompt = QStringLiteral("Enter file extension to load:\r\r"
                                               "(* for all files, txt for all txt files, doc for all doc files, etc.)");
const QString TooManyFilesMessage = QStringLiteral("You've selected too many files to add.\r\r"
                                                   "Please try adding via the \"Add All\" button.");

// At most this many of the names an add could not take are named in its message.
constexpr int NotAddedNamed = 5;

// The message after an add that found names it could not take: how many, the first few with
// their reasons, one per line, and how many more there were.
QString notAddedMessage(const AddFolder::NotAddedList& notAdded)
{
    const qsizetype count = notAdded.size();
    QString text = count == 1 ? QStringLiteral("1 file or folder could not be added:\r")
                              : QStringLiteral("%1 files or folders could not be added:\r").arg(count);
    for (qsizetype i = 0; i < count && i < NotAddedNamed; ++i) {
        text += QStringLiteral("\r%1 (%2)").arg(notAdded[i].path, notAdded[i].reason);
    }
    if (count > NotAddedNamed) {
        text += QStringLiteral("\r...and %1 more.").arg(count - NotAddedNamed);
    }
    return text;
}

// Tells the user, in one box with the application title, which names an add found but could
// not take.
void showNotAdded(DialogService& dialogs, const AddFolder::NotAddedList& notAdded)
{
    dialogs.messageBox(notAddedMessage(notAdded), QString(), DialogService::Buttons::Ok, DialogService::Icon::Warning);
}

const QString ListToolTip = QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                           "Move | line to right and out of window to reveal full names.");

// The window's fonts: Arial bold 9 pt, and 11.25 pt on the push buttons.
QFont windowFont(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

} // namespace

Form1::Form1(DialogService& dialogs, SettingsStore& settings, const QString& programFolder, QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_programFolder(programFolder)
    , m_errorReport(std::make_unique<ErrorReport>(dialogs))
{
    buildControls();
    Form_Load();
}

Form1::~Form1() = default;

int Form1::twipsToPixels(int twips) const
{
    // 15 twips to a pixel at 96 DPI, scaled with the screen's DPI.
    const qreal dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return qRound(twips / 15.0 * dpi / 96.0);
}

QRect Form1::twips(int left, int top, int width, int height) const
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

void Form1::buildControls()
{
    setObjectName(QStringLiteral("Form1"));
    setFont(windowFont(9));
    setFixedSize(twipsToPixels(8040), twipsToPixels(6495));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_list = new FileListModel(this);
    m_listView = new FileListView(this);
    m_listView->setObjectName(QStringLiteral("ListView1"));
    m_listView->setModel(m_list);
    m_listView->setGeometry(twips(120, 120, 7800, 2535));
    m_listView->setToolTip(ListToolTip);
    m_listView->setFont(windowFont(9));
    m_reorder = new RowReorder(*m_list, this);

    const auto makeButton = [this](const char* name, const QString& caption, QRect geometry) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(geometry);
        button->setFont(windowFont(11.25));
        button->setMouseTracking(true);
        button->installEventFilter(this);
        return button;
    };
    m_pushButton4 = makeButton("PushButton4", QStringLiteral("Add File(s)"), twips(120, 2750, 3840, 405));
    m_pushButton3 =
        makeButton("PushButton3", QStringLiteral("Add All File(s) In Folder"), twips(4080, 2750, 3840, 405));
    m_pushButton5 = makeButton("PushButton5", QStringLiteral("Clear List"), twips(120, 3260, 3840, 405));
    m_pushButton6 =
        makeButton("PushButton6", QStringLiteral("Load Sample/Example Files"), twips(4080, 3260, 3840, 405));

    m_frame2 = new QGroupBox(QStringLiteral("Options"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(twips(120, 3720, 7800, 770));
    m_option1 = new QRadioButton(QStringLiteral("Encrypt"), m_frame2);
    m_option1->setObjectName(QStringLiteral("Option1"));
    m_option1->setGeometry(twips(240, 300, 1005, 255));
    m_option2 = new QRadioButton(QStringLiteral("Decrypt"), m_frame2);
    m_option2->setObjectName(QStringLiteral("Option2"));
    m_option2->setGeometry(twips(1320, 300, 1005, 255));
    m_label1 = new QLabel(QStringLiteral("Password:"), m_frame2);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(twips(2520, 300, 915, 255));
    m_text1 = new QLineEdit(m_frame2);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(twips(3600, 270, 3975, 330));
    m_text1->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*".
    m_text1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    m_frame1 = new QGroupBox(QStringLiteral("Encrypt Options"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(twips(120, 4560, 7800, 780));
    m_option3 = new QRadioButton(QStringLiteral("Encrypt contents of files"), m_frame1);
    m_option3->setObjectName(QStringLiteral("Option3"));
    m_option3->setGeometry(twips(240, 315, 2580, 255));
    m_option4 = new QRadioButton(QStringLiteral("Encrypt contents of files and filename"), m_frame1);
    m_option4->setObjectName(QStringLiteral("Option4"));
    m_option4->setGeometry(twips(2655, 315, 3525, 255));

    m_pushButton2 =
        makeButton("PushButton2", QStringLiteral("Start Encrypting / Decrypting"), twips(120, 5460, 7800, 405));

    auto* bar = new TextProgressBar(this);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setGeometry(twips(120, 5980, 7800, 405));
    bar->setRange(0, 10000);
    bar->setValue(0);
    bar->setText(QStringLiteral("Progress Bar"));
    m_progressBar1 = bar;

    // The selections at start: Encrypt and "Encrypt contents of files". Start-up then restores the
    // Encrypt/Decrypt choice, which runs the option's click handler when it changes.
    m_option1->setChecked(true);
    m_option3->setChecked(true);
    connect(m_option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            Option1_Click();
        }
    });
    connect(m_option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            Option2_Click();
        }
    });

    // The arrow group of the pointer feedback.
    for (QWidget* w :
         {static_cast<QWidget*>(m_frame1), static_cast<QWidget*>(m_frame2), static_cast<QWidget*>(m_option1),
          static_cast<QWidget*>(m_option2), static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_text1)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    connect(m_pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_pushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_pushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_pushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);

    connect(m_listView, &FileListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(m_listView, &FileListView::dblClick, this, &Form1::ListView1_DblClick);
    connect(m_listView, &FileListView::itemClick, this, &Form1::ListView1_ItemClick);
    connect(m_listView, &FileListView::mouseDown, this, &Form1::ListView1_MouseDown);
    connect(m_listView, &FileListView::mouseMove, this, &Form1::ListView1_MouseMove);
    connect(m_listView, &FileListView::mouseUp, this, &Form1::ListView1_MouseUp);
    connect(m_listView, &FileListView::dragOver, this, &Form1::ListView1_OLEDragOver);
    connect(m_listView, &FileListView::dragDrop, this, &Form1::ListView1_OLEDragDrop);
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
            QPixmap picture;
            if (!picture.load(m_programFolder + QStringLiteral("/HAND-M.CUR"))) {
                failStatement(QStringLiteral("Invalid picture"));
            }
            m_handCursor = QCursor(picture, 0, 0);
            m_hasHandCursor = true;
        });
    }
    proc.step(110, [&] { OccasionalHomePage(); });
    if (proc.test(110, [&] { return m_settings.ReadSetting(SettingsStore::Snapshot, QString()).isEmpty(); })) {
        proc.step(110, [&] { takeSampleSnapshot(); });
    }
    proc.step(128, [&] { m_list->addColumn(QStringLiteral("File(s)")); });
    proc.step(130, [&] { m_list->addColumn(QStringLiteral("Progress")); });
    proc.step(132, [&] { m_listView->header()->resizeSection(0, twipsToPixels(5000)); });
    proc.step(134, [&] { m_listView->header()->resizeSection(1, twipsToPixels(2000)); });
    if (proc.test(136, [&] { return m_settings.ReadSetting(SettingsStore::Option, QStringLiteral("1")) == u"1"; })) {
        proc.step(138, [&] { m_option1->setChecked(true); });
    } else {
        proc.step(140, [&] { m_option2->setChecked(true); });
    }
    proc.step(142, [&] {
        m_EN = std::make_unique<clsBinaryEncryptor>();
        m_EN->setYielder(&m_yielder);
        connectEN();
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
    m_dialogs.setApplicationTitle(title);
    QGuiApplication::setApplicationDisplayName(title);
}

void Form1::OccasionalHomePage()
{
    const int drawn = static_cast<int>(m_dialogs.randomDraw() * 100) + 1;
    if (drawn == 7 && !m_dialogs.openUrl(Endpoints::HomePage)) {
        failStatement(QStringLiteral("The home page could not be opened."));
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

void Form1::setMousePointer(int shape)
{
    if (m_mousePointer != shape) {
        m_mousePointer = shape;
        applyPointer();
    }
}

void Form1::applyPointer()
{
    switch (m_mousePointer) {
    case PointerHourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        // No cursor file: the custom shape shows the platform's default pointer.
        setCursor(m_hasHandCursor ? m_handCursor : QCursor(Qt::ArrowCursor));
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void Form1::beginBusy()
{
    ++m_busyDepth;
    setMousePointer(PointerHourglass);
}

void Form1::endBusy()
{
    if (m_busyDepth > 0 && --m_busyDepth == 0) {
        setMousePointer(PointerDefault);
    }
}

QString Form1::progressText() const
{
    return static_cast<TextProgressBar*>(m_progressBar1)->text();
}

void Form1::setProgressValue(double value)
{
    m_progressValue = value;
    // A batch run sets a new value for every file, and the bar measures its text on each new
    // value to decide whether to repaint at once. The bar can only be seen to change when events
    // are processed, so it takes the latest value once per pass of the event loop.
    m_barValue = qRound(value * 100);
    if (!m_barValuePending) {
        m_barValuePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_barValuePending = false;
                m_progressBar1->setValue(m_barValue);
            },
            Qt::QueuedConnection);
    }
}

void Form1::setProgressText(const QString& text)
{
    static_cast<TextProgressBar*>(m_progressBar1)->setText(text);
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
    const QModelIndex selected = m_listView->currentIndex();
    const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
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

void Form1::ListView1_DblClick()
{
    RemoveSelectedRow();
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    // A move that a child ignored comes to its parent too; only the control under the pointer counts.
    if (event->type() == QEvent::MouseMove && !isBusy() &&
        !static_cast<QWidget*>(watched)->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        const bool handGroup = watched == m_pushButton2 || watched == m_pushButton3 || watched == m_pushButton4 ||
                               watched == m_pushButton5 || watched == m_pushButton6;
        setMousePointer(handGroup ? PointerCustom : PointerDefault);
    }
    return QWidget::eventFilter(watched, event);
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
    if (m_busyDepth > 0) {
        QCoreApplication::quit();
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // The window background belongs to the arrow group of the pointer feedback. Moves that a
    // control ignored arrive here too; they are that control's business.
    if (!isBusy() && !childAt(event->position().toPoint())) {
        setMousePointer(PointerDefault);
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

    const QColor buttonFace = palette().color(QPalette::Button);
    const auto takeButtonFace = [&](QWidget* w) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, buttonFace);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };
    takeButtonFace(this);
    for (QWidget* w :
         {static_cast<QWidget*>(m_frame1), static_cast<QWidget*>(m_frame2), static_cast<QWidget*>(m_option1),
          static_cast<QWidget*>(m_option2), static_cast<QWidget*>(m_option3), static_cast<QWidget*>(m_option4),
          static_cast<QWidget*>(m_label1)}) {
        takeButtonFace(w);
    }

    QFile file(skinPath);
    if (!file.open(QIODevice::ReadOnly)) {
        failStatement(file.errorString());
    }
    const QString styleSheet = skinStyleSheet(file.readAll());
    if (styleSheet.isEmpty()) {
        failStatement(QStringLiteral("The skin file could not be loaded: ") + skinPath);
    }
    setStyleSheet(styleSheet);
    m_skinApplied = true;
}

void Form1::takeSampleSnapshot()
{
    TakeSampleSnapshot(m_programFolder, m_settings, m_yielder, [](const QString& folder, const QString& pattern) {
        const NameList names = AddFolder::GetFilesInFolder(folder, pattern);
        QStringList out;
        for (int i = 1; i <= names.upperIndex(); ++i) {
            out << names.at(i);
        }
        return out;
    });
}

void Form1::connectEN()
{
    m_bridge = std::make_unique<WindowBatchBridge>(
        *this, *m_list, WindowBatchBridge::Controls{m_option1, m_option2, m_option4, m_text1});
    m_batchRun = std::make_unique<BatchRun>(*m_bridge, *m_bridge, *m_bridge, *m_bridge, m_yielder, m_dialogs,
                                            *m_errorReport, *m_EN);
    connect(m_EN.get(), &clsBinaryEncryptor::EncryptProgress, m_batchRun.get(), &BatchRun::EN_EncryptProgress);
    connect(m_EN.get(), &clsBinaryEncryptor::DecryptProgress, m_batchRun.get(), &BatchRun::EN_DecryptProgress);
}

bool Form1::isRunning() const
{
    return m_batchRun && m_batchRun->isRunning();
}

void Form1::PushButton2_Click()
{
    // The run is made when the file cipher is, at the end of start-up; a second start while a
    // run is in progress is ignored by the run itself.
    if (m_batchRun) {
        m_batchRun->start();
    }
}

void Form1::PushButton3_Click()
{
    GuardedProcedure proc(*m_errorReport, AddAllId);
    QString answer;
    proc.step(100, [&] {
        answer = m_dialogs.inputBox(ExtensionPrompt, QString(),
                                    m_settings.ReadSetting(SettingsStore::Extension, QStringLiteral("*")));
    });
    if (proc.test(102, [&] { return answer.isEmpty(); })) {
        return;
    }
    proc.step(104, [&] { m_settings.WriteSetting(SettingsStore::Extension, answer); });
    QString folder;
    proc.step(106, [&] { folder = m_dialogs.browseForFolder(QStringLiteral("Please select folder:"), QString()); });
    if (proc.test(108, [&] { return folder.isEmpty(); })) {
        return;
    }
    QString lastFolder;
    proc.step(333, [&] { lastFolder = folder; });
    proc.step(334, [&] { m_settings.WriteSetting(SettingsStore::LastFolder, lastFolder); });
    proc.step(114, [&] { beginBusy(); });
    RowAppender rows(*m_list, m_yielder);
    AddFolder::NotAddedList notAdded;
    const bool completed = AddFolder::CollectFolderFiles(
        folder, QStringLiteral("*.") + answer, [&](const QString& path) { rows.add(NormalizePath(path)); }, m_yielder,
        *m_errorReport, FolderLister::system(), &proc, [&](const AddFolder::NotAdded& entry) { notAdded << entry; });
    rows.flush();
    proc.step(138, [&] { endBusy(); });
    // Nothing is left out silently: the names the walk found but could not take are shown.
    if (completed && !notAdded.isEmpty()) {
        showNotAdded(m_dialogs, notAdded);
    }
}

void Form1::PushButton4_Click()
{
    GuardedProcedure proc(*m_errorReport, AddFilesId);
    DialogService::OpenFileRequest request;
    proc.step(106, [&] { request.multiSelect = true; });
    proc.step(108, [&] { request.title = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
    proc.step(110, [&] { request.filter = QStringLiteral("All Files (*.*)|*.*|"); });
    DialogService::OpenFileResult result;
    proc.step(112, [&] { result = m_dialogs.showOpen(request); });
    if (result.error == DialogService::TooManyFilesError) {
        m_dialogs.messageBox(TooManyFilesMessage, QString(), DialogService::Buttons::Ok, DialogService::Icon::None);
        return;
    }
    if (result.error != 0) {
        proc.step(112, [&] { failStatement(QStringLiteral("The file dialog failed (error %1).").arg(result.error)); });
        return;
    }
    if (proc.test(114, [&] { return result.fileName.isEmpty(); })) {
        return;
    }
    QStringList paths;
    proc.step(116, [&] { paths = AddFilesDialogResult::PathsToAdd(result.fileName); });
    proc.step(140, [&] { m_list->addFileRows(paths); });
}

void Form1::PushButton6_Click()
{
    GuardedProcedure proc(*m_errorReport, SamplesId);
    proc.step(100, [&] {
        LoadSampleFiles(*m_list, m_programFolder, m_settings, m_dialogs, m_yielder, FileSystemFacts::FileExists);
    });
}

void Form1::ListView1_OLEDragOver(const QMimeData* data, bool& accepted)
{
    accepted = false;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                accepted = true;
                break;
            }
        }
    }
}

void Form1::ListView1_OLEDragDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls()) {
        return;
    }
    // Take the names first: the walk yields, and the drag data may be gone afterwards. A name
    // whose bytes are not valid UTF-8 can't be carried: it is reported, not dropped silently.
    QStringList names;
    AddFolder::NotAddedList notAdded;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            const QByteArray native = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            if (FileSystemFacts::CanCarryName(native)) {
                names << url.toLocalFile();
            } else {
                notAdded << AddFolder::NotAdded{FileSystemFacts::ShownName(native), AddFolder::InvalidNameReason};
            }
        }
    }
    RowAppender rows(*m_list, m_yielder);
    const auto report = [&](const AddFolder::NotAdded& entry) { notAdded << entry; };
    for (const QString& name : names) {
        if (m_yielder.closing()) {
            return;
        }
        // A name that vanished before the drop is skipped.
        if (!FileSystemFacts::FileExists(name)) {
            continue;
        }
        if (FileSystemFacts::IsFolder(name)) {
            try {
                if (!AddFolder::CollectFolderFiles(
                        name, QStringLiteral("*.*"), [&](const QString& path) { rows.add(NormalizePath(path)); },
                        m_yielder, *m_errorReport, FolderLister::system(), nullptr, report)) {
                    return; // the window is closing
                }
            } catch (const std::exception& error) {
                // A folder that cannot be listed adds nothing more, and says so; the drop goes on.
                report(AddFolder::NotAdded{name + PathText::Separator, QString::fromUtf8(error.what())});
            }
        } else {
            rows.add(name);
        }
    }
    rows.flush();
    if (!notAdded.isEmpty()) {
        showNotAdded(m_dialogs, notAdded);
    }
}

void Form1::ListView1_ItemClick(const QModelIndex&)
{
    const QModelIndex selected = m_listView->currentIndex();
    if (m_reorder->itemClick(selected.isValid() ? selected.row() : -1) == RowReorder::ListPointer::DragIcon) {
        // A missing or unreadable icon keeps the list's normal pointer.
        QPixmap icon;
        if (icon.load(m_programFolder + QStringLiteral("/drag.ico"))) {
            m_listView->viewport()->setCursor(QCursor(icon));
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
    if (!isBusy()) {
        setMousePointer(PointerDefault);
    }
    if (!m_reorder->dragActive()) {
        return;
    }
    const QModelIndex hit = m_listView->indexAt(pos);
    RowReorder::ScrollBand band = RowReorder::ScrollBand::None;
    switch (m_listView->bandAt(pos)) {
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
        m_listView->setCurrentIndex(m_list->index(result.selectRow, 0));
    }
    if (result.scrollToRow >= 0) {
        m_listView->scrollTo(m_list->index(result.scrollToRow, 0));
    }
}

void Form1::ListView1_MouseUp(Qt::MouseButton)
{
    m_reorder->mouseUp();
    m_listView->viewport()->setCursor(Qt::ArrowCursor);
    m_listPointer = ListPointerArrow;
}
