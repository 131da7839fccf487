// The real window, driven offscreen through its controls' names and scripted dialogs.

#include "app/filelistview.h"
#include "app/passwordstrengthhint.h"
#include "app/windowarguments.h"
#include "app/windowbatchbridge.h"
#include "app/windowyielder.h"
#include "appfixture.h"
#include "fileio/batchfiles.h"
#include "batch/batchrun.h"
#include "common/endpoints.h"
#include "common/errorreport.h"
#include "common/temporaryname.h"
#include "crypto/passwordstrength.h"
#include "engine/clsbinaryencryptor.h"
#include "filelist/filelistmodel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

// Registers the enum with Qt's meta-type system, so QTest data columns, QFETCH and QTEST can carry
// WindowArguments::Choice values. The argument tests depend on it.
Q_DECLARE_METATYPE(WindowArguments::Choice)

namespace {

// This is the prefix of the error reports that failing start-up steps produce. Each expected
// report is this text followed by "at line N", so its trailing space is part of every compared
// string.
const QString LoadId = QStringLiteral("in Fenloq2021/08/31.Form1.Form_Load ");

} // namespace

// Each private slot is one QtTest case, and a slot ending in _data fills the rows that its
// namesake runs once per row. Every case builds its own AppFixture, so no window, settings or
// dialog record passes from one case to the next.
class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order they are declared here, not in the order their bodies
    // appear below.
    void controlsCarryTheirFixedNamesAndCaptions();
    void controlsAreNamedForAssistiveTechnology();
    void windowTextsGoThroughTranslation();
    void firstStartOnAnEmptyStore();
    void encryptDecryptChoiceIsRestored_data();
    void encryptDecryptChoiceIsRestored();
    void commandLineArguments_data();
    void commandLineArguments();
    void namesAfterTheOptionsEndNeverReachQt();
    void theProgramKeepsNamesAfterTheOptionsEndFromQt();
    void helpAndVersionThatCannotBeWrittenFail();
    void encryptedFilesChooseDecryptForThisStart_data();
    void encryptedFilesChooseDecryptForThisStart();
    void choiceForThisStartLeavesTheSavedOne_data();
    void choiceForThisStartLeavesTheSavedOne();
    void strongChoiceIsRemembered_data();
    void strongChoiceIsRemembered();
    void homePageOpensOnlyOnSeven_data();
    void homePageOpensOnlyOnSeven();
    void failingStartupStepsAreReportedAndStartupGoesOn();

    // From here the cases work the file list: removing rows, moving rows, scrolling, and the keys
    // that start a run.
    void deleteKeyAndDoubleClickRemoveTheSelectedRow();
    void busyWindowRefusesRemovalAndClearing();
    void ctrlArrowsMoveTheSelectedFile_data();
    void ctrlArrowsMoveTheSelectedFile();
    void listShowsRowsJustAddedAndTheRowInHand();
    void enterInThePasswordBoxStartsTheRun();

    // From here the cases go through whole encrypt and decrypt runs and the messages they raise.
    void encryptThenDecryptWithNamesThroughTheWindow();
    void hiddenNameTooLongIsARowStatusAndTheRunGoesOn();
    void statusesFollowFilesDraggedDuringTheRun();
    void runChoicesAreFixedWhileARunGoes();
    void closingDuringARunLeavesEveryFileWhole();
    void strongChoiceReachesTheRun();
    void runMessagesAreTheWindowsBoxes_data();
    void runMessagesAreTheWindowsBoxes();
    void costlyKeyQuestionAndBrokenPasswordBoxes();
    void aFailureAtTheCommitShowsItsRowWhileItsBoxIsOpen();
    void passwordRefusedOnceBeforeTheRun_data();
    void passwordRefusedOnceBeforeTheRun();
    void passwordStrengthShownWhileStrongEncrypting();
    void weakPasswordIsQuestionedBeforeTheRun_data();
    void weakPasswordIsQuestionedBeforeTheRun();
};

// Each control is found by its objectName through control<T>(). Renaming a control in the window
// therefore breaks these lookups even if the control still looks the same.
void TestForm1::controlsCarryTheirFixedNamesAndCaptions()
{
    AppFixture fx;
    Form1& form = fx.start();
    // Pairs of object name and caption. The loop below also requires every one of these buttons to
    // use an 11.25-point font.
    const struct
    {
        const char* name;
        const char* caption;
    } buttons[] = {{"PushButton4", "Add File(s)"},
                   {"PushButton3", "Add All File(s) In Folder"},
                   {"PushButton5", "Clear List"},
                   {"PushButton6", "Load Sample/Example Files"},
                   {"PushButton2", "Start Encrypting / Decrypting"}};
    for (const auto& b : buttons) {
        QCOMPARE(control<QPushButton>(form, b.name)->text(), QString::fromUtf8(b.caption));
        // QCOMPARE on doubles compares fuzzily, so a point size that differs only by rounding
        // still passes.
        QCOMPARE(control<QPushButton>(form, b.name)->font().pointSizeF(), 11.25);
    }
    QCOMPARE(control<QGroupBox>(form, "Frame2")->title(), QStringLiteral("Options"));
    QCOMPARE(control<QGroupBox>(form, "Frame1")->title(), QStringLiteral("Encrypt Options"));
    QCOMPARE(control<QRadioButton>(form, "Option1")->text(), QStringLiteral("Encrypt"));
    QCOMPARE(control<QRadioButton>(form, "Option2")->text(), QStringLiteral("Decrypt"));
    QCOMPARE(control<QRadioButton>(form, "Option3")->text(), QStringLiteral("Encrypt contents of files"));
    QCOMPARE(control<QRadioButton>(form, "Option4")->text(), QStringLiteral("Encrypt contents of files and filename"));
    QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Password:"));
    // The password box must hide what is typed into it.
    QCOMPARE(control<QLineEdit>(form, "Text1")->echoMode(), QLineEdit::Password);
    QVERIFY(
        control<FileListView>(form, "ListView1")->toolTip().startsWith(QStringLiteral("Drag and drop files here.")));
    // This is the bar's idle text. A run puts "Processing: <name>" there and sets it back when it
    // ends.
    QCOMPARE(form.progressText(), QStringLiteral("Progress Bar"));
    const auto* strong = control<QCheckBox>(form, "Check1");
    QCOMPARE(strong->text(), QStringLiteral("Strong encryption"));
    // With the fixture's default settings the box starts unticked, whereas an empty store ticks it
    // (see firstStartOnAnEmptyStore).
    QVERIFY(!strong->isChecked());
    // The tip does not promise the name without the name option, and names it (the hint's words for
    // either state are checked where the box is clicked).
    QVERIFY(!strong->toolTip().contains(QStringLiteral("content and name")));
    QVERIFY(strong->toolTip().contains(QStringLiteral("only with \"Encrypt contents of files and filename\"")));
    QVERIFY(strong->toolTip().contains(QStringLiteral("open only in Quorrix 1.1 or later")));

    // Twips at 15 to the pixel: the list stands at 120, 120 and is 7800 x 2535 twips. The window is
    // one row (360 twips) taller than 6495 twips, for the strong encryption choice.
    QCOMPARE(control<FileListView>(form, "ListView1")->geometry(), QRect(8, 8, 520, 169));
    // Height: (6495 + 360) / 15 = 6855 / 15 = 457 pixels.
    QCOMPARE(form.size(), QSize(536, 457));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    // Nothing is disabled at rest. A failure names the disabled widget by its objectName.
    for (QWidget* w : form.findChildren<QWidget*>()) {
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }
}

void TestForm1::controlsAreNamedForAssistiveTechnology()
{
    AppFixture fx;
    Form1& form = fx.start();
    // Returns an empty name when Qt offers no accessible interface. A control without one then
    // fails as a name mismatch instead of dereferencing null.
    const auto accessibleName = [&](const char* name) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control<QWidget>(form, name));
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    // For buttons, radio buttons and the check box, the spoken name is simply the visible caption.
    for (const char* name : {"PushButton2", "PushButton3", "PushButton4", "PushButton5", "PushButton6", "Option1",
                             "Option2", "Option3", "Option4", "Check1"}) {
        QCOMPARE(accessibleName(name), control<QAbstractButton>(form, name)->text());
    }
    QCOMPARE(accessibleName("Frame1"), QStringLiteral("Encrypt Options"));
    QCOMPARE(accessibleName("Frame2"), QStringLiteral("Options"));
    // The box's spoken name is "Password", without the label's trailing colon.
    QCOMPARE(accessibleName("Text1"), QStringLiteral("Password"));
    // The label is declared as the password box's buddy, which ties the caption to the field it
    // describes.
    QCOMPARE(control<QLabel>(form, "Label1")->buddy(), control<QWidget>(form, "Text1"));
    QCOMPARE(accessibleName("ListView1"), QStringLiteral("File(s)"));
    QCOMPARE(accessibleName("ProgressBar1"), QStringLiteral("Progress"));
}

void TestForm1::windowTextsGoThroughTranslation()
{
    // A translator that marks every text it is asked for.
    class MarkingTranslator : public QTranslator
    {
    public:
        // Ignores the context and disambiguation and wraps every source text in angle brackets.
        // Any window text fetched through translation shows the marks; any text set without
        // translation does not.
        QString translate(const char*, const char* source, const char*, int) const override
        {
            return QStringLiteral("<%1>").arg(QString::fromUtf8(source));
        }
        // A plain QTranslator with nothing loaded reports itself empty; this one always claims to
        // have content.
        bool isEmpty() const override { return false; }
    } marking;
    // Installed only around start(). The marks seen later prove that the texts were translated
    // while the window was built and were kept afterwards.
    QCoreApplication::installTranslator(&marking);
    AppFixture fx;
    Form1& form = fx.start();
    // Removed before the local translator goes out of scope, so the application never holds a
    // pointer to a destroyed object.
    QCoreApplication::removeTranslator(&marking);

    QCOMPARE(control<QPushButton>(form, "PushButton2")->text(), QStringLiteral("<Start Encrypting / Decrypting>"));
    QCOMPARE(control<QGroupBox>(form, "Frame1")->title(), QStringLiteral("<Encrypt Options>"));
    QCOMPARE(control<QRadioButton>(form, "Option4")->text(),
             QStringLiteral("<Encrypt contents of files and filename>"));
    QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("<Password:>"));
    QCOMPARE(control<QCheckBox>(form, "Check1")->text(), QStringLiteral("<Strong encryption>"));
    // Long texts are checked only for the opening mark; their exact words are checked in other
    // cases.
    QVERIFY(control<QLabel>(form, "Label2")->text().startsWith(u'<'));
    QVERIFY(control<QCheckBox>(form, "Check1")->toolTip().startsWith(u'<'));
    QVERIFY(control<FileListView>(form, "ListView1")->toolTip().startsWith(QStringLiteral("<Drag and drop")));
    // Header titles come from the list model, so the model must translate them too.
    QCOMPARE(form.fileList().headerData(0, Qt::Horizontal).toString(), QStringLiteral("<File(s)>"));
    QCOMPARE(form.progressText(), QStringLiteral("<Progress Bar>"));
}

void TestForm1::firstStartOnAnEmptyStore()
{
    AppFixture fx;
    // Clearing every value makes each setting absent, as on a first start.
    fx.settings.values.clear();
    fx.installResources(false);
    Form1& form = fx.start();

    QCOMPARE(form.windowTitle(), QStringLiteral("Quorrix"));
    QCOMPARE(form.applicationTitle(), QStringLiteral("Quorrix"));
    QCOMPARE(fx.dialogs.applicationTitle(), QStringLiteral("Quorrix"));
    // No display name of the program's own: the platform would append it to every dialog caption.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QVERIFY(control<QRadioButton>(form, "Option1")->isChecked());
    QVERIFY(control<QRadioButton>(form, "Option3")->isChecked());
    QVERIFY(form.hasHandCursor());
    QVERIFY(!form.skinApplied());
    // The encryptor exists from start-up on; later cases connect to its progress signal.
    QVERIFY(form.EN() != nullptr);
    QCOMPARE(form.fileList().headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
    QCOMPARE(form.fileList().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Progress"));
    // 333 + 185 = 518 pixels across the two columns of the 520-pixel list.
    QCOMPARE(form.listView().header()->sectionSize(0), 333);
    // The status column takes the rest of the list's width.
    QCOMPARE(form.listView().header()->sectionSize(1), 185);
    // The sample files were recorded; the choice of Encrypt was not written back.
    QVERIFY(!fx.settings.ReadSetting(QStringLiteral("Snapshot"), QString()).isEmpty());
    // A count() of zero means the key is absent, not merely empty.
    QCOMPARE(fx.settings.values.count(QStringLiteral("Option")), std::size_t(0));
    // The strong format is ticked, and that too is not written back.
    QVERIFY(control<QCheckBox>(form, "Check1")->isChecked());
    QCOMPARE(fx.settings.values.count(QStringLiteral("Format")), std::size_t(0));
    QVERIFY(fx.dialogs.messageBoxes.isEmpty());
}

// Start-up keeps Encrypt only for a stored "1". Anything else selects Decrypt, and every value
// other than "1" and "2" is written back as "2": a stored "3" reads "2" afterwards.
void TestForm1::encryptDecryptChoiceIsRestored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QString>("afterwards");
    QTest::newRow("1 keeps Encrypt") << QStringLiteral("1") << true << QStringLiteral("1");
    QTest::newRow("2 selects Decrypt") << QStringLiteral("2") << false << QStringLiteral("2");
    QTest::newRow("3 selects Decrypt and writes 2") << QStringLiteral("3") << false << QStringLiteral("2");
    QTest::newRow("empty selects Decrypt and writes 2") << QString() << false << QStringLiteral("2");
}

void TestForm1::encryptDecryptChoiceIsRestored()
{
    QFETCH(QString, stored);
    QFETCH(bool, encrypt);
    QFETCH(QString, afterwards);
    AppFixture fx;
    // Written before start(), so the window reads it while starting.
    fx.settings.WriteSetting(QStringLiteral("Option"), stored);
    Form1& form = fx.start();
    QCOMPARE(control<QRadioButton>(form, "Option1")->isChecked(), encrypt);
    QCOMPARE(control<QRadioButton>(form, "Option2")->isChecked(), !encrypt);
    // The "none" fallback would show that start-up left the key absent; every row expects a
    // written value instead.
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Option"), QStringLiteral("none")), afterwards);

    // Choosing remembers the choice.
    control<QRadioButton>(form, encrypt ? "Option2" : "Option1")->click();
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Option"), QString()),
             encrypt ? QStringLiteral("2") : QStringLiteral("1"));
}

void TestForm1::strongChoiceIsRemembered_data()
{
    QTest::addColumn<QString>("stored"); // "<none>": the key is absent
    QTest::addColumn<bool>("strong");
    // A profile that never chose starts with the strong format.
    QTest::newRow("absent") << QStringLiteral("<none>") << true;
    QTest::newRow("strong") << QStringLiteral("strong") << true;
    QTest::newRow("classic") << QStringLiteral("classic") << false;
    // Only the word the window writes for the classic format keeps it.
    QTest::newRow("other case") << QStringLiteral("Classic") << true;
    QTest::newRow("other text") << QStringLiteral("1") << true;
}

void TestForm1::strongChoiceIsRemembered()
{
    QFETCH(QString, stored);
    QFETCH(bool, strong);
    AppFixture fx;
    // Removes any Format the fixture put in place, so the "absent" row really starts without the
    // key.
    fx.settings.values.erase(QStringLiteral("Format"));
    if (stored != QStringLiteral("<none>")) {
        fx.settings.WriteSetting(QStringLiteral("Format"), stored);
    }
    Form1& form = fx.start();
    auto* check = control<QCheckBox>(form, "Check1");
    QCOMPARE(check->isChecked(), strong);
    // Start-up writes nothing of its own.
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Format"), QStringLiteral("<none>")), stored);

    // The hint beside the box speaks of the format it chooses.
    const auto* hint = control<QLabel>(form, "Label2");
    const QString strongHint = QStringLiteral("Protects the content; the name too with \"...and filename\".");
    const QString classicHint = QStringLiteral("Hides from casual viewing only; stores the password in the file.");
    QCOMPARE(hint->text(), strong ? strongHint : classicHint);

    // Each click writes the word for the new state and swaps the hint. With "Classic" stored, the
    // box starts ticked; the first click writes "classic" and the second writes "strong", so the
    // stored "Classic" is not brought back.
    check->click();
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Format"), QString()),
             strong ? QStringLiteral("classic") : QStringLiteral("strong"));
    QCOMPARE(hint->text(), strong ? classicHint : strongHint);
    check->click();
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Format"), QString()),
             strong ? QStringLiteral("strong") : QStringLiteral("classic"));
    QCOMPARE(hint->text(), strong ? strongHint : classicHint);
}

// As the row names give them, a draw d becomes int(100 × d) + 1. For example, 0.0699 gives 6 + 1 =
// 7, 0.07 gives 8 and 0.999 gives 100. Only a 7 opens the home page.
void TestForm1::homePageOpensOnlyOnSeven_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<bool>("opens");
    QTest::newRow("0.06 draws 7") << 0.06 << true;
    QTest::newRow("0.0699 draws 7") << 0.0699 << true;
    QTest::newRow("0.07 draws 8") << 0.07 << false;
    QTest::newRow("0.0 draws 1") << 0.0 << false;
    QTest::newRow("0.999 draws 100") << 0.999 << false;
}

void TestForm1::homePageOpensOnlyOnSeven()
{
    QFETCH(double, draw);
    QFETCH(bool, opens);
    AppFixture fx;
    // A single scripted draw, used at start-up.
    fx.dialogs.draws = {draw};
    fx.start();
    // The home page is the only address that may be opened, and only on a 7.
    QCOMPARE(fx.dialogs.openedUrls, opens ? QStringList{Endpoints::HomePage} : QStringList{});
}

void TestForm1::failingStartupStepsAreReportedAndStartupGoesOn()
{
    AppFixture fx;
    QDir(fx.programFolder()).mkpath(QStringLiteral("x"));
    // The stylesheet is left unterminated, so applying the skin fails.
    QFile skin(fx.programFolder() + QStringLiteral("/x/o.cjs"));
    QVERIFY(skin.open(QIODevice::WriteOnly));
    skin.write("QWidget { color: red; "); // never closed
    skin.close();
    // These bytes are not an image, so loading the hand cursor fails.
    QFile cursor(fx.programFolder() + QStringLiteral("/HAND-M.CUR"));
    QVERIFY(cursor.open(QIODevice::WriteOnly));
    cursor.write("not a picture");
    cursor.close();
    // 0.06 draws 7, so the home page opens only if start-up gets past both failures.
    fx.dialogs.draws = {0.06};

    Form1& form = fx.start();

    const QStringList reports = errorReports(fx.dialogs);
    // One report per failing step, the skin's before the cursor's.
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0], LoadId + QStringLiteral("at line 102"));
    QCOMPARE(reports[1], LoadId + QStringLiteral("at line 108"));
    // The colours were already changed when the skin failed, and start-up went on after each report.
    QVERIFY(!form.skinApplied());
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorrix"));
    QVERIFY(!form.hasHandCursor());
    QCOMPARE(fx.dialogs.openedUrls, QStringList{Endpoints::HomePage});
    QVERIFY(form.EN() != nullptr);
    QCOMPARE(form.fileList().columnCount(), 2);
}

void TestForm1::deleteKeyAndDoubleClickRemoveTheSelectedRow()
{
    AppFixture fx;
    Form1& form = fx.start();
    FileListView& view = form.listView();
    // The paths need not exist: rows are only text here.
    for (const char* p : {"/a", "/b", "/c"}) {
        form.fileList().AddFileRow(QString::fromLatin1(p));
    }
    // Rows but none selected: nothing happens.
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(form.fileList().count(), 3);

    view.setCurrentIndex(form.fileList().index(1, 0));
    QTest::keyClick(&view, Qt::Key_Backspace); // only Delete removes
    QCOMPARE(form.fileList().count(), 3);
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(form.fileList().count(), 2);
    // Removing row 1 (/b) moves /c up to index 1.
    QCOMPARE(form.fileList().text(1), QStringLiteral("/c"));

    view.setCurrentIndex(form.fileList().index(0, 0));
    // The double-click lands near the viewport's lower edge rather than on a row's text. What goes
    // is the selected row 0 (/a), leaving only /c.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, view.viewport()->height() - 3));
    QCOMPARE(form.fileList().count(), 1);
    QCOMPARE(form.fileList().text(0), QStringLiteral("/c"));

    // PushButton5 is the Clear List button, pressed through the fixture's click helper.
    click(form, "PushButton5");
    QCOMPARE(form.fileList().count(), 0);
    // An empty list: Delete and double-click do nothing.
    QTest::keyClick(&view, Qt::Key_Delete);
    // Without a position, QTest double-clicks the centre of the viewport.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton);
    QCOMPARE(form.fileList().count(), 0);
}

void TestForm1::busyWindowRefusesRemovalAndClearing()
{
    AppFixture fx;
    Form1& form = fx.start();
    form.fileList().addFileRows({QStringLiteral("/a"), QStringLiteral("/b")});
    form.listView().setCurrentIndex(form.fileList().index(0, 0));

    // The window counts busy periods. After two begins, it takes two ends to bring the count back
    // to zero.
    form.beginBusy();
    form.beginBusy(); // two overlapping operations
    QTest::keyClick(&form.listView(), Qt::Key_Delete);
    click(form, "PushButton5");
    QCOMPARE(form.fileList().count(), 2);
    form.endBusy();
    QCOMPARE(form.MousePointer(), Form1::PointerHourglass); // still busy until the last one ends
    // Hovering over a button must not reset the pointer while the count is above zero.
    hover(control<QPushButton>(form, "PushButton2"));
    QCOMPARE(form.MousePointer(), Form1::PointerHourglass);
    click(form, "PushButton5");
    QCOMPARE(form.fileList().count(), 2);
    form.endBusy();
    // The count has gone 2 → 1 → 0. Only now do the normal pointer and the list's removal and
    // clearing come back.
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    click(form, "PushButton5");
    QCOMPARE(form.fileList().count(), 0);
}

// selected is the row made current before the keys are pressed, or -1 for none. paths is the order
// after the keys, and selectedAfter is the current row then.
void TestForm1::ctrlArrowsMoveTheSelectedFile_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("selectedAfter");
    const QList<int> up{Qt::Key_Up}, down{Qt::Key_Down};
    QTest::newRow("down") << 1 << down << QStringList({"/r1", "/r3", "/r2", "/r4"}) << 2;
    QTest::newRow("up") << 2 << up << QStringList({"/r1", "/r3", "/r2", "/r4"}) << 1;
    // From row 1, four presses of Ctrl+Down move /r2 to row 2 and then to row 3. The last two
    // presses find it already last and change nothing.
    QTest::newRow("down to the end and past it")
        << 1 << QList<int>(4, Qt::Key_Down) << QStringList({"/r1", "/r3", "/r4", "/r2"}) << 3;
    QTest::newRow("up from the first row") << 0 << up << QStringList({"/r1", "/r2", "/r3", "/r4"}) << 0;
    QTest::newRow("there and back") << 0 << QList<int>({Qt::Key_Down, Qt::Key_Up})
                                    << QStringList({"/r1", "/r2", "/r3", "/r4"}) << 0;
    QTest::newRow("nothing selected") << -1 << down << QStringList({"/r1", "/r2", "/r3", "/r4"}) << -1;
}

void TestForm1::ctrlArrowsMoveTheSelectedFile()
{
    QFETCH(int, selected);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, paths);
    QFETCH(int, selectedAfter);
    AppFixture fx;
    Form1& form = fx.start();
    FileListView& view = form.listView();
    form.fileList().addFileRows({"/r1", "/r2", "/r3", "/r4"});
    for (int row = 0; row < 4; ++row) {
        // Gives each row a distinct status, so a status that travelled with its file would be
        // seen.
        form.fileList().setProgress(row, QStringLiteral("status %1").arg(row + 1));
    }
    // -1 leaves no current index, and clearing the selection model ensures that no row is selected
    // either.
    view.setCurrentIndex(selected >= 0 ? form.fileList().index(selected, 0) : QModelIndex());
    if (selected < 0) {
        view.selectionModel()->clear();
    }
    for (int key : keys) {
        QTest::keyClick(&view, static_cast<Qt::Key>(key), Qt::ControlModifier);
    }
    // The files move as a drag moves them: the statuses stay on their rows, the selection follows the file.
    QCOMPARE(listedPaths(form), paths);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(form.fileList().progress(row), QStringLiteral("status %1").arg(row + 1));
    }
    if (selectedAfter >= 0) {
        QCOMPARE(view.currentIndex().row(), selectedAfter);
        // value(0) returns an invalid index (row -1) when nothing is selected. An empty selection
        // therefore fails the compare rather than crashing.
        QCOMPARE(view.selectionModel()->selectedRows().value(0).row(), selectedAfter);
    }
    // Plain arrows still only walk the list.
    const QStringList before = listedPaths(form);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(listedPaths(form), before);
}

void TestForm1::listShowsRowsJustAddedAndTheRowInHand()
{
    AppFixture fx;
    Form1& form = fx.start();
    // The window is shown and exposed, because visual rectangles and the viewport's size only hold
    // once it is laid out on a screen.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FileListView& view = form.listView();
    // True only when the whole row lies inside the viewport, not merely a part of it.
    const auto rowShown = [&](int row) {
        const QRect rect = view.visualRect(form.fileList().index(row, 0));
        return rect.isValid() && view.viewport()->rect().contains(rect);
    };
    QStringList files;
    for (int i = 0; i < 40; ++i) {
        // Zero-padded names: i = 5 gives file05.txt. Each file holds 1200 bytes.
        files << fx.writeFile(QStringLiteral("file%1.txt").arg(i, 2, 10, QChar(u'0')), QByteArray(1200, 'x'));
    }
    // Adding rows scrolls to the last one added, so row 29 is in view and row 0 has scrolled out.
    form.fileList().addFileRows(files.mid(0, 30));
    QVERIFY(!rowShown(0));
    QVERIFY(rowShown(29));
    form.fileList().addFileRows(files.mid(30));
    QVERIFY(rowShown(39));

    // During a run each row is in view while its file is processed, even after scrolling away.
    view.scrollToBottom();
    int checked = 0;
    QStringList hidden;
    // The bar reads "Processing: <name>". The part after ": " is resolved in the work folder, and
    // its index in files is its row, since the rows were added in that order.
    connect(form.EN(), &clsBinaryEncryptor::EncryptProgress, &form, [&] {
        // The bar names the file in hand.
        const int row = files.indexOf(fx.workDir.filePath(form.progressText().section(QStringLiteral(": "), 1)));
        ++checked;
        if (row < 0 || !rowShown(row)) {
            // A name not found in files is recorded as -1.
            hidden << QString::number(row);
        }
    });
    click(form, "PushButton2");
    // Each of the 40 files must raise at least one progress signal.
    QVERIFY(checked >= 40);
    // An empty join means that every progress signal found its row in view.
    QCOMPARE(hidden.join(u','), QString());
}

void TestForm1::enterInThePasswordBoxStartsTheRun()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString file = fx.writeFile(QStringLiteral("letter.txt"), QByteArray("dear reader"));
    form.fileList().AddFileRow(file);
    // The start button is the window's default button, and Return in the password box triggers it.
    QVERIFY(control<QPushButton>(form, "PushButton2")->isDefault());
    auto* password = control<QLineEdit>(form, "Text1");
    QTest::keyClicks(password, QStringLiteral("s3cret"));
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Done Encrypting."));
    // Classic encryption starts the file with "ENC".
    QVERIFY(readAll(file).startsWith("ENC"));
    QCOMPARE(fx.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    // Enter on the numeric keypad does the same; the file is then already encrypted.
    QTest::keyClick(password, Qt::Key_Enter);
    // Keypad Enter starts a second run, which finds the file already encrypted.
    QCOMPARE(form.fileList().progress(0), QStringLiteral("This file is already encrypted."));
}

// paths holds the raw bytes as the shell handed them over. error holds the message for the first
// problem, and is empty when there is none.
void TestForm1::commandLineArguments_data()
{
    using Choice = WindowArguments::Choice;
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<WindowArguments::Choice>("choice");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::addColumn<QString>("error");
    using Bytes = QList<QByteArray>;

    QTest::newRow("nothing") << Bytes{} << false << false << Choice::Saved << Bytes{} << QString();
    // Bytes that are not valid UTF-8 survive unchanged, and a lone "-" is a path, not an option.
    QTest::newRow("paths in order, bytes kept")
        << Bytes{"b.txt", "bad\xffname", "-", "/tmp/a"} << false << false << Choice::Saved
        << Bytes{"b.txt", "bad\xffname", "-", "/tmp/a"} << QString();
    QTest::newRow("encrypt before the paths") << Bytes{"--encrypt", "a", "b"} << false << false << Choice::Encrypt
                                              << Bytes{"a", "b"} << QString();
    QTest::newRow("decrypt after a path") << Bytes{"a", "--decrypt"} << false << false << Choice::Decrypt
                                          << Bytes{"a"} << QString();
    // Giving the same choice twice is not an error.
    QTest::newRow("the same choice twice") << Bytes{"--decrypt", "--decrypt"} << false << false << Choice::Decrypt
                                           << Bytes{} << QString();
    // Giving both opposite choices produces the error, but the later one still stands as the
    // choice.
    QTest::newRow("both choices") << Bytes{"--encrypt", "a", "--decrypt"} << false << false << Choice::Decrypt
                                  << Bytes{"a"} << QStringLiteral("--encrypt and --decrypt cannot both be given");
    // Everything after the first "--" is a path, even when it looks like an option.
    QTest::newRow("-- ends the options")
        << Bytes{"--encrypt", "--", "--decrypt", "--help", "-v"} << false << false << Choice::Encrypt
        << Bytes{"--decrypt", "--help", "-v"} << QString();
    // -h sets help, yet parsing goes on: --encrypt still sets the choice, and the unknown --bogus
    // is still recorded.
    QTest::newRow("help wins") << Bytes{"--encrypt", "-h", "--bogus"} << true << false << Choice::Encrypt << Bytes{}
                               << QStringLiteral("unknown option '--bogus'");
    QTest::newRow("help-all") << Bytes{"--help-all"} << true << false << Choice::Saved << Bytes{} << QString();
    QTest::newRow("version") << Bytes{"a", "--version"} << false << true << Choice::Saved << Bytes{"a"} << QString();
    QTest::newRow("short version") << Bytes{"-v"} << false << true << Choice::Saved << Bytes{} << QString();
    // Only the first unknown option is named. "--encrypt=1" is unknown too, since it leaves the
    // choice at Saved.
    QTest::newRow("unknown option, the first named") << Bytes{"-x", "--encrypt=1"} << false << false << Choice::Saved
                                                     << Bytes{} << QStringLiteral("unknown option '-x'");
    // The escape byte shows as U+FFFD in the message, while the printable bytes around it are
    // kept.
    QTest::newRow("unknown option with a control character")
        << Bytes{"--a\x1b[2Jb"} << false << false << Choice::Saved << Bytes{}
        << QStringLiteral("unknown option '--a\uFFFD[2Jb'");
}

void TestForm1::commandLineArguments()
{
    QFETCH(QList<QByteArray>, arguments);
    // Each QTEST below compares one field with the current row's column of the same name.
    const WindowArguments parsed = WindowArguments::parse(arguments);
    QTEST(parsed.help, "help");
    QTEST(parsed.version, "version");
    QTEST(parsed.choice, "choice");
    QTEST(parsed.paths, "paths");
    QTEST(parsed.error, "error");
}

void TestForm1::namesAfterTheOptionsEndNeverReachQt()
{
    // Files named as Qt's options, as `quorrix --encrypt -- *` hands them over: Qt is given only
    // what stands before "--", and every name after it, a second "--" too, goes on the list.
    AppFixture fx;
    // Each name becomes a file in the work folder. Several of them are spelled like Qt's own
    // command-line options, and the list also contains a second "--".
    const QList<QByteArray> names = {"-platform",  "bogus",       "-reverse",   "-style", "plain one.txt",
                                     "-notes.txt", "-stylesheet", "--platform", "--",     "-qwindowgeometry",
                                     "-session",   "-widgetcount"};
    QStringList expected;
    for (const QByteArray& name : names) {
        expected << fx.writeFile(QString::fromUtf8(name), "plain words");
    }
    // given must outlive argv, because argv only points into given's byte arrays.
    QList<QByteArray> given = {"quorrix", "--encrypt", "--"};
    given += names;
    std::vector<char*> argv;
    for (QByteArray& argument : given) {
        argv.push_back(argument.data());
    }
    // A trailing null, as main() receives. argc counts the 15 arguments without it: 3 + 12 names.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    // Qt gets the arguments up to the first "--": the program's name and --encrypt, plus a null,
    // three entries in all.
    std::vector<char*> forQt = WindowArguments::argvForQt(argc, argv.data());
    QCOMPARE(forQt.size(), std::size_t(3));
    QCOMPARE(QByteArray(forQt[0]), QByteArray("quorrix"));
    QCOMPARE(QByteArray(forQt[1]), QByteArray("--encrypt"));
    QVERIFY(forQt[2] == nullptr);
    // Everything from the first "--" on, that "--" included. The second "--" among the names is
    // kept as a name.
    const QList<QByteArray> fromEnd = WindowArguments::fromOptionsEnd(argc, argv.data());
    QCOMPARE(fromEnd, QList<QByteArray>{"--"} + names);
    // The first two arguments hold no "--", so nothing follows the end of the options.
    QVERIFY(WindowArguments::fromOptionsEnd(2, argv.data()).isEmpty());

    // What Qt leaves of its part, with everything from "--" on.
    const WindowArguments parsed =
        WindowArguments::parse(WindowArguments::fromArgv(static_cast<int>(forQt.size()) - 1, forQt.data()) + fromEnd);
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.choice, WindowArguments::Choice::Encrypt);
    QCOMPARE(parsed.paths, names);

    Form1& form = fx.start();
    const QString started = QDir::currentPath();
    // The names are relative, so they are resolved from the work folder; the test's own folder is
    // restored right afterwards.
    QVERIFY(QDir::setCurrent(fx.workFolder()));
    form.addArguments(parsed.paths);
    QDir::setCurrent(started);
    QStringList listed = listedPaths(form);
    // Both lists are sorted, so only the set of listed files matters, not the order in which they
    // were listed.
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    // No message box appeared: none of the names was refused.
    QCOMPARE(fx.dialogs.messageTexts(), QStringList());
}

namespace {

// The window's program, offscreen, with its standard output sent to `output` (empty: read by the
// test). Answers once it has ended.
struct ProgramRun
{
    // -1 means the program did not finish in time and was killed; -2 means it ended abnormally,
    // for example by a signal.
    int exitCode = -1;
    // Whatever the program wrote to standard error, decoded as local 8-bit text.
    QString errors;
};

// Starts the built program in folder with the given arguments. The Qt platform plugin is set
// through QT_QPA_PLATFORM, and the XDG runtime and configuration folders point into folder.
// Standard input is the null device, standard output goes to output when given, and the binary's
// folder comes from an environment variable.
ProgramRun runWindowProgram(const QStringList& arguments, const QString& folder, const QString& platform,
                            const QString& output = QString())
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.setStandardInputFile(QProcess::nullDevice());
    if (!output.isEmpty()) {
        program.setStandardOutputFile(output);
    }
    program.start(qEnvironmentVariable("QUORRIX_BIN_DIR") + QStringLiteral("/quorrix"), arguments);
    ProgramRun result;
    // A run that lasts past 60 seconds is killed and reaped. It returns with exitCode -1 and no
    // error text.
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return result;
    }
    // An abnormal exit has no meaningful exit code, hence -2.
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    result.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return result;
}

} // namespace

void TestForm1::theProgramKeepsNamesAfterTheOptionsEndFromQt()
{
    // The program itself, ended by an unknown option once Qt is set up: had Qt seen "-platform
    // bogus" after "--", it would have aborted before (exit status 134, "Could not find the Qt
    // platform plugin").
    AppFixture fx;
    // Real files named like the Qt options, so that once they get past Qt they are valid paths.
    fx.writeFile(QStringLiteral("-platform"), "plain words");
    fx.writeFile(QStringLiteral("bogus"), "plain words");
    // Compared with endsWith, since Qt may print warnings before the program's own message.
    const QString refused = QStringLiteral("quorrix: unknown option '--no-such-option'\nTry 'quorrix --help'.\n");
    ProgramRun run =
        runWindowProgram({QStringLiteral("--no-such-option"), QStringLiteral("--"), QStringLiteral("-platform"),
                          QStringLiteral("bogus"), QStringLiteral("-reverse")},
                         fx.workFolder(), QStringLiteral("offscreen"));
    QVERIFY2(run.errors.endsWith(refused), qPrintable(run.errors));
    QCOMPARE(run.exitCode, 1);
    // Qt's options before "--" are still Qt's: -platform there wins over the environment.
    run =
        runWindowProgram({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--no-such-option"),
                          QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("bogus")},
                         fx.workFolder(), QStringLiteral("bogus"));
    QVERIFY2(run.errors.endsWith(refused), qPrintable(run.errors));
    QCOMPARE(run.exitCode, 1);
}

void TestForm1::helpAndVersionThatCannotBeWrittenFail()
{
    // As coreutils: text that never reached standard output (a full disk) fails the program.
    AppFixture fx;
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        // /dev/full can be opened but fails every write with ENOSPC, so the help or version text
        // cannot be written.
        const ProgramRun run =
            runWindowProgram({option}, fx.workFolder(), QStringLiteral("offscreen"), QStringLiteral("/dev/full"));
        // The whole of standard error: a single line with the system's text for ENOSPC.
        QCOMPARE(run.errors, QStringLiteral("quorrix: write error: No space left on device\n"));
        QCOMPARE(run.exitCode, 1);
    }
}

void TestForm1::encryptedFilesChooseDecryptForThisStart_data()
{
    using Choice = WindowArguments::Choice;
    QTest::addColumn<QStringList>("arguments"); // names in the work folder; "folder/" is a folder
    QTest::addColumn<WindowArguments::Choice>("choice");
    const QStringList classic{QStringLiteral("8395_enc")};
    QTest::newRow("a classic file") << classic << Choice::Decrypt;
    QTest::newRow("both formats") << QStringList{QStringLiteral("8395_enc"), QStringLiteral("x.qrx")}
                                  << Choice::Decrypt;
    // One plain file among the names keeps the saved choice: every named file must be encrypted
    // for Decrypt to be chosen.
    QTest::newRow("one plain file among them")
        << QStringList{QStringLiteral("8395_enc"), QStringLiteral("plain.txt")} << Choice::Saved;
    // The classic signature alone is what the run reads as encrypted, whatever follows it.
    QTest::newRow("ENC without digits") << QStringList{QStringLiteral("enc-only")} << Choice::Decrypt;
    // Two bytes cannot hold the three-byte "ENC" signature.
    QTest::newRow("too short for a signature") << QStringList{QStringLiteral("en")} << Choice::Saved;
    QTest::newRow("an empty file") << QStringList{QStringLiteral("empty")} << Choice::Saved;
    // A folder or an absent file among the names also keeps the saved choice.
    QTest::newRow("a folder") << QStringList{QStringLiteral("8395_enc"), QStringLiteral("folder/")} << Choice::Saved;
    QTest::newRow("a missing file") << QStringList{QStringLiteral("8395_enc"), QStringLiteral("gone")} << Choice::Saved;
    // An explicit option beats what the files hold, in both directions.
    QTest::newRow("--encrypt wins") << QStringList{QStringLiteral("--encrypt"), QStringLiteral("8395_enc")}
                                    << Choice::Encrypt;
    QTest::newRow("--decrypt with a plain file")
        << QStringList{QStringLiteral("--decrypt"), QStringLiteral("plain.txt")} << Choice::Decrypt;
    QTest::newRow("no files") << QStringList{} << Choice::Saved;
}

void TestForm1::encryptedFilesChooseDecryptForThisStart()
{
    QFETCH(QStringList, arguments);
    AppFixture fx;
    // Starts with the classic signature "ENC".
    fx.writeFile(QStringLiteral("8395_enc"), "ENC4_8395abc");
    // The eight-byte strong signature, followed by 64 bytes of 0x01.
    fx.writeFile(QStringLiteral("x.qrx"), QByteArray("\x89QRX\r\n\x1a\n", 8) + QByteArray(64, '\1'));
    fx.writeFile(QStringLiteral("plain.txt"), "plain words");
    // Begins with "ENC" although it was never encrypted, so the signature alone decides.
    fx.writeFile(QStringLiteral("enc-only"), "ENCYCLOPEDIA");
    fx.writeFile(QStringLiteral("en"), "EN");
    fx.writeFile(QStringLiteral("empty"), "");
    QDir(fx.workFolder()).mkdir(QStringLiteral("folder"));
    QList<QByteArray> bytes;
    for (const QString& argument : arguments) {
        // Options are passed as UTF-8; names become absolute paths in the file system's own
        // encoding.
        bytes << (argument.startsWith(u'-') ? argument.toUtf8() : QFile::encodeName(fx.workDir.filePath(argument)));
    }
    // startChoice() depends on what the named files contain, so they must exist first.
    QTEST(WindowArguments::parse(bytes).startChoice(), "choice");

    // Relative names are read from the current folder, as the shell means them.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(fx.workFolder()));
    QList<QByteArray> relative;
    for (const QString& argument : arguments) {
        relative << argument.toUtf8();
    }
    const WindowArguments::Choice fromHere = WindowArguments::parse(relative).startChoice();
    QDir::setCurrent(before);
    QTEST(fromHere, "choice");
}

void TestForm1::choiceForThisStartLeavesTheSavedOne_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("--decrypt over a saved Encrypt") << QStringLiteral("1") << false;
    QTest::newRow("--encrypt over a saved Decrypt") << QStringLiteral("2") << true;
    QTest::newRow("--encrypt over a saved Encrypt") << QStringLiteral("1") << true;
}

void TestForm1::choiceForThisStartLeavesTheSavedOne()
{
    QFETCH(QString, stored);
    QFETCH(bool, encrypt);
    AppFixture fx;
    fx.settings.WriteSetting(QStringLiteral("Option"), stored);
    Form1& form = fx.start();
    // Sets the radio buttons for this start only, without writing Option.
    form.chooseForThisStart(encrypt);
    QCOMPARE(control<QRadioButton>(form, "Option1")->isChecked(), encrypt);
    QCOMPARE(control<QRadioButton>(form, "Option2")->isChecked(), !encrypt);
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Option"), QString()), stored);

    // The run does what the option chose: decrypting a plain file refuses it.
    const QString path = fx.writeFile(QStringLiteral("file.txt"), "some plain text");
    form.fileList().AddFileRow(path);
    click(form, "PushButton2");
    // Decrypting a plain file refuses it with a row status and leaves the file alone.
    QCOMPARE(form.fileList().progress(0),
             encrypt ? QStringLiteral("Done Encrypting.") : QStringLiteral("This file is not encrypted."));
    QCOMPARE(readAll(path).startsWith("ENC"), encrypt);
    // The run does not write the choice either.
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Option"), QString()), stored);

    // A click of the user's own is remembered as always.
    control<QRadioButton>(form, encrypt ? "Option2" : "Option1")->click();
    QCOMPARE(fx.settings.ReadSetting(QStringLiteral("Option"), QString()),
             encrypt ? QStringLiteral("2") : QStringLiteral("1"));
}

void TestForm1::encryptThenDecryptWithNamesThroughTheWindow()
{
    AppFixture fx;
    Form1& form = fx.start();
    // 18 bytes repeated 100 times gives 1800 bytes.
    const QByteArray report = QByteArray("quarterly figures\n").repeated(100);
    // A one-byte file, the smallest non-empty content.
    const QByteArray notes = QByteArray("n");
    const QString reportPath = fx.writeFile(QStringLiteral("report.txt"), report);
    const QString notesPath = fx.writeFile(QStringLiteral("notes"), notes);
    form.fileList().addFileRows({reportPath, notesPath});

    QTest::keyClicks(control<QLineEdit>(form, "Text1"), QStringLiteral("s3cret"));
    // Option4 hides the names as well as the contents.
    control<QRadioButton>(form, "Option4")->click();
    click(form, "PushButton2");

    const QString hiddenReport = QStringLiteral("8384987896789DBA5EA76D_enc");
    // Only the two hidden names remain; the plain names are gone.
    QCOMPARE(folderEntries(fx.workFolder()), QStringList({QStringLiteral("83809E62B65B_enc"), hiddenReport}));
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Done Encrypting."));
    QCOMPARE(form.fileList().progress(1), QStringLiteral("Done Encrypting."));
    QVERIFY(readAll(fx.workDir.filePath(hiddenReport)).startsWith("ENC14_"));
    QCOMPARE(fx.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    // After the run, the bar, its text and the pointer are all back at rest.
    QCOMPARE(form.progressValue(), 0.0);
    QCOMPARE(form.progressText(), QStringLiteral("Progress Bar"));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);

    // Each row follows its file, so decrypting the same list right away works.
    QCOMPARE(form.fileList().text(0), fx.workDir.filePath(hiddenReport));
    QCOMPARE(form.fileList().text(1), fx.workDir.filePath(QStringLiteral("83809E62B65B_enc")));
    control<QRadioButton>(form, "Option2")->click();
    control<QRadioButton>(form, "Option3")->click(); // names are restored with or without the option
    click(form, "PushButton2");

    QCOMPARE(folderEntries(fx.workFolder()), QStringList({QStringLiteral("notes"), QStringLiteral("report.txt")}));
    QCOMPARE(readAll(reportPath), report);
    QCOMPARE(readAll(notesPath), notes);
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Done Decrypting."));
    QCOMPARE(form.fileList().progress(1), QStringLiteral("Done Decrypting."));
    QCOMPARE(form.fileList().text(0), reportPath);
    QCOMPARE(form.fileList().text(1), notesPath);
    // One "Done." per run.
    QCOMPARE(fx.dialogs.messageTexts(), QStringList({QStringLiteral("Done."), QStringLiteral("Done.")}));

    // A wrong password changes nothing.
    click(form, "PushButton5");
    control<QRadioButton>(form, "Option1")->click();
    form.fileList().AddFileRow(reportPath);
    click(form, "PushButton2");
    control<QLineEdit>(form, "Text1")->setText(QStringLiteral("wrong"));
    control<QRadioButton>(form, "Option2")->click();
    click(form, "PushButton2");
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Invalid Decrypt Password."));
    // The file still carries its encrypted content.
    QVERIFY(readAll(reportPath).startsWith("ENC14_"));
}

void TestForm1::hiddenNameTooLongIsARowStatusAndTheRunGoesOn()
{
    AppFixture fx;
    Form1& form = fx.start();
    // The hidden form of a 130-character name is 266 characters: too long for the file system.
    const QString longPath = fx.writeFile(QString(130, u'L'), "long");
    const QString shortPath = fx.writeFile(QStringLiteral("a"), "short");
    // Already in the classic format, so the run must skip it.
    const QString encrypted = fx.writeFile(QStringLiteral("b"), "ENC4_8395abc");
    // The long name comes first, so the run has to go on past its row.
    form.fileList().addFileRows({longPath, encrypted, shortPath});
    control<QRadioButton>(form, "Option4")->click();
    click(form, "PushButton2");

    // No error box: the row says that the content is encrypted and the name kept.
    QVERIFY(errorReports(fx.dialogs).isEmpty());
    QCOMPARE(fx.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    QVERIFY(readAll(longPath).startsWith("ENC"));
    QCOMPARE(form.fileList().progress(0),
             QStringLiteral("Done Encrypting. Name kept: the hidden name would be too long."));
    QCOMPARE(form.fileList().progress(1), QStringLiteral("This file is already encrypted."));
    QCOMPARE(readAll(encrypted), QByteArray("ENC4_8395abc"));
    QCOMPARE(form.fileList().progress(2), QStringLiteral("Done Encrypting."));
    // The short file was renamed to its hidden name, so its plain name is gone.
    QVERIFY(!QFile::exists(shortPath));
    QCOMPARE(fx.dialogs.messageTexts().last(), QStringLiteral("Done."));
    // Only the renamed file's row shows a new path.
    QCOMPARE(form.fileList().text(0), longPath);
    QCOMPARE(form.fileList().text(1), encrypted);
    // That row now holds the hidden name, and the file exists under it.
    QCOMPARE(form.fileList().text(2), fx.workDir.filePath(QStringLiteral("8395_enc")));
    QVERIFY(QFile::exists(form.fileList().text(2)));

    // A failure's status says why: the window shows nothing else.
    QFile::remove(longPath);
    click(form, "PushButton2");
    QCOMPARE(form.fileList().progress(0),
             QStringLiteral("Error occured while encrypting this file: No such file or directory"));
}

void TestForm1::statusesFollowFilesDraggedDuringTheRun()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QString a = fx.writeFile(QStringLiteral("a.txt"), "first");
    const QString b = fx.writeFile(QStringLiteral("b.txt"), "second");
    const QString c = fx.writeFile(QStringLiteral("c.txt"), "third");
    form.fileList().addFileRows({a, b, c});
    // The first row's path is read, then the run yields: the first and last paths are exchanged
    // right then, as a drag would.
    bool swapped = false;
    // A zero-interval timer fires each time the event loop gets control, that is, each time the
    // run yields.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &form, [&] {
        if (!swapped && form.progressText() == QStringLiteral("Processing: a.txt")) {
            swapped = true;
            // Exchanges only the paths; the statuses stay where they are.
            form.fileList().swapTexts(0, 2);
        }
    });
    poll.start(0);
    // The window lets events run at most once a frame: the run's first yield is a frame later.
    QTest::qSleep(2 * WindowYielder::FrameMs);
    // click() returns only after the whole run has ended.
    click(form, "PushButton2");
    QVERIFY(swapped);

    // a.txt was encrypted and its status is on its row (now the last); the last row then listed
    // a.txt again, which was already encrypted. c.txt was never reached, and its row says nothing.
    QCOMPARE(listedPaths(form), QStringList({c, b, a}));
    QVERIFY(readAll(a).startsWith("ENC"));
    QVERIFY(readAll(b).startsWith("ENC"));
    QCOMPARE(readAll(c), QByteArray("third"));
    QCOMPARE(form.fileList().progress(0), QString());
    QCOMPARE(form.fileList().progress(1), QStringLiteral("Done Encrypting."));
    QCOMPARE(form.fileList().progress(2), QStringLiteral("This file is already encrypted."));
}

void TestForm1::runChoicesAreFixedWhileARunGoes()
{
    // Mode, file-name option and format can't change during a run: a Decrypt run with the classic
    // format is not turned into a classic encryption of the rest under a password checked for
    // decrypting. They are back once the run ends.
    AppFixture fx;
    // The classic format, so the Decrypt run uses the classic rules.
    fx.settings.WriteSetting(QStringLiteral("Format"), QStringLiteral("classic"));
    Form1& form = fx.start();
    const QString a = fx.writeFile(QStringLiteral("a.txt"), "first");
    const QString b = fx.writeFile(QStringLiteral("b.txt"), "second");
    form.fileList().addFileRows({a, b});
    control<QRadioButton>(form, "Option2")->click();
    const QStringList choices = {QStringLiteral("Option1"), QStringLiteral("Option2"), QStringLiteral("Option3"),
                                 QStringLiteral("Option4"), QStringLiteral("Check1")};
    QStringList enabledDuringTheRun;
    bool clicked = false;
    QTimer poll;
    // The first time the bar names a.txt, records which choices are enabled and tries to switch to
    // Encrypt.
    connect(&poll, &QTimer::timeout, &form, [&] {
        if (!clicked && form.progressText() == QStringLiteral("Processing: a.txt")) {
            clicked = true;
            for (const QString& name : choices) {
                if (control<QAbstractButton>(form, name.toLatin1().constData())->isEnabled()) {
                    enabledDuringTheRun << name;
                }
            }
            // A click on a disabled button does nothing, so the run stays in Decrypt.
            control<QRadioButton>(form, "Option1")->click();
        }
    });
    poll.start(0);
    QTest::qSleep(2 * WindowYielder::FrameMs);
    click(form, "PushButton2");
    QVERIFY(clicked);

    QVERIFY2(enabledDuringTheRun.isEmpty(), qPrintable(enabledDuringTheRun.join(u' ')));
    // Neither plain file changed, because Decrypt refused both of them.
    QCOMPARE(readAll(a), QByteArray("first"));
    QCOMPARE(readAll(b), QByteArray("second"));
    // The second row shows that Decrypt was still in force when the run reached it.
    QCOMPARE(form.fileList().progress(1), QStringLiteral("This file is not encrypted."));
    QVERIFY(control<QRadioButton>(form, "Option2")->isChecked());
    for (const QString& name : choices) {
        QVERIFY2(control<QAbstractButton>(form, name.toLatin1().constData())->isEnabled(), qPrintable(name));
    }
}

void TestForm1::closingDuringARunLeavesEveryFileWhole()
{
    AppFixture fx;
    Form1& form = fx.start();
    // 3 MiB in which byte i holds 7 × i modulo 256, so any partial or shifted write shows up in
    // the compare.
    QByteArray big(3 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    const QString first = fx.writeFile(QStringLiteral("first.bin"), big);
    const QString second = fx.writeFile(QStringLiteral("second.txt"), "second");
    form.fileList().addFileRows({first, second});
    control<QRadioButton>(form, "Option4")->click();

    bool closed = false;
    // Closes the window once 1 MiB of the first file has been processed, in the middle of that
    // file.
    connect(form.EN(), &clsBinaryEncryptor::EncryptProgress, &form, [&](qint64 done, qint64) {
        if (!closed && done >= 1024 * 1024) {
            closed = true;
            form.close();
        }
    });
    click(form, "PushButton2");

    QVERIFY(closed);
    // The first file keeps its content under its plain name, even though the close came in the
    // middle of it.
    QCOMPARE(readAll(first), big);
    QCOMPARE(readAll(second), QByteArray("second"));
    // No temporary file or hidden-name file is left behind in the folder.
    QCOMPARE(folderEntries(fx.workFolder()), QStringList({QStringLiteral("first.bin"), QStringLiteral("second.txt")}));
    // The run never reported success.
    QVERIFY(!fx.dialogs.messageTexts().contains(QStringLiteral("Done.")));
}

void TestForm1::runMessagesAreTheWindowsBoxes_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    // The icons go into an int column, so they are stored as int here and compared as int below.
    const int none = int(DialogService::Icon::None);
    const int warning = int(DialogService::Icon::Warning);
    QTest::newRow("no files") << false << QStringLiteral("s3cret") << BatchRun::NoFilesMessage << none;
    // 4097 characters, one more than 4096.
    QTest::newRow("password too long") << true << QString(4097, u'k') << BatchRun::PasswordTooLong << warning;
    // Cyrillic letters lie outside the classic format's code page; the message adds that the
    // strong format takes any password.
    QTest::newRow("outside the code page")
        << true << QStringLiteral("пароль") << BatchRun::PasswordOutsideCodePage + u' ' + BatchRun::StrongTakesAnyPassword
        << warning;
    QTest::newRow("done") << true << QStringLiteral("s3cret") << BatchRun::DoneMessage << none;
}

void TestForm1::runMessagesAreTheWindowsBoxes()
{
    // What the run reports, the window shows in its boxes: the run's own texts, one OK button, the
    // application's title.
    QFETCH(bool, withFile);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(int, icon);
    AppFixture fx;
    Form1& form = fx.start();
    const QString path = fx.writeFile(QStringLiteral("letter.txt"), "dear reader");
    if (withFile) {
        form.fileList().addFileRows({path});
    }
    // Encrypt, whatever the fixture had saved.
    control<QRadioButton>(form, "Option1")->click();
    control<QLineEdit>(form, "Text1")->setText(password);
    click(form, "PushButton2");

    QCOMPARE(fx.dialogs.messageTexts(), QStringList{text});
    const FakeDialogService::MessageBoxCall& box = fx.dialogs.messageBoxes.front();
    // The caption stays empty; the window passes no caption of its own.
    QCOMPARE(box.caption, QString());
    QCOMPARE(box.buttons, DialogService::Buttons::Ok);
    QCOMPARE(int(box.icon), icon);
    // Only the "done" row changed the file.
    QCOMPARE(readAll(path).startsWith("ENC"), text == BatchRun::DoneMessage);
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
}

void TestForm1::costlyKeyQuestionAndBrokenPasswordBoxes()
{
    // The window's side of the run, on the window's own controls: the question before a costly
    // key is a Yes/No box whose default is No, and half of a character pair is refused in a box.
    AppFixture fx;
    Form1& form = fx.start();
    // A report object on the fixture's dialogs, since the bridge is built with one.
    ErrorReport report(fx.dialogs);
    // The bridge is built on the form's own bar, pointer, list and controls, so its boxes are the
    // ones the window would show.
    WindowBatchBridge bridge(form.progress(), form.pointer(), form.fileList(), fx.settings, fx.dialogs, report,
                             WindowBatchBridge::Controls{control<QRadioButton>(form, "Option1"),
                                                         control<QRadioButton>(form, "Option2"),
                                                         control<QRadioButton>(form, "Option4"),
                                                         control<QLineEdit>(form, "Text1"),
                                                         control<QCheckBox>(form, "Check1"), &form.listView()});
    // A single cost, asked about twice below.
    const BatchSource::KeyCost cost{1024, 4, 3};
    // One scripted Yes: the first question gets it, while the second has no answer left and takes
    // the default button.
    fx.dialogs.messageAnswers = {DialogService::Answer::Yes};
    QVERIFY(bridge.deriveCostlyKeys(cost));
    QVERIFY(!bridge.deriveCostlyKeys(cost)); // unanswered: the default button
    // Shows the refusal for a password that is not text.
    bridge.passwordRefused(BatchSink::PasswordRefusal::NotText);

    const QString question = BatchRun::costlyKeyQuestion(cost);
    // Three boxes in call order: the two questions, then the refusal.
    QCOMPARE(fx.dialogs.messageTexts(), QStringList({question, question, BatchRun::PasswordNotText}));
    // Both questions are Yes/No boxes with a question icon and No as their default.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(fx.dialogs.messageBoxes[i].buttons, DialogService::Buttons::YesNo);
        QCOMPARE(fx.dialogs.messageBoxes[i].icon, DialogService::Icon::Question);
        QCOMPARE(fx.dialogs.messageBoxes[i].defaultButton, DialogService::Answer::No);
    }
    QCOMPARE(fx.dialogs.messageBoxes[2].buttons, DialogService::Buttons::Ok);
    QCOMPARE(fx.dialogs.messageBoxes[2].icon, DialogService::Icon::Warning);
}

void TestForm1::aFailureAtTheCommitShowsItsRowWhileItsBoxIsOpen()
{
    // The first file's new content waits for its group's commit; another program locks it
    // meanwhile, so at the commit, when the run has gone on to later rows, the file may not take
    // its hidden name. While the error box is open the row is current and in view with its status,
    // and the bar names its file; the box names it too.
    AppFixture fx;
    Form1& form = fx.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FileListView& view = form.listView();
    QStringList paths;
    // 30 files, f00.txt to f29.txt, so the first row can scroll out of view during the run.
    for (int i = 0; i < 30; ++i) {
        paths << fx.writeFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')), QByteArray(1200, 'x'));
    }
    form.fileList().addFileRows(paths);
    // Option4, so each file's new content waits in a temporary file until its group's commit
    // renames it.
    control<QRadioButton>(form, "Option4")->click();

    int holder = -1;
    // Closes the locking descriptor however the test ends, even when a check returns early.
    const auto release = qScopeGuard([&] {
        if (holder >= 0) {
            ::close(holder);
        }
    });
    // While the second file is encrypted, the first one's new content waits in its temporary file.
    connect(form.EN(), &clsBinaryEncryptor::EncryptProgress, &form, [&] {
        if (holder >= 0 || form.progressText() != QStringLiteral("Processing: f01.txt")) {
            return;
        }
        for (const QString& name : folderEntries(fx.workFolder())) {
            if (name.startsWith(QStringLiteral(".f00.txt")) && TemporaryName::isTemporaryName(name)) {
                // O_CLOEXEC keeps the descriptor out of any child process.
                holder = ::open(QFile::encodeName(fx.workDir.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
                ::flock(holder, LOCK_EX | LOCK_NB);
            }
        }
    });
    // A snapshot of what the window showed at the moment the first error box opened.
    struct AtBox
    {
        int current = -1;
        bool shown = false;
        QString bar;
        QString status;
    };
    std::optional<AtBox> atBox;
    // Runs as each box opens, before it is answered. Only the first box with the error report's
    // caption is recorded.
    fx.dialogs.onMessageBox = [&](const FakeDialogService::MessageBoxCall& box) {
        if (box.caption == ErrorReport::Caption && !atBox) {
            const QModelIndex first = form.fileList().index(0, 0);
            const QRect rect = view.visualRect(first);
            atBox = AtBox{view.currentIndex().row(), rect.isValid() && view.viewport()->rect().contains(rect),
                          form.progressText(), form.fileList().progress(0)};
        }
    };
    click(form, "PushButton2");

    QVERIFY(holder >= 0);
    QVERIFY(atBox);
    QCOMPARE(atBox->current, 0);
    QVERIFY(atBox->shown);
    QCOMPARE(atBox->bar, QStringLiteral("Processing: f00.txt"));
    QCOMPARE(atBox->status, QStringLiteral("Done Encrypting."));
    // The expected text is built by the same composer, from the first file's path.
    const QString expected = ErrorReport::composeFileMessage(paths[0], BatchRun::ProcedureId, 176, BatchFiles::InUse);
    QCOMPARE(fx.dialogs.messageTexts(), QStringList({expected, QStringLiteral("Done.")}));
    // The file message is the plain message followed by CRLF, "File: " and the path.
    QVERIFY(expected.startsWith(ErrorReport::composeMessage(BatchRun::ProcedureId, 176, BatchFiles::InUse) +
                                QStringLiteral("\r\nFile: ")));
    // The file keeps its name with its new content; its row says so, and the bar is idle again.
    QVERIFY(readAll(paths[0]).startsWith("ENC"));
    // The row keeps the plain path, since the rename did not take place.
    QCOMPARE(form.fileList().text(0), paths[0]);
    QCOMPARE(form.progressText(), QStringLiteral("Progress Bar"));
}

// Runs every case of TestForm1 with the given command line and returns qExec's result, which is
// zero when every case passed.
int runForm1Tests(int argc, char** argv)
{
    TestForm1 tests;
    return QTest::qExec(&tests, argc, argv);
}


void TestForm1::strongChoiceReachesTheRun()
{
    AppFixture fx;
    Form1& form = fx.start();
    const QByteArray report = QByteArray("quarterly figures\n").repeated(100);
    const QString reportPath = fx.writeFile(QStringLiteral("report.txt"), report);
    form.fileList().addFileRows({reportPath});

    // A password the classic format refuses before touching any file: the strong format takes it.
    control<QCheckBox>(form, "Check1")->click();
    control<QLineEdit>(form, "Text1")->setText(QStringLiteral("пароль"));
    control<QRadioButton>(form, "Option4")->click();
    click(form, "PushButton2");

    QCOMPARE(fx.dialogs.messageTexts(), QStringList{QStringLiteral("Done.")});
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Done Encrypting."));
    const QStringList entries = folderEntries(fx.workFolder());
    QCOMPARE(entries.size(), 1);
    // The hidden name is 26 characters of the lowercase base32 alphabet, followed by .qrx.
    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z2-7]{26}\\.qrx$")).match(entries[0]).hasMatch(),
             qPrintable(entries[0]));
    QCOMPARE(form.fileList().text(0), fx.workDir.filePath(entries[0]));
    // The file starts with the eight-byte strong signature.
    QVERIFY(readAll(fx.workDir.filePath(entries[0])).startsWith("\x89QRX\r\n\x1a\n"));

    // Decrypting needs no choice: the row's file comes back under its name.
    control<QCheckBox>(form, "Check1")->click();
    control<QRadioButton>(form, "Option2")->click();
    click(form, "PushButton2");
    QCOMPARE(form.fileList().progress(0), QStringLiteral("Done Decrypting."));
    QCOMPARE(folderEntries(fx.workFolder()), QStringList{QStringLiteral("report.txt")});
    QCOMPARE(readAll(reportPath), report);
}

void TestForm1::passwordRefusedOnceBeforeTheRun_data()
{
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // The strong format refuses an empty password.
    QTest::newRow("strong, empty box") << true << QString() << BatchRun::StrongPasswordMissing;
    QTest::newRow("classic, Cyrillic") << false << QStringLiteral("пароль")
                                       << BatchRun::PasswordOutsideCodePage + u' ' + BatchRun::StrongTakesAnyPassword;
}

void TestForm1::passwordRefusedOnceBeforeTheRun()
{
    QFETCH(bool, strong);
    QFETCH(QString, password);
    QFETCH(QString, message);
    AppFixture fx;
    Form1& form = fx.start();
    const QString a = fx.writeFile(QStringLiteral("a.txt"), "first");
    const QString b = fx.writeFile(QStringLiteral("b.txt"), "second");
    form.fileList().addFileRows({a, b});
    // setChecked sets the format directly, without a user's click.
    control<QCheckBox>(form, "Check1")->setChecked(strong);
    control<QLineEdit>(form, "Text1")->setText(password);
    click(form, "PushButton2");

    // One warning, no "Done.", no row touched, and the window is ready for the next try.
    QCOMPARE(fx.dialogs.messageTexts(), QStringList{message});
    QCOMPARE(fx.dialogs.messageBoxes.front().icon, DialogService::Icon::Warning);
    QCOMPARE(form.fileList().progress(0), QString());
    QCOMPARE(form.fileList().progress(1), QString());
    QCOMPARE(readAll(a), QByteArray("first"));
    QCOMPARE(readAll(b), QByteArray("second"));
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
    // The window is not left in a running state.
    QVERIFY(!form.isRunning());
}

void TestForm1::passwordStrengthShownWhileStrongEncrypting()
{
    AppFixture fx;
    fx.installResources();
    Form1& form = fx.start();
    auto* strength = control<QLabel>(form, "Label3");
    auto* password = control<QLineEdit>(form, "Text1");
    auto* strong = control<QCheckBox>(form, "Check1");
    QVERIFY(!strong->isChecked());
    form.show();

    // The classic format: no estimate, whatever is typed.
    QTest::keyClicks(password, QStringLiteral("password"));
    // With the classic format, the estimate stays hidden.
    QVERIFY(strength->isHidden());

    // The strong format: the estimate follows every keystroke, in describe()'s words.
    strong->click();
    QVERIFY(strength->isVisible());
    const PasswordStrength weak = PasswordStrength::estimate(QStringLiteral("password"));
    QVERIFY(weak.weak());
    // The label uses the estimate's own timeToGuess text.
    QCOMPARE(strength->text(), QStringLiteral("Weak password: guessed in %1").arg(weak.timeToGuess()));
    QTest::keyClicks(password, QStringLiteral(" quartz velvet 9 bramble"));
    const PasswordStrength good = PasswordStrength::estimate(QStringLiteral("password quartz velvet 9 bramble"));
    QVERIFY(!good.weak());
    QCOMPARE(strength->text(), QStringLiteral("Time to guess it: %1").arg(good.timeToGuess()));
    // Whole, in the band above the password box, ending where the box ends.
    QVERIFY(strength->sizeHint().width() <= strength->width());
    QCOMPARE(strength->geometry().right(), password->geometry().right());
    // The label sits entirely above the password box.
    QVERIFY(strength->geometry().bottom() < password->y());

    // Decrypting, an empty box and the classic format each hide it.
    control<QRadioButton>(form, "Option2")->click();
    QVERIFY(strength->isHidden());
    control<QRadioButton>(form, "Option1")->click();
    QVERIFY(strength->isVisible());
    password->clear();
    QVERIFY(strength->isHidden());
    QTest::keyClicks(password, QStringLiteral("x"));
    QVERIFY(strength->isVisible());
    strong->click();
    QVERIFY(strength->isHidden());

    // A profile that chose the strong format shows it from the start, with a command line's Encrypt too.
    AppFixture second;
    second.settings.WriteSetting(QStringLiteral("Format"), QStringLiteral("strong"));
    second.settings.WriteSetting(QStringLiteral("Option"), QStringLiteral("2"));
    Form1& other = second.start();
    other.show();
    control<QLineEdit>(other, "Text1")->setText(QStringLiteral("password"));
    // Decrypt hides the estimate despite the strong format and a typed password.
    QVERIFY(control<QLabel>(other, "Label3")->isHidden());
    other.chooseForThisStart(true);
    // Choosing Encrypt for this start alone is enough to show it.
    QVERIFY(control<QLabel>(other, "Label3")->isVisible());
}

void TestForm1::weakPasswordIsQuestionedBeforeTheRun_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<DialogService::Answer>("answer");
    QTest::newRow("weak, No") << QStringLiteral("password1") << true << true << DialogService::Answer::No;
    QTest::newRow("weak, Yes") << QStringLiteral("password1") << true << true << DialogService::Answer::Yes;
    QTest::newRow("good") << QStringLiteral("quartz velvet 9 bramble") << true << false << DialogService::Answer::Yes;
    // The classic format's password is in the file: no question would be honest there.
    QTest::newRow("classic") << QStringLiteral("password1") << false << false << DialogService::Answer::Yes;
}

void TestForm1::weakPasswordIsQuestionedBeforeTheRun()
{
    QFETCH(QString, password);
    QFETCH(bool, strong);
    QFETCH(bool, asked);
    QFETCH(DialogService::Answer, answer);
    AppFixture fx;
    Form1& form = fx.start();
    const QString path = fx.writeFile(QStringLiteral("report.txt"), "figures");
    form.fileList().addFileRows({path});
    control<QCheckBox>(form, "Check1")->setChecked(strong);
    control<QLineEdit>(form, "Text1")->setText(password);
    // The scripted answer to the question, if one is asked.
    fx.dialogs.messageAnswers = {answer};
    click(form, "PushButton2");

    // The run goes ahead unless a question was asked and answered No.
    const bool runs = !asked || answer == DialogService::Answer::Yes;
    QStringList texts;
    if (asked) {
        texts << QStringLiteral("This password can be guessed in %1. Encrypt with it anyway?")
                     .arg(PasswordStrength::estimate(password).timeToGuess());
        const auto& box = fx.dialogs.messageBoxes.front();
        QCOMPARE(box.buttons, DialogService::Buttons::YesNo);
        QCOMPARE(box.defaultButton, DialogService::Answer::No);
    }
    if (runs) {
        texts << QStringLiteral("Done.");
    }
    QCOMPARE(fx.dialogs.messageTexts(), texts);
    QCOMPARE(form.fileList().progress(0), runs ? QStringLiteral("Done Encrypting.") : QString());
    // The file changes exactly when the run goes ahead.
    QCOMPARE(readAll(path) == QByteArray("figures"), !runs);
    QCOMPARE(form.MousePointer(), Form1::PointerDefault);
}

#include "tst_form1.moc"
