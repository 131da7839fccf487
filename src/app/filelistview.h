#pragma once

#include <QTreeView>

class QMimeData;

// The file list's view: a two-column report. It turns the toolkit's mouse, key and drag events
// into the window's list handlers (row click, button press, move, release, Delete key,
// double-click, drag over and drop) and does not start drag transfers of its own rows.
class FileListView : public QTreeView
{
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    // Which edge band of the visible rows a viewport position lies in.
    enum class Band { None, Top, Bottom };
    Band bandAt(const QPoint& viewportPos) const;

signals:
    void itemClick(const QModelIndex& index);
    void mouseDown(Qt::MouseButton button);
    void mouseMove(const QPoint& viewportPos, Qt::MouseButtons buttons);
    void mouseUp(Qt::MouseButton button);
    void keyDown(int key);
    void dblClick();
    // The handler sets accepted to false to refuse the drag.
    void dragOver(const QMimeData* data, bool& accepted);
    void dragDrop(const QMimeData* data);
    // Ctrl+Up (-1) or Ctrl+Down (+1) on the list.
    void moveRowRequested(int step);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Asks the window whether it takes the drag, and accepts it as a copy or refuses it.
    bool offerDrag(QDropEvent* event);
};
