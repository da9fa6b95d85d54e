#pragma once

#include <QVector>

#include "document/pathshape.h"
#include "undo/undonode.h"

// Rounds the corner between a prim and the next ("Radius corner") with the
// cubic segments the fillet tool computed, four points each (start, two
// control points, end): the first starts on the incoming prim, the last ends
// on the outgoing one.
class UndoFilletCorner : public UndoNode
{
public:
    UndoFilletCorner(PathShape* path, int incomingPrim, const QVector<Point2>& filletPoints);
    ~UndoFilletCorner() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    int a;
    int b = 0;
    int corner = -1;
    int k = 0;
    PathVertex savedCorner;
    PathPrim savedA;
    PathPrim savedB;
    PathShape* path;
    QVector<Point2> points;
    qint32 savedStartVertex = -1;
    bool valid = false;
};
