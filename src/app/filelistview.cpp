#include "app/filelistview.h"

#include "app/showntext.h"
#include "filelist/filelistmodel.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// Shows each status in the window's language; the list keeps the texts as the run gave them.
class StatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == FileListModel::ProgressColumn) {
            option->text = ShownText::status(option->text);
        }
    }
};

} // namespace

FileListView::FileListView(QWidget* parent)
    : QTreeView(parent)
{
    setItemDelegate(new StatusDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Pulling a row reorders the list; it never starts a transfer to other programs.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setMouseTracking(true);
    // The status column reaches to the list's right edge, so no status is cut short beside empty room.
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

FileListView::Band FileListView::bandAt(const QPoint& viewportPos) const
{
    const int rowHeight = qMax(1, sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height());
    if (viewportPos.y() < rowHeight) {
        return Band::Top;
    }
    if (viewportPos.y() >= viewport()->height() - rowHeight) {
        return Band::Bottom;
    }
    return Band::None;
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    // The view selects the pressed row first, so that the row click names it.
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        emit itemClick(index);
    }
    emit mouseDown(event->button());
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    // With a button held the window's reorder gesture owns the move; the view's own
    // drag-selection and auto-scroll would fight it.
    if (event->buttons() == Qt::NoButton) {
        QTreeView::mouseMoveEvent(event);
    }
    emit mouseMove(event->position().toPoint(), event->buttons());
}

void FileListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    emit mouseUp(event->button());
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit dblClick();
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        emit moveRowRequested(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        emit keyDown(event->key());
        event->accept();
        return;
    }
    emit keyDown(event->key());
    QTreeView::keyPressEvent(event);
}

bool FileListView::offerDrag(QDropEvent* event)
{
    bool accepted = true;
    emit dragOver(event->mimeData(), accepted);
    // A drop is only ever a copy: a file manager deletes the originals after a move. A source
    // that offers no copy at all is refused rather than told a move took place.
    if (accepted && (event->possibleActions() & Qt::CopyAction)) {
        if (event->proposedAction() == Qt::CopyAction) {
            event->acceptProposedAction();
        } else {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
        return true;
    }
    event->ignore();
    return false;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    offerDrag(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    offerDrag(event);
}

void FileListView::dropEvent(QDropEvent* event)
{
    if (offerDrag(event)) {
        emit dragDrop(event->mimeData());
    }
}
