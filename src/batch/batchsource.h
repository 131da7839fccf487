#pragma once

#include <QString>
#include <QtGlobal>

// Where the batch run takes its rows and choices from: the window's list and controls, or the
// command line's files and options. Rows are numbered from 0. The run reads a row's path when it
// reaches the row, so rows may be added, removed or reordered while it yields; the mode, the format,
// the name option and the password are read once, when the run starts.
class BatchSource
{
public:
    virtual ~BatchSource() = default;

    // The number of rows now in the list.
    virtual int rowCount() const = 0;
    // The path of a row. A row that does not exist (any more) fails by throwing (failStatement or
    // any std::exception), so the run reports it as the failed step and moves on.
    virtual QString rowPath(int row) const = 0;

    // Option1, "Encrypt".
    virtual bool encryptSelected() const = 0;
    // Option2, "Decrypt".
    virtual bool decryptSelected() const = 0;
    // Option4, "Encrypt contents of files and filename".
    virtual bool nameOptionSelected() const = 0;
    // The text of the password box Text1.
    virtual QString passwordText() const = 0;
    // The password used when the password box is empty (BatchRun::FallbackPassword unless the
    // user's settings name another).
    virtual QString fallbackPassword() const = 0;
    // "Strong encryption": files are encrypted in the authenticated format instead of the classic
    // one. Decrypting takes either format whatever this says. Read once, when the run starts.
    virtual bool strongSelected() const = 0;

    // What the run does with a strong file whose key would cost more to derive than Quorrix's own
    // (the file names the cost, and a file made to hurt can name a lot): ask once per run (the
    // window), derive it (the command line when allowed), or refuse the file. Read when such a
    // file first comes.
    enum class CostlyKeys { Ask, Allow, Refuse };
    virtual CostlyKeys costlyKeys() const { return CostlyKeys::Ask; }
    // What one such key costs, as the question names it: memory, passes, and roughly how long it
    // takes to derive here.
    struct KeyCost
    {
        qint64 mebibytes = 0;
        quint32 passes = 0;
        qint64 seconds = 0;
    };
    // The question of CostlyKeys::Ask, before the first such key of a run (the window asks the
    // user, BatchRun::costlyKeyQuestion words it): true derives such keys in this run, false
    // leaves those files as they were.
    virtual bool deriveCostlyKeys(const KeyCost&) { return false; }

    // When a yield asks to stop while a file's new content is in place and only its new name is
    // left, true gives the file its name before the run stops (the command line: stopping between
    // the two would leave an encrypted file under its plain name, safe but not hidden); false
    // stops at once (the window, which is closing).
    virtual bool renameBeforeStopping() const = 0;
};
