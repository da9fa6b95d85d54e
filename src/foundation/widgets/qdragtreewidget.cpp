#include "foundation/widgets/qdragtreewidget.h"

#include <QDropEvent>

QDragTreeWidget::QDragTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void QDragTreeWidget::dragEnterEvent(QDragEnterEvent* e)
{
    draggedItem = currentItem();
    QTreeWidget::dragEnterEvent(e);
}

void QDragTreeWidget::dropEvent(QDropEvent* e)
{
    // The drop is never accepted as a move: the view would then delete the
    // dragged rows at its end, after we have already moved them here.
    e->setDropAction(Qt::IgnoreAction);
    e->ignore();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();

    const QModelIndex target = indexAt(e->pos());
    if (!target.isValid())
        return;
    QTreeWidgetItem* dragged = draggedItem;
    draggedItem = nullptr;
    if (!dragged || dragged->parent())
        return;
    const int from = indexOfTopLevelItem(dragged);
    const int to = target.row();
    if (from < 0 || from == to)
        return;
    takeTopLevelItem(from);
    insertTopLevelItem(to, dragged);
    emit itemMoved(from, to);
}
