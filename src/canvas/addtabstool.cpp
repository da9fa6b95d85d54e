/*
 * Lets the user add, move and remove tabs on the outlines of selected shapes. MousePress sets
 * `mode`: 1 places or drags a tab, 2 draws a rubber band, 3 follows a remove-all, 0 is idle.
 * MouseMove updates the preview, and MouseRelease turns the result into undo steps. A dragged tab
 * is taken off its shape without an undo step, so the drag must end through PutBackLifted, or the
 * tab is lost. Tab positions are in the shape's own coordinates, mouse points in page units.
 */
#include "canvas/addtabstool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontool.h"
#include "canvas/selectiontoolshared.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/laserevent.h"
#include "platform/inputmodifiers.h"
#include "undo/undochangeselection.h"
#include "undo/undochangetabs.h"
#include "undo/undolist.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace {
// Reach of the outline search; while dragging, also the farthest the pointer may be from an
// outline, in pixels, for the preview to follow it.
constexpr float kTabPickPx = 25.0f;

Rect2 TabsVisiblePage(EditWindow* canvas)
{
    const QPointF a = canvas->WidgetToWorld(0, 0);
    const QPointF b = canvas->WidgetToWorld(canvas->width(), canvas->height());
    return Rect2::FromPoints(Point2(float(a.x()), float(a.y())), Point2(float(b.x()), float(b.y())));
}

// Paint asks this after it has unfolded groups, so a group does not get here.
bool TabsCanCarry(const Shape* s)
{
    const int t = s->GetType();
    return t != ShapeType::Bitmap && t != ShapeType::BarCode && t != ShapeType::Model;
}
}  // namespace

AddTabsTool::AddTabsTool(EditWindow* canvasWindow) : UITool(canvasWindow) {}

AddTabsTool::~AddTabsTool()
{
    // A tab carried when the tool goes returns to its shape.
    PutBackLifted();
}

float AddTabsTool::TabSize(Shape* shape)
{
    return shape && shape->layer ? shape->layer->tabSize : 0.0f;
}

// Finds the outline point nearest to p and returns it in the shape's own coordinates. Without a
// hit, or when the layer has no line, the Pick stays empty, which callers test through pick.shape.
AddTabsTool::Pick AddTabsTool::OutlinePick(const Point2& p) const
{
    Pick pick;
    SegmentHit hit;
    const float d = FindNearestSelectedSegment(p, hit, kTabPickPx, false, true);
    if (!hit.shape || d >= 1e25f || !hit.shape->layer || !hit.shape->layer->HasLine())
        return pick;
    PathShape* path = hit.shape->GetPath();
    if (!path || hit.prim < 0 || hit.prim >= path->prims.Size())
        return pick;
    const PathPrim& pr = path->prims[hit.prim];
    const PathVertex& a = path->verts[pr.p0];
    const PathVertex& b = path->verts[pr.p1];
    pick.shape = hit.shape;
    // hit.t is the position along the segment: on a straight one from (0,0) to (10,0), 0.3 gives
    // (3,0).
    pick.local = pr.IsBezier() ? BezierPointAt(a.Pos(), a.C0(), b.C1(), b.Pos(), hit.t)
                               : Point2::Lerp(a.Pos(), b.Pos(), hit.t);
    pick.distance = d;
    return pick;
}

// Finds the tab closest to `local` within `limit`, measured on the page so that the shape's scale
// counts. With limit 15 and tabs 12 and 4 away, it returns the second. `tab` is left untouched
// when nothing is found.
bool AddTabsTool::TabNear(Shape* shape, const Point2& local, float limit, Point2& tab)
{
    QVector<Point2> tabs = shape->GetTabs(true, true);
    // The carried tab is off its shape during a drag but still counts, so dropping it on its old
    // place is seen as no move.
    if (movingTab && liftedFrom == shape)
        tabs.append(liftedTab);
    const Matrix2x3 m = shape->GetWorldMatrix();
    const Point2 page = m.Map(local);
    float best = limit;
    bool found = false;
    for (const Point2& t : tabs) {
        const float d = (m.Map(t) - page).Length();
        if (d <= best) {
            best = d;
            tab = t;
            found = true;
        }
    }
    return found;
}

// Does nothing to the shape when no tab is carried, so it can be called freely. It leaves
// liftedFrom set; the mouse handlers clear that.
void AddTabsTool::PutBackLifted()
{
    if (movingTab && liftedFrom) {
        liftedFrom->AddTab(liftedTab, false);
        liftedFrom->MarkChanged();
    }
    movingTab = false;
}

void AddTabsTool::PushMove(Shape* to, const Point2& local)
{
    AppState* app = AppState::Current();
    UndoList* undo = app ? app->undoList.get() : nullptr;
    Shape* from = liftedFrom;
    const Point2 tab = liftedTab;
    // The tab goes back first, so the undo steps are pushed against the shape as it was before the
    // drag. Shape and position were copied above for those steps.
    PutBackLifted();
    if (!undo || !from)
        return;
    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("QObject", "Move tab"));
    undo->Push(std::make_unique<UndoChangeTabs>(from, UndoChangeTabs::RemoveTab, tab, true));
    undo->Push(std::make_unique<UndoChangeTabs>(to, UndoChangeTabs::AddTab, local, true));
    undo->EndGroup();
}

void AddTabsTool::MousePress(const Point2& p)
{
    mode = 0;
    buttonDown = true;
    currentPoint = pressPoint = bandEnd = p;
    swallowRelease = false;
    // Must come before liftedFrom is cleared, or a tab still carried from an earlier press would
    // have no shape to return to.
    PutBackLifted();
    liftedFrom = nullptr;
    targetShape = nullptr;
    const float px = SelectionToolShared::Px();
    const Pick pick = OutlinePick(p);
    // The press may miss the outline by 5 pixels, or by the tab size if that is larger; farther
    // away it starts a rubber band.
    if (pick.shape && pick.distance / px <= std::max(TabSize(pick.shape), 5.0f)) {
        Shape* s = pick.shape;
        Point2 tab;
        const bool near = TabNear(s, pick.local, std::max(TabSize(s), 15.0f * px), tab);
        // Tested before Shift, so Ctrl wins when both are held. MouseRelease has no branch for
        // mode 3, so the release changes no tabs.
        if (InputModifiers::Ctrl()) {
            SelectionToolShared::Push(std::make_unique<UndoChangeTabs>(s, UndoChangeTabs::RemoveAllTabs, pick.local, false));
            mode = 3;
            return;
        }
        if (near && InputModifiers::Shift()) {
            SelectionToolShared::Push(std::make_unique<UndoChangeTabs>(s, UndoChangeTabs::RemoveTab, tab, true));
            mode = 0;
            return;
        }
        mode = 1;
        previewPoint = pick.local;
        targetShape = s;
        // With a tab nearby the press lifts it for a move; otherwise movingTab stays false and the
        // release adds a new tab.
        if (near) {
            liftedTab = tab;
            liftedFrom = s;
            movingTab = true;
            s->RemoveTab(tab, false);
            s->MarkChanged();
        }
        return;
    }
    mode = 2;
}

void AddTabsTool::DragUpdate() { SendLaserEvent(LaserEventId::Redraw); }

void AddTabsTool::MouseMove(const Point2& pt)
{
    currentPoint = pt;
    const SelectionToolShared::ToolPrefs prefs = SelectionToolShared::ReadPrefs();
    if (buttonDown && mode == 1) {
        // Ctrl inverts the object snap preference: with snapping enabled, holding Ctrl skips the
        // snap; with it disabled, Ctrl turns it on.
        if (InputModifiers::Ctrl() != prefs.objSnapEnabled)
            SnapPoint(currentPoint, true, prefs.gridSnapEnabled, nullptr, -1, -1, nullptr, 0, false);
        const Pick pick = OutlinePick(currentPoint);
        // If the pointer strays too far, the preview and target keep their last good values, which
        // MouseRelease can fall back on.
        if (pick.shape && pick.distance / SelectionToolShared::Px() <= kTabPickPx) {
            previewPoint = pick.local;
            targetShape = pick.shape;
        }
        SetToolCursor(ToolCursor::MoveTab);
    } else if (buttonDown && mode == 2) {
        SetArrowCursor();
        bandEnd = pt;
    } else {
        hoverSnap = SnapResult();
        // Snaps a copy, because hovering needs just the shape found, to choose the cursor, and not
        // a moved point.
        Point2 p = pt;
        SnapPoint(p, prefs.objSnapEnabled, prefs.gridSnapEnabled, nullptr, -1, -1, &hoverSnap, 0, false);
        if (hoverSnap.shape && hoverSnap.shape->layer)
            SetToolCursor(hoverSnap.shape->layer->HasLine() ? ToolCursor::InsertTab : ToolCursor::Invalid);
        else
            SetArrowCursor();
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void AddTabsTool::MouseRelease(const Point2& p)
{
    bandEnd = p;
    // Set by DoubleClick, so that the release after it neither adds nor moves a tab.
    if (swallowRelease) {
        swallowRelease = false;
        buttonDown = false;
        PutBackLifted();
        mode = 0;
        return;
    }
    buttonDown = false;
    const float px = SelectionToolShared::Px();
    if (mode == 1 && movingTab) {
        // A narrow limit: with tab size 2 and px 0.5, T is 0.05 page units. A release farther from
        // the outline uses the preview point instead.
        const float T = std::min(0.1f, TabSize(liftedFrom)) * px;
        Point2 near;
        Pick pick = OutlinePick(p);
        if (pick.shape && pick.distance <= T) {
            // A tab already within 1.1 times T, the carried one's old place included, cancels the
            // move.
            if (!TabNear(pick.shape, pick.local, T * 1.1f, near))
                PushMove(pick.shape, pick.local);
            else
                PutBackLifted();
        } else if (targetShape) {
            // previewPoint is in the target's coordinates, so it is mapped to the page before the
            // outline is searched again.
            const Point2 P = targetShape->GetWorldMatrix().Map(previewPoint);
            pick = OutlinePick(P);
            if (pick.shape && pick.distance <= T && !TabNear(pick.shape, pick.local, T * 1.1f, near))
                PushMove(pick.shape, pick.local);
            else
                PutBackLifted();
        } else {
            PutBackLifted();
        }
    } else if (mode == 1) {
        // Adds a new tab at the release point if the outline is within T, else at the last preview
        // point. Tab size 2 and px 0.5 give T as 1 page unit.
        const float T = TabSize(targetShape) * px;
        Pick pick = OutlinePick(p);
        Point2 near;
        if (pick.shape && pick.distance <= T) {
            SelectionToolShared::Push(std::make_unique<UndoChangeTabs>(pick.shape, UndoChangeTabs::AddTab, pick.local, true));
        } else if (targetShape) {
            const Point2 P = targetShape->GetWorldMatrix().Map(previewPoint);
            pick = OutlinePick(P);
            if (pick.shape && pick.distance <= T && !TabNear(pick.shape, pick.local, T * 1.1f, near))
                SelectionToolShared::Push(
                    std::make_unique<UndoChangeTabs>(pick.shape, UndoChangeTabs::AddTab, pick.local, true));
        }
    } else if (mode == 2) {
        const float d = (pressPoint - p).Length() / px;
        const QVector<Shape*> picked = CollectPickedShapes(d, p, pressPoint, p);
        const PickResult r = CombinePickWithSelection(picked, InputModifiers::Current());
        if (!r.nothingToDo && r.changed) {
            QVector<Shape*> selection = r.selection;
            selection.erase(std::remove_if(selection.begin(), selection.end(),
                                           [](Shape* s) {
                                               return s->GetType() == ShapeType::Bitmap ||
                                                      s->GetType() == ShapeType::BarCode;
                                           }),
                            selection.end());
            // If the filter leaves nothing, no step is pushed and the old selection stays.
            if (!selection.isEmpty())
                SelectionToolShared::Push(std::make_unique<UndoChangeSelection>(selection));
        }
    }
    // By now a carried tab has been put back or moved, so its shape can be forgotten.
    mode = 0;
    targetShape = nullptr;
    liftedFrom = nullptr;
    SendLaserEvent(LaserEventId::Redraw);
}

bool AddTabsTool::DoubleClick(const Point2& p)
{
    const float px = SelectionToolShared::Px();
    const Pick pick = OutlinePick(p);
    if (pick.shape && pick.distance / px <= std::max(TabSize(pick.shape), 5.0f)) {
        Point2 tab;
        if (TabNear(pick.shape, pick.local, std::max(TabSize(pick.shape), 15.0f * px), tab)) {
            // TabNear also finds a carried tab, so it must be back on its shape before its removal
            // is pushed.
            PutBackLifted();
            SelectionToolShared::Push(std::make_unique<UndoChangeTabs>(pick.shape, UndoChangeTabs::RemoveTab, tab, true));
        }
        // Set for a double click on the outline even when no tab was near.
        swallowRelease = true;
    }
    return true;
}

void AddTabsTool::Paint(QPainter& painter)
{
    if (!canvas)
        return;
    auto W = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(double(p.x), double(p.y))); };
    painter.save();
    if (buttonDown && mode == 1 && targetShape) {
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0, 0, 255, 96));
        painter.drawEllipse(W(targetShape->GetWorldMatrix().Map(previewPoint)), 5.0, 5.0);
    }
    if (mode == 2)
        DrawRubberBand(painter, pressPoint, bandEnd);
    const Rect2 visible = TabsVisiblePage(canvas);
    painter.setPen(Qt::black);
    // A std::function, because the lambda calls itself for the children of a group. A group
    // outside the view is skipped with its whole content.
    std::function<void(Shape*)> draw = [&](Shape* s) {
        if (!s->GetBounds().Intersects(visible))
            return;
        if (s->GetType() == ShapeType::Group) {
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                draw(c);
            return;
        }
        if (!TabsCanCarry(s))
            return;
        const QVector<Point2> tabs = s->GetTabs(true, true);
        if (tabs.isEmpty())
            return;
        // Red marks shapes with manualTabs set, green the others; the blue circle above is the
        // preview.
        painter.setBrush(s->manualTabs ? QColor(255, 0, 0, 96) : QColor(0, 255, 0, 96));
        const Matrix2x3 m = s->GetWorldMatrix();
        for (const Point2& t : tabs)
            painter.drawEllipse(W(m.Map(t)), 5.0, 5.0);
    };
    for (Shape* s : SelectionToolShared::SelectedShapes())
        draw(s);
    painter.restore();
}
