#pragma once

#include <QList>
#include <QVector>

#include "undo/undonode.h"

class Shape;

// Replaces the main window's selection, keeping the former one to restore.
class UndoChangeSelection : public UndoNode
{
public:
    explicit UndoChangeSelection(const QVector<Shape*>& shapes);
    explicit UndoChangeSelection(const QList<Shape*>& shapes);
    explicit UndoChangeSelection(Shape* shape);
    ~UndoChangeSelection() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    QVector<Shape*> newSelection;
    QVector<Shape*> oldSelection;
};
