#pragma once

#include "batch/batchbusystate.h"
#include "batch/batchoptions.h"
#include "batch/batchprogressbar.h"
#include "batch/batchrows.h"

#include <QString>

#include <cstdio>
#include <vector>

class clsBinaryEncryptor;

// What the batch run reads from and writes to the command line, as WindowBatchBridge does for the
// window: the rows are the files named on the command line (folders already expanded), held in
// memory; the mode, the name option and the password are fixed by the command; the bar and the
// busy state show nothing.
//
// Every row's status is printed once, as "PATH: STATUS", as soon as it is final: when the run
// moves on to the next row or ends; a file that was renamed adds " New name: NAME" (renames stay
// in the file's folder). A failure's status already carries the file cipher's reason. The
// "Encrypting..NN%" texts are shown only on a terminal, on one line that the status line then
// replaces.
class ConsoleBatch final : public BatchRows, public BatchOptions, public BatchProgressBar, public BatchBusyState
{
public:
    enum class Mode { Encrypt, Decrypt };

    // The file cipher is not asked anything any more (the run writes its reasons into the
    // statuses); the parameter stays so that callers need not change.
    ConsoleBatch(Mode mode, bool hideNames, QString password, const clsBinaryEncryptor& encryptor, FILE* out = stdout);

    void addRow(const QString& path);

    int rowCount() const override;
    QString rowText(int row) const override;
    QString rowStatus(int row) const override;
    void setCurrentItem(int row) override;
    void setCurrentItemStatus(const QString& status) override;
    void setCurrentItemPath(const QString& path) override;

    bool encryptSelected() const override { return m_mode == Mode::Encrypt; }
    bool decryptSelected() const override { return m_mode == Mode::Decrypt; }
    // Names are hidden only when encrypting: decrypting restores hidden names whatever this says,
    // and with the option on it would hide the names of files that never had them hidden.
    bool nameOptionSelected() const override { return m_hideNames && m_mode == Mode::Encrypt; }
    QString passwordText() const override { return m_password; }

    void setBarValue(double value) override;
    void setBarText(const QString& text) override;

    void beginBusy() override {}
    void endBusy() override {}

    // Prints the status line of the row in hand if that is still due. After a run that was
    // stopped, a row whose file was abandoned says so.
    void finish(bool stopped);

    // True between a file's done status and the start of the next row: its new content is in
    // place and only its rename is left.
    bool renamePending() const { return m_renamePending; }
    // The path of the row in hand; empty before the first row.
    QString currentPath() const;

    int succeededRows() const { return m_succeeded; }
    int failedRows() const { return m_failed; }

    static bool isSuccess(const QString& status);
    static inline const QString StoppedStatus = QStringLiteral("Stopped; the file was left as it was.");
    static inline const QString NewNamePrefix = QStringLiteral(" New name: ");

private:
    struct Row
    {
        QString path;
        QString status;
        // Where the file is now, when the run renamed it.
        QString renamedTo;
    };

    void checkRow(int row) const;
    static bool isProgress(const QString& status);
    void settle();
    void printLine(const QString& text);

    Mode m_mode;
    bool m_hideNames;
    QString m_password;
    FILE* m_out;
    bool m_toTerminal;
    bool m_progressShown = false;

    std::vector<Row> m_rows;
    // 1-based; 0 before the first row.
    int m_current = 0;
    bool m_currentPrinted = true;
    bool m_renamePending = false;
    int m_succeeded = 0;
    int m_failed = 0;
};
