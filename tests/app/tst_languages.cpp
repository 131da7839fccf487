// The window in German and French, and exactly as written under an English or "C" locale.

#include "app/filelistview.h"
#include "app/qtdialogservice.h"
#include "app/showntext.h"
#include "app/textprogressbar.h"
#include "app/translations.h"
#include "appfixture.h"
#include "batch/batchrun.h"
#include "batch/strongrunkey.h"
#include "common/errorreport.h"
#include "engine/cipherresult.h"
#include "fileio/batchfiles.h"
#include "fileio/filefailure.h"
#include "filelist/filelistmodel.h"
#include "filelist/samplefiles.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Where the build puts the executables, and the translations beside them.
QString binFolder()
{
    // qEnvironmentVariable gives an empty string when QUORRIX_BIN_DIR is unset, so every
    // installTranslations call below relies on the build or the test runner setting it.
    return qEnvironmentVariable("QUORRIX_BIN_DIR");
}

// Every caption, title and label of the window, by object name; the password's strength is shown
// first (the strong format and a weak password).
QMap<QString, QString> windowTexts(Form1& form)
{
    // Setting the check box and a weak password first puts the strength display in one fixed
    // state, so the label texts of the two windows being compared come from the same state.
    control<QAbstractButton>(form, "Check1")->setChecked(true);
    control<QLineEdit>(form, "Text1")->setText(QStringLiteral("password"));
    // Keyed by object name: a later insert under the same name overwrites, and the set of keys is
    // what a translated window must match exactly.
    QMap<QString, QString> texts;
    for (auto* button : form.findChildren<QAbstractButton*>()) {
        texts.insert(button->objectName(), button->text());
    }
    for (auto* frame : form.findChildren<QGroupBox*>()) {
        texts.insert(frame->objectName(), frame->title());
    }
    for (auto* label : form.findChildren<QLabel*>()) {
        texts.insert(label->objectName(), label->text());
    }
    // The header captions, the bar text and the list's tool tip come from no widget the loops
    // above find, so they are added under fixed keys.
    texts.insert(QStringLiteral("header 0"), form.fileList().headerData(0, Qt::Horizontal).toString());
    texts.insert(QStringLiteral("header 1"), form.fileList().headerData(1, Qt::Horizontal).toString());
    texts.insert(QStringLiteral("bar"), control<TextProgressBar>(form, "ProgressBar1")->text());
    texts.insert(QStringLiteral("list tip"), form.listView().toolTip());
    return texts;
}

// The texts the batch run, the ciphers and the settings layer give the window in English.
QStringList incomingTexts()
{
    // Besides whole texts, the list joins pieces as the run composes them (a done status plus a
    // name note, a failure plus ": " and a reason), so the tests also cover translating texts made
    // of several known parts.
    return {BatchRun::DoneEncrypting,
            BatchRun::DoneDecrypting,
            BatchRun::EncryptFailed,
            BatchRun::DecryptFailed,
            BatchRun::DoneEncrypting + BatchRun::NameCannotBeHidden,
            BatchRun::DoneDecrypting + BatchRun::NameNotHiddenByUs,
            BatchRun::DoneEncrypting + BatchRun::NameTaken,
            BatchRun::EncryptFailed + QStringLiteral(": ") + BatchFiles::InUse,
            BatchRun::DecryptFailed + QStringLiteral(": ") + BatchFiles::ChangedBeforeRename,
            BatchFiles::HiddenFileKept,
            CipherResult::AlreadyEncryptedMessage,
            CipherResult::NotEncryptedMessage,
            CipherResult::WrongPasswordMessage,
            StrongRunKey::PreparingKeyText,
            StrongRunKey::EmptyPasswordStatus,
            BatchRun::EncryptingPrefix + QStringLiteral("42%"),
            BatchRun::NoFilesMessage,
            BatchRun::DoneMessage,
            BatchRun::PasswordOutsideCodePage,
            ErrorReport::Caption,
            SampleFiles::Question,
            BatchRun::PasswordTooLong,
            BatchRun::PasswordNotText,
            BatchRun::StrongPasswordMissing,
            BatchRun::PasswordOutsideCodePage + u' ' + BatchRun::StrongTakesAnyPassword,
            BatchRun::DoneEncrypting + BatchRun::HiddenNameTooLong,
            BatchRun::DoneDecrypting + BatchRun::RestoredNameTooLong,
            BatchRun::DoneEncrypting + BatchRun::MarkedNameTooLong,
            BatchRun::EncryptFailed + QStringLiteral(": ") + FileFailure::ThroughSymbolicLink,
            BatchRun::DecryptFailed + QStringLiteral(": ") + FileFailure::SymbolicLink,
            // Made with numbers or a path.
            BatchRun::costlyKeyQuestion(1024, 4, 3),
            BatchRun::costlyKeyStatus(BatchRun::CostlyKeyDeclined, 1024, 4),
            BatchRun::costlyKeyStatus(BatchRun::CostlyKeyNotAllowed, 1024, 4),
            BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, 1024, 4),
            SampleFiles::FolderNotOpened.arg(QStringLiteral("/home/ann/Samples"))};
}

// Restores the English window whatever a test installed.
struct BackToEnglish
{
    // The destructor also runs when a QCOMPARE or QVERIFY returns early from a test, so the next
    // test or data row starts with the C locale, which the first test shows leaves the texts as
    // written.
    ~BackToEnglish() { installTranslations(QLocale::c(), binFolder()); }
};

} // namespace

// Each slot installs its own language and restores English through BackToEnglish, so no slot
// depends on the order in which the slots run.
class TestLanguages : public QObject
{
    Q_OBJECT

private slots:
    void englishAndCLocalesShowTheTextsAsWritten_data();
    void englishAndCLocalesShowTheTextsAsWritten();
    void germanWindowAndMessageBox();
    void everyTextIsTranslatedAndFits_data();
    void everyTextIsTranslatedAndFits();
    void incomingTextsAreShownTranslated_data();
    void incomingTextsAreShownTranslated();
    void formattedTextsKeepTheirValues();
};

// QtTest runs the slot of the same name once for each row; the Japanese row stands for a locale
// that has no translation file beside the executables.
void TestLanguages::englishAndCLocalesShowTheTextsAsWritten_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("en_GB") << QStringLiteral("en_GB");
    QTest::newRow("a language without a file") << QStringLiteral("ja_JP");
}

void TestLanguages::englishAndCLocalesShowTheTextsAsWritten()
{
    QFETCH(QString, locale);
    const BackToEnglish restore;
    // The reference texts come from a window started before this slot installs any language.
    AppFixture english;
    const QMap<QString, QString> written = windowTexts(english.start());

    // German first, so that this locale must also take it away again.
    QVERIFY(installTranslations(QLocale(QStringLiteral("de_DE")), binFolder()));
    // False is required here: no translation is loaded for these locales, yet the German one
    // loaded just before must be gone, which the comparison below checks.
    QVERIFY(!installTranslations(QLocale(locale), binFolder()));
    AppFixture fx;
    Form1& form = fx.start();
    // Compares every key and value at once, so a caption still in German, or one missing, fails
    // here.
    QCOMPARE(windowTexts(form), written);
    // One literal caption as well, so a reference window that was itself translated would not pass
    // unnoticed.
    QCOMPARE(control<QPushButton>(form, "PushButton2")->text(), QStringLiteral("Start Encrypting / Decrypting"));
    for (const QString& text : incomingTexts()) {
        // With no translation, both status and message must return their input unchanged, composed
        // and numbered texts included.
        QCOMPARE(ShownText::status(text), text);
        QCOMPARE(ShownText::message(text), text);
    }
    QCOMPARE(ShownText::progress(QStringLiteral("Processing: a.txt")), QStringLiteral("Processing: a.txt"));
}

void TestLanguages::germanWindowAndMessageBox()
{
    const BackToEnglish restore;
    // Installed before fx.start(), so the form is built with German already loaded.
    QVERIFY(installTranslations(QLocale(QStringLiteral("de_DE")), binFolder()));
    AppFixture fx;
    Form1& form = fx.start();
    QCOMPARE(control<QPushButton>(form, "PushButton2")->text(),
             QStringLiteral("Verschlüsseln / Entschlüsseln starten"));
    QCOMPARE(control<QPushButton>(form, "PushButton5")->text(), QStringLiteral("Liste leeren"));
    QCOMPARE(control<QGroupBox>(form, "Frame2")->title(), QStringLiteral("Optionen"));
    QCOMPARE(form.fileList().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Fortschritt"));
    // The bar and the list show the run's English texts in German; the list keeps them as given.
    form.setProgressText(BatchRun::ProcessingPrefix + QStringLiteral("a.txt"));
    // Only the known prefix is replaced; the file name after it passes through unchanged.
    QCOMPARE(control<TextProgressBar>(form, "ProgressBar1")->text(), QStringLiteral("In Arbeit: a.txt"));
    QCOMPARE(form.progressText(), QStringLiteral("Processing: a.txt"));

    // A question of the sample files: its text and Qt's own buttons read German.
    QtDialogService dialogs;
    // The timer below finds the box through activeModalWidget, so this relies on messageBox
    // showing it modally.
    dialogs.setParentWidget(&form);
    QString text;
    QStringList buttons;
    // A zero-time shot fires once the box's own event loop is running, since messageBox blocks
    // until the box closes; rejecting the box ends that loop and lets the test go on.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
        }
        box->reject();
    });
    // The call goes through a DialogService reference, so the override is reached by virtual
    // dispatch.
    static_cast<DialogService&>(dialogs).messageBox(SampleFiles::Question, QString(), DialogService::Buttons::YesNo,
                                                    DialogService::Icon::None);
    // Only the opening is compared, so the rest of the question may change; on failure the full
    // text is printed.
    QVERIFY2(text.startsWith(QStringLiteral("Soll das Programm den Ordner öffnen")), qPrintable(text));
    // Sorted so the comparison does not depend on the order in which buttons() returns them.
    buttons.sort();
    // The ampersands mark the buttons' mnemonics; these strings come from Qt's own translation, so
    // that one must be loaded along with the application's.
    QCOMPARE(buttons, QStringList({QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
}

void TestLanguages::everyTextIsTranslatedAndFits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("skinned");
    // Each language runs without and with the skin's resources, so the fit checks hold in both
    // cases.
    QTest::newRow("German") << QStringLiteral("de_DE") << false;
    QTest::newRow("German, skinned") << QStringLiteral("de_DE") << true;
    QTest::newRow("French") << QStringLiteral("fr_FR") << false;
    QTest::newRow("French, skinned") << QStringLiteral("fr_FR") << true;
}

void TestLanguages::everyTextIsTranslatedAndFits()
{
    QFETCH(QString, locale);
    QFETCH(bool, skinned);
    const BackToEnglish restore;
    AppFixture english;
    const QMap<QString, QString> written = windowTexts(english.start());

    // Unlike the C and English rows, true is required: a translation file must be found for each
    // of these locales.
    QVERIFY(installTranslations(QLocale(locale), binFolder()));
    AppFixture fx;
    fx.installResources(skinned);
    Form1& form = fx.start();
    // Shown and exposed first, so sizes and size hints come from a laid-out window rather than
    // from defaults.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QMap<QString, QString> shown = windowTexts(form);
    // Same keys first, so a caption missing from or added to the translated window fails before
    // the values are compared.
    QCOMPARE(shown.keys(), written.keys());
    for (const QString& name : written.keys()) {
        // "Options" is the same word in French.
        if (!(locale.startsWith(u"fr") && written[name] == u"Options")) {
            // The failure message names the object and the text it shows.
            QVERIFY2(shown[name] != written[name], qPrintable(name + QStringLiteral(": ") + shown[name]));
        }
    }
    // Every caption is shown whole in its place.
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Buttons always count; labels only when they have an object name, so unnamed labels are
        // skipped.
        const bool captioned = qobject_cast<QAbstractButton*>(widget) ||
                               (qobject_cast<QLabel*>(widget) && !widget->objectName().isEmpty());
        if (captioned) {
            // The size hint is the width the caption needs: a hint of 140 against a width of 120
            // fails with "Name: 140 > 120".
            QVERIFY2(widget->sizeHint().width() <= widget->width(),
                     qPrintable(QStringLiteral("%1: %2 > %3")
                                    .arg(widget->objectName())
                                    .arg(widget->sizeHint().width())
                                    .arg(widget->width())));
        }
    }
    // The statuses fit the status column.
    const int column = form.listView().header()->sectionSize(1);
    // These four statuses are checked against the column's width after translation.
    for (const QString& status : {BatchRun::DoneEncrypting, CipherResult::NotEncryptedMessage,
                                  CipherResult::AlreadyEncryptedMessage, CipherResult::WrongPasswordMessage}) {
        const QString text = ShownText::status(status);
        // Twelve pixels are kept as a margin beside the text's advance in the list's font: in a
        // 200-pixel section the text may be at most 188 wide.
        QVERIFY2(form.listView().fontMetrics().horizontalAdvance(text) + 12 <= column, qPrintable(text));
    }
}

void TestLanguages::incomingTextsAreShownTranslated_data()
{
    QTest::addColumn<QString>("text");
    for (const QString& text : incomingTexts()) {
        // Each text becomes a row named by its first 40 characters.
        QTest::newRow(qPrintable(text.left(40))) << text;
    }
}

void TestLanguages::incomingTextsAreShownTranslated()
{
    QFETCH(QString, text);
    const BackToEnglish restore;
    // Both languages run within one row; BackToEnglish restores English only after both.
    for (const char* locale : {"de_DE", "fr_FR"}) {
        QVERIFY(installTranslations(QLocale(QString::fromLatin1(locale)), binFolder()));
        const QString status = ShownText::status(text);
        const QString message = ShownText::message(text);
        // Whole or in parts, nothing of the English text is left but numbers and signs.
        QVERIFY2(status != text, qPrintable(status));
        // The first word, or the whole text when there is no space (or the space is at index 0):
        // for "Processing: a.txt" this gives "Processing:".
        const QString english = text.left(text.indexOf(u' ') > 0 ? text.indexOf(u' ') : text.size());
        // A translation that kept the English opening word followed by a space fails here.
        QVERIFY2(!status.contains(english + u' '), qPrintable(status));
        // message may leave a text as it is, but whenever it translates one, the result must equal
        // the status.
        if (message != text) {
            QCOMPARE(message, status);
        }
    }
}

void TestLanguages::formattedTextsKeepTheirValues()
{
    const BackToEnglish restore;
    QVERIFY(installTranslations(QLocale(QStringLiteral("de_DE")), binFolder()));
    // 2048 and 5 must reappear in the German text; the 8 is not passed in, so it comes with the
    // text itself.
    QCOMPARE(ShownText::status(BatchRun::costlyKeyStatus(BatchRun::CostlyKeyTooMany, 2048, 5)),
             QStringLiteral("Nicht entschlüsselt: Der Schlüssel der Datei braucht 2048 MiB Speicher und 5 Durchgänge, "
                            "und dieser Durchlauf hat schon 8 solche Schlüssel abgeleitet, mehr leitet ein Durchlauf "
                            "nicht ab. Die Datei blieb unverändert."));
    // A path is shown as it is, even one that looks like a placeholder.
    const QString folder = QStringLiteral("/home/ann/%1 100% Proben");
    // The "%1" and "100%" inside the folder must come through as they are; filling the translated
    // text with a further arg() call would replace them.
    QCOMPARE(ShownText::message(SampleFiles::FolderNotOpened.arg(folder)),
             QStringLiteral("Der Ordner der Beispieldateien konnte nicht geöffnet werden: ") + folder);
    // A text that only begins like one is not taken for it.
    const QString unlike = QStringLiteral("Not decrypted: something else.");
    // message returns the text unchanged when it matches no known text as a whole.
    QCOMPARE(ShownText::message(unlike), unlike);
}

int runLanguageTests(int argc, char** argv)
{
    TestLanguages tests;
    // qExec runs every private slot, data-driven ones once per row, takes QtTest's options from
    // argc and argv, and returns non-zero when any test fails.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_languages.moc"
