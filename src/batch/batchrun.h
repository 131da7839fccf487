#pragma once

#include "batch/batchsink.h"
#include "batch/batchsource.h"
#include "batch/commitgroup.h"
#include "batch/costlykeyadmission.h"
#include "common/errorreporter.h"

#include <QByteArray>
#include <QObject>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct CipherResult;
class clsBinaryEncryptor;
class GuardedProcedure;
class KeyText;
class ClassicFormat;
class FormatCipher;
class StrongFormat;
class StrongRunKey;
struct StrongParameters;
class PendingReplacement;
class Yielder;

// The "Start Encrypting / Decrypting" run over the file list: every row's file is encrypted or
// decrypted in place and its name hidden or restored. The run reads its rows and choices from a
// BatchSource and tells a BatchSink what it does (which row is in hand, the row's progress, what
// became of its file, the end of the run); the window and the command line are each both. The
// window's PushButton2_Click only calls start().
//
// Every step is a numbered statement of a guarded procedure: a step that fails is reported to the
// sink with its line and the row it concerns, and the run goes on. The run shows nothing itself:
// the sink is told of an empty list, a refused password, the end of the run and every failure, and
// the source answers the question about costly keys. The run yields to the event queue once per
// row, inside the file cipher and before each rename; when a yield says that the program is
// closing, the run stops at once, touches no further file, releases the busy state and reports
// nothing more (a source that asks for it first lets a file whose new content is in place take its
// new name).
//
// No file that nobody listed is ever deleted or replaced: a rename never takes a name in use (the
// file then keeps its current name with its new content, and its status says so), and only names
// this program hid are restored. Encrypting rewrites the file in place and then hides its name.
// Decrypting a file whose hidden name is restored checks the header and password before it writes,
// decrypts into a new file under the restored name, and only then removes the encrypted file under
// the hidden name, if it is still the one that was decrypted; a process killed at any moment leaves
// every file plain under its real name or complete and encrypted under one of its names (or both).
// The restored name is only ever created, never replaced: when it is taken, before the run or by
// the time the plain content is to take it, the file is decrypted in place under its hidden name
// instead. After a rename the row's outcome names the file's new path.
//
// Both formats go through the same steps (FormatCipher: ClassicFormat, StrongFormat); only the
// names differ: a classic hidden name is the real one enciphered ("_enc" after it), a strong one
// is 26 random characters and ".qrx" with the real name sealed inside the file. A strong file
// whose name is not hidden keeps it with ".qrx" appended ("report.txt.qrx"), so that it can be
// told from a plain file; decrypting such a file drops the ".qrx" from the name it has then, so a
// name the user gave it in between stays the user's. A file is found to be strong by its content
// whatever its name, and a name ending in ".qrx" makes no other file strong.
// The strong format: when the source chooses it (read once per run), encrypting goes through one
// StrongRunKey for the whole run, so the password is hashed once; decrypting takes every file
// that begins with the strong format's signature that way, whatever the choice, and every other
// file the classic way. A strong file is "already encrypted" for either format. The classic
// format's password rule (Windows-1252 only) and its fallback password do not apply to strong
// files: any password works, and an empty one is refused before any file when encrypting (and
// row by row for the strong files met when decrypting).
// A strong file names the cost of its key (passes and memory). Above what Quorrix writes, each
// such key is derived only as the source says (BatchSource::costlyKeys: the window asks once per
// run, the command line needs to be allowed), and at most MaxCostlyKeys distinct ones per run;
// every other such file is refused with a status that says why and left as it was.
// Small files are written in groups (CommitGroup): their new content waits in temporary files
// until the group's durable point, after which every file of the group takes its names and the
// rows' outcomes are reported, still in row order, while the bar and the progress texts move per
// file as before. Strong files join groups as classic ones do; the group in hand is committed
// before a password hash, so that none of its files waits through one. A file bigger than the
// group's byte budget is a group of its own, committed at once after the group in hand. A stop
// (closing, a signal) commits the group in hand, whose files are
// complete, and abandons only the file being written, so what is on disk is what the reported
// outcomes say.
//
// The file cipher's progress signals are shown by EN_EncryptProgress and EN_DecryptProgress, which
// the run connects itself; the owner gives the cipher the same yielder.
class BatchRun : public QObject, private ErrorReporter
{
    Q_OBJECT

public:
    enum class Outcome {
        Completed,      // every row was visited (the window then says "Done.")
        NoFiles,        // the list was empty (the window: "No files added.")
        Closed,         // a yield said that the program is closing
        AlreadyRunning, // a run was in progress; this start did nothing (no event at all)
        Refused,        // the password is too long or not text, can't encrypt in the classic format, or is
                        // empty for the strong format; the sink was told why
    };

    static inline const QString ProcedureId = QStringLiteral("in Fenloq2021/08/31.Form1.PushButton2_Click ");
    // The password used when the password box is empty, unless the setting "FallbackPassword"
    // names another (BatchSource::fallbackPassword).
    static inline const QString FallbackPassword = QStringLiteral("granite");

    static inline const QString NoFilesMessage = QStringLiteral("No files added.");
    static inline const QString PasswordOutsideCodePage = QStringLiteral(
        "This password cannot be used to encrypt: it holds characters that the classic file format cannot "
        "store, and each of them would be stored as \"?\".\r\rThe classic format accepts the Western European "
        "letters, digits and signs of Windows-1252 (for example A to Z, a to z, 0 to 9, \u00E9, \u00FC, \u00DF, "
        "\u00F1, \u20AC, @ and the space). Please choose a password made of these characters.");
    // The window's box says the code page refusal with this sentence after it (the command line
    // has an option instead of the check box).
    static inline const QString StrongTakesAnyPassword =
        QStringLiteral("Or tick \"Strong encryption\", which takes any password.");
    // Encrypting in the strong format with an empty password: there is no fallback password for it.
    static inline const QString StrongPasswordMissing =
        QStringLiteral("Strong encryption needs a password. Please type one in the password box.");
    // The longest password taken, in bytes of UTF-8: a longer one is refused before any file.
    static constexpr qsizetype MaxPasswordBytes = 4096;
    static inline const QString PasswordTooLong = QStringLiteral(
        "This password is too long: a password may hold at most 4096 bytes of text (4096 Western letters, fewer "
        "of other scripts). Please choose a shorter one.");
    static inline const QString PasswordNotText = QStringLiteral(
        "This password holds a broken character (half of a pair that makes one character) and cannot be used. "
        "Please type the password again.");
    static inline const QString DoneMessage = QStringLiteral("Done.");
    // The message that says why the password was refused.
    static const QString& refusalText(BatchSink::PasswordRefusal reason);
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
    static inline const QString HiddenNameTooLong = QStringLiteral(" Name kept: the hidden name would be too long.");
    static inline const QString RestoredNameTooLong =
        QStringLiteral(" Name kept: the restored name would be too long.");
    // A strong file encrypted without hiding its name gets ".qrx" after it, unless that is too long.
    static inline const QString MarkedNameTooLong = QStringLiteral(" Name kept: the name with .qrx would be too long.");
    // Appended to the done status when the plain file is in place under its restored name but the
    // strong file under the hidden name could not be removed; the reason follows.
    static inline const QString EncryptedFileKept = QStringLiteral(" The encrypted file was kept: ");

    BatchRun(BatchSource& source, BatchSink& sink, Yielder& yielder, clsBinaryEncryptor& encryptor,
             QObject* parent = nullptr);
    ~BatchRun() override;

    // Runs the whole batch. A start while a run is in progress (from inside one of its yields) is
    // ignored, so no file is ever processed by two runs.
    Outcome start();
    bool isRunning() const { return m_running; }

    // The most a strong file's key may cost (passes, memory in KiB) before the run asks or refuses;
    // Quorrix's own: 3 passes over 256 MiB. Tests lower it to keep their hashes cheap.
    using KeyCost = CostlyKeyAdmission::Bound;
    void setCostlyKeyBound(const KeyCost& bound) { m_costlyBound = bound; }
    // Distinct costly keys one run derives at most.
    static constexpr int MaxCostlyKeys = CostlyKeyAdmission::MaxKeys;

    // The question before the first costly key of a run (window), and the statuses of the files
    // whose key is not derived; %1 is the memory in MiB, %2 the passes, %3 the seconds and %4
    // MaxCostlyKeys in the question, %3 MaxCostlyKeys in CostlyKeyTooMany. The functions below fill
    // them in.
    static inline const QString CostlyKeyQuestion = QStringLiteral(
        "A strong file in the list asks for a key that takes %1 MiB of memory and %2 passes to derive, more "
        "than Quorrix uses for its own files: roughly %3 seconds for each such key, and up to %4 of them in this "
        "run. A file made to slow your computer down asks for this too.\r\rDerive such keys in this run? With "
        "No, those files are left as they were.");
    static QString costlyKeyQuestion(const BatchSource::KeyCost& cost);
    static inline const QString CostlyKeyDeclined = QStringLiteral(
        "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run was told not to "
        "derive such keys. The file was left as it was.");
    static inline const QString CostlyKeyNotAllowed = QStringLiteral(
        "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses; such "
        "keys are derived only when allowed (quorrix-cli --allow-costly-files). The file was left as it was.");
    static inline const QString CostlyKeyTooMany = QStringLiteral(
        "Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run already derived "
        "%3 such keys, the most one run derives. The file was left as it was.");

    static QString costlyKeyQuestion(qint64 mebibytes, quint32 passes, qint64 seconds);
    // `text` is CostlyKeyDeclined, CostlyKeyNotAllowed or CostlyKeyTooMany.
    static QString costlyKeyStatus(const QString& text, qint64 mebibytes, quint32 passes);

    // The budget of a group of small files, for the runs that start after this.
    void setGroupBudget(const CommitGroup::Budget& budget) { m_groupBudget = budget; }
    // How the groups' files are made durable, for the runs that start after this.
    void setFileSystemSync(FileSystemSync sync) { m_fileSystemSync = std::move(sync); }

    // Progress x 100 / ProgressMax to the nearest whole number, halves to the even neighbour.
    static qint64 percentOf(qint64 progress, qint64 progressMax);

public slots:
    // Report "Encrypting.." / "Decrypting.." with the percentage and "%" for the row in hand. Called
    // for every 500 bytes, so they do nothing unless the shown text changes.
    void EN_EncryptProgress(qint64 Progress, qint64 ProgressMax);
    void EN_DecryptProgress(qint64 Progress, qint64 ProgressMax);

private:
    enum class RowResult { Next, Stop };

    // What the row's work knows of its file.
    struct RowFile
    {
        QString path;
        // The strong format's way (see the class comment).
        bool strong = false;
        // Committed alone, at once: bigger than the group's byte budget, or a row of the group holds it.
        bool alone = false;
        // The classic name's parts around "_" and the last of them (steps 122 to 126).
        QStringList parts;
        QString suffix;
    };

    // What happens to the name of a file whose content was rewritten (error-report lines 164 to 176).
    struct NamePlan
    {
        std::optional<QString> target;
        int line = 0;
        // The strong format's hidden name, drawn at the rename (renameToRandomHidden).
        bool randomHidden = false;
        // The target is a strong file's name with ".qrx" appended (renameToMarkedName).
        bool markedName = false;
        // False when the yield before the rename said stop: the file keeps its name.
        bool goOn = true;
    };

    // Error-report lines 106 and 107: true when the run's password is refused before any file is
    // touched (the sink told why); sets whether the run writes the strong format.
    bool refusesPassword(GuardedProcedure& proc, const QString& password);
    // Error-report lines 108 to 182: every row listed when the run started, then the last commit.
    Outcome runRows(GuardedProcedure& proc);
    // Error-report lines 110 to 128 for one row, then its work and its rowFinished.
    RowResult processRow(GuardedProcedure& proc, int row);
    // The work on the row's file from error-report line 130 on; fills in the row's outcome. A file of a group
    // that failed for want of descriptors or space, which the files waiting before it hold, is
    // tried again alone once that group is committed.
    RowResult workOnRow(GuardedProcedure& proc, const QString& path, RowOutcome& outcome);
    // One try of workOnRow: the row's format, its place in the group, then its encryption or
    // decryption. Both formats take the same steps; a file that does not join the group is a
    // group of its own, committed at once.
    RowResult workOnFile(GuardedProcedure& proc, const QString& path, RowOutcome& outcome);
    // Writes the file's new content (steps 134, 148) and hands the row to the group with what is
    // left for its commit: the new content in place, then the name plan.
    RowResult encryptRow(GuardedProcedure& proc, FormatCipher& format, const RowFile& file, RowOutcome& outcome);
    RowResult decryptRow(GuardedProcedure& proc, FormatCipher& format, RowFile& file, RowOutcome& outcome);
    // Decrypts a file whose hidden name is restored into a new file under the restored name, which
    // then takes the place of the encrypted one; in place under the hidden name when the restored
    // name is taken.
    RowResult decryptToRestoredName(GuardedProcedure& proc, FormatCipher& format, const RowFile& file,
                                    const QString& restoredPath, RowOutcome& outcome);
    // At the commit, once the plain file has the restored name: removes the encrypted one.
    void removeDecryptedSource(GuardedProcedure& proc, const RowFile& file, PendingReplacement& pending,
                               const QString& restoredPath, BatchFiles::FolderSyncs& folders, RowOutcome& row);
    // True, and the row marked to be tried again alone, when a file written for the group failed
    // for want of descriptors or space while other files wait in the group.
    bool triesAgainAlone(const CipherResult& result);
    // The classic key text of the run's password (error-report lines 104 and 106), made on first need and
    // kept in guarded memory until the run ends. The string refers to that memory.
    QString classicKeyText(GuardedProcedure& proc);
    // True when the row's file goes the strong format's way (see the class comment).
    bool isStrongRow(const QString& path);
    // The run's strong format and keys, made on first need with the password read at the start.
    FormatCipher& strongFormat();
    // Error-report lines 164 to 176, up to the rename: the name the file is to take, after the yield that
    // comes before every rename, or the note in the status that it keeps its name.
    NamePlan planName(GuardedProcedure& proc, const RowFile& file, RowOutcome& outcome);
    // The file keeps its name: the note (" Name kept: ...") follows the done status.
    static void keepName(RowOutcome& outcome, const QString& note);
    // After the yield that comes before every rename, renames the file just processed (step
    // `line`) and notes the new path, or notes in the status that the name was kept. The folder
    // is synced at once, or added to `later`.
    void renameProcessed(GuardedProcedure& proc, int line, const QString& path, const QString& target,
                         bool justEncrypted, RowOutcome& outcome, BatchFiles::FolderSyncs* later = nullptr);
    // Gives a strong file just encrypted a random hidden name, never replacing anything.
    void renameToRandomHidden(const QString& path, RowOutcome& outcome, BatchFiles::FolderSyncs& folders);
    // Gives a strong file just encrypted its name with ".qrx" appended, never replacing anything.
    void renameToMarkedName(const QString& path, const QString& target, RowOutcome& outcome,
                            BatchFiles::FolderSyncs& folders);
    // Renames a strong file just encrypted; nothing when the status already says why it kept its
    // name (a failure of the rename is a note in the status, not a report).
    std::optional<BatchFiles::Rename> renameStrongFile(const QString& path, const QString& target,
                                                       RowOutcome& outcome, BatchFiles::FolderSyncs& folders);
    // The name a strong file takes back when decrypted: its current one without ".qrx", when it
    // ends so and something is left.
    static std::optional<QString> unmarkedName(const QString& path);

    // Whether the row's file is written with the group. A file bigger than the byte budget, or that
    // a row of the group already holds, has the group in hand committed first (and is then a group
    // of its own); goOn is false when a
    // stop came during that commit.
    bool joinsGroup(const QString& path, bool& goOn);
    // Commits the group in hand and reports its rows; false when a stop came meanwhile.
    bool commitGroup();
    // Reports a finished row after the rows the group holds, or at once when it holds none.
    void deliver(const RowOutcome& outcome);
    // Hands the row with its written file to the group; `finish` runs at the commit.
    void hold(std::unique_ptr<PendingReplacement> content, RowOutcome& outcome, CommitGroup::Finish finish);
    // The yield before a rename; false when the run stops here.
    bool yieldBeforeRename();
    // At the commit: puts a held row's new content in place, adds its folder to those synced and
    // shows the done text of a file written alone. False, with the failure in the row's outcome,
    // when the content could not be put in place.
    bool placeHeld(GuardedProcedure& proc, PendingReplacement& pending, BatchFiles::FolderSyncs& folders,
                   RowOutcome& row, bool alone, bool encrypting, const QString& doneText);
    // The status of a finished encryption (error-report lines 136 to 144) or decryption (150 to 162).
    // `show`: the done text is shown in the row at once (the content is in place).
    void noteEncrypted(GuardedProcedure& proc, const CipherResult& result, RowOutcome& outcome, bool show = true);
    void noteDecrypted(GuardedProcedure& proc, const CipherResult& result, RowOutcome& outcome,
                       const QString& doneText = DoneDecrypting, bool show = true);
    // The new content is in place: the row shows the done text while its rename is left.
    void showWritten(const QString& doneText);
    void showProgress(RowProgress::Stage stage, qint64 progress, qint64 progressMax);
    // Lets go of the busy state and reports the end of a run that did not complete; neither may
    // fail the run any more.
    void releaseBusy();
    void endRun(BatchSink::RunEnd end);
    // The run's failed steps go to the sink, with the row they concern (see m_reportRow).
    void ReportError(const QString& procedureId, int line, const QString& description) override;
    // From now until the guard goes, reports concern this row; `held`: they wait for its rowFinished.
    [[nodiscard]] QScopeGuard<std::function<void()>> reportsConcern(int row, const QString& path, bool held);
    void deliverReport(const RunError& error);

    BatchSource& m_source;
    BatchSink& m_sink;
    Yielder& m_yielder;
    clsBinaryEncryptor& m_encryptor;
    std::unique_ptr<ClassicFormat> m_classicFormat;

    bool m_running = false;
    bool m_busyHeld = false;
    CommitGroup::Budget m_groupBudget;
    FileSystemSync m_fileSystemSync;
    // The group of the run in hand.
    std::unique_ptr<CommitGroup> m_group;
    // The row in hand waits in the group: its outcome is reported at the commit.
    bool m_rowHeld = false;
    // The row in hand is to be tried again alone (workOnRow).
    bool m_tryAgainAlone = false;
    // The row in hand, and what it shows from the progress handlers, so that an unchanged text is
    // not reported again.
    int m_row = -1;
    std::optional<RowProgress::Stage> m_shownStage;
    qint64 m_shownPercent = -1;

    // The run's choices, taken when it starts: a click during the run changes none of its rows.
    bool m_encrypting = false;
    bool m_decrypting = false;
    bool m_hideNames = false;

    // The strong format's state of one run, dropped (and its keys wiped) when the run ends.
    bool m_strongRun = false;
    QString m_runPassword;
    std::unique_ptr<StrongRunKey> m_strongKeys;
    std::unique_ptr<StrongFormat> m_strongFormat;
    RowProgress::Stage m_strongStage = RowProgress::Stage::Encrypting;
    // The classic key text, only once a classic file needed it (see classicKeyText).
    bool m_keyFromFallback = false;
    bool m_keyTextTried = false;
    std::unique_ptr<KeyText> m_keyText;
    KeyCost m_costlyBound;
    // Of the run in hand: which costly keys it may derive, made with its strong format.
    std::unique_ptr<CostlyKeyAdmission> m_costlyKeys;
    // The row the run's failed steps concern now (-1: none) and its path: the row in hand, or a
    // row of the group being committed. The reports of the latter are held until its rowFinished.
    int m_reportRow = -1;
    QString m_reportPath;
    bool m_holdReports = false;
    std::vector<RunError> m_heldReports;
};
