#pragma once

#include "pathtoolsfixture.h"

#include "document/rectshape.h"
#include <QBuffer>

// PathToolsFixture with the real fillet, position-laser, start-point,
// two-point rotate, warp, deform, tab and measure tools of the tool table.
class CanvasToolsFixture : public PathToolsFixture
{
protected:
    CanvasToolsFixture()
    {
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id == 17 || id == 21)
                return std::make_unique<RecordingTool>(id, c, script);
            return nullptr;  // the tool table's real tool
        });
        host.SetToolMode(1);
        host.calls.clear();
    }

    // A closed path through the points (a polygon of lines).
    PathShape* AddClosed(std::initializer_list<Point2> points) { return AddPath(points, true); }
    // A path of the points, the curve prims given by their index with both
    // handles (absolute positions).
    struct CurveSpec {
        int prim;
        Point2 c0, c1;
    };
    PathShape* AddCurved(std::initializer_list<Point2> points, std::initializer_list<CurveSpec> curves, bool closed)
    {
        PathShape* p = AddPath(points, closed);
        for (const CurveSpec& c : curves) {
            p->prims.Edit(c.prim).type = PathPrim::BezierType;
            p->verts.Edit(p->prims[c.prim].p0).SetC0(c.c0);
            p->verts.Edit(p->prims[c.prim].p1).SetC1(c.c1);
        }
        p->MarkGeometryDirty();
        return p;
    }
    // The path's vertices and prims as exact text.
    static QString Exact(PathShape* p)
    {
        QStringList parts;
        for (const PathVertex& v : p->verts)
            parts << QStringLiteral("%1,%2,%3,%4,%5,%6")
                         .arg(double(v.x), 0, 'g', 9)
                         .arg(double(v.y), 0, 'g', 9)
                         .arg(double(v.c0x), 0, 'g', 9)
                         .arg(double(v.c0y), 0, 'g', 9)
                         .arg(double(v.c1x), 0, 'g', 9)
                         .arg(double(v.c1y), 0, 'g', 9);
        QStringList prims;
        for (const PathPrim& pr : p->prims)
            prims << QStringLiteral("%1:%2-%3").arg(pr.type).arg(pr.p0).arg(pr.p1);
        return parts.join(' ') + " | " + prims.join(' ') + QStringLiteral(" s%1").arg(p->startVertex);
    }
    PathShape* OnlyPath() const
    {
        PathShape* found = nullptr;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::Path)
                found = static_cast<PathShape*>(s);
        return found;
    }
    // Every top-level shape as the project file writes it.
    QByteArray DocumentBytes() const
    {
        QVector<Shape*> all;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            all << s;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        state.document->WriteShapes(&buffer, all);
        return buffer.data();
    }
    QStringList Calls(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : host.calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
};
