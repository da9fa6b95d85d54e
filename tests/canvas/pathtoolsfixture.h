#pragma once

#include "drawtoolfixture.h"

#include "document/pathshape.h"

// DrawToolFixture with the real node edit, text, barcode, node highlight
// and scissor tools, grid snapping off (hover points stay where the mouse
// is), and paths described as text.
class PathToolsFixture : public DrawToolFixture
{
protected:
    PathToolsFixture()
    {
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            // Null for 1 to 6, 9 to 12, 18 and ids outside 1 to 22; 7, 8, 13 to 17 and 19 to 22
            // get a RecordingTool.
            if (id < 1 || id > 22 || id <= 6 || id == 9 || id == 10 || id == 11 || id == 12 || id == 18)
                return nullptr;  // the tool table's real tool
            return std::make_unique<RecordingTool>(id, c, script);
        });
        prefs().SetGridSnapEnabled(false);
        clock = 0;
        // Readings go 10000, 20000, 30000, so no two are equal or close, however fast the test
        // runs.
        state.undoList->SetClock([this] { return clock += 10000; });
    }

    PathShape* AddPath(std::initializer_list<Point2> points, bool closed = false)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        const int n = int(points.size());
        for (int i = 0; i + 1 < n; ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        // Three points give prims 0-1 and 1-2, and closing adds 2-0. Closing needs a non-empty
        // list, since the last index is n - 1.
        if (closed)
            path->AddPrim(PathPrim::LineType, n - 1, 0);
        path->layer = GetCutSetting(0, false);
        // Taken before the move, which leaves path null; the document then owns the shape.
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), true);
        return raw;
    }
    // Coordinates are rounded to one decimal, so smaller differences don't show. Prims name their
    // ends by index into the vertices, so vertex order matters in comparisons.
    static QString Describe(PathShape* p)
    {
        QStringList parts;
        for (const PathVertex& v : p->verts)
            parts << QStringLiteral("(%1 %2%3)")
                         .arg(double(v.x), 0, 'f', 1)
                         .arg(double(v.y), 0, 'f', 1)
                         .arg(v.sm ? " s" : "");
        QStringList prims;
        for (const PathPrim& pr : p->prims)
            prims << QStringLiteral("%1:%2-%3").arg(pr.type).arg(pr.p0).arg(pr.p1);
        return parts.join(' ') + " | " + prims.join(' ');
    }
    QStringList DescribeAll() const
    {
        QStringList out;
        // Follows the document's own order and skips shapes of other types.
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::Path)
                out << Describe(static_cast<PathShape*>(s));
        return out;
    }
    QPoint Off(float x, float y, int dx, int dy) const { return At(x, y) + QPoint(dx, dy); }
    // Selects without an undo step.
    void SelectOnly(const QVector<Shape*>& shapes)
    {
        state.undoList->Push(std::make_unique<UndoChangeSelection>(shapes));
        // Drops the whole history, earlier steps included, so call this before the edits whose
        // undo is tested.
        state.undoList->Clear();
    }

    qint64 clock = 0;
};
