#pragma once

#include "batch/batchsink.h"
#include "batch/batchsource.h"

#include <QElapsedTimer>
#include <QString>

#include <vector>

class clsBinaryEncryptor;
class ConsoleOutput;

// The command line's side of the batch run, as WindowBatchBridge is the window's: the rows are the
// files named on the command line (folders already expanded), held in memory; the mode, the name
// option and the password are fixed by the command.
//
// Every row's status is printed once through ConsoleOutput::fileOutcome, as "PATH: STATUS", when
// the run reports the row finished: a file that has its new content on the output stream, where a
// file that was renamed adds " New name: NAME" (renames stay in the file's folder); a refused or
// failed file, and one the run abandoned because of a stop, on the error stream. A failure's
// status already carries the file cipher's reason. When the output wants it (a terminal), the
// run's progress line is kept up to date: files and bytes done of the total, redrawn at most ten
// times a second. "No files added." and a refused password are failure lines; "Done." says nothing
// a status line has not said, so it is not printed. A failed step of the run is a failure line
// too (ConsoleErrorReporter's form), naming the file it concerns.
class ConsoleBatch final : public BatchSource, public BatchSink
{
public:
    enum class Mode { Encrypt, Decrypt };

    // The file cipher is not asked anything (the run writes its reasons into the statuses); the
    // parameter stays so that callers need not change.
    ConsoleBatch(Mode mode, bool hideNames, QString password, const clsBinaryEncryptor& encryptor,
                 ConsoleOutput& output);

    void addRow(const QString& path);

    int rowCount() const override;
    QString rowPath(int row) const override;
    bool encryptSelected() const override { return m_mode == Mode::Encrypt; }
    bool decryptSelected() const override { return m_mode == Mode::Decrypt; }
    // Names are hidden only when encrypting: decrypting restores hidden names whatever this says,
    // and with the option on it would hide the names of files that never had them hidden.
    bool nameOptionSelected() const override { return m_hideNames && m_mode == Mode::Encrypt; }
    QString passwordText() const override { return m_password; }
    // The command line refuses an empty password before the run, so this is never used.
    QString fallbackPassword() const override;
    bool strongSelected() const override { return m_strong; }
    void setStrong(bool strong) { m_strong = strong; }
    // Strong files whose key costs more than Quorrix's own are refused unless allowed.
    CostlyKeys costlyKeys() const override { return m_allowCostly ? CostlyKeys::Allow : CostlyKeys::Refuse; }
    void setAllowCostly(bool allow) { m_allowCostly = allow; }
    // A file whose new content is already in place still gets its new name before the run stops.
    bool renameBeforeStopping() const override { return m_renameBeforeStopping; }
    void setRenameBeforeStopping(bool rename) { m_renameBeforeStopping = rename; }

    void rowComing(const RowStart&) override {}
    void busyChanged(bool) override {}
    void rowStarted(const RowStart& start) override;
    void rowProgress(const RowProgress& progress) override;
    void rowFinished(const RowOutcome& outcome) override;
    void passwordRefused(PasswordRefusal reason) override;
    void errorReported(const RunError& error) override;
    void runFinished(RunEnd end) override;

    // The path of the row in hand, or of the last one; empty before the first row.
    QString currentPath() const;

    int failedRows() const { return m_failed; }
    // The run's failed steps reported.
    int reportCount() const { return m_reports; }

    static inline const QString StoppedStatus = QStringLiteral("Stopped; the file was left as it was.");

    // Redraws of the progress line are this far apart at least.
    static constexpr qint64 ProgressIntervalMs = 100;

private:
    void checkRow(int row) const;
    // The sizes of all rows' files, once, when the first row starts.
    void measureRows();
    void drawProgress();

    Mode m_mode;
    bool m_hideNames;
    QString m_password;
    ConsoleOutput& m_output;
    bool m_renameBeforeStopping = true;
    bool m_strong = false;
    bool m_allowCostly = false;

    std::vector<QString> m_rows;
    // -1 before the first row.
    int m_current = -1;
    int m_failed = 0;
    int m_reports = 0;

    // The progress line's figures; the sizes are measured only when the line is shown.
    std::vector<qint64> m_sizes;
    bool m_measured = false;
    int m_filesDone = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesDone = 0;   // of the files finished
    qint64 m_bytesInHand = 0; // of the file in hand, as far as its cipher has come
    QElapsedTimer m_runTime;
    QElapsedTimer m_sinceDrawn;
};
