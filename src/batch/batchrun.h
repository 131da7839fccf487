#pragma once

#include <QObject>
#include <QString>

class BatchBusyState;
class BatchOptions;
class BatchProgressBar;
class BatchRows;
class clsBinaryEncryptor;
class DialogService;
class ErrorReporter;
class GuardedProcedure;
class Yielder;

// The "Start Encrypting / Decrypting" run over the file list: every row's file is encrypted or
// decrypted in place, its name hidden or restored, and its status written into the row, with the
// bar showing which row is in hand. The window's PushButton2_Click only calls start(); the command
// line can drive the same run through its own rows and options.
//
// Every step is a numbered statement of a guarded procedure: a step that fails is reported with its
// line and the run goes on. The run yields to the event queue once per row, inside the file cipher
// and before each rename; when a yield says that the program is closing, the run stops at once,
// touches no further file, releases the busy state and shows nothing more.
//
// No file that nobody listed is ever deleted or replaced: a rename never takes a name in use (the
// file then keeps its current name with its new content, and its status says so), and only names
// this program hid are restored. Encrypting rewrites the file in place and then hides its name.
// Decrypting a file whose hidden name is restored checks the header and password without writing,
// decrypts into a new file under the restored name, and only then removes the encrypted file under
// the hidden name, if it is still the one that was decrypted; a process killed at any moment leaves
// every file plain under its real name or complete and encrypted under one of its names (or both).
// When the restored name is taken, the file is decrypted in place under its hidden name. After a
// rename the row shows the file's new path.
//
// The file cipher's progress signals are shown by EN_EncryptProgress and EN_DecryptProgress; the
// owner connects them (and gives the cipher the same yielder):
//
//     connect(&EN, &clsBinaryEncryptor::EncryptProgress, &run, &BatchRun::EN_EncryptProgress);
//     connect(&EN, &clsBinaryEncryptor::DecryptProgress, &run, &BatchRun::EN_DecryptProgress);
class BatchRun : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Completed,      // every row was visited and "Done." shown
        NoFiles,        // the list was empty: "No files added." shown
        Closed,         // a yield said that the program is closing
        AlreadyRunning, // a run was in progress; this start did nothing
        Refused,        // the password can't encrypt in the classic format; a message said why
    };

    static inline const QString ProcedureId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton2_Click ");
    // The password used when the password box is empty.
    static inline const QString FallbackPassword = QStringLiteral("granite");

    static inline const QString NoFilesMessage = QStringLiteral("No files added.");
    static inline const QString PasswordOutsideCodePage = QStringLiteral(
        "This password cannot be used to encrypt: it holds characters that the classic file format cannot "
        "store, and each of them would be stored as \"?\".\r\rThe classic format accepts the Western European "
        "letters, digits and signs of Windows-1252 (for example A to Z, a to z, 0 to 9, \u00E9, \u00FC, \u00DF, "
        "\u00F1, \u20AC, @ and the space). Please choose a password made of these characters.");
    static inline const QString DoneMessage = QStringLiteral("Done.");
    static inline const QString ProcessingPrefix = QStringLiteral("Processing: ");
    static inline const QString IdleBarText = QStringLiteral("Progress Bar");

    static inline const QString DoneEncrypting = QStringLiteral("Done Encrypting.");
    static inline const QString DoneDecrypting = QStringLiteral("Done Decrypting.");
    static inline const QString EncryptFailed = QStringLiteral("Error occured while encrypting this file");
    static inline const QString DecryptFailed = QStringLiteral("Error occured while decrypting this file");
    static inline const QString EncryptingPrefix = QStringLiteral("Encrypting..");
    static inline const QString DecryptingPrefix = QStringLiteral("Decrypting..");
    // Appended to the done status when the file keeps its name.
    static inline const QString NameCannotBeHidden = QStringLiteral(" Name kept: it cannot be hidden.");
    static inline const QString NameNotHiddenByUs = QStringLiteral(" Name kept: not a name this program hid.");
    static inline const QString NameTaken = QStringLiteral(" Name kept: a file with that name already exists.");

    BatchRun(BatchRows& rows, BatchOptions& options, BatchProgressBar& bar, BatchBusyState& busy, Yielder& yielder,
             DialogService& dialogs, ErrorReporter& reporter, clsBinaryEncryptor& encryptor, QObject* parent = nullptr);
    ~BatchRun() override;

    // Runs the whole batch. A start while a run is in progress (from inside one of its yields) is
    // ignored, so no file is ever processed by two runs.
    Outcome start();
    bool isRunning() const { return m_running; }

    // Progress x 100 / ProgressMax to the nearest whole number, halves to the even neighbour.
    static qint64 percentOf(qint64 progress, qint64 progressMax);

public slots:
    // Write "Encrypting.." / "Decrypting.." with the percentage and "%" into the current item. Called
    // for every 500 bytes, so they do nothing unless the shown text changes.
    void EN_EncryptProgress(qint64 Progress, qint64 ProgressMax);
    void EN_DecryptProgress(qint64 Progress, qint64 ProgressMax);

private:
    enum class RowResult { Next, Stop };
    enum class ProgressKind { None, Encrypting, Decrypting };

    RowResult processRow(GuardedProcedure& proc, int row, const QString& keyText);
    // Decrypts a file whose hidden name is restored into a new file under the restored name, then
    // removes the encrypted one; in place under the hidden name when the restored name is taken.
    RowResult decryptHiddenName(GuardedProcedure& proc, const QString& path, const QString& restoredPath,
                                const QString& keyText);
    // After the yield that comes before every rename, renames the file just processed (step
    // `line`) and points the row at it, or notes in the status that the name was kept.
    RowResult renameProcessed(GuardedProcedure& proc, int line, const QString& path, const QString& target,
                              const QString& doneText, bool justEncrypted);
    // Writes the status of a decryption (steps 150 to 162); true when it succeeded.
    bool writeDecryptStatus(GuardedProcedure& proc, bool ok, const QString& message,
                            const QString& doneText = DoneDecrypting);
    // The failure text followed by the file cipher's reason, when it gave one.
    QString withReason(const QString& failureText) const;
    void showProgress(ProgressKind kind, qint64 progress, qint64 progressMax);
    void writeStatus(const QString& status);

    BatchRows& m_rows;
    BatchOptions& m_options;
    BatchProgressBar& m_bar;
    BatchBusyState& m_busy;
    Yielder& m_yielder;
    DialogService& m_dialogs;
    ErrorReporter& m_reporter;
    clsBinaryEncryptor& m_encryptor;

    bool m_running = false;
    bool m_busyHeld = false;
    // What the current item shows from the progress handlers, so an unchanged text is not rewritten.
    ProgressKind m_shownKind = ProgressKind::None;
    qint64 m_shownPercent = -1;
};
