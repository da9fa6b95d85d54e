/*
 * Finishes an ordered plan by editing the path entries in the builder's list. FinishPlan offsets
 * closed vector lines by their kerf and adds leads, removes overlapping lines if that option is
 * set, then hands the list to the passes for tabs, repeats, cylinder correction and pause
 * splitting. One OffsetEngine serves the whole loop, so it is emptied after each offset. A
 * cancelled dialog sets aborted, and from then on FinishPlan returns at once.
 */
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSet>
#include <cmath>
#include <utility>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/optimizesettings.h"
#include "document/pathshape.h"
#include "document/shapetopath.h"
#include "foundation/appstate.h"
#include "geometry/offsetengine.h"
#include "geometry/overlapfinder.h"
#include "planning/cutbuilder.h"
#include "planning/cutbuilder_finish.h"
#include "services/preferences.h"

namespace finish {

// The null and type tests come first because the cast needs a path. ScanPlusCut is not among the
// excluded types, so on such a layer only the raster output flag keeps an entry out.
bool IsVectorLine(Shape* entry)
{
    if (!entry || entry->GetType() != ShapeType::Path || !entry->layer)
        return false;
    if (static_cast<PathShape*>(entry)->HasOutputFlag(PathShape::IsRasterOutput))
        return false;
    const int type = entry->layer->GetCutType();
    return type != CutType::Image && type != CutType::Fill && type != CutType::OffsetFill;
}

const SubLayer& FirstSubLayer(const Shape& entry)
{
    return std::as_const(*entry.layer).GetSubLayer();
}

void MarkEntryChanged(PathShape& e)
{
    e.SetCacheBits(Shape::GeometryChangeBits | Shape::ContentChangeBits);
    e.MarkChanged();
    e.Invalidate();
    e.NotifyParents();
}

// The comparison with the best distance is strict, so a foot exactly `within` away is refused and
// the first of two equally near prims wins. When nothing qualifies, prim is -1 and `at` keeps the
// caller's value.
bool FindNearestPointOnPath(const PathShape& path, const Point2& p, float within, int& prim, Point2& at)
{
    float best = within;
    prim = -1;
    for (int j = 0; j < path.prims.Size(); ++j) {
        const Point2 a = path.verts[path.prims[j].p0].Pos();
        const Point2 b = path.verts[path.prims[j].p1].Pos();
        const double dx = double(b.x) - a.x;
        const double dy = double(b.y) - a.y;
        const double len2 = dx * dx + dy * dy;
        if (!(len2 > 0.0))
            continue;
        // t is the foot's position along the prim: a=(0,0), b=(10,0), p=(3,4) give 30/100 = 0.3,
        // so q=(3,0) at distance 4. A foot outside 0..1 is skipped rather than clamped to an end,
        // so a point beyond a corner may find nothing.
        const double t = ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2;
        if (t < 0.0 || t > 1.0)
            continue;
        const Point2 q(float(a.x + dx * t), float(a.y + dy * t));
        const float d = (q - p).Length();
        if (d < best) {
            best = d;
            prim = j;
            at = q;
        }
    }
    return prim >= 0;
}

void StartAtPoint(PathShape& path, int j, const Point2& q)
{
    const PathPrim split = path.prims[j];
    PathVertex v = path.verts[split.p0];
    v.SetPos(q);
    const int index = split.p1;
    path.InsertVertex(index, v);
    // InsertVertex moved every index at or above `index` up by one, the old
    // end vertex of prim j among them.
    QVector<PathPrim>& list = path.prims.Edit();
    // For a prim from 2 to 3, the new vertex becomes 3 and the old end 4, so the prim turns into
    // 2-3 followed by 3-4.
    const int oldEnd = list[j].p1;
    list[j].p1 = index;
    list.insert(j + 1, PathPrim{split.type, index, oldEnd});
    path.RotatePrims(j + 1);
    path.Compact();
}

} // namespace finish

namespace {

float HalfOutputTolerance()
{
    AppState* state = AppState::Current();
    const float t = state && state->preferences ? state->preferences->OutputTolerance
                                                : Preferences().OutputTolerance;
    return t * 0.5f;
}

// Every path of a converted offset outcome, in order.
void CollectPaths(Shape* shape, QVector<PathShape*>& out)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Path) {
        out.append(static_cast<PathShape*>(shape));
    } else if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectPaths(c, out);
    }
}

// Replaces the entry's geometry by the offset outcome, each piece starting
// as near the old start as it can.
void TakeOffsetOutline(PathShape& e, Shape& outcome, float powerScale, const Point2& q0)
{
    QVector<PathShape*> pieces;
    if (outcome.GetType() == ShapeType::Path)
        pieces.append(static_cast<PathShape*>(&outcome));
    else if (outcome.GetType() == ShapeType::Group)
        for (Shape* c = static_cast<GroupShape*>(&outcome)->FirstChild(); c; c = c->Next())
            CollectPaths(c, pieces);
    bool first = true;
    for (PathShape* piece : std::as_const(pieces)) {
        piece->powerScale = powerScale;
        std::unique_ptr<Shape> flat = ShapeToPath(piece, HalfOutputTolerance());
        QVector<PathShape*> flatPaths;
        CollectPaths(flat.get(), flatPaths);
        for (PathShape* f : std::as_const(flatPaths)) {
            // The first flattened path overwrites the old geometry and later ones are appended,
            // which keeps all offset pieces in the one plan entry. With no piece at all, the old
            // geometry stays.
            if (first) {
                e.verts.Replace(f->verts.Items());
                e.prims.Replace(f->prims.Items());
                first = false;
            } else {
                e.AppendPath(*f);
            }
            const int nearest = e.FindNearestPrimStart(q0);
            if (nearest != 0)
                e.RotatePrims(nearest);
        }
    }
    finish::MarkEntryChanged(e);
}

void KerfAndLeads(CutBuilder& b, PathShape& e, OffsetEngine& engine)
{
    const SubLayer& sub = finish::FirstSubLayer(e);
    const bool inner = e.HasOutputFlag(PathShape::IsInner);
    // Index and position are taken before the offset, because the offset replaces the vertex list
    // and the same index may then name a different place.
    const int s = e.startVertex;
    Point2 p0;
    if (s >= 0 && s < e.verts.Size())
        p0 = e.verts[s].Pos();

    const float kerf = sub.kerf;
    if (std::fabs(kerf) > 0.0f && e.IsClosed() && !e.prims.IsEmpty()) {
        const float a0 = e.GetSignedArea();
        const Point2 q0 = e.verts[e.prims[0].p0].Pos();
        engine.inputs = {&e};
        // Inner paths get the opposite sign: a kerf of 0.1 gives -0.1 for an inner path and 0.1
        // for any other.
        engine.distance = inner ? -kerf : kerf;
        engine.Compute(false, 1);
        Shape* source = b.sourceShapes.Value(&e);
        const float f = source ? source->powerScale : 1.0f;
        if (engine.result) {
            std::unique_ptr<Shape> outcome = std::move(engine.result);
            TakeOffsetOutline(e, *outcome, f, q0);
        }
        engine.ClearPrepared();
        engine.inputs.clear();

        if (s >= 0) {
            // Allows 10 percent beyond the offset distance, so a kerf of 0.2 accepts 0.22. If the
            // vertex with the old index is still that close to the old start, it is kept.
            // Otherwise the path is split at the nearest foot, and startVertex is cleared whether
            // or not one is found.
            const float within = std::fabs(kerf) * 1.1f;
            const bool stays = s < e.verts.Size() && (e.verts[s].Pos() - p0).Length() <= within;
            if (!stays) {
                int j = -1;
                Point2 q;
                if (finish::FindNearestPointOnPath(e, p0, within, j, q)) {
                    finish::StartAtPoint(e, j, q);
                    e.startVertex = -1;
                    finish::MarkEntryChanged(e);
                } else {
                    e.startVertex = -1;
                }
            }
        }
        const float a1 = e.GetSignedArea();
        // Keeps the direction of travel when the offset outline comes back wound the other way; a
        // zero area on either side leaves it alone.
        if ((a0 < 0.0f && a1 > 0.0f) || (a0 > 0.0f && a1 < 0.0f))
            e.Reverse();
    }

    // Comes after the offset, so the leads attach to the final outline and are not offset
    // themselves. Open paths reach this step too.
    if ((sub.leadIn || sub.leadOut) && sub.leadLength > 0.0f)
        e.AddLeads(sub.leadIn, sub.leadOut, sub.leadLength, inner ? -sub.leadAngle : sub.leadAngle,
                   sub.leadStyle);
}

void RemoveOverlappingLines(CutBuilder& b, QProgressDialog* progress, int progressEnd)
{
    const int n = b.shapes.size();
    int count = 0;
    for (Shape* e : std::as_const(b.shapes))
        if (e && e->GetType() == ShapeType::Path
            && !static_cast<PathShape*>(e)->HasOutputFlag(PathShape::IsRasterOutput))
            ++count;
    if (progress) {
        progress->setLabelText(QCoreApplication::translate("CutBuilder", "Removing overlapping lines..."));
        progress->setMaximum(count);
        progress->setValue(0);
    }
    QElapsedTimer timer;
    timer.start();

    AppState* state = AppState::Current();
    const Document* doc = state ? state->document.get() : nullptr;
    const float tolerance = doc ? doc->optimizeSettings.overlapDist : OptimizeSettings().overlapDist;

    int sum = 0;
    QSet<const CutSetting*> handled;
    for (int k = 0; k < n; ++k) {
        Shape* first = b.shapes[k];
        if (!first || handled.contains(first->layer))
            continue;
        const CutSetting* layer = first->layer;
        OverlapFinder finder;
        // Lines are compared within one layer only. The scan can begin at k, since an earlier
        // entry on this layer would already have put it in handled.
        for (int i = k; i < n; ++i) {
            Shape* e = b.shapes[i];
            if (e && e->layer == layer && e->GetType() == ShapeType::Path
                && !static_cast<PathShape*>(e)->HasOutputFlag(PathShape::IsRasterOutput))
                finder.inputs.append(e);
        }
        handled.insert(layer);
        if (finder.inputs.isEmpty())
            continue;
        // Each layer reports on its own stretch of the bar: groups of 3 and 5 paths use 0 to 3 and
        // 3 to 8.
        finder.RemoveOverlaps(tolerance, progress, sum, sum + finder.inputs.size());
        sum += finder.inputs.size();
    }
    qDebug().noquote() << "Overlap removal:" << timer.elapsed();

    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (int i = b.shapes.size() - 1; i >= 0; --i) {
        Shape* e = b.shapes[i];
        if (e && e->GetType() == ShapeType::Path && static_cast<PathShape*>(e)->verts.Size() < 2) {
            b.shapes.removeAt(i);
            b.DeleteEntry(e);
        }
    }
    qDebug().noquote() << "Removed" << (n - b.shapes.size()) << "whole shapes";
    // The later steps report against the build's own range again.
    if (progress)
        progress->setMaximum(progressEnd);
}

} // namespace

bool CutBuilder::FinishPlan(Protocol* protocol, QProgressDialog* progress, int progressEnd)
{
    if (aborted)
        return false;
    OffsetEngine engine;
    engine.noInnerOuter = true;
    for (Shape* e : std::as_const(shapes))
        if (finish::IsVectorLine(e))
            KerfAndLeads(*this, *static_cast<PathShape*>(e), engine);

    if (options & RemoveOverlaps)
        RemoveOverlappingLines(*this, progress, progressEnd);

    if (!finish::ApplyTabsAndDots(*this, protocol, progress)) {
        aborted = true;
        return false;
    }
    // Repeats come before the cylinder warp so that the copies are warped too, and the pause split
    // comes last so that it measures the final geometry.
    finish::RepeatGalvoLayers(*this, protocol);
    finish::CorrectForCylinder(*this, protocol, progress, progressEnd);
    finish::SplitForFastPause(*this);
    return true;
}
