#pragma once

class FileListView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QString;
class QWidget;
class TextProgressBar;

namespace Ui {

// The window's controls as they are laid out: every control's object name, caption, font and
// place in twips (15 to the pixel at 96 DPI, scaled with the screen). The names and captions are
// fixed: tests and the skin find the controls by them, and the window's handlers are named after
// them. The window class holds only behaviour; it calls setupUi once and reaches its controls
// through these pointers.
class Form1
{
public:
    // Creates every control as a child of the window and sizes the window.
    void setupUi(QWidget* form);
    // Places the controls of the password row, the two file-name options and the hint under them
    // for their labels as now shown (in any language); run again when a skin changes their sizes.
    void layOutRows();
    // Words the hint beside "Strong encryption" for the format the box chooses now.
    void showFormatHint();
    // Enables or disables the run's choices (mode, file-name option, format), which hold for a
    // whole run once it starts.
    void enableRunChoices(bool enabled);

private:
    void layOutPasswordRow();
    void layOutFileNameOptions();

public:

    FileListView* ListView1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    TextProgressBar* ProgressBar1 = nullptr;
    // "Strong encryption" and its one-line hint, in a row of their own under the encrypt options.
    QCheckBox* Check1 = nullptr;
    QLabel* Label2 = nullptr;
    // How long the password would hold out, in the options frame's title band above the password
    // box; shown only while the strong format is chosen for encrypting (PasswordStrengthHint).
    QLabel* Label3 = nullptr;
};

// The small gap between a file-name option's circle and its label; a skin takes the second form
// into its own sheet, since a control's own sheet would override the skin's colours.
extern const QString OptionSpacingRule;
// A clear frame around the push button that has keyboard focus; the skin has its own.
extern const QString FocusRule;
// The list's frame: thin while it waits, thick in the highlight colour while it has the keyboard.
extern const QString ListFocusRule;
extern const QString SkinOptionSpacingRule;

// Twips to pixels for the window's screen.
int twipsToPixels(const QWidget& form, int twips);

} // namespace Ui
