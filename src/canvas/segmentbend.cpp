/*
 * Works out new control points for one path segment and delivers the change as undo records.
 * MakeSegmentCurve turns a line into a curve of the same shape; Bend calls it first, then reads
 * the path again and moves the handles. That second read relies on the records taking effect when
 * they are built, so the order of the two steps matters. BendWeight supplies the share w that a
 * caller passes to Bend.
 */
#include "canvas/segmentbend.h"

#include "document/pathshape.h"
#include "foundation/laserevent.h"
#include "foundation/matrix2x3.h"
#include "undo/undoeditprims.h"
#include "undo/undoeditverts.h"
#include "undo/undogroup.h"
#include "undo/undolist.h"
#include "foundation/appstate.h"

#include <QCoreApplication>

#include <cmath>

// Two cubic pieces meet at t = 0.5 with the value 0.5. At t = 1/3, a is 0.5 and the weight 0.0625;
// at t = 2/3 it is 0.9375, so swapping the ends gives the complement.
float SegmentBend::BendWeight(float t)
{
    if (t <= 1.0f / 6.0f)
        return 0.0f;
    if (t <= 0.5f) {
        const float a = (6.0f * t - 1.0f) / 2.0f;
        return 0.5f * a * a * a;
    }
    if (t <= 5.0f / 6.0f) {
        const float a = (6.0f * (1.0f - t) - 1.0f) / 2.0f;
        return 0.5f * (1.0f - a * a * a) + 0.5f;
    }
    return 1.0f;
}

bool SegmentBend::MakeSegmentCurve(PathShape* path, int segment, std::unique_ptr<UndoGroup>* group)
{
    if (!path || segment < 0 || segment >= path->prims.Size())
        return false;
    const PathPrim prim = path->prims[segment];
    if (prim.IsBezier() || prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= path->verts.Size() ||
        prim.p1 >= path->verts.Size())
        return false;
    PathVertex a = path->verts[prim.p0];
    PathVertex b = path->verts[prim.p1];
    // On a line from 0 to 8 the handles land at 2 and 6. Both lie on the line, so the new curve
    // still looks straight.
    const Point2 quarter = (b.Pos() - a.Pos()) * 0.25f;
    a.SetC0(a.Pos() + quarter);
    b.SetC1(b.Pos() - quarter);
    QVector<UndoEditVerts::Entry> verts{{a, prim.p0, path}};
    // A segment that starts and ends at the same vertex needs one entry carrying both handles; two
    // entries for one vertex would overwrite each other's handle.
    if (prim.p1 != prim.p0)
        verts.append({b, prim.p1, path});
    else
        verts[0].vertex.SetC1(b.C1());
    const QVector<UndoEditPrims::Entry> prims{{PathPrim{PathPrim::BezierType, prim.p0, prim.p1}, segment, path}};
    if (group) {
        *group = std::make_unique<UndoGroup>(QCoreApplication::translate("QObject", "Edit Line"));
        (*group)->AddNewest(std::make_unique<UndoEditPrims>(prims));
        (*group)->AddNewest(std::make_unique<UndoEditVerts>(verts));
        return true;
    }
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (!undo) {
        // Nothing to record into: apply and drop, never leave a half edit.
        UndoEditPrims applyPrims(prims);
        UndoEditVerts applyVerts(verts);
        return true;
    }
    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("QObject", "Smooth Line"));
    undo->Push(std::make_unique<UndoEditPrims>(prims));
    undo->Push(std::make_unique<UndoEditVerts>(verts));
    undo->EndGroup();
    return true;
}

std::unique_ptr<UndoNode> SegmentBend::Bend(PathShape* path, int segment, float t, float w, const Point2& d)
{
    // The ends are excluded because the divisors below become zero there; written this way the
    // test also refuses a t that is not a number.
    if (!path || segment < 0 || segment >= path->prims.Size() || !(t > 0.0f && t < 1.0f))
        return nullptr;
    std::unique_ptr<UndoGroup> group;
    MakeSegmentCurve(path, segment, &group);
    const PathPrim prim = path->prims[segment];
    if (prim.p0 == prim.p1)
        return group;
    PathVertex a = path->verts[prim.p0];
    PathVertex b = path->verts[prim.p1];
    // In a cubic the two control points count 3t(1-t)² and 3t²(1-t) at t. Dividing the shares by
    // these makes the grabbed point move by exactly d. For t = 0.5 and w = 0.5 both handles move
    // 4/3 d and add half of d each.
    const Point2 startOffset = d * ((1.0f - w) / (3.0f * t * (1.0f - t) * (1.0f - t)));
    const Point2 endOffset = d * (w / (3.0f * t * t * (1.0f - t)));
    const Matrix2x3 world = path->GetWorldMatrix();
    const Matrix2x3 back = world.Inverted();
    // The vector d is in page coordinates but handles are stored in the path's own, so each handle
    // is mapped out, moved and mapped back.
    a.SetC0(back.Map(world.Map(a.C0()) + startOffset));
    b.SetC1(back.Map(world.Map(b.C1()) + endOffset));
    // A smooth vertex keeps its two handles in line, the far one its length.
    if (a.sm) {
        const float length = (a.C1() - a.Pos()).Length();
        a.SetC1(a.Pos() + (a.Pos() - a.C0()).Normalized() * length);
    }
    if (b.sm) {
        const float length = (b.C0() - b.Pos()).Length();
        b.SetC0(b.Pos() + (b.Pos() - b.C1()).Normalized() * length);
    }
    auto edit = std::make_unique<UndoEditVerts>(QVector<UndoEditVerts::Entry>{{a, prim.p0, path}, {b, prim.p1, path}});
    SendLaserEvent(LaserEventId::Redraw);
    if (group) {
        group->AddNewest(std::move(edit));
        return group;
    }
    return edit;
}
