/*
 * Carries out the arranging commands on the selected shapes: aligning, distributing, matching
 * sizes, moving and breaking apart. A command first picks its shapes with one of the helpers that
 * handle locked ones, then measures their bounds and pushes the resulting offsets or scales as
 * undo records. Where a command needs a reference shape, the helper puts it last in the list.
 * Commands that push several records wrap them in an undo group. The laser variants of the move
 * commands only send the head and record nothing.
 */
#include "editing/selectionarrangement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "document/shape.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"
#include "undo/undoscaleshapes.h"
#include "undo/undosetshapepositions.h"

namespace {

// Opens a named undo group and closes it when the command leaves, however
// it leaves.
class UndoGroupScope
{
public:
    UndoGroupScope(UndoList& list, const QString& name) : undo(list)
    {
        undo.BeginGroup();
        undo.SetGroupName(name);
    }
    ~UndoGroupScope() { undo.EndGroup(); }
    // A copy would close the same group a second time.
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;

private:
    UndoList& undo;
};

// These helpers let one piece of code serve both directions: with x true they read x and w,
// otherwise y and h.
float Low(const Rect2& b, bool x) { return x ? b.x : b.y; }
float Extent(const Rect2& b, bool x) { return x ? b.w : b.h; }
float High(const Rect2& b, bool x) { return x ? b.x + b.w : b.y + b.h; }
float Centre(const Rect2& b, bool x) { return x ? b.x + b.w / 2 : b.y + b.h / 2; }
Point2 OnAxis(float d, bool x) { return x ? Point2(d, 0.0f) : Point2(0.0f, d); }

} // namespace

SelectionArrangement::SelectionArrangement(const ShapeList& list, UndoList& undoList, Settings given)
    : selection(list), undo(undoList), settings(std::move(given))
{
}

QVector<Shape*> SelectionArrangement::GetUnlockedShapes() const
{
    QVector<Shape*> out;
    for (Shape* s : selection)
        if (s && !s->locked)
            out.append(s);
    return out;
}

// Locked shapes are dropped, except the first or last of the selection when asked for. Those keep
// their place at the ends of the result, so last() can still be the last selected shape.
QVector<Shape*> SelectionArrangement::GetUnlockedShapesWithEnds(bool lockedFirst, bool lockedLast) const
{
    QVector<Shape*> out;
    const int n = selection.Count();
    if (lockedFirst && n > 0 && selection.At(0)->locked)
        out.append(selection.At(0));
    for (Shape* s : selection)
        if (!s->locked)
            out.append(s);
    // At least two are required, so that a single locked shape, already added as the first, is not
    // listed twice.
    if (lockedLast && n >= 2 && selection.At(n - 1)->locked)
        out.append(selection.At(n - 1));
    return out;
}

// A single locked shape becomes the reference wherever it was selected: A, locked B, C gives A, C,
// B. With none or several locked, the locked ones are left out and the last unlocked shape is the
// reference.
QVector<Shape*> SelectionArrangement::GetUnlockedShapesAndReference() const
{
    QVector<Shape*> out;
    Shape* locked = nullptr;
    int lockedCount = 0;
    for (Shape* s : selection) {
        if (s->locked) {
            locked = s;
            ++lockedCount;
        } else {
            out.append(s);
        }
    }
    if (lockedCount == 1)
        out.append(locked);
    return out;
}

// Meant for offsets from a centre, not for positions: negating the offset swaps the sides around
// that centre.
Point2 SelectionArrangement::MirrorPoint(const Point2& p) const
{
    return Point2(settings.mirrorX ? -p.x : p.x, settings.mirrorY ? -p.y : p.y);
}

void SelectionArrangement::PushMove(Shape* shape, const Point2& offset)
{
    // A locked shape that a command must move (the reference of a move
    // together) goes through the record that moves locked shapes too.
    if (shape->locked)
        undo.Push(std::make_unique<UndoSetShapePositions>(QVector<Shape*>{shape}, QVector<Point2>{offset}));
    else
        undo.Push(std::make_unique<UndoMoveShapes>(shape, offset));
}

// Mode 0 aligns the low x edges, 2 the high x edges, and any other value the centres. With the
// reference at x 100, width 20, and a shape at x 10, width 40, the offsets are 90, 70 and 80.
void SelectionArrangement::AlignHorizontal(int mode, const QString& suffix)
{
    const QVector<Shape*> list = GetUnlockedShapesAndReference();
    if (list.size() < 2)
        return;
    UndoGroupScope group(undo, QStringLiteral("Align ") + suffix);
    // Measured once before any record is pushed, so all shapes are aligned to the same rectangle.
    // The reference itself gets offset 0.
    const Rect2 r = list.last()->GetBounds();
    for (Shape* s : list) {
        const Rect2 b = s->GetBounds();
        float dx;
        if (mode == 0)
            dx = r.x - b.x;
        else if (mode == 2)
            dx = (r.x + r.w) - (b.x + b.w);
        else
            dx = (r.x + r.w / 2) - (b.x + b.w / 2);
        undo.Push(std::make_unique<UndoMoveShapes>(s, Point2(dx, 0.0f)));
    }
}

// The same scheme as AlignHorizontal on y: mode 0 takes the low y edges, 2 the high ones, others
// the centres.
void SelectionArrangement::AlignVertical(int mode, const QString& suffix)
{
    const QVector<Shape*> list = GetUnlockedShapesAndReference();
    if (list.size() < 2)
        return;
    UndoGroupScope group(undo, QStringLiteral("Align ") + suffix);
    const Rect2 r = list.last()->GetBounds();
    for (Shape* s : list) {
        const Rect2 b = s->GetBounds();
        float dy;
        if (mode == 0)
            dy = r.y - b.y;
        else if (mode == 2)
            dy = (r.y + r.h) - (b.y + b.h);
        else
            dy = (r.y + r.h / 2) - (b.y + b.h / 2);
        // A shape already in line, the reference included, gets no record.
        if (dy != 0.0f)
            undo.Push(std::make_unique<UndoMoveShapes>(s, Point2(0.0f, dy)));
    }
}

void SelectionArrangement::AlignCenters()
{
    const QVector<Shape*> list = GetUnlockedShapesAndReference();
    if (list.size() < 2)
        return;
    UndoGroupScope group(undo, QStringLiteral("Align centers"));
    const Rect2 r = list.last()->GetBounds();
    for (Shape* s : list) {
        const Rect2 b = s->GetBounds();
        undo.Push(std::make_unique<UndoMoveShapes>(
            s, Point2(r.x + r.w / 2 - (b.x + b.w / 2), r.y + r.h / 2 - (b.y + b.h / 2))));
    }
}

// Mode 0 spaces the centres evenly, any other mode the gaps between shapes. Axis 0 is x, anything
// else y. The two outermost shapes after sorting stay where they are, so fewer than three leave
// nothing to do.
void SelectionArrangement::Distribute(int mode, int axis)
{
    const QVector<Shape*> list = GetUnlockedShapesWithEnds(true, true);
    const int n = list.size();
    if (n < 3)
        return;
    const bool onX = axis == 0;
    std::vector<DistributeItem> items;
    items.reserve(size_t(n));
    for (Shape* s : list) {
        DistributeItem item;
        item.shape = s;
        item.bounds = s->GetBounds();
        item.key = mode == 0 ? Centre(item.bounds, onX) : Low(item.bounds, onX);
        items.push_back(item);
    }
    // A stable sort, so shapes that compare equal stay in selection order.
    std::stable_sort(items.begin(), items.end(), CompareDistributeKey);

    QVector<Shape*> moved;
    QVector<Point2> offsets;
    if (mode == 0) {
        // Centres at 0, 10, 90 and 120 give a step of 40; the inner two go to 40 and 80, which are
        // offsets of 30 and -10.
        const float step = (items.back().key - items.front().key) / float(n - 1);
        float position = items.front().key;
        for (int i = 1; i < n - 1; ++i) {
            position += step;
            moved.append(items[size_t(i)].shape);
            offsets.append(OnAxis(position - Centre(items[size_t(i)].bounds, onX), onX));
        }
    } else {
        const float whole = Extent(selection.GetBounds(), onX);
        float sum = 0.0f;
        for (const DistributeItem& item : items)
            sum += Extent(item.bounds, onX);
        // Widths 10, 20 and 10 across 100 leave gaps of 30. When the shapes need more room than
        // there is, the gap is negative and they overlap evenly.
        const float gap = (whole - sum) / float(n - 1);
        // Runs along the row: it starts at the far side of the first shape, and each turn adds the
        // gap, places a shape there and then adds that shape's extent.
        float edge = High(items.front().bounds, onX);
        for (int i = 1; i < n - 1; ++i) {
            const Rect2& b = items[size_t(i)].bounds;
            edge += gap;
            moved.append(items[size_t(i)].shape);
            offsets.append(OnAxis(edge - Low(b, onX), onX));
            edge += Extent(b, onX);
        }
    }
    // One record holds all the moves, so no undo group is needed.
    undo.Push(std::make_unique<UndoSetShapePositions>(moved, offsets));
}

void SelectionArrangement::MakeSameWidth() { MakeSameSize(true); }

void SelectionArrangement::MakeSameHeight() { MakeSameSize(false); }

// Scales each shape so that its width or height equals that of the reference. With Shift held the
// other dimension takes the same factor, which keeps the proportions.
void SelectionArrangement::MakeSameSize(bool width)
{
    const QVector<Shape*> list = GetUnlockedShapesAndReference();
    if (list.size() < 2)
        return;
    const bool proportional = settings.modifiers.testFlag(Qt::ShiftModifier);
    // The test below is a negated >=, so a NaN extent ends the command too.
    const float target = Extent(list.last()->GetBounds(), width);
    // A reference without extent would flatten every other shape for good:
    // a flat shape keeps factor 1 ever after.
    if (!(std::fabs(target) >= MinExtent))
        return;
    UndoGroupScope group(undo, width ? QStringLiteral("Make same width") : QStringLiteral("Make same height"));
    for (Shape* s : list) {
        const float own = Extent(s->GetBounds(), width);
        // A target of 50 and an own extent of 20 give 2.5. A nearly flat shape keeps 1, which
        // avoids dividing by almost zero.
        const float f = std::fabs(own) < MinExtent ? 1.0f : target / own;
        const float other = proportional ? f : 1.0f;
        const Point2 scale = width ? Point2(f, other) : Point2(other, f);
        if (scale.x != 1.0f || scale.y != 1.0f)
            undo.Push(std::make_unique<UndoScaleShapes>(s, scale));
    }
}

// Gives matching points on the selection and the page, as factors of the half size from the
// centre: -1 is the low side, 0 the middle, 1 the high side. A selection at x 10, width 20, with
// ax -1 gives x 10, or x 30 when mirrored in x. Both points are mirrored alike, so they stay on
// the same side.
void SelectionArrangement::AnchorPoints(float ax, float ay, Point2& selectionPoint, Point2& pagePoint) const
{
    const Rect2 s = selection.GetBounds();
    const float pw = settings.pageWidth;
    const float ph = settings.pageHeight;
    selectionPoint = Point2(s.x + s.w / 2, s.y + s.h / 2) + MirrorPoint(Point2(ax * s.w / 2, ay * s.h / 2));
    pagePoint = Point2(pw / 2, ph / 2) + MirrorPoint(Point2(ax * pw / 2, ay * ph / 2));
}

void SelectionArrangement::MoveToAnchor(float ax, float ay, bool moveLaser)
{
    // Without a selection there is no point to go to: the head stays too.
    if (selection.IsEmpty())
        return;
    Point2 from, to;
    AnchorPoints(ax, ay, from, to);
    // Sends the head to the selection's anchor instead of moving shapes; without a moveTo function
    // nothing happens.
    if (moveLaser || CtrlHeld()) {
        if (settings.head.moveTo)
            settings.head.moveTo(from);
        return;
    }
    // The anchor was measured over the whole selection, locked shapes included, but only the
    // unlocked ones move, all by the same offset.
    const QVector<Shape*> list = GetUnlockedShapes();
    if (!list.isEmpty())
        undo.Push(std::make_unique<UndoMoveShapes>(list, to - from));
}

// Like MoveToAnchor, but an axis whose factor is 0 is left alone: ax -1 with ay 0 moves in x only.
void SelectionArrangement::MoveToEdge(float ax, float ay, bool moveLaser)
{
    if (selection.IsEmpty())
        return;
    Point2 from, to;
    AnchorPoints(ax, ay, from, to);
    if (moveLaser || CtrlHeld()) {
        Point2 target = from;
        Point2 head;
        // On the free axis the head keeps its present coordinate. If its position cannot be read,
        // that axis falls back to the middle of the selection.
        if (settings.head.query && settings.head.query(head)) {
            if (ax == 0.0f)
                target.x = head.x;
            if (ay == 0.0f)
                target.y = head.y;
        }
        if (settings.head.moveTo)
            settings.head.moveTo(target);
        return;
    }
    Point2 offset = to - from;
    if (ax == 0.0f)
        offset.x = 0.0f;
    if (ay == 0.0f)
        offset.y = 0.0f;
    const QVector<Shape*> list = GetUnlockedShapes();
    if (!list.isEmpty())
        undo.Push(std::make_unique<UndoMoveShapes>(list, offset));
}

// Packs the shapes edge to edge on both sides of the last selected one, which serves as reference
// even when locked. Axis 'h' works along x, any other value along y.
void SelectionArrangement::MoveTogether(char axis)
{
    const QVector<Shape*> list = GetUnlockedShapesWithEnds(false, true);
    const int n = list.size();
    if (n < 2)
        return;
    const bool onX = axis == 'h';
    UndoGroupScope group(undo, QStringLiteral("Move together ")
                                   + (onX ? QStringLiteral("horizontally") : QStringLiteral("vertically")));
    const Rect2 r = list.last()->GetBounds();
    const float lo = Low(r, onX);
    const float hi = High(r, onX);
    const float c = (lo + hi) / 2;

    struct Entry
    {
        Shape* shape;
        Rect2 bounds;
        float centre;
    };
    QVector<Entry> before, after;
    QVector<Entry> all;
    for (Shape* s : list) {
        const Rect2 b = s->GetBounds();
        all.append(Entry{s, b, Centre(b, onX)});
    }
    for (const Entry& e : all) {
        // Shapes are sorted by insertion with the one nearest the reference first, on either side,
        // and equal centres keep selection order. A centre exactly on that of the reference joins
        // neither list, which is how the reference itself stays put.
        if (e.centre < c) {
            int at = 0;
            while (at < before.size() && !(before[at].centre < e.centre))
                ++at;
            before.insert(at, e);
        } else if (e.centre > c) {
            int at = 0;
            while (at < after.size() && !(after[at].centre > e.centre))
                ++at;
            after.insert(at, e);
        }
    }
    // All centres coincide, so position gives no sides and selection order decides. With four
    // shapes, the first two go before, the third stays and the fourth, the reference, goes after.
    if (before.isEmpty() && after.isEmpty()) {
        const int k = n / 2;
        for (int i = 0; i < n; ++i) {
            if (i < k)
                before.append(all[i]);
            else if (i > k)
                after.append(all[i]);
        }
    }
    // The room already taken beside the reference. With the reference from 100 to 120 and shapes
    // of widths 10 and 30 before it, the first ends up at 90 to 100 and the second at 60 to 90.
    float t = 0.0f;
    for (const Entry& e : before) {
        PushMove(e.shape, OnAxis(lo - High(e.bounds, onX) - t, onX));
        t += Extent(e.bounds, onX);
    }
    t = 0.0f;
    for (const Entry& e : after) {
        PushMove(e.shape, OnAxis(hi - Low(e.bounds, onX) + t, onX));
        t += Extent(e.bounds, onX);
    }
}

// Moves the unlocked shapes so that the chosen anchor of the whole selection lands on the head
// position.
void SelectionArrangement::MoveToLaserPosition(int anchorH, int anchorV)
{
    if (selection.IsEmpty())
        return;
    // Mirroring swaps the outer anchors 0 and 2; the middle one stays.
    if (settings.mirrorX)
        anchorH = anchorH == 0 ? 2 : anchorH == 2 ? 0 : anchorH;
    if (settings.mirrorY)
        anchorV = anchorV == 0 ? 2 : anchorV == 2 ? 0 : anchorV;
    const Point2 anchor = selection.GetBounds().GetAnchorPoint(anchorH, anchorV);
    // The page centre stands in when the head position is not available.
    Point2 target(settings.pageWidth / 2, settings.pageHeight / 2);
    Point2 head;
    if (settings.head.query && settings.head.query(head))
        target = head;
    const QVector<Shape*> list = GetUnlockedShapes();
    if (!list.isEmpty())
        undo.Push(std::make_unique<UndoMoveShapes>(list, target - anchor));
}

// Turns every primitive of an outline into a path of its own with two vertices, then deletes the
// source and selects the pieces. An outline with four valid primitives gives four shapes.
void SelectionArrangement::BreakApart()
{
    UndoGroupScope group(undo, QStringLiteral("Break apart"));
    QVector<Shape*> broken;
    QVector<Shape*> pieces;
    // A copy of the list, so the loop does not depend on the selection while records are pushed.
    const QVector<Shape*> list = selection.Shapes();
    for (Shape* s : list) {
        if (s->locked)
            continue;
        PathShape* outline = s->GetPath();
        if (!outline || outline->prims.Size() == 0)
            continue;
        std::vector<std::unique_ptr<Shape>> made;
        for (int i = 0; i < outline->prims.Size(); ++i) {
            const PathPrim prim = outline->prims[i];
            // A primitive that points outside the vertex list is skipped. If that leaves no piece
            // at all, the source is kept.
            if (prim.p0 < 0 || prim.p0 >= outline->verts.Size() || prim.p1 < 0 || prim.p1 >= outline->verts.Size())
                continue;
            auto piece = std::make_unique<PathShape>();
            piece->CopyBaseFrom(*s);
            piece->AddVertex(outline->verts[prim.p0]);
            piece->AddVertex(outline->verts[prim.p1]);
            // The indices refer to the piece's own vertices, added just above as 0 and 1.
            piece->AddPrim(prim.type, 0, 1);
            piece->MarkGeometryDirty();
            // The raw pointer is kept for the later selection, since ownership of the piece moves
            // on to the undo record.
            pieces.append(piece.get());
            made.push_back(std::move(piece));
        }
        if (made.empty())
            continue;
        broken.append(s);
        // One record per source, because the pieces are added under that source's arrayOwner.
        undo.Push(std::make_unique<UndoAddNewShapes>(std::move(made), s->arrayOwner));
    }
    // Only what was broken goes: a group or image without an outline of its
    // own stays as it is instead of vanishing.
    if (broken.isEmpty())
        return;
    undo.Push(std::make_unique<UndoDeleteShapes>(broken, false));
    // Comes last, when the pieces have been added and their sources deleted.
    undo.Push(std::make_unique<UndoChangeSelection>(pieces));
}
