/*
 * Lets the file list be reordered by dragging: it remembers which row holds the dragged path, and
 * each move over another row swaps that row's path with the dragged one. Model signals keep the
 * remembered row correct when rows are removed or inserted, and a model reset forgets it.
 */
#include "filelist/rowreorder.h"

#include "filelist/filelistmodel.h"

RowReorder::RowReorder(FileListModel& model, QObject* parent)
    : QObject(parent)
    , m_model(model)
{
    // The dragged row is a reference to a row, not a number: it follows removals and insertions, and a
    // reset forgets it.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { rowsAboutToBeRemoved(first, last); });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsInserted(first, last); });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { m_dragRow = -1; });
}

RowReorder::ListPointer RowReorder::itemClick(int selectedRow)
{
    // A selection outside the list leaves no dragged row, so later moves do nothing until a valid
    // row is clicked; the drag icon is answered either way.
    m_dragRow = selectedRow >= 0 && selectedRow < m_model.count() ? selectedRow : -1;
    return ListPointer::DragIcon;
}

void RowReorder::mouseDown()
{
    m_dragActive = true;
}

RowReorder::MoveResult RowReorder::mouseMove(int hitRow, ScrollBand band)
{
    MoveResult result;
    if (!m_dragActive) {
        return result;
    }
    const int count = m_model.count();
    if (hitRow < 0 || hitRow >= count || m_dragRow < 0) {
        return result;
    }
    // Rows with equal paths would swap to no visible effect, so the drag row stays where it is.
    if (m_model.text(hitRow) == m_model.text(m_dragRow)) {
        return result;
    }

    m_model.swapTexts(m_dragRow, hitRow);
    // The dragged path now sits in the hit row, so the drag row follows it there.
    m_dragRow = hitRow;
    result.exchanged = true;
    result.selectRow = hitRow;
    // Asks the window to scroll to the neighbour beyond the hit row on the band's side, only when
    // that neighbour exists: for example, hitRow 0 in the top band gives no scroll row.
    if (band == ScrollBand::Top && hitRow - 1 >= 0) {
        result.scrollToRow = hitRow - 1;
    } else if (band == ScrollBand::Bottom && hitRow + 1 < count) {
        result.scrollToRow = hitRow + 1;
    }
    return result;
}

RowReorder::ListPointer RowReorder::mouseUp()
{
    m_dragActive = false;
    return ListPointer::Arrow;
}

int RowReorder::moveRow(int row, int step)
{
    const int target = row + step;
    if (row < 0 || row >= m_model.count() || target < 0 || target >= m_model.count() || target == row) {
        return -1;
    }
    m_model.swapTexts(row, target);
    // A dragged path that moved keeps being the dragged one.
    if (m_dragRow == row) {
        m_dragRow = target;
    } else if (m_dragRow == target) {
        m_dragRow = row;
    }
    return target;
}

void RowReorder::rowsAboutToBeRemoved(int first, int last)
{
    if (m_dragRow < first) {
        return;
    }
    // For example, with the drag row at 7 and rows 2..4 removed, it becomes 7 - 3 = 4; a drag row
    // of 3 was itself removed and becomes -1.
    m_dragRow = m_dragRow <= last ? -1 : m_dragRow - (last - first + 1);
}

void RowReorder::rowsInserted(int first, int last)
{
    // A row inserted at the drag row's position or above pushes it down: with the drag row at 2
    // and rows 2..3 inserted, it becomes 4.
    if (m_dragRow >= first) {
        m_dragRow += last - first + 1;
    }
}
