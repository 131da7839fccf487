#include "batch/batchrun.h"

#include "batch/batchbusystate.h"
#include "batch/batchfiles.h"
#include "batch/batchoptions.h"
#include "batch/batchprogressbar.h"
#include "batch/batchrows.h"
#include "batch/hiddenname.h"
#include "common/dialogservice.h"
#include "common/errorreporter.h"
#include "common/guardedprocedure.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/codepage.h"
#include "engine/modcrypt.h"

#include <QScopeGuard>
#include <QStringList>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <optional>

using modCrypt::Crypt;
using modCrypt::CryptKey;
using modCrypt::CryptSeed;

BatchRun::BatchRun(BatchRows& rows, BatchOptions& options, BatchProgressBar& bar, BatchBusyState& busy,
                   Yielder& yielder, DialogService& dialogs, ErrorReporter& reporter, clsBinaryEncryptor& encryptor,
                   QObject* parent)
    : QObject(parent)
    , m_rows(rows)
    , m_options(options)
    , m_bar(bar)
    , m_busy(busy)
    , m_yielder(yielder)
    , m_dialogs(dialogs)
    , m_reporter(reporter)
    , m_encryptor(encryptor)
{
}

BatchRun::~BatchRun() = default;

BatchRun::Outcome BatchRun::start()
{
    if (m_running) {
        return Outcome::AlreadyRunning;
    }
    m_running = true;
    // However the run ends (closing included), it lets go of the busy state it holds.
    const auto release = qScopeGuard([this] {
        if (m_busyHeld) {
            m_busyHeld = false;
            try {
                m_busy.endBusy();
            } catch (...) {
                // Nothing is left to report to: the program is closing.
            }
        }
        m_running = false;
    });

    GuardedProcedure proc(m_reporter, ProcedureId);

    if (proc.test(100, [&] { return m_rows.rowCount() == 0; })) {
        proc.step(100, [&] {
            m_dialogs.messageBox(NoFilesMessage, QString(), DialogService::Buttons::Ok, DialogService::Icon::None);
        });
        return Outcome::NoFiles;
    }

    // The password is read once: typing during the run changes nothing for the rows that follow.
    QString password;
    QString keyText;
    if (proc.test(102, [&] {
            password = m_options.passwordText();
            return password.isEmpty();
        })) {
        proc.step(104, [&] { keyText = Crypt(QStringLiteral("E"), CryptKey, FallbackPassword, CryptSeed); });
    } else {
        proc.step(106, [&] { keyText = Crypt(QStringLiteral("E"), CryptKey, password, CryptSeed); });
    }
    // The classic format keeps one Windows-1252 byte per password character; any other character
    // would become "?". Such a password encrypts nothing, before any file is touched.
    if (m_options.encryptSelected() && !CodePage::canEncode(password)) {
        proc.step(106, [&] {
            m_dialogs.messageBox(PasswordOutsideCodePage, QString(), DialogService::Buttons::Ok,
                                 DialogService::Icon::Warning);
        });
        return Outcome::Refused;
    }

    // Rows added during the run come after this count and are not part of it.
    int count = 0;
    proc.step(108, [&] { count = m_rows.rowCount(); });
    for (int row = 1; row <= count; ++row) {
        if (processRow(proc, row, keyText) == RowResult::Stop) {
            return Outcome::Closed;
        }
    }

    if (m_busyHeld) {
        m_busyHeld = false;
        proc.step(180, [&] { m_busy.endBusy(); });
    }
    proc.step(182, [&] { m_bar.setBarValue(0.0); });
    proc.step(184, [&] { m_bar.setBarText(IdleBarText); });
    proc.step(186, [&] {
        m_dialogs.messageBox(DoneMessage, QString(), DialogService::Buttons::Ok, DialogService::Icon::None);
    });
    return Outcome::Completed;
}

BatchRun::RowResult BatchRun::processRow(GuardedProcedure& proc, int row, const QString& keyText)
{
    QString path;
    // A row removed during an earlier yield is reported and skipped; going on with a stale or empty
    // path would process another row's file a second time.
    if (!proc.step(110, [&] { path = m_rows.rowText(row); })) {
        return RowResult::Next;
    }
    proc.step(112, [&] {
        const int now = m_rows.rowCount();
        if (now <= 0) {
            failStatement(QStringLiteral("Division by zero"));
        }
        m_bar.setBarValue(row * 100.0 / now);
    });
    const QString fileName = GetFileName(path);
    proc.step(114, [&] { m_bar.setBarText(ProcessingPrefix + fileName); });
    bool goOn = true;
    proc.step(116, [&] { goOn = m_yielder.yieldToEvents(); });
    if (!goOn) {
        return RowResult::Stop;
    }
    if (!m_busyHeld) {
        proc.step(118, [&] {
            m_busy.beginBusy();
            m_busyHeld = true;
        });
    }

    // 120: the failed flag, the message text and the name suffix start clear for every file.
    bool failed = false;
    bool succeeded = false;
    QString doneText;
    QString message;
    QString suffix;
    QStringList parts;
    if (proc.test(122, [&] { return fileName.contains(u'_'); })) {
        proc.step(124, [&] { parts = fileName.split(u'_'); });
        proc.step(126, [&] { suffix = parts.last(); });
    }

    // A row removed during the yield above is not processed: its texts would land on another row.
    if (!proc.step(128, [&] { m_rows.setCurrentItem(row); })) {
        return RowResult::Next;
    }
    m_shownKind = ProgressKind::None;

    bool cancelled = false;
    bool encrypted = false;
    if (proc.test(130, [&] { return m_options.encryptSelected(); })) {
        bool ok = false;
        proc.step(134, [&] {
            ok = m_encryptor.EncryptFile(path, path, keyText, message);
            cancelled = m_encryptor.lastCallCancelled();
        });
        if (cancelled) {
            return RowResult::Stop;
        }
        if (proc.test(136, [&] { return ok; })) {
            succeeded = true;
            encrypted = true;
            doneText = DoneEncrypting;
            proc.step(144, [&] { writeStatus(DoneEncrypting); });
        } else if (proc.test(138, [&] { return message.isEmpty(); })) {
            failed = true;
            proc.step(140, [&] { writeStatus(withReason(EncryptFailed)); });
        } else {
            failed = true;
            proc.step(142, [&] { writeStatus(message); });
        }
    } else if (proc.test(146, [&] { return m_options.decryptSelected(); })) {
        // A hidden name that will be restored: the content goes straight into a new file under the
        // restored name, so plain bytes never sit under the hidden name.
        if (suffix.toLower() == HiddenName::Suffix && !parts.isEmpty()) {
            if (const std::optional<QString> name = HiddenName::restore(parts.first())) {
                return decryptHiddenName(proc, path, GetFilePath(path) + *name, keyText);
            }
        }
        bool ok = false;
        proc.step(148, [&] {
            ok = m_encryptor.DecryptFile(path, path, keyText, message);
            cancelled = m_encryptor.lastCallCancelled();
        });
        if (cancelled) {
            return RowResult::Stop;
        }
        succeeded = writeDecryptStatus(proc, ok, message);
        failed = !succeeded;
        if (succeeded) {
            doneText = DoneDecrypting;
        }
    }

    // Only a file whose content was just rewritten is renamed: not after a failure, and not when
    // neither mode was selected.
    if (!proc.test(164, [&] { return succeeded && !failed; })) {
        return RowResult::Next;
    }
    std::optional<QString> target;
    goOn = true;
    int renameLine = 0;
    if (proc.test(166, [&] { return suffix.toLower() == HiddenName::Suffix; })) {
        // Here only while encrypting (or when the name is not one this program hid): a hidden name
        // being decrypted took the way above.
        proc.step(168, [&] {
            const std::optional<QString> name = HiddenName::restore(parts.first());
            if (!name) {
                writeStatus(doneText + NameNotHiddenByUs);
                return;
            }
            target = GetFilePath(path) + *name;
            goOn = m_yielder.yieldToEvents();
        });
        renameLine = 170;
    } else if (proc.test(172, [&] { return m_options.nameOptionSelected(); })) {
        proc.step(174, [&] {
            const std::optional<QString> hex = HiddenName::hide(fileName);
            if (!hex) {
                writeStatus(doneText + NameCannotBeHidden);
                return;
            }
            target = GetFilePath(path) + *hex + HiddenName::AppendedSuffix;
            goOn = m_yielder.yieldToEvents();
        });
        renameLine = 176;
    }
    if (!goOn) {
        return RowResult::Stop;
    }
    if (target) {
        return renameProcessed(proc, renameLine, path, *target, doneText, encrypted);
    }
    return RowResult::Next;
}

BatchRun::RowResult BatchRun::renameProcessed(GuardedProcedure& proc, int line, const QString& path,
                                              const QString& target, const QString& doneText, bool justEncrypted)
{
    proc.step(line, [&] {
        if (BatchFiles::renameProcessedFile(path, target, justEncrypted) == BatchFiles::Rename::NameTaken) {
            writeStatus(doneText + NameTaken);
        } else {
            m_rows.setCurrentItemPath(target);
        }
    });
    return RowResult::Next;
}

BatchRun::RowResult BatchRun::decryptHiddenName(GuardedProcedure& proc, const QString& path,
                                                const QString& restoredPath, const QString& keyText)
{
    // First, without writing anything, whether the file would decrypt: a refusal or a failure
    // leaves both names alone.
    QString message;
    bool accepted = false;
    proc.step(148, [&] { accepted = m_encryptor.CheckDecrypt(path, keyText, message); });
    if (!accepted) {
        writeDecryptStatus(proc, false, message);
        return RowResult::Next;
    }

    // The yield that comes before every rename, then the facts of the encrypted file, so that it is
    // removed only while it is still the one that was decrypted.
    bool goOn = true;
    std::optional<struct stat> before;
    bool nameTaken = false;
    bool toRestoredName = false;
    proc.step(168, [&] {
        goOn = m_yielder.yieldToEvents();
        if (!goOn) {
            return;
        }
        before = BatchFiles::factsOf(path);
        nameTaken = BatchFiles::nameTaken(restoredPath);
        // A read-only file goes the in-place way too, where the file cipher refuses it as it
        // refuses every read-only file.
        toRestoredName = !nameTaken && before && S_ISREG(before->st_mode) && (before->st_mode & S_IWUSR) != 0;
    });
    if (!goOn) {
        return RowResult::Stop;
    }

    bool ok = false;
    bool cancelled = false;
    proc.step(148, [&] {
        if (toRestoredName) {
            // The new file takes the encrypted file's owner, group, mode and attributes.
            ok = m_encryptor.DecryptFile(path, restoredPath, keyText, message);
        } else {
            ok = m_encryptor.DecryptFile(path, path, keyText, message);
        }
        cancelled = m_encryptor.lastCallCancelled();
    });
    if (cancelled) {
        return RowResult::Stop;
    }
    if (!writeDecryptStatus(proc, ok, message, nameTaken ? DoneDecrypting + NameTaken : DoneDecrypting)) {
        return RowResult::Next;
    }
    if (!toRestoredName) {
        // Decrypted in place: when the restored name was free after all, the file takes it now.
        return nameTaken ? RowResult::Next : renameProcessed(proc, 170, path, restoredPath, DoneDecrypting, false);
    }
    proc.step(170, [&] {
        m_rows.setCurrentItemPath(restoredPath);
        BatchFiles::removeDecryptedSource(path, *before);
    });
    return RowResult::Next;
}

bool BatchRun::writeDecryptStatus(GuardedProcedure& proc, bool ok, const QString& message, const QString& doneText)
{
    if (proc.test(150, [&] { return ok; })) {
        proc.step(162, [&] { writeStatus(doneText); });
        return true;
    }
    if (proc.test(152, [&] { return message.isEmpty(); })) {
        proc.step(154, [&] { writeStatus(withReason(DecryptFailed)); });
    } else {
        proc.step(158, [&] { writeStatus(message); });
    }
    return false;
}

QString BatchRun::withReason(const QString& failureText) const
{
    // The window shows only the status, so this is where the user learns why.
    const QString reason = m_encryptor.lastFailure();
    return reason.isEmpty() ? failureText : failureText + QStringLiteral(": ") + reason;
}

void BatchRun::writeStatus(const QString& status)
{
    m_shownKind = ProgressKind::None;
    m_rows.setCurrentItemStatus(status);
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
    showProgress(ProgressKind::Encrypting, Progress, ProgressMax);
}

void BatchRun::EN_DecryptProgress(qint64 Progress, qint64 ProgressMax)
{
    showProgress(ProgressKind::Decrypting, Progress, ProgressMax);
}

void BatchRun::showProgress(ProgressKind kind, qint64 progress, qint64 progressMax)
{
    // A gigabyte raises two million events: only integer arithmetic until the text really changes.
    if (progressMax <= 0) {
        return;
    }
    const qint64 percent = percentOf(progress, progressMax);
    if (kind == m_shownKind && percent == m_shownPercent) {
        return;
    }
    m_shownKind = kind;
    m_shownPercent = percent;
    const QString& prefix = kind == ProgressKind::Encrypting ? EncryptingPrefix : DecryptingPrefix;
    try {
        m_rows.setCurrentItemStatus(prefix + QString::number(percent) + u'%');
    } catch (...) {
        // The handler runs inside the file cipher, which must never see a failure of the display.
    }
}
