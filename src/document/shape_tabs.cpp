/*
 * Keeps the tab points of a shape in two lists, a stored one and a preview one, each with its own
 * manual flag. The methods that add, remove or replace points work on whichever list tabPreview
 * selects and drop the outline fingerprint. GetTabs is more than a getter: it takes over the
 * layer's manual flag, runs the generator for automatic tabs, re-snaps stored manual ones when the
 * fingerprint differs, and then clears the change mark.
 */
#include <algorithm>
#include <cstring>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/tabgenerator.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"

namespace {

QVector<Point2>& ActiveList(Shape& s)
{
    return s.tabPreview ? s.previewTabs : s.tabs;
}

void SetActiveManual(Shape& s, bool manual)
{
    if (s.tabPreview)
        s.previewManualTabs = manual;
    else
        s.manualTabs = manual;
}

// A fingerprint of an outline in its own coordinates: placement changes
// (the world matrix) leave it alone, since tabs are kept in those coordinates.
quint64 OutlineKey(const PathShape* outline)
{
    if (!outline)
        return 0;
    quint64 h = 1469598103934665603ull; // FNV-1a
    auto mix = [&h](quint32 word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    auto mixFloat = [&mix](float f) {
        quint32 bits;
        // The bits are hashed, not the values: the smallest move of a vertex changes the input,
        // and so does 0.0 turning into -0.0.
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    };
    mix(quint32(outline->verts.Size()));
    for (const PathVertex& v : outline->verts) {
        for (float f : {v.x, v.y, v.c0x, v.c0y, v.c1x, v.c1y})
            mixFloat(f);
        mix(v.sm);
    }
    mix(quint32(outline->prims.Size()));
    for (const PathPrim& p : outline->prims) {
        mix(quint32(p.type));
        mix(quint32(p.p0));
        mix(quint32(p.p1));
    }
    return h;
}

} // namespace

void Shape::AddTab(const Point2& p, bool setManual)
{
    // The new point belongs to the outline as it is now. With the fingerprint forgotten, a later
    // GetTabs records a fresh one instead of re-snapping because of an older outline.
    tabOutlineKnown = false;
    if (setManual)
        SetActiveManual(*this, true);
    ActiveList(*this).append(p);
}

void Shape::RemoveTab(const Point2& p, bool setManual)
{
    tabOutlineKnown = false;
    if (setManual)
        SetActiveManual(*this, true);
    QVector<Point2>& list = ActiveList(*this);
    // Coordinates must match exactly, so pass a point taken from the list, not a recomputed one.
    // Every duplicate of it goes too.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&p](const Point2& q) { return q.x == p.x && q.y == p.y; }),
               list.end());
}

void Shape::ClearTabs()
{
    tabOutlineKnown = false;
    SetActiveManual(*this, true);
    ActiveList(*this).clear();
}

void Shape::SetTabs(QVector<Point2> points, bool manual)
{
    tabOutlineKnown = false;
    ActiveList(*this) = std::move(points);
    SetActiveManual(*this, manual);
}

void Shape::SetTabType(bool automatic)
{
    SetActiveManual(*this, !automatic);
    // Switching to manual during a preview starts from the stored tabs, dropping what the preview
    // list held.
    if (tabPreview && !automatic)
        previewTabs = tabs;
    MarkChanged();
}

void Shape::SetTabPreview(bool on, bool carry)
{
    tabPreview = on;
    // Without carry each list keeps its own contents, so leaving the preview brings back the
    // stored tabs untouched; with it, leaving commits the preview.
    if (carry) {
        if (on) {
            previewTabs = tabs;
            previewManualTabs = manualTabs;
        } else {
            tabs = previewTabs;
            manualTabs = previewManualTabs;
        }
    }
    MarkChanged();
}

QVector<Point2> Shape::GetTabs(bool mainList, bool evenIfDisabled)
{
    const bool usePreview = !mainList && tabPreview;
    auto listInUse = [this, usePreview]() -> QVector<Point2>& { return usePreview ? previewTabs : tabs; };
    auto manualInUse = [this, usePreview]() { return usePreview ? bool(previewManualTabs) : bool(manualTabs); };

    CutSetting* l = layer;
    if (l) {
        // This early return and the one below come before the change mark is cleared, so the
        // pending work is still done by a later call once tabs are in use.
        if (!l->previewTabsActive && !l->HasLine())
            return {};
        bool enabled = false;
        bool layerManual = true;
        if (usePreview) {
            enabled = l->previewTabs.tabsEnabled;
            layerManual = l->previewTabs.manualTabs;
        } else {
            enabled = l->HasTabs();
            layerManual = l->manualTabs;
        }
        if (!evenIfDisabled && !enabled)
            return {};
        if (manualInUse() != layerManual) {
            if (usePreview)
                previewManualTabs = layerManual;
            else
                manualTabs = layerManual;
            MarkChanged();
        }
    }

    if (changed || (l && l->changed)) {
        if (!manualInUse()) {
            if (l) {
                // Automatic tabs are placed for the whole layer at once.
                QVector<Shape*> shapes;
                AppState* state = AppState::Current();
                if (state && state->document)
                    shapes = state->document->GetShapesOnLayer(l->GetLayerEntry());
                // A shape the document does not list on this layer, or one without a document,
                // must still take part in the run.
                if (!shapes.contains(this))
                    shapes.append(this);
                const bool preview = l->previewTabsActive;
                TabGenerator generator(l, shapes, preview ? l->previewTabs.skipInnerTabs : l->skipInnerTabs);
                generator.Run();
            }
        } else if (!tabs.isEmpty() && l && !tabPreview) {
            // Re-snapped only when the outline itself changed since the tabs
            // were placed: a save, a move or a layer edit leaves them exact.
            PathShape* outline = GetPath();
            const quint64 key = OutlineKey(outline);
            // ResnapTabs returns at once unless the shape or layer is still marked changed, so it
            // has to run before ClearChanged below. The distance 0 selects its default reach.
            if (tabOutlineKnown && key != tabOutlineKey)
                ResnapTabs(false, 0.0f);
            tabOutlineKey = key;
            tabOutlineKnown = true;
        }
        ClearChanged();
    } else if (!tabOutlineKnown && manualTabs && !tabPreview && !tabs.isEmpty()) {
        // Points set from outside belong to the outline as it is now.
        tabOutlineKey = OutlineKey(GetPath());
        tabOutlineKnown = true;
    }
    return listInUse();
}

bool Shape::SnapPointToOutline(Point2& point, float maxDistance)
{
    PathShape* outline = GetPath();
    if (!outline || outline->prims.IsEmpty())
        return false;
    const Matrix2x3 w = GetWorldMatrix();
    // Distances are measured in world space, so a scaled shape snaps by its placed size; point is
    // written only on success.
    const Point2 target = w.Map(point);
    float best = maxDistance;
    int bestPrim = -1;
    float bestT = 0.0f;
    for (int i = 0; i < outline->prims.Size(); ++i) {
        const PathPrim& p = outline->prims[i];
        const PathVertex& va = outline->verts[p.p0];
        const PathVertex& vb = outline->verts[p.p1];
        float t = 0.0f;
        float d;
        if (p.IsBezier()) {
            d = DistanceToBezier(target, w.Map(va.Pos()), w.Map(va.C0()), w.Map(vb.C1()),
                                 w.Map(vb.Pos()), t);
        } else {
            d = ProjectPointToLine(target, w.Map(va.Pos()), w.Map(vb.Pos()), t);
            if (t < -0.075f || t > 1.075f)
                continue;
        }
        // Strictly less: a point exactly maxDistance away is refused, and of equally near pieces
        // the first wins.
        if (d < best) {
            best = d;
            bestPrim = i;
            bestT = t;
        }
    }
    if (bestPrim < 0)
        return false;
    const PathPrim& p = outline->prims[bestPrim];
    const PathVertex& va = outline->verts[p.p0];
    const PathVertex& vb = outline->verts[p.p1];
    const Point2 onOutline = p.IsBezier()
        ? BezierPointAt(w.Map(va.Pos()), w.Map(va.C0()), w.Map(vb.C1()), w.Map(vb.Pos()), bestT)
        : Point2::Lerp(w.Map(va.Pos()), w.Map(vb.Pos()), bestT);
    point = w.Inverted().Map(onOutline);
    return true;
}

void Shape::ResnapTabs(bool forced, float distance)
{
    if (!manualTabs || tabPreview || !layer)
        return;
    if (!changed && !layer->changed)
        return;
    PathShape* outline = GetPath();
    if (!outline) {
        // Groups and arrays have no outline of their own to snap onto.
        ClearChanged();
        return;
    }
    // Forced keeps just the points that already lie on the outline and ignores distance. Otherwise
    // 0 means four tab sizes, so a tabSize of 0.5 reaches 2; tabs farther away are dropped.
    const float snap = forced ? 0.001f : (distance == 0.0f ? 4.0f * layer->tabSize : distance);
    QVector<Point2> snapped;
    snapped.reserve(tabs.size());
    for (Point2 p : qAsConst(tabs))
        if (SnapPointToOutline(p, snap))
            snapped.append(p);
    if (snapped != tabs)
        tabs = snapped;
    tabOutlineKey = OutlineKey(outline);
    tabOutlineKnown = true;
    ClearChanged();
}
