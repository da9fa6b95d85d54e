#pragma once

#include <QMap>
#include <QVector>

#include "foundation/point2.h"
#include "undo/undonode.h"

class Shape;

// Switches shapes between automatic and manual tabs. The first shape's type
// counts as the old type of all of them; when it already has the new type
// the record changes nothing.
class UndoChangeTabType : public UndoNode
{
public:
    // newType: 1 automatic, 0 manual.
    UndoChangeTabType(const QVector<Shape*>& shapes, int newType);
    ~UndoChangeTabType() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    QVector<Shape*> shapes;
    int newType;
    int oldType;
    QMap<Shape*, QVector<Point2>> savedTabs;
};
