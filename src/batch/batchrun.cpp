#include "batch/batchrun.h"

#include "batch/batchsource.h"
#include "batch/hiddenname.h"
#include "batch/classicformat.h"
#include "batch/strongformat.h"
#include "batch/strongrunkey.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongheader.h"
#include "crypto/strongparameters.h"
#include "engine/cipherresult.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/codepage.h"
#include "engine/keytext.h"
#include "engine/textcipher.h"
#include "fileio/batchfiles.h"
#include "fileio/deferredclose.h"
#include "fileio/filefailure.h"
#include "fileio/folderofpath.h"
#include "fileio/pendingreplacement.h"
#include "fileio/sourcefile.h"

#include <QScopeGuard>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>


namespace {

// The failure text followed by the file cipher's reason, when it gave one.
QString withReason(const QString& failureText, const QString& reason)
{
    return reason.isEmpty() ? failureText : failureText + QStringLiteral(": ") + reason;
}

// A failure for want of descriptors or space: the files that wait in a group hold both.
bool forWantOfRoom(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT;
}

// Draws of a random hidden name before the file keeps its name.
constexpr int HiddenNameAttempts = 8;

// What a failed step says, for a status.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StatementFailure& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure.");
    }
}

// The length of the text in UTF-8, without making a copy of it (it is a password).
qsizetype utf8Length(const QString& text)
{
    qsizetype length = 0;
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        // A surrogate pair is four bytes, two for each half.
        length += unit < 0x80 ? 1 : unit < 0x800 || ch.isSurrogate() ? 2 : 3;
    }
    return length;
}

static_assert(BatchRun::KeyCost().passes == StrongParameters::WriterPasses &&
                  BatchRun::KeyCost().memoryKiB == StrongParameters::WriterMemoryKiB,
              "the run asks about keys that cost more than the writer's own");

} // namespace

BatchRun::BatchRun(BatchSource& source, BatchSink& sink, Yielder& yielder, clsBinaryEncryptor& encryptor,
                   QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_sink(sink)
    , m_yielder(yielder)
    , m_encryptor(encryptor)
    , m_classicFormat(std::make_unique<ClassicFormat>(encryptor))
{
    // The rows' progress, shown per percentage; the same connection made twice is made once.
    connect(&m_encryptor, &clsBinaryEncryptor::EncryptProgress, this, &BatchRun::EN_EncryptProgress,
            Qt::UniqueConnection);
    connect(&m_encryptor, &clsBinaryEncryptor::DecryptProgress, this, &BatchRun::EN_DecryptProgress,
            Qt::UniqueConnection);
}

BatchRun::~BatchRun() = default;

const QString& BatchRun::refusalText(BatchSink::PasswordRefusal reason)
{
    switch (reason) {
    case BatchSink::PasswordRefusal::NotText:
        return PasswordNotText;
    case BatchSink::PasswordRefusal::TooLong:
        return PasswordTooLong;
    case BatchSink::PasswordRefusal::StrongPasswordMissing:
        return StrongPasswordMissing;
    case BatchSink::PasswordRefusal::OutsideCodePage:
        break;
    }
    return PasswordOutsideCodePage;
}

QString BatchRun::costlyKeyQuestion(const BatchSource::KeyCost& cost)
{
    return costlyKeyQuestion(cost.mebibytes, cost.passes, cost.seconds);
}

QString BatchRun::costlyKeyQuestion(qint64 mebibytes, quint32 passes, qint64 seconds)
{
    return CostlyKeyQuestion.arg(mebibytes).arg(passes).arg(seconds).arg(MaxCostlyKeys);
}

QString BatchRun::costlyKeyStatus(const QString& text, qint64 mebibytes, quint32 passes)
{
    QString status = text.arg(mebibytes).arg(passes);
    // Only the status of one key too many names the most a run derives.
    return text == CostlyKeyTooMany ? status.arg(MaxCostlyKeys) : status;
}

BatchRun::Outcome BatchRun::start()
{
    if (m_running) {
        return Outcome::AlreadyRunning;
    }
    m_running = true;
    // However the run ends (closing included), it lets go of the busy state it holds.
    const auto release = qScopeGuard([this] {
        // Only a run left by a throw still has files waiting: they stay as they were.
        m_group.reset();
        releaseBusy();
        m_row = -1;
        m_running = false;
    });

    GuardedProcedure proc(*this, ProcedureId);

    if (proc.test(100, [&] { return m_source.rowCount() == 0; })) {
        proc.step(100, [&] { m_sink.runFinished(BatchSink::RunEnd::NoFiles); });
        return Outcome::NoFiles;
    }

    // The password is read once: typing during the run changes nothing for the rows that follow.
    // The classic key text is made when the first classic file needs it (classicKeyText), never
    // in a run that meets none.
    QString password;
    m_keyFromFallback = proc.test(102, [&] {
        password = m_source.passwordText();
        return password.isEmpty();
    });
    const auto forgetStrong = qScopeGuard([this] {
        m_strongFormat.reset();
        m_strongKeys.reset();
        m_classicFormat->setKeyText(QString());
        m_runPassword.clear();
        m_strongRun = false;
        m_costlyKeys.reset();
        m_keyText.reset();
        m_keyTextTried = false;
    });
    if (refusesPassword(proc, password)) {
        endRun(BatchSink::RunEnd::Refused);
        return Outcome::Refused;
    }
    m_runPassword = password;
    return runRows(proc);
}

bool BatchRun::refusesPassword(GuardedProcedure& proc, const QString& password)
{
    // A password is text of a bounded length, in every format and either mode; anything else is
    // refused before any file is touched.
    std::optional<BatchSink::PasswordRefusal> refusal;
    proc.step(107, [&] {
        if (!password.isValidUtf16()) {
            refusal = BatchSink::PasswordRefusal::NotText;
        } else if (utf8Length(password) > MaxPasswordBytes) {
            refusal = BatchSink::PasswordRefusal::TooLong;
        }
    });
    if (refusal) {
        proc.step(107, [&] { m_sink.passwordRefused(*refusal); });
        return true;
    }
    // Mode, format and name option hold for the whole run: the password was checked for them.
    m_encrypting = m_source.encryptSelected();
    m_decrypting = !m_encrypting && m_source.decryptSelected();
    m_hideNames = m_source.nameOptionSelected();
    m_strongRun = m_source.strongSelected();
    // The classic format keeps one Windows-1252 byte per password character; any other character
    // would become "?". Such a password encrypts nothing, before any file is touched; nor does an
    // empty one in the strong format, which has no fallback password.
    if (m_encrypting) {
        if (m_strongRun && password.isEmpty()) {
            refusal = BatchSink::PasswordRefusal::StrongPasswordMissing;
        } else if (!m_strongRun && !CodePage::canEncode(password)) {
            refusal = BatchSink::PasswordRefusal::OutsideCodePage;
        }
    }
    if (refusal) {
        proc.step(106, [&] { m_sink.passwordRefused(*refusal); });
        return true;
    }
    return false;
}

BatchRun::Outcome BatchRun::runRows(GuardedProcedure& proc)
{
    // Rows added during the run come after this count and are not part of it.
    int count = 0;
    proc.step(108, [&] { count = m_source.rowCount(); });
    m_group = std::make_unique<CommitGroup>(m_groupBudget, m_fileSystemSync);
    for (int row = 0; row < count; ++row) {
        const auto concern = reportsConcern(row, QString(), false);
        if (processRow(proc, row) == RowResult::Stop) {
            // The files the group holds are complete: they take their names, as the outcomes say.
            commitGroup();
            releaseBusy();
            endRun(BatchSink::RunEnd::Closed);
            return Outcome::Closed;
        }
    }
    if (!commitGroup()) {
        releaseBusy();
        endRun(BatchSink::RunEnd::Closed);
        return Outcome::Closed;
    }

    if (m_busyHeld) {
        m_busyHeld = false;
        proc.step(180, [&] { m_sink.busyChanged(false); });
    }
    // The window puts its bar back to 0 and "Progress Bar", then says "Done.".
    proc.step(182, [&] { m_sink.runFinished(BatchSink::RunEnd::Completed); });
    return Outcome::Completed;
}

void BatchRun::ReportError(const QString& procedureId, int line, const QString& description)
{
    RunError error{procedureId, line, description, m_reportRow, m_reportPath};
    if (m_holdReports) {
        m_heldReports.push_back(std::move(error));
    } else {
        deliverReport(error);
    }
}

QScopeGuard<std::function<void()>> BatchRun::reportsConcern(int row, const QString& path, bool held)
{
    std::function<void()> restore = [this, row = m_reportRow, path = m_reportPath, held = m_holdReports] {
        m_reportRow = row;
        m_reportPath = path;
        m_holdReports = held;
    };
    m_reportRow = row;
    m_reportPath = path;
    m_holdReports = held;
    return QScopeGuard<std::function<void()>>(std::move(restore));
}

void BatchRun::deliverReport(const RunError& error)
{
    try {
        m_sink.errorReported(error);
    } catch (...) {
        // A report that can't be shown must not fail the step after the one that failed.
    }
}

void BatchRun::releaseBusy()
{
    if (m_busyHeld) {
        m_busyHeld = false;
        try {
            m_sink.busyChanged(false);
        } catch (...) {
            // Nothing is left to report to: the program is closing.
        }
    }
}

void BatchRun::endRun(BatchSink::RunEnd end)
{
    try {
        m_sink.runFinished(end);
    } catch (...) {
        // No step is left to report it against.
    }
}

QString BatchRun::classicKeyText(GuardedProcedure& proc)
{
    if (!m_keyTextTried) {
        // Tried once per run: a failure is reported once, and the rows go on with an empty key
        // text, which the file cipher refuses or fails on.
        m_keyTextTried = true;
        if (m_keyFromFallback) {
            proc.step(104, [&] { m_keyText = std::make_unique<KeyText>(m_source.fallbackPassword()); });
        } else {
            proc.step(106, [&] { m_keyText = std::make_unique<KeyText>(m_runPassword); });
        }
    }
    return m_keyText ? m_keyText->text() : QString();
}

BatchRun::RowResult BatchRun::processRow(GuardedProcedure& proc, int row)
{
    RowStart start;
    start.row = row;
    // A row removed during an earlier yield is reported and skipped; going on with a stale or empty
    // path would process another row's file a second time.
    if (!proc.step(110, [&] { start.path = m_source.rowPath(row); })) {
        return RowResult::Next;
    }
    m_reportPath = start.path;
    // The bar's place is the row's share of the rows listed now.
    proc.step(112, [&] {
        start.rowCount = m_source.rowCount();
        if (start.rowCount <= 0) {
            failStatement(QStringLiteral("Division by zero"));
        }
    });
    proc.step(114, [&] { m_sink.rowComing(start); });
    bool goOn = true;
    proc.step(116, [&] { goOn = m_yielder.yieldToEvents(); });
    if (!goOn) {
        return RowResult::Stop;
    }
    if (!m_busyHeld) {
        proc.step(118, [&] {
            m_sink.busyChanged(true);
            m_busyHeld = true;
        });
    }

    // A row removed during the yield above is not processed: its texts would land on another row.
    if (!proc.step(128, [&] {
            m_source.rowPath(row);
            start.rowCount = m_source.rowCount();
            m_sink.rowStarted(start);
        })) {
        return RowResult::Next;
    }
    m_row = row;
    m_shownStage.reset();

    RowOutcome outcome;
    outcome.row = row;
    outcome.path = start.path;
    m_rowHeld = false;
    const RowResult result = workOnRow(proc, start.path, outcome);
    if (result == RowResult::Stop && !m_rowHeld && !outcome.succeeded()) {
        // The file cipher abandoned the file, or nothing was written yet: it is exactly as it was.
        outcome.kind = RowOutcome::Kind::Stopped;
        outcome.status.clear();
        outcome.detail.clear();
    }
    m_shownStage.reset();
    m_row = -1;
    if (!m_rowHeld) {
        deliver(outcome);
    }
    if (result == RowResult::Next && m_group->due()) {
        return commitGroup() ? RowResult::Next : RowResult::Stop;
    }
    return result;
}

void BatchRun::deliver(const RowOutcome& outcome)
{
    if (!m_group->empty()) {
        m_group->addFinished(outcome);
        return;
    }
    try {
        m_sink.rowFinished(outcome);
    } catch (...) {
        // The row's file is done with; a sink that can't show it changes nothing for the next row.
    }
}

bool BatchRun::commitGroup()
{
    if (m_group->empty()) {
        return true;
    }
    const bool goOn = m_group->commit(m_yielder, [this](const RowOutcome& outcome) {
        try {
            m_sink.rowFinished(outcome);
        } catch (...) {
            // As for a row reported at once.
        }
        // What failed at the row's commit comes after its status.
        const auto concernsRow = [&outcome](const RunError& error) { return error.row == outcome.row; };
        for (const RunError& error : m_heldReports) {
            if (concernsRow(error)) {
                deliverReport(error);
            }
        }
        std::erase_if(m_heldReports, concernsRow);
    });
    for (const RunError& error : std::exchange(m_heldReports, {})) {
        deliverReport(error);
    }
    return goOn;
}

bool BatchRun::joinsGroup(const QString& path, bool& goOn)
{
    goOn = true;
    // A name that can't be looked at fails in the file cipher with its reason, in the group.
    const std::optional<struct stat> facts = BatchFiles::factsOf(path);
    const bool small = !facts || !S_ISREG(facts->st_mode) || m_group->takes(facts->st_size);
    if (small && !(facts && m_group->holds(facts->st_dev, facts->st_ino))) {
        return true;
    }
    goOn = commitGroup();
    return small;
}

BatchRun::RowResult BatchRun::workOnRow(GuardedProcedure& proc, const QString& path, RowOutcome& outcome)
{
    const RowOutcome untried = outcome;
    m_tryAgainAlone = false;
    const RowResult result = workOnFile(proc, path, outcome);
    if (!m_tryAgainAlone) {
        return result;
    }
    m_tryAgainAlone = false;
    // The group's sources are closed at its commit, and the old content of each is freed with its
    // last close: only then is the room the file lacked there again. A run of single files would
    // have had it, so the file is not failed before it had it too.
    if (!commitGroup()) {
        return RowResult::Stop;
    }
    DeferredClose::drain();
    outcome = untried;
    return workOnFile(proc, path, outcome);
}

bool BatchRun::triesAgainAlone(const CipherResult& result)
{
    if (result.outcome == CipherOutcome::Failed && m_group->pendingFiles() > 0 && forWantOfRoom(result.error)) {
        m_tryAgainAlone = true;
    }
    return m_tryAgainAlone;
}

BatchRun::RowResult BatchRun::workOnFile(GuardedProcedure& proc, const QString& path, RowOutcome& outcome)
{
    // Every look, open and rename of this file's turn works in the one folder its path led to.
    const FolderOfPath::Reuse oneFolder;
    // The outcome, the message text and the name suffix start clear for every file.
    outcome.kind = RowOutcome::Kind::NotProcessed;
    RowFile file;
    file.path = path;
    file.strong = isStrongRow(path);
    // A file the strong format looked at and did not recognise is decrypted from the descriptor
    // that look opened; whatever this row leaves unused is closed with it.
    const auto dropOpened = qScopeGuard([this] { m_classicFormat->adopt(QString(), nullptr); });
    if (!file.strong) {
        if (m_strongFormat) {
            m_classicFormat->adopt(path, m_strongFormat->takeUnrecognised());
        }
        // Refers to the run's guarded copy; lives for this row only.
        m_classicFormat->setKeyText(classicKeyText(proc));
        const QString fileName = PathText::GetFileName(path);
        if (proc.test(122, [&] { return fileName.contains(u'_'); })) {
            proc.step(124, [&] { file.parts = fileName.split(u'_'); });
            proc.step(126, [&] { file.suffix = file.parts.last(); });
        }
    }
    FormatCipher& format = file.strong ? strongFormat() : *m_classicFormat;

    // Every row that does not join the group has the group in hand committed first, so that
    // outcomes keep their row order; it is then committed alone, at once.
    bool goOn = true;
    file.alone = !joinsGroup(path, goOn);
    if (!goOn) {
        return RowResult::Stop;
    }
    if (proc.test(130, [&] { return m_encrypting; })) {
        m_strongStage = RowProgress::Stage::Encrypting;
        return encryptRow(proc, format, file, outcome);
    }
    if (proc.test(146, [&] { return m_decrypting; })) {
        m_strongStage = RowProgress::Stage::Decrypting;
        return decryptRow(proc, format, file, outcome);
    }
    return RowResult::Next;
}

BatchRun::RowResult BatchRun::encryptRow(GuardedProcedure& proc, FormatCipher& format, const RowFile& file,
                                         RowOutcome& outcome)
{
    std::unique_ptr<PendingReplacement> content;
    CipherResult result = CipherResult::failed(QString());
    proc.step(134, [&] {
        const bool hideName = file.strong && m_hideNames;
        result = format.encrypt(file.path, hideName, content);
    });
    if (result.cancelled()) {
        return RowResult::Stop;
    }
    if (triesAgainAlone(result)) {
        return RowResult::Next;
    }
    noteEncrypted(proc, result, outcome, false);
    if (!content) {
        return RowResult::Next; // refused or failed: finished as it is
    }
    const NamePlan plan = planName(proc, file, outcome);
    hold(std::move(content), outcome,
         [this, &proc, file, plan](PendingReplacement& pending, BatchFiles::FolderSyncs& folders, RowOutcome& row) {
             if (!placeHeld(proc, pending, folders, row, file.alone, true, DoneEncrypting)) {
                 return;
             }
             if (plan.randomHidden) {
                 renameToRandomHidden(file.path, row, folders);
             } else if (plan.markedName) {
                 renameToMarkedName(file.path, *plan.target, row, folders);
             } else if (plan.target) {
                 renameProcessed(proc, plan.line, file.path, *plan.target, true, row, &folders);
             }
         });
    return plan.goOn && (!file.alone || commitGroup()) ? RowResult::Next : RowResult::Stop;
}

BatchRun::RowResult BatchRun::decryptRow(GuardedProcedure& proc, FormatCipher& format, RowFile& file,
                                         RowOutcome& outcome)
{
    // The name the file gets back: the one its hidden name says (classic), or the one sealed inside
    // it (strong), which the format tells once the password checks out, before anything is written.
    FormatCipher::Inspection inspection;
    proc.step(148, [&] { inspection = format.inspect(file.path); });
    if (inspection.result.cancelled()) {
        return RowResult::Stop;
    }
    if (!inspection.result.done()) {
        noteDecrypted(proc, inspection.result, outcome, DoneDecrypting, false);
        return RowResult::Next;
    }
    std::optional<QString> restoredName = inspection.sealedName;
    if (!file.strong && file.suffix.toLower() == HiddenName::Suffix && !file.parts.isEmpty()) {
        restoredName = HiddenName::restore(file.parts.first());
    } else if (file.strong && !restoredName) {
        // A strong file under its own name: ".qrx" goes from the name it has now.
        restoredName = unmarkedName(file.path);
    }
    if (restoredName && PathText::GetFilePath(file.path) + *restoredName != file.path) {
        // A hidden name that will be restored: the content goes straight into a new file under the
        // restored name, so plain bytes never sit under the hidden name.
        return decryptToRestoredName(proc, format, file, PathText::GetFilePath(file.path) + *restoredName,
                                     outcome);
    }

    std::unique_ptr<PendingReplacement> content;
    CipherResult result = CipherResult::failed(QString());
    proc.step(148, [&] { result = format.decrypt(file.path, file.path, content); });
    if (result.cancelled()) {
        return RowResult::Stop;
    }
    if (triesAgainAlone(result)) {
        return RowResult::Next;
    }
    noteDecrypted(proc, result, outcome, DoneDecrypting, false);
    if (!content) {
        return RowResult::Next;
    }
    const NamePlan plan = planName(proc, file, outcome);
    hold(std::move(content), outcome,
         [this, &proc, file, plan](PendingReplacement& pending, BatchFiles::FolderSyncs& folders, RowOutcome& row) {
             if (!placeHeld(proc, pending, folders, row, file.alone, false, DoneDecrypting)) {
                 return;
             }
             if (plan.target) {
                 renameProcessed(proc, plan.line, file.path, *plan.target, false, row, &folders);
             }
         });
    return plan.goOn && (!file.alone || commitGroup()) ? RowResult::Next : RowResult::Stop;
}

BatchRun::RowResult BatchRun::decryptToRestoredName(GuardedProcedure& proc, FormatCipher& format,
                                                    const RowFile& file, const QString& restoredPath,
                                                    RowOutcome& outcome)
{
    // The format checks the header and the password before it writes anything, and nothing takes a
    // name before the commit, so a refusal or a failure leaves both names alone.
    const std::optional<struct stat> before = BatchFiles::factsOf(file.path);
    const bool nameTaken = BatchFiles::nameTaken(restoredPath);
    // A read-only file goes the in-place way too, where the format refuses it as it refuses every
    // read-only file.
    const bool toRestoredName =
        !nameTaken && before && S_ISREG(before->st_mode) && (before->st_mode & S_IWUSR) != 0;

    std::unique_ptr<PendingReplacement> content;
    CipherResult result = CipherResult::failed(QString());
    proc.step(148, [&] { result = format.decrypt(file.path, toRestoredName ? restoredPath : file.path, content); });
    if (result.cancelled()) {
        return RowResult::Stop;
    }
    if (triesAgainAlone(result)) {
        return RowResult::Next;
    }
    const QString doneText = nameTaken ? DoneDecrypting + NameTaken : DoneDecrypting;
    noteDecrypted(proc, result, outcome, doneText, false);
    if (!content) {
        return RowResult::Next;
    }
    // The yield that comes before every rename. The content is only in its temporary file, so a
    // stop here drops it and leaves the file exactly as it was, whatever the source says about
    // renames.
    bool goOn = true;
    proc.step(168, [&] { goOn = m_yielder.yieldToEvents(); });
    if (!goOn) {
        outcome.kind = RowOutcome::Kind::Stopped;
        outcome.status.clear();
        outcome.detail.clear();
        return RowResult::Stop;
    }
    if (nameTaken) {
        outcome.kind = RowOutcome::Kind::NameKept;
        outcome.detail = NameTaken.trimmed();
    }
    hold(std::move(content), outcome,
         [this, &proc, file, restoredPath, doneText, nameTaken, toRestoredName](
             PendingReplacement& pending, BatchFiles::FolderSyncs& folders, RowOutcome& row) {
             if (!placeHeld(proc, pending, folders, row, file.alone, false, doneText)) {
                 return;
             }
             if (pending.keptSourceName()) {
                 // The restored name was taken after the look above: the plain content replaced the
                 // encrypted file under the name it has, and the file that took the name stays.
                 row.kind = RowOutcome::Kind::NameKept;
                 row.status = DoneDecrypting + NameTaken;
                 row.detail = NameTaken.trimmed();
                 return;
             }
             if (nameTaken) {
                 return;
             }
             if (!toRestoredName) {
                 // Decrypted in place: the restored name was free after all, so the file takes it now.
                 renameProcessed(proc, 170, file.path, restoredPath, false, row, &folders);
                 return;
             }
             removeDecryptedSource(proc, file, pending, restoredPath, folders, row);
         });
    return !file.alone || commitGroup() ? RowResult::Next : RowResult::Stop;
}

void BatchRun::removeDecryptedSource(GuardedProcedure& proc, const RowFile& file, PendingReplacement& pending,
                                     const QString& restoredPath, BatchFiles::FolderSyncs& folders, RowOutcome& row)
{
    // The encrypted file is still open and locked since it was read: it goes only while its name
    // still refers to it, unchanged.
    if (!file.strong) {
        proc.step(170, [&] {
            row.newPath = restoredPath;
            BatchFiles::removeHeldSource(pending.sourceFolder(), pending.sourceUnchanged(), folders);
        });
        return;
    }
    row.newPath = restoredPath;
    try {
        BatchFiles::removeHeldSource(pending.sourceFolder(), pending.sourceUnchanged(), folders);
    } catch (...) {
        // The plain file is complete under its name; the status says why both are there.
        row.status = DoneDecrypting + EncryptedFileKept + describe(std::current_exception());
    }
}

BatchRun::NamePlan BatchRun::planName(GuardedProcedure& proc, const RowFile& file, RowOutcome& outcome)
{
    NamePlan plan;
    // Only a file whose content was just rewritten is renamed: not after a failure, and not when
    // neither mode was selected.
    if (!proc.test(164, [&] { return outcome.succeeded(); })) {
        return plan;
    }
    if (file.strong) {
        // Only an encryption hides or marks a name; a strong file decrypted in place keeps its name
        // (one that ends in ".qrx" took the way of a restored name).
        proc.step(174, [&] {
            if (!m_encrypting) {
                return;
            }
            if (m_hideNames) {
                plan.randomHidden = true;
            } else {
                plan.target = file.path + StrongFileCipher::HiddenNameSuffix;
                plan.markedName = true;
            }
            plan.goOn = yieldBeforeRename();
        });
    } else if (proc.test(166, [&] { return file.suffix.toLower() == HiddenName::Suffix; })) {
        // Here only while encrypting (or when the name is not one this program hid): a hidden name
        // being decrypted took its own way.
        proc.step(168, [&] {
            const std::optional<QString> name = HiddenName::restore(file.parts.first());
            if (!name) {
                keepName(outcome, NameNotHiddenByUs);
                return;
            }
            plan.target = PathText::GetFilePath(file.path) + *name;
            plan.goOn = yieldBeforeRename();
        });
        plan.line = 170;
    } else if (proc.test(172, [&] { return m_encrypting && m_hideNames; })) {
        // Only an encryption hides a name: a decryption that gave a plain file an encrypted-looking
        // name would make an unprotected file look protected.
        proc.step(174, [&] {
            const std::optional<QString> hex = HiddenName::hide(PathText::GetFileName(file.path));
            if (!hex) {
                keepName(outcome, NameCannotBeHidden);
                return;
            }
            plan.target = PathText::GetFilePath(file.path) + *hex + HiddenName::AppendedSuffix;
            plan.goOn = yieldBeforeRename();
        });
        plan.line = 176;
    }
    if (!plan.goOn) {
        // The new content stays under the name the file has.
        outcome.kind = RowOutcome::Kind::NameKept;
        outcome.detail = FileFailure::Cancelled;
        plan.target.reset();
        plan.randomHidden = false;
        plan.markedName = false;
    }
    return plan;
}

void BatchRun::keepName(RowOutcome& outcome, const QString& note)
{
    outcome.kind = RowOutcome::Kind::NameKept;
    outcome.status += note;
    outcome.detail = note.trimmed();
}

void BatchRun::hold(std::unique_ptr<PendingReplacement> content, RowOutcome& outcome, CommitGroup::Finish finish)
{
    const struct stat& facts = content->sourceFacts();
    // What fails at the commit concerns this row, whichever row is in hand by then.
    CommitGroup::Finish concerningRow = [this, finish = std::move(finish)](PendingReplacement& pending,
                                                                          BatchFiles::FolderSyncs& folders,
                                                                          RowOutcome& row) {
        const auto concern = reportsConcern(row.row, row.path, true);
        finish(pending, folders, row);
    };
    m_group->addPending(outcome, std::move(content), facts.st_size, facts.st_dev, facts.st_ino,
                        std::move(concerningRow));
    m_rowHeld = true;
}

bool BatchRun::isStrongRow(const QString& path)
{
    try {
        if (m_encrypting) {
            // The classic cipher refuses a strong file as already encrypted on its own.
            return m_strongRun;
        }
        if (!m_decrypting) {
            return false;
        }
        // The strong format keeps the file it recognises open for the row's inspection.
        strongFormat();
        return m_strongFormat->recognises(path);
    } catch (...) {
        // The classic steps read the mode again and report the failure with its line.
        return false;
    }
}

FormatCipher& BatchRun::strongFormat()
{
    if (!m_strongFormat) {
        m_strongKeys = std::make_unique<StrongRunKey>(m_runPassword, m_yielder);
        m_costlyKeys = std::make_unique<CostlyKeyAdmission>(
            [this] { return m_source.costlyKeys(); },
            [this](const BatchSource::KeyCost& cost) { return m_source.deriveCostlyKeys(cost); }, m_costlyBound);
        m_strongKeys->setKeyAdmission(
            [this](const StrongParameters& parameters) { return m_costlyKeys->admit(parameters); });
        m_strongKeys->setPreparingKey([this] {
            // No file of the group waits through a hash: the group in hand is committed first.
            if (!commitGroup()) {
                return false;
            }
            // The hash takes a good part of a second before the first percentage comes.
            m_shownStage.reset();
            try {
                m_sink.rowProgress(RowProgress{m_row, m_strongStage, 0, StrongRunKey::PreparingKeyText});
            } catch (...) {
                // Only a text of the display.
            }
            return true;
        });
        m_strongFormat = std::make_unique<StrongFormat>(
            *m_strongKeys, m_yielder, [this](qint64 done, qint64 total) { showProgress(m_strongStage, done, total); });
    }
    return *m_strongFormat;
}

bool BatchRun::yieldBeforeRename()
{
    return m_yielder.yieldToEvents() || m_source.renameBeforeStopping();
}

void BatchRun::renameProcessed(GuardedProcedure& proc, int line, const QString& path, const QString& target,
                               bool justEncrypted, RowOutcome& outcome, BatchFiles::FolderSyncs* later)
{
    const bool renamed = proc.step(line, [&] {
        const BatchFiles::Rename result = BatchFiles::renameProcessedFile(path, target, justEncrypted, later);
        if (result == BatchFiles::Rename::Done) {
            outcome.newPath = target;
            return;
        }
        // The content is in place either way; only the name stays.
        keepName(outcome, result == BatchFiles::Rename::NameTaken ? NameTaken
                          : justEncrypted                          ? HiddenNameTooLong
                                                                   : RestoredNameTooLong);
    });
    if (!renamed) {
        // The failure was reported with its line; the status stays the done text.
        outcome.kind = RowOutcome::Kind::NameKept;
    }
}

std::optional<BatchFiles::Rename> BatchRun::renameStrongFile(const QString& path, const QString& target,
                                                             RowOutcome& outcome, BatchFiles::FolderSyncs& folders)
{
    try {
        const BatchFiles::Rename renamed = BatchFiles::renameProcessedFile(path, target, FileFormat::Strong, &folders);
        if (renamed == BatchFiles::Rename::Done) {
            outcome.newPath = target;
        }
        return renamed;
    } catch (...) {
        // The content is encrypted; only the name could not be changed.
        keepName(outcome, QStringLiteral(" Name kept: ") + describe(std::current_exception()));
        return std::nullopt;
    }
}

void BatchRun::renameToRandomHidden(const QString& path, RowOutcome& outcome, BatchFiles::FolderSyncs& folders)
{
    // A random name is almost never taken; when it is, another one is drawn.
    for (int attempt = 0; attempt < HiddenNameAttempts; ++attempt) {
        const QString target = PathText::GetFilePath(path) + StrongFileCipher::randomHiddenName();
        const std::optional<BatchFiles::Rename> renamed = renameStrongFile(path, target, outcome, folders);
        if (!renamed || *renamed == BatchFiles::Rename::Done) {
            return;
        }
        if (*renamed == BatchFiles::Rename::NameTooLong) {
            // Every random name has the same length: another draw would fail the same way.
            keepName(outcome, HiddenNameTooLong);
            return;
        }
    }
    keepName(outcome, NameTaken);
}

void BatchRun::renameToMarkedName(const QString& path, const QString& target, RowOutcome& outcome,
                                  BatchFiles::FolderSyncs& folders)
{
    const std::optional<BatchFiles::Rename> renamed = renameStrongFile(path, target, outcome, folders);
    if (renamed == BatchFiles::Rename::NameTaken) {
        keepName(outcome, NameTaken);
    } else if (renamed == BatchFiles::Rename::NameTooLong) {
        keepName(outcome, MarkedNameTooLong);
    }
}

std::optional<QString> BatchRun::unmarkedName(const QString& path)
{
    const QString name = PathText::GetFileName(path);
    const QString& mark = StrongFileCipher::HiddenNameSuffix;
    if (name.size() <= mark.size() || !name.endsWith(mark, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    // "..qrx" would leave ".": such a file keeps its name.
    const QString plain = name.chopped(mark.size());
    return HiddenName::isPlainFileName(plain) ? std::optional(plain) : std::nullopt;
}

void BatchRun::noteEncrypted(GuardedProcedure& proc, const CipherResult& result, RowOutcome& outcome, bool show)
{
    if (proc.test(136, [&] { return result.done(); })) {
        outcome.kind = RowOutcome::Kind::Done;
        outcome.status = DoneEncrypting;
        if (show) {
            proc.step(144, [&] { showWritten(DoneEncrypting); });
        }
    } else if (proc.test(138, [&] { return result.message().isEmpty(); })) {
        // The window shows only the status, so this is where the user learns why.
        outcome.kind = RowOutcome::Kind::Failed;
        outcome.detail = result.reason;
        proc.step(140, [&] { outcome.status = withReason(EncryptFailed, result.reason); });
    } else {
        outcome.kind = RowOutcome::Kind::Refused;
        proc.step(142, [&] { outcome.status = result.message(); });
    }
}

void BatchRun::noteDecrypted(GuardedProcedure& proc, const CipherResult& result, RowOutcome& outcome,
                             const QString& doneText, bool show)
{
    if (proc.test(150, [&] { return result.done(); })) {
        outcome.kind = RowOutcome::Kind::Done;
        outcome.status = doneText;
        if (show) {
            proc.step(162, [&] { showWritten(doneText); });
        }
    } else if (proc.test(152, [&] { return result.message().isEmpty(); })) {
        outcome.kind = RowOutcome::Kind::Failed;
        outcome.detail = result.reason;
        proc.step(154, [&] { outcome.status = withReason(DecryptFailed, result.reason); });
    } else {
        outcome.kind = RowOutcome::Kind::Refused;
        proc.step(158, [&] { outcome.status = result.message(); });
    }
}

bool BatchRun::placeHeld(GuardedProcedure& proc, PendingReplacement& pending, BatchFiles::FolderSyncs& folders,
                         RowOutcome& row, bool alone, bool encrypting, const QString& doneText)
{
    const CipherResult placed = CipherResult::from(pending.complete());
    if (!placed.done()) {
        if (encrypting) {
            noteEncrypted(proc, placed, row, false);
        } else {
            noteDecrypted(proc, placed, row, doneText, false);
        }
        return false;
    }
    folders.addFolder(pending.folder());
    if (alone) {
        showWritten(pending.keptSourceName() ? DoneDecrypting + NameTaken : doneText);
    }
    return true;
}

void BatchRun::showWritten(const QString& doneText)
{
    m_shownStage = RowProgress::Stage::Written;
    m_sink.rowProgress(RowProgress{m_row, RowProgress::Stage::Written, 100, doneText});
}

qint64 BatchRun::percentOf(qint64 progress, qint64 progressMax)
{
    if (progressMax <= 0 || progress < 0) {
        return 0;
    }
    if (progress <= std::numeric_limits<qint64>::max() / 100) {
        // Exact: the quotient and the remainder decide the rounding, halves going to even.
        const qint64 scaled = progress * 100;
        qint64 quotient = scaled / progressMax;
        const qint64 remainder = scaled % progressMax;
        const qint64 rest = progressMax - remainder;
        if (remainder > rest || (remainder == rest && quotient % 2 != 0)) {
            ++quotient;
        }
        return quotient;
    }
    // Beyond 92 petabytes the product no longer fits; nearbyint rounds halves to even as well.
    return static_cast<qint64>(std::nearbyint(static_cast<long double>(progress) * 100.0L / progressMax));
}

void BatchRun::EN_EncryptProgress(qint64 Progress, qint64 ProgressMax)
{
    showProgress(RowProgress::Stage::Encrypting, Progress, ProgressMax);
}

void BatchRun::EN_DecryptProgress(qint64 Progress, qint64 ProgressMax)
{
    showProgress(RowProgress::Stage::Decrypting, Progress, ProgressMax);
}

void BatchRun::showProgress(RowProgress::Stage stage, qint64 progress, qint64 progressMax)
{
    // A gigabyte raises two million events: only integer arithmetic until the text really changes.
    if (progressMax <= 0 || m_row < 0) {
        return;
    }
    const qint64 percent = percentOf(progress, progressMax);
    if (stage == m_shownStage && percent == m_shownPercent) {
        return;
    }
    m_shownStage = stage;
    m_shownPercent = percent;
    const QString& prefix = stage == RowProgress::Stage::Encrypting ? EncryptingPrefix : DecryptingPrefix;
    try {
        m_sink.rowProgress(RowProgress{m_row, stage, percent, prefix + QString::number(percent) + u'%'});
    } catch (...) {
        // The handler runs inside the file cipher, which must never see a failure of the display.
    }
}
