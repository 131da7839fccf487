#include "app/form1ui.h"

#include "app/filelistview.h"
#include "app/textprogressbar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace Ui {

namespace {

// Every text goes through translation, in the "Ui::Form1" context where lupdate files the calls
// of this unit.
QString tr(const char* text)
{
    return QCoreApplication::translate("Ui::Form1", text);
}

// The height of the strong encryption row, in twips.
constexpr int StrongRowTwips = 360;
// The clear room between a file-name option's label and the next option's circle, in twips.
constexpr int OptionGapTwips = 120;

// The window's fonts: Arial bold 9 pt, and 11.25 pt on the push buttons; the hint is not bold.
QFont windowFont(qreal points, bool bold = true)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QRect twips(const QWidget& form, int left, int top, int width, int height)
{
    return {twipsToPixels(form, left), twipsToPixels(form, top), twipsToPixels(form, width),
            twipsToPixels(form, height)};
}

} // namespace

const QString FocusRule = QStringLiteral("QPushButton:focus { border: 2px solid palette(highlight); border-radius: "
                                         "3px; background-color: palette(button); }");
const QString ListFocusRule = QStringLiteral(
    "QTreeView { border: 1px solid palette(mid); padding: 1px; } "
    "QTreeView:focus { border: 2px solid palette(highlight); padding: 0px; }");
// A control with a sheet of its own takes the desktop's colours, not the window's: the label is
// given the window's black, since it stands on the window's white.
const QString OptionSpacingRule = QStringLiteral("QRadioButton { spacing: 2px; color: black; }");
const QString SkinOptionSpacingRule = QStringLiteral("QRadioButton#Option3, QRadioButton#Option4 { spacing: 2px; }");

int twipsToPixels(const QWidget& form, int twips)
{
    // 15 twips to a pixel at 96 DPI, scaled with the screen's DPI.
    const qreal dpi = form.logicalDpiX() > 0 ? form.logicalDpiX() : 96;
    return qRound(twips / 15.0 * dpi / 96.0);
}

void Form1::setupUi(QWidget* form)
{
    const QWidget& f = *form;
    form->setObjectName(QStringLiteral("Form1"));
    form->setFont(windowFont(9));
    // One row taller than the controls of old, for the strong encryption choice.
    form->setFixedSize(twipsToPixels(f, 8040), twipsToPixels(f, 6495 + StrongRowTwips));
    form->setAutoFillBackground(true);
    // A white window takes dark text with it, so that a dark desktop theme's light text never
    // lands on it; the controls that fill their own background keep the desktop's colours.
    QPalette white = form->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    form->setPalette(white);

    ListView1 = new FileListView(form);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(f, 120, 120, 7800, 2535));
    ListView1->setToolTip(tr("Drag and drop files here. Double-click item to remove it. "
                             "Move | line to right and out of window to reveal full names."));
    ListView1->setFont(windowFont(9));
    ListView1->setStyleSheet(ListFocusRule);

    const auto makeButton = [form](const char* name, const QString& caption, QRect geometry) {
        auto* button = new QPushButton(caption, form);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(geometry);
        button->setFont(windowFont(11.25));
        button->setStyleSheet(FocusRule);
        return button;
    };
    PushButton4 = makeButton("PushButton4", tr("Add File(s)"), twips(f, 120, 2750, 3840, 405));
    PushButton3 = makeButton("PushButton3", tr("Add All File(s) In Folder"), twips(f, 4080, 2750, 3840, 405));
    PushButton5 = makeButton("PushButton5", tr("Clear List"), twips(f, 120, 3260, 3840, 405));
    PushButton6 = makeButton("PushButton6", tr("Load Sample/Example Files"), twips(f, 4080, 3260, 3840, 405));

    Frame2 = new QGroupBox(tr("Options"), form);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(f, 120, 3720, 7800, 770));
    Option1 = new QRadioButton(tr("Encrypt"), Frame2);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option1->setGeometry(twips(f, 240, 300, 1005, 255));
    Option2 = new QRadioButton(tr("Decrypt"), Frame2);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option2->setGeometry(twips(f, 1320, 300, 1005, 255));
    Label1 = new QLabel(tr("Password:"), Frame2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(f, 2520, 300, 915, 255));
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(f, 3600, 270, 3975, 330));
    Text1->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*".
    Text1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Filled with the window's colour, it interrupts the frame's line as the frame's title does.
    Label3 = new QLabel(Frame2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(windowFont(8, false));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setContentsMargins(4, 0, 4, 0);
    Label3->setAutoFillBackground(true);
    Label3->hide();

    Frame1 = new QGroupBox(tr("Encrypt Options"), form);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(f, 120, 4560, 7800, 780));
    Option3 = new QRadioButton(tr("Encrypt contents of files"), Frame1);
    Option3->setObjectName(QStringLiteral("Option3"));
    Option3->setGeometry(twips(f, 240, 315, 2580, 255));
    Option4 = new QRadioButton(tr("Encrypt contents of files and filename"), Frame1);
    Option4->setObjectName(QStringLiteral("Option4"));
    Option4->setGeometry(twips(f, 2655, 315, 3525, 255));
    // Both labels are long for their places at 9 pt bold: the first would run into the second
    // button and the second would lose its last letter. The gap between a button's circle and its
    // label shrinks; the second button keeps its place unless the first label (in any language)
    // needs more, with clear room before the second circle; the first ends there and the second
    // reaches to the frame's right margin.
    for (QRadioButton* option : {Option3, Option4}) {
        option->setStyleSheet(OptionSpacingRule);
        // Their own sheets make the buttons take the application's font once polished, not the
        // window's; an explicit font keeps them like their neighbours.
        option->setFont(windowFont(9));
    }

    // The strong format's row: the check box under the encrypt options, its hint beside it where the
    // second file-name option begins. Everything below moves down by the row.
    Check1 = new QCheckBox(tr("Strong encryption"), form);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twips(f, 240, 5460, 2400, 255));
    Check1->setToolTip(tr("Encrypts each file's content in an authenticated format: without the password nobody "
                          "can read it or change it unnoticed, provided the password is a good one. The name is "
                          "protected the same way only with \"Encrypt contents of files and filename\"; otherwise "
                          "it stays readable, with \".qrx\" appended, and decrypting takes the \".qrx\" away "
                          "again. Files encrypted this way open only in Quorrix 1.1 or later. Ticked unless you "
                          "chose otherwise: without it files are written in the classic format, which stores the "
                          "password in the file and only hides files from casual viewing."));
    Label2 = new QLabel(form);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twips(f, 2775, 5460, 5145, 255));
    Label2->setFont(windowFont(9, false));
    Label2->setToolTip(Check1->toolTip());

    PushButton2 = makeButton("PushButton2", tr("Start Encrypting / Decrypting"),
                             twips(f, 120, 5460 + StrongRowTwips, 7800, 405));

    auto* bar = new TextProgressBar(form);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setGeometry(twips(f, 120, 5980 + StrongRowTwips, 7800, 405));
    bar->setRange(0, 10000);
    bar->setValue(0);
    bar->setText(tr("Progress Bar"));
    ProgressBar1 = bar;

    // Assistive technology names each control by its caption; the password box by its label.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             PushButton2, PushButton3, PushButton4, PushButton5, PushButton6, Option1, Option2, Option3, Option4,
             Check1}) {
        button->setAccessibleName(button->text());
    }
    Frame1->setAccessibleName(Frame1->title());
    Frame2->setAccessibleName(Frame2->title());
    Label1->setAccessibleName(Label1->text());
    showFormatHint();
    Label1->setBuddy(Text1);
    Text1->setAccessibleName(tr("Password"));
    ListView1->setAccessibleName(tr("File(s)"));
    ProgressBar1->setAccessibleName(tr("Progress"));

    layOutRows();

    // The selections at start: Encrypt and "Encrypt contents of files".
    Option1->setChecked(true);
    Option3->setChecked(true);
}

void Form1::layOutRows()
{
    layOutPasswordRow();
    layOutFileNameOptions();
}

void Form1::layOutPasswordRow()
{
    // Encrypt, Decrypt, "Password:" and the box keep their places while the labels fit (as the
    // English ones do); a longer label pushes what follows to the right, and the password box,
    // whose right edge stays, gives up the room.
    const QWidget& f = *Frame2->window();
    const int gap = twipsToPixels(f, OptionGapTwips);
    const struct
    {
        QWidget* widget;
        int leftTwips;
        int widthTwips;
    } row[] = {{Option1, 240, 1005}, {Option2, 1320, 1005}, {Label1, 2520, 915}};
    int next = 0;
    for (const auto& place : row) {
        place.widget->ensurePolished();
        const int x = qMax(twipsToPixels(f, place.leftTwips), next);
        const int width = qMax(twipsToPixels(f, place.widthTwips), place.widget->sizeHint().width());
        place.widget->setGeometry(x, place.widget->y(), width, place.widget->height());
        next = x + width + gap;
    }
    const int boxRight = twipsToPixels(f, 3600) + twipsToPixels(f, 3975);
    const int boxX = qMax(twipsToPixels(f, 3600), next);
    Text1->setGeometry(boxX, Text1->y(), boxRight - boxX, Text1->height());
}

void Form1::layOutFileNameOptions()
{
    const QWidget& f = *Frame1->window();
    const int optionGap = twipsToPixels(f, OptionGapTwips);
    Option3->ensurePolished();
    Option4->move(qMax(twipsToPixels(f, 2655), Option3->x() + Option3->sizeHint().width() + optionGap), Option4->y());
    Option3->resize(Option4->x() - optionGap - Option3->x(), Option3->height());
    Option4->resize(Frame1->width() - Option4->x() - twipsToPixels(f, 120), Option4->height());
    // The strong encryption hint begins where the second option does and ends at the frame's margin.
    const int hintX = Frame1->x() + Option4->x();
    Label2->setGeometry(hintX, Label2->y(), Frame1->geometry().right() + 1 - hintX, Label2->height());
}

void Form1::showFormatHint()
{
    Label2->setText(Check1->isChecked()
                        ? tr("Protects the content; the name too with \"...and filename\".")
                        : tr("Hides from casual viewing only; stores the password in the file."));
    Label2->setAccessibleName(Label2->text());
}

void Form1::enableRunChoices(bool enabled)
{
    for (QWidget* choice : std::initializer_list<QWidget*>{Option1, Option2, Option3, Option4, Check1}) {
        choice->setEnabled(enabled);
    }
}

} // namespace Ui
