#pragma once

#include <QTreeWidget>

// A tree whose top-level rows the user reorders by dragging; it moves the
// row itself and reports the move instead of letting the view move data.
class QDragTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit QDragTreeWidget(QWidget* parent = nullptr);

signals:
    void itemMoved(int from, int to);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QTreeWidgetItem* draggedItem = nullptr; // not owned; the tree owns its items
};
