// The skin, the pointer feedback and the reorder gesture on the real window.

#include "app/cursorfile.h"
#include "app/filelistview.h"
#include "app/qtdialogservice.h"
#include "app/textprogressbar.h"
#include "appfixture.h"
#include "common/errorreport.h"
#include "engine/clsbinaryencryptor.h"
#include "filelist/filelistmodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

QPoint rowCentre(FileListView& view, int row)
{
    return view.visualRect(view.model()->index(row, 0)).center();
}

void moveWithButton(FileListView& view, QPoint to, Qt::MouseButton button)
{
    QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
}

// The clear room, in pixels at 96 DPI, between an option's label and the next option's circle.
constexpr int MinimumOptionGap = 8;

// WCAG relative luminance of a colour in sRGB.
double relativeLuminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in an area of a rendered picture: the background is the area's most
// common colour, the text the pixel that stands out most from it. An area without visible text
// answers 1.
double textContrast(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, contrastRatio(background, it.key()));
    }
    return best;
}

// The rectangle of a widget in its window's picture, without its outer margin (frames, focus rings).
QRect areaOf(const QWidget* widget, int margin)
{
    const QRect inner = widget->rect().adjusted(margin, margin, -margin, -margin);
    return QRect(widget->mapTo(widget->window(), inner.topLeft()), inner.size());
}

// The text part of an option button or check box, right of its indicator.
QRect labelAreaOf(const QAbstractButton* button, QStyle::SubElement contents)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect text = button->style()->subElementRect(contents, &option, button);
    return QRect(button->mapTo(button->window(), text.topLeft()), text.size());
}

// A palette as dark desktop themes give it: light text on dark surfaces.
QPalette darkDesktopPalette()
{
    QPalette dark;
    const QColor window(0x2f, 0x2f, 0x33), base(0x1e, 0x1e, 0x21), text(0xee, 0xee, 0xf0);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Midlight}) {
        dark.setColor(role, window);
    }
    for (const auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Shadow, QPalette::Dark}) {
        dark.setColor(role, base);
    }
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::BrightText,
                            QPalette::HighlightedText, QPalette::ToolTipText}) {
        dark.setColor(role, text);
    }
    dark.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    dark.setColor(QPalette::Mid, QColor(0x3c, 0x3c, 0x41));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xc6));
    dark.setColor(QPalette::ToolTipBase, base);
    return dark;
}

// Gives the application a palette for the life of the object.
struct DesktopPalette
{
    explicit DesktopPalette(const QPalette& palette)
        : saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~DesktopPalette() { QApplication::setPalette(saved); }
    QPalette saved;
};

} // namespace

class TestAppearance : public QObject
{
    Q_OBJECT

private slots:
    void skinPresentAndAbsent();
    void textsKeepTheirContrastOnAnyDesktop_data();
    void textsKeepTheirContrastOnAnyDesktop();
    void pointerFeedbackNeverDisturbsTheHourglass();
    void missingHandCursorShowsTheDefaultPointer();
    void optionLabelsFitTheirFrame();
    void strongRowFitsUnderTheOptions();
    void tickedStrongBoxShowsATick_data();
    void tickedStrongBoxShowsATick();
    void barShortensALongNameInTheMiddle();
    void focusOnTheStartButtonIsClearlyVisible();
    void listShowsAFrameWhileItHasTheKeyboard();
    void statusColumnReachesTheListsEdge();
    void smallMessageBoxesKeepTheirCaption_data();
    void smallMessageBoxesKeepTheirCaption();
    void cursorFileHotSpot_data();
    void cursorFileHotSpot();
    void draggingARowCarriesItsPath_data();
    void draggingARowCarriesItsPath();
    void dragIconOnlyWhenItCanBeRead();
};

void TestAppearance::skinPresentAndAbsent()
{
    AppFixture plain;
    Form1& white = plain.start();
    QVERIFY(!white.skinApplied());
    QVERIFY(white.styleSheet().isEmpty());
    QCOMPARE(white.palette().color(QPalette::Window), QColor(Qt::white));

    AppFixture skinned;
    skinned.installResources(true);
    Form1& form = skinned.start();
    QVERIFY(form.skinApplied());
    QVERIFY(!form.styleSheet().isEmpty());
    // The palette step: the window and its frames, option buttons and label fill their background.
    // Polishing hands the painting to the style sheet, which may turn the filling off again; a
    // slow start-up can let the window be polished already, and then only the colours below count.
    for (QWidget* widget : {static_cast<QWidget*>(&form), control<QWidget>(form, "Frame1"),
                            control<QWidget>(form, "Frame2"), control<QWidget>(form, "Option1"),
                            control<QWidget>(form, "Option4"), control<QWidget>(form, "Label1")}) {
        if (!widget->testAttribute(Qt::WA_WState_Polished)) {
            QVERIFY2(widget->autoFillBackground(), qPrintable(widget->objectName()));
        }
    }
    // Once polished (when exactly depends on the event loop), the style sheet decides the colours:
    // the window and the frames take the skin's face colour, and the option buttons and the label
    // show it, either in their own palette or through a transparent background.
    form.ensurePolished();
    for (QWidget* child : form.findChildren<QWidget*>()) {
        child->ensurePolished();
    }
    const QColor face = control<QWidget>(form, "Frame1")->palette().color(QPalette::Window);
    QCOMPARE(face, QColor(0xee, 0xf1, 0xf5));
    QCOMPARE(form.palette().color(QPalette::Window), face);
    QCOMPARE(control<QWidget>(form, "Frame2")->palette().color(QPalette::Window), face);
    for (const char* name : {"Option1", "Option4", "Label1"}) {
        const QColor shown = control<QWidget>(form, name)->palette().color(QPalette::Window);
        QVERIFY2(shown == face || shown.alpha() == 0, name);
    }
    QVERIFY(skinned.dialogs.messageBoxes.isEmpty());
}

void TestAppearance::textsKeepTheirContrastOnAnyDesktop_data()
{
    QTest::addColumn<bool>("darkDesktop");
    QTest::addColumn<QString>("skin");
    QTest::addColumn<bool>("darkSkin");
    QTest::newRow("light desktop, no skin") << false << QString() << false;
    QTest::newRow("light desktop, shipped skin") << false << QStringLiteral("shipped") << false;
    QTest::newRow("dark desktop, no skin") << true << QString() << false;
    QTest::newRow("dark desktop, shipped skin") << true << QStringLiteral("shipped") << true;
    QTest::newRow("dark desktop, a light skin of the user's own") << true << QStringLiteral("own") << false;
}

void TestAppearance::textsKeepTheirContrastOnAnyDesktop()
{
    QFETCH(bool, darkDesktop);
    QFETCH(QString, skin);
    QFETCH(bool, darkSkin);
    const DesktopPalette desktop(darkDesktop ? darkDesktopPalette() : QApplication::palette());
    AppFixture fx;
    fx.installResources(!skin.isEmpty());
    if (skin == u"own") {
        // The shipped skin with a line of the user's own is no longer the shipped one.
        QFile file(fx.programFolder() + QStringLiteral("/x/o.cjs"));
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n/* my own */\n");
    }
    Form1& form = fx.start();
    QCOMPARE(form.skinApplied(), !skin.isEmpty());
    QCOMPARE(form.darkSkinApplied(), darkSkin);
    form.fileList().addFileRows({"/work/report.txt", "/work/notes.txt"});
    form.fileList().setProgress(0, QStringLiteral("This file is not encrypted."));
    form.fileList().setProgress(1, QStringLiteral("Done Encrypting."));
    form.listView().setCurrentIndex(form.fileList().index(1, 0));
    form.setProgressText(QStringLiteral("Processing: report.txt"));
    control<QCheckBox>(form, "Check1")->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    struct Area
    {
        QString name;
        QRect rect;
    };
    QList<Area> areas;
    FileListView& view = form.listView();
    // Without a skin a selected row wears the desktop's own selection colours, as in every program.
    for (int row : skin.isEmpty() ? QList<int>{0} : QList<int>{0, 1}) {
        for (int column : {0, 1}) {
            const QRect cell = view.visualRect(form.fileList().index(row, column)).adjusted(2, 1, -2, -1);
            areas.append({QStringLiteral("row %1 column %2").arg(row).arg(column),
                          QRect(view.viewport()->mapTo(&form, cell.topLeft()), cell.size())});
        }
    }
    areas.append({QStringLiteral("list header"), areaOf(view.header(), 2)});
    for (const char* name : {"Label1", "Label2"}) {
        areas.append({QString::fromLatin1(name), areaOf(control<QWidget>(form, name), 0)});
    }
    for (const char* name : {"PushButton2", "PushButton4"}) {
        areas.append({QString::fromLatin1(name), areaOf(control<QWidget>(form, name), 5)});
    }
    for (const char* name : {"Option1", "Option3"}) {
        areas.append({QString::fromLatin1(name),
                      labelAreaOf(control<QAbstractButton>(form, name), QStyle::SE_RadioButtonContents)});
    }
    areas.append({QStringLiteral("Check1"),
                  labelAreaOf(control<QAbstractButton>(form, "Check1"), QStyle::SE_CheckBoxContents)});
    auto* bar = control<QProgressBar>(form, "ProgressBar1");
    const QImage window = form.grab().toImage();
    for (const Area& area : areas) {
        const double ratio = textContrast(window, area.rect);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(area.name).arg(ratio)));
    }
    // The bar's text on its empty trough and on its full chunk.
    for (const int value : {0, 100}) {
        form.setProgressValue(value);
        const double ratio = textContrast(form.grab().toImage(), areaOf(bar, 4));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("bar at %1: %2").arg(value).arg(ratio)));
    }

    // A message box over the window: its text and its button.
    QtDialogService dialogs;
    dialogs.setParentWidget(&form);
    QList<Area> boxAreas;
    QImage boxPicture;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->show();
        boxAreas.append({QStringLiteral("message text"), areaOf(box->findChild<QLabel*>("qt_msgbox_label"), 0)});
        boxAreas.append({QStringLiteral("message button"), areaOf(box->button(QMessageBox::Ok), 5)});
        boxPicture = box->grab().toImage();
        box->accept();
    });
    static_cast<DialogService&>(dialogs).messageBox(QStringLiteral("No files added."), QString(),
                                                    DialogService::Buttons::Ok, DialogService::Icon::Information);
    QCOMPARE(boxAreas.size(), 2);
    for (const Area& area : boxAreas) {
        const double ratio = textContrast(boxPicture, area.rect);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(area.name).arg(ratio)));
    }
}

void TestAppearance::pointerFeedbackNeverDisturbsTheHourglass()
{
    AppFixture fx;
    fx.installResources(false);
    Form1& form = fx.start();
    QVERIFY(form.hasHandCursor());

    hover(control<QPushButton>(form, "PushButton4"));
    QCOMPARE(form.MousePointer(), Form1::PointerCustom);
    QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
    // The fingertip: the hot spot that HAND-M.CUR stores.
    QCOMPARE(form.cursor().hotSpot(), QPoint(9, 0));
    hover(control<QLabel>(form, "Label1"));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    hover(control<QPushButton>(form, "PushButton2"));
    QCOMPARE(form.MousePointer(), Form1::PointerCustom);
    hover(form.listView().viewport());
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    // Option3, Option4 and the bar have no feedback of their own.
    hover(control<QPushButton>(form, "PushButton2"));
    hover(control<QRadioButton>(form, "Option4"));
    QCOMPARE(form.MousePointer(), Form1::PointerCustom);

    // During a run the hourglass stays whatever the pointer crosses; afterwards the hand comes back.
    const QString file = fx.writeFile(QStringLiteral("f.bin"), QByteArray(4000, 'a'));
    form.fileList().AddFileRow(file);
    QList<int> seen;
    connect(form.EN(), &clsBinaryEncryptor::EncryptProgress, &form, [&] {
        hover(control<QPushButton>(form, "PushButton3"));
        hover(control<QLabel>(form, "Label1"));
        hover(form.listView().viewport());
        seen << form.MousePointer();
    });
    click(form, "PushButton2");
    QCOMPARE(seen, QList<int>(8, Form1::PointerHourglass));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    hover(control<QPushButton>(form, "PushButton3"));
    QCOMPARE(form.MousePointer(), Form1::PointerCustom);
}

void TestAppearance::missingHandCursorShowsTheDefaultPointer()
{
    AppFixture fx;
    Form1& form = fx.start();
    QVERIFY(!form.hasHandCursor());
    hover(control<QPushButton>(form, "PushButton5"));
    QCOMPARE(form.MousePointer(), Form1::PointerCustom);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(fx.dialogs.messageBoxes.isEmpty());
}

void TestAppearance::optionLabelsFitTheirFrame()
{
    for (const bool skinned : {false, true}) {
        AppFixture fx;
        fx.installResources(skinned);
        Form1& form = fx.start();
        const auto* frame = control<QWidget>(form, "Frame1");
        const auto* contents = control<QRadioButton>(form, "Option3");
        const auto* names = control<QRadioButton>(form, "Option4");
        // Both keep the window's bold font once polished, like their neighbours.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const QRadioButton* option : {contents, names}) {
            QCOMPARE(option->font(), control<QRadioButton>(form, "Option1")->font());
            QVERIFY(option->font().bold());
        }
        // Each label is shown whole, the two keep apart, and the second ends inside the frame.
        QVERIFY2(contents->sizeHint().width() <= contents->width(),
                 qPrintable(QStringLiteral("skin %1: %2 > %3")
                                .arg(skinned)
                                .arg(contents->sizeHint().width())
                                .arg(contents->width())));
        QVERIFY(names->sizeHint().width() <= names->width());
        QVERIFY(contents->geometry().right() < names->x());
        QVERIFY(names->geometry().right() < frame->width());
        // The first label's text ends well clear of the second button's circle.
        QStyleOptionButton option;
        option.initFrom(names);
        const int circle =
            names->x() + names->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, names).x();
        const int textEnd = labelAreaOf(contents, QStyle::SE_RadioButtonContents).x() - frame->x() +
                            contents->fontMetrics().horizontalAdvance(contents->text());
        QVERIFY2(circle - textEnd >= MinimumOptionGap,
                 qPrintable(QStringLiteral("skin %1: text ends at %2, circle at %3")
                                .arg(skinned)
                                .arg(textEnd)
                                .arg(circle)));
        // The first stays where it always was (240 twips); the second stays at 2655 twips unless
        // the first label needs the room.
        QCOMPARE(contents->x(), 16);
        QVERIFY(names->x() >= 177);
    }
}

void TestAppearance::strongRowFitsUnderTheOptions()
{
    for (const bool skinned : {false, true}) {
        AppFixture fx;
        fx.installResources(skinned);
        Form1& form = fx.start();
        const auto* frame = control<QWidget>(form, "Frame1");
        const auto* check = control<QWidget>(form, "Check1");
        const auto* hint = control<QWidget>(form, "Label2");
        const auto* start = control<QWidget>(form, "PushButton2");
        // Both are shown whole, side by side, between the encrypt options and the Start button,
        // inside the window's right margin; the hint begins where the second file-name option does.
        QVERIFY2(check->sizeHint().width() <= check->width(), qPrintable(QString::number(check->sizeHint().width())));
        QVERIFY2(hint->sizeHint().width() <= hint->width(), qPrintable(QString::number(hint->sizeHint().width())));
        QVERIFY(check->geometry().right() < hint->x());
        QCOMPARE(hint->x(), frame->x() + control<QWidget>(form, "Option4")->x());
        QVERIFY(hint->geometry().right() <= frame->geometry().right());
        for (const QWidget* w : {check, hint}) {
            QVERIFY(w->y() > frame->geometry().bottom());
            QVERIFY(w->geometry().bottom() < start->y());
        }
        // The controls below keep their sizes and move down by the row: 24 pixels.
        QCOMPARE(start->geometry(), QRect(8, 388, 520, 27));
        QCOMPARE(control<QWidget>(form, "ProgressBar1")->geometry(), QRect(8, 423, 520, 27));
    }
}

void TestAppearance::tickedStrongBoxShowsATick_data()
{
    QTest::addColumn<bool>("darkDesktop");
    QTest::addColumn<bool>("skinned");
    QTest::newRow("no skin") << false << false;
    QTest::newRow("light skin") << false << true;
    QTest::newRow("dark skin") << true << true;
}

void TestAppearance::tickedStrongBoxShowsATick()
{
    QFETCH(bool, darkDesktop);
    QFETCH(bool, skinned);
    const DesktopPalette desktop(darkDesktop ? darkDesktopPalette() : QApplication::palette());
    AppFixture fx;
    fx.installResources(skinned);
    Form1& form = fx.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* check = control<QCheckBox>(form, "Check1");
    QStyleOptionButton option;
    option.initFrom(check);
    // The middle of the box, inside its border.
    const QRect box =
        check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check).adjusted(2, 2, -2, -2);
    const QImage off = check->grab().toImage().copy(box);
    check->setChecked(true);
    const QImage on = check->grab().toImage().copy(box);
    // A tick is a mark drawn on the box's fill: the ticked middle holds two clearly different
    // colours, where a filled square would hold one.
    QVERIFY(on != off);
    const double ratio = textContrast(on, on.rect());
    QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
}

void TestAppearance::barShortensALongNameInTheMiddle()
{
    AppFixture fx;
    Form1& form = fx.start();
    auto* bar = control<TextProgressBar>(form, "ProgressBar1");
    const QString path = QStringLiteral("/home/user/") + QString(200, u'x') + QStringLiteral("/report-final.txt");
    form.setProgressText(QStringLiteral("Processing: ") + path);

    QCOMPARE(form.progressText(), QStringLiteral("Processing: ") + path);
    const QString shown = bar->text();
    QVERIFY(shown.startsWith(QStringLiteral("Processing: /home/")));
    QVERIFY(shown.endsWith(QStringLiteral("report-final.txt")));
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(bar->fontMetrics().horizontalAdvance(shown) <= bar->width() - 2 * TextProgressBar::TextMargin);

    // A text that fits is shown as it is.
    form.setProgressText(QStringLiteral("Processing: /tmp/a.txt"));
    QCOMPARE(bar->text(), QStringLiteral("Processing: /tmp/a.txt"));
}

void TestAppearance::focusOnTheStartButtonIsClearlyVisible()
{
    for (const bool skinned : {false, true}) {
        AppFixture fx;
        fx.installResources(skinned);
        Form1& form = fx.start();
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* start = control<QPushButton>(form, "PushButton2");
        control<QLineEdit>(form, "Text1")->setFocus();
        QTRY_VERIFY(!start->hasFocus());
        const QImage without = start->grab().toImage();
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        const QImage with = start->grab().toImage();
        QCOMPARE(with.size(), without.size());
        // The focus shows as a frame: at least a full ring of pixels around the button changes.
        int changed = 0;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
            }
        }
        QVERIFY2(changed >= 2 * (with.width() + with.height()),
                 qPrintable(QStringLiteral("skin %1: %2 pixels changed").arg(skinned).arg(changed)));
    }
}

// The pixels that differ between two pictures of the same size, outside an area left out.
int changedPixels(const QImage& a, const QImage& b, const QRect& leftOut = QRect())
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) && !leftOut.contains(x, y) ? 1 : 0;
        }
    }
    return changed;
}

void TestAppearance::listShowsAFrameWhileItHasTheKeyboard()
{
    for (const bool skinned : {false, true}) {
        AppFixture fx;
        fx.installResources(skinned);
        Form1& form = fx.start();
        form.fileList().addFileRows({"/a", "/b"});
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        FileListView& view = form.listView();
        control<QLineEdit>(form, "Text1")->setFocus();
        QTRY_VERIFY(!view.hasFocus());
        const QImage without = view.grab().toImage();
        const QRect rows = view.viewport()->geometry();
        view.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view.hasFocus());
        const QImage with = view.grab().toImage();
        QCOMPARE(with.size(), without.size());
        // A full ring of pixels around the rows changes (the rows themselves may show the current
        // one), and the rows stay where they were.
        const int changed = changedPixels(with, without, rows);
        QVERIFY2(changed >= 2 * (with.width() + with.height()),
                 qPrintable(QStringLiteral("skin %1: %2 pixels changed").arg(skinned).arg(changed)));
        QCOMPARE(view.viewport()->geometry(), rows);
    }
}

void TestAppearance::statusColumnReachesTheListsEdge()
{
    for (const bool skinned : {false, true}) {
        AppFixture fx;
        fx.installResources(skinned);
        Form1& form = fx.start();
        form.fileList().AddFileRow(QStringLiteral("/work/report.txt"));
        const QString status = QStringLiteral("This file is not encrypted.");
        form.fileList().setProgress(0, status);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FileListView& view = form.listView();
        // The file column keeps its width; the status column takes the rest, and the status fits.
        QCOMPARE(view.header()->sectionSize(0), 333);
        QCOMPARE(view.header()->sectionSize(0) + view.header()->sectionSize(1), view.viewport()->width());
        const QRect cell = view.visualRect(form.fileList().index(0, 1));
        QCOMPARE(cell.right(), view.viewport()->width() - 1);
        QVERIFY2(view.fontMetrics().horizontalAdvance(status) + 12 <= cell.width(),
                 qPrintable(QStringLiteral("skin %1: %2 px for the status").arg(skinned).arg(cell.width())));
    }
}

void TestAppearance::smallMessageBoxesKeepTheirCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shownCaption");
    QTest::newRow("the application title") << QString() << QStringLiteral("Quorrix");
    QTest::newRow("the error box") << ErrorReport::Caption << QStringLiteral("Application Error");
}

void TestAppearance::smallMessageBoxesKeepTheirCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, shownCaption);
    QtDialogService dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Quorrix"));
    QString seenTitle;
    int seenWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenWidth = box->width();
        box->accept();
    });
    static_cast<DialogService&>(dialogs).messageBox(QStringLiteral("Done."), caption, DialogService::Buttons::Ok,
                                                    DialogService::Icon::None);
    QCOMPARE(seenTitle, shownCaption);
    QVERIFY(seenWidth >= QtDialogService::messageBoxMinimumWidth(shownCaption));
    QVERIFY(QtDialogService::messageBoxMinimumWidth(shownCaption) >= QtDialogService::MessageBoxMinimumWidth);
}

void TestAppearance::cursorFileHotSpot_data()
{
    // Header (reserved, type, count) and the first entry: size, colours, reserved, hot spot x, y.
    const auto file = [](quint16 type, quint16 count, quint16 x, quint16 y) {
        QByteArray bytes;
        for (quint16 word : {quint16(0), type, count}) {
            bytes.append(char(word & 0xFF)).append(char(word >> 8));
        }
        bytes.append("\x20\x20\x00\x00", 4);
        for (quint16 word : {x, y}) {
            bytes.append(char(word & 0xFF)).append(char(word >> 8));
        }
        return bytes + QByteArray(8, '\0');
    };
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("cursor") << file(2, 1, 9, 0) << true << QPoint(9, 0);
    QTest::newRow("two-byte values") << file(2, 1, 0x0102, 0x0304) << true << QPoint(0x0102, 0x0304);
    QTest::newRow("an icon has none") << file(1, 1, 9, 0) << false << QPoint();
    QTest::newRow("no image") << file(2, 0, 9, 0) << false << QPoint();
    QTest::newRow("cut short") << file(2, 1, 9, 0).left(21) << false << QPoint();
    QTest::newRow("shipped file") << readAll(QStringLiteral(QUORRIX_RESOURCE_DIR "/HAND-M.CUR")) << true
                                  << QPoint(9, 0);
}

void TestAppearance::cursorFileHotSpot()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, found);
    QFETCH(QPoint, hotSpot);
    const std::optional<QPoint> read = cursorHotSpot(contents);
    QCOMPARE(read.has_value(), found);
    if (found) {
        QCOMPARE(*read, hotSpot);
    }
}

void TestAppearance::draggingARowCarriesItsPath_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left button") << int(Qt::LeftButton);
    QTest::newRow("right button") << int(Qt::RightButton);
}

void TestAppearance::draggingARowCarriesItsPath()
{
    QFETCH(int, button);
    const auto mouseButton = static_cast<Qt::MouseButton>(button);
    AppFixture fx;
    Form1& form = fx.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FileListView& view = form.listView();
    form.fileList().addFileRows({"/r1", "/r2", "/r3", "/r4", "/r5"});
    for (int row = 0; row < 5; ++row) {
        form.fileList().setProgress(row, QStringLiteral("status %1").arg(row + 1));
    }

    QTest::mousePress(view.viewport(), mouseButton, {}, rowCentre(view, 1));
    moveWithButton(view, rowCentre(view, 2), mouseButton);
    moveWithButton(view, rowCentre(view, 3), mouseButton);
    moveWithButton(view, rowCentre(view, 3), mouseButton);                       // the row already holds the path
    moveWithButton(view, QPoint(5, view.viewport()->height() - 2), mouseButton); // empty space
    QTest::mouseRelease(view.viewport(), mouseButton, {}, rowCentre(view, 3));

    QCOMPARE(listedPaths(form), QStringList({"/r1", "/r3", "/r4", "/r2", "/r5"}));
    QCOMPARE(view.currentIndex().row(), 3);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(form.fileList().progress(row), QStringLiteral("status %1").arg(row + 1));
    }
    QCOMPARE(form.listMousePointer(), Form1::ListPointerArrow);

    // After the release a move exchanges nothing.
    moveWithButton(view, rowCentre(view, 0), Qt::NoButton);
    QCOMPARE(listedPaths(form), QStringList({"/r1", "/r3", "/r4", "/r2", "/r5"}));
}

void TestAppearance::dragIconOnlyWhenItCanBeRead()
{
    AppFixture withIcon;
    withIcon.installResources(false);
    Form1& form = withIcon.start();
    form.fileList().addFileRows({"/a", "/b"});
    QTest::mousePress(form.listView().viewport(), Qt::LeftButton, {}, rowCentre(form.listView(), 0));
    QCOMPARE(form.listMousePointer(), Form1::PointerCustom);
    QTest::mouseRelease(form.listView().viewport(), Qt::LeftButton, {}, rowCentre(form.listView(), 0));
    QCOMPARE(form.listMousePointer(), Form1::ListPointerArrow);

    AppFixture broken;
    QFile icon(broken.programFolder() + QStringLiteral("/drag.ico"));
    QVERIFY(icon.open(QIODevice::WriteOnly));
    icon.write("not an icon");
    icon.close();
    Form1& other = broken.start();
    other.fileList().addFileRows({"/a", "/b"});
    QTest::mousePress(other.listView().viewport(), Qt::LeftButton, {}, rowCentre(other.listView(), 0));
    QCOMPARE(other.listMousePointer(), Form1::ListPointerArrow);
    QVERIFY(broken.dialogs.messageBoxes.isEmpty());
    QTest::mouseRelease(other.listView().viewport(), Qt::LeftButton, {}, rowCentre(other.listView(), 0));
}

int runAppearanceTests(int argc, char** argv)
{
    TestAppearance tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_appearance.moc"
