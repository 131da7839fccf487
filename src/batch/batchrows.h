#pragma once

#include <QString>

// The rows of the file list as the batch run sees them: numbered from 1, the path in the first
// column and the status text in the second. The run reads each row's path when it reaches the row,
// so rows may be added, removed or reordered while it yields.
//
// A row number that does not exist (beyond the current end) fails by throwing (failStatement or any
// std::exception), so the run reports it as the failed statement and moves on.
class BatchRows
{
public:
    virtual ~BatchRows() = default;

    // The number of rows now in the list.
    virtual int rowCount() const = 0;
    // The path of row i (1-based).
    virtual QString rowText(int row) const = 0;
    // The status text of row i (1-based).
    virtual QString rowStatus(int row) const = 0;

    // Makes row i the current item: the row that the progress texts and status texts go to until the
    // next call. The window keeps it as a persistent index, so the texts follow the row if rows are
    // reordered or removed.
    virtual void setCurrentItem(int row) = 0;
    // Writes the current item's status text. Does nothing when there is no current item any more
    // (its row was removed); it must not throw for that, since the progress handlers call it.
    virtual void setCurrentItemStatus(const QString& status) = 0;
    // Writes the current item's path after its file was renamed, so the row follows its file (a run
    // right after finds it under its new name). Does nothing when there is no current item any more.
    virtual void setCurrentItemPath(const QString& path) = 0;
};
