#pragma once

#include <QString>

// A row the run comes to: its number (from 0), the number of rows in the list at that moment and
// the path read from the row.
struct RowStart
{
    int row = 0;
    int rowCount = 0;
    QString path;
};

// A text the row shows while its file is in hand.
struct RowProgress
{
    enum class Stage {
        Encrypting, // the file cipher's progress: "Encrypting..NN%"
        Decrypting, // "Decrypting..NN%"
        Written,    // the new content is in place ("Done Encrypting."); only the new name may be left
    };

    int row = 0;
    Stage stage = Stage::Encrypting;
    // The whole percentage while encrypting or decrypting.
    qint64 percent = 0;
    QString status;
};

// What became of a row's file.
struct RowOutcome
{
    enum class Kind {
        Done,         // new content, and the new name when one was asked for
        NameKept,     // new content under the name the file had; the status or an error report says why
        Refused,      // not a file the mode takes (already encrypted, not encrypted, wrong password)
        Failed,       // the file could not be processed; detail holds the reason
        Stopped,      // the program is stopping; the file was left exactly as it was
        NotProcessed, // neither mode was selected
    };

    int row = 0;
    // The path the row had when the run came to it.
    QString path;
    // Where the file is now when the run renamed it; empty otherwise.
    QString newPath;
    Kind kind = Kind::Done;
    // The row's status text, exactly as the window shows it; empty for Stopped and NotProcessed.
    QString status;
    // The reason of a failure, or why the name was kept; empty otherwise.
    QString detail;

    // The file has its new content.
    bool succeeded() const { return kind == Kind::Done || kind == Kind::NameKept; }
};

// A numbered step of the run that failed, and the row it concerns.
struct RunError
{
    QString procedureId;
    int line = 0;
    QString description;
    // The row (its number at its rowStarted) and the path the run read from it; -1 and empty for
    // a step of the run as a whole. The path is empty too when the row could not be read.
    int row = -1;
    QString path;
};

// Where the batch run reports what it does, in order: for every row, rowComing before the row's
// yield, then (when the row is still there) rowStarted, any number of rowProgress and one
// rowFinished; busyChanged around the rows; runFinished once at the end of a run that started.
// Rows of small files are finished in groups: their rowFinished comes, in row order, when their
// group is committed, after later rows have started; a sink finds the row by RowOutcome::row, the
// number it had at its rowStarted (rowProgress is always for the row started last).
// The window and the command line are two sinks of the same events, and each decides how to show
// them: the window opens its boxes, the command line prints lines. A throw from rowComing,
// busyChanged, rowStarted, passwordRefused or runFinished(Completed or NoFiles) is reported as the
// failed step; what rowProgress (called inside the file cipher), rowFinished and errorReported
// throw is dropped.
class BatchSink
{
public:
    enum class RunEnd {
        Completed, // every row was visited: the window says "Done."
        NoFiles,   // the list was empty: "No files added."
        Closed,    // a yield said that the program is closing
        Refused,   // passwordRefused said why; no row was touched
    };
    // Why the password was refused before any row (BatchRun::refusalText words each).
    enum class PasswordRefusal {
        NotText,         // half of a surrogate pair
        TooLong,         // more than BatchRun::MaxPasswordBytes of UTF-8
        OutsideCodePage, // encrypting in the classic format, with characters Windows-1252 lacks
        StrongPasswordMissing, // encrypting in the strong format with an empty password
    };

    virtual ~BatchSink() = default;

    // The run is about to yield before the row: the window's bar shows which row is in hand.
    virtual void rowComing(const RowStart& start) = 0;
    // The busy state (the window's hourglass) is taken before the first row's work and released
    // when the run ends, also when it is closing.
    virtual void busyChanged(bool busy) = 0;
    // The row's texts go to this row from now on; the window follows the row if rows move.
    virtual void rowStarted(const RowStart& start) = 0;
    virtual void rowProgress(const RowProgress& progress) = 0;
    virtual void rowFinished(const RowOutcome& outcome) = 0;
    // Comes before runFinished(Refused).
    virtual void passwordRefused(PasswordRefusal reason) = 0;
    // A step failed and the run goes on. A failure of a row in hand comes while the row is in
    // hand; one of a grouped row found at its group's commit comes right after that row's
    // rowFinished, so the row's status is known when the failure is shown.
    virtual void errorReported(const RunError& error) = 0;
    virtual void runFinished(RunEnd end) = 0;
};
