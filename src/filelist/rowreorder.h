#pragma once

#include <QObject>

class FileListModel;

// The reorder gesture of the file list, without the widgets: click a row, hold any mouse button and move
// over the list, and each row the pointer comes over exchanges its path with the dragged one, so the
// dragged path travels with the pointer. Only paths move; the status texts and the rows themselves stay.
//
// The window drives it from its list's events and applies what it answers:
// - itemClick: call when a row is pressed, after the view has selected it (the view's pressed signal),
//   so that the dragged row is known before the first move with the button held. Answers the list
//   pointer to show (the drag icon; keep the normal pointer when "drag.ico" cannot be read). The window
//   also keeps the view's own drag-and-drop of rows off, so pulling a row reorders instead of exporting.
// - mouseDown / mouseUp: any button. mouseUp answers the list pointer to show (the arrow).
// - mouseMove: first the window does its hover reset (its pointer back to the default unless it is
//   busy), on every move, dragging or not; then it calls mouseMove with the row under the pointer and
//   the scroll band the pointer is in, selects the row it answers and scrolls the row it answers into view.
//
// The scroll band replaces fixed screen heights: the pointer is in the top band when it lies within about
// one row's height of the top of the list's viewport (or above it), in the bottom band likewise at the
// bottom, so the list scrolls wherever the window stands on the screen.
//
// The dragged row follows the list: rows removed above it shift it, and once it is removed (Delete key,
// double-click, "Clear List") it is none until the next row click.
class RowReorder : public QObject
{
    Q_OBJECT

public:
    // The list's own pointer shapes, by their values.
    enum class ListPointer { Arrow = 1, DragIcon = 99 };
    enum class ScrollBand { None, Top, Bottom };

    struct MoveResult
    {
        bool exchanged = false;
        int selectRow = -1;   // the row to make the selected one, or -1
        int scrollToRow = -1; // the row to scroll just into view, or -1
    };

    explicit RowReorder(FileListModel& model, QObject* parent = nullptr);

    // selectedRow: the list's selected row after the click (0-based), or -1 for none.
    ListPointer itemClick(int selectedRow);
    void mouseDown();
    // hitRow: the row under the pointer (0-based), or -1 over empty space.
    MoveResult mouseMove(int hitRow, ScrollBand band);
    ListPointer mouseUp();
    // The keyboard's form of one step of the gesture: the path of a row trades places with its
    // neighbour's (step -1 the row above, +1 the row below); statuses stay. Answers the row now
    // holding the moved path, or -1 when there is no such neighbour.
    int moveRow(int row, int step);

    bool dragActive() const { return m_dragActive; }
    // The row holding the dragged path, or -1.
    int dragRow() const { return m_dragRow; }

private:
    void rowsAboutToBeRemoved(int first, int last);
    void rowsInserted(int first, int last);

    FileListModel& m_model;
    bool m_dragActive = false;
    int m_dragRow = -1;
};
