// What the selection tool does while the button is down after a handle, the
// selection's body or a ruler was pressed: the live move, scale, rotate and
// shear, the shape and model controls, guide lines, the Alt alignment, what
// the release records and what is painted meanwhile.
#include "canvas/selectiontool.h"

#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/modelshape.h"
#include "document/pathshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/snapcandidate.h"
#include "document/textshape.h"
#include "platform/inputmodifiers.h"
#include "undo/undochangepolygonsides.h"
#include "undo/undochangerectcornerradius.h"
#include "undo/undochangetextbend.h"
#include "undo/undoimportshape.h"
#include "undo/undomoveshapes.h"
#include "undo/undorotatemodel.h"
#include "undo/undorotateshapes.h"
#include "undo/undoscalemodel.h"
#include "undo/undoscaleshapes.h"
#include "undo/undoshearshapes.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace SelectionToolShared;

namespace {

// A scale factor smaller than this collapses the shapes past recovery.
constexpr float MinScaleFactor = 1.0e-6f;

Point2 Centre(const Rect2& r) { return Point2(r.x + r.w / 2, r.y + r.h / 2); }

// Brings degrees into (-180, 180].
double Normalised(double degrees)
{
    // The loops, unlike a single correction, cope with several full turns: -855 becomes -495, then
    // -135. DragModelRotate can reach such values, since its steps grow with the length of the
    // drag.
    while (degrees <= -180.0)
        degrees += 360.0;
    while (degrees > 180.0)
        degrees -= 360.0;
    return degrees;
}

// The type is compared before the cast, so the caller must pass the ShapeType value that belongs
// to T. An empty selection, more than one shape or another type gives null.
template <class T>
T* SingleOfType(int type)
{
    const QVector<Shape*> shapes = SelectedShapes();
    if (shapes.size() != 1 || shapes.first()->GetType() != type)
        return nullptr;
    return static_cast<T*>(shapes.first());
}

// Looser than SingleOfType: the size of the selection doesn't matter as long as its first shape is
// a model.
ModelShape* FirstModel()
{
    const QVector<Shape*> shapes = SelectedShapes();
    if (shapes.isEmpty() || shapes.first()->GetType() != ShapeType::Model)
        return nullptr;
    return static_cast<ModelShape*>(shapes.first());
}

// The page point in the shape's own coordinates.
Point2 ToLocal(Shape* shape, const Point2& p) { return shape->GetWorldMatrix().Inverted().Map(p); }

}  // namespace

// The record is moved into a local first, so pending is already null while Undo runs; the record
// is deleted on return. Without a pending record the call does nothing.
void SelectionTool::DropPending()
{
    if (!pending)
        return;
    std::unique_ptr<UndoNode> record = std::move(pending);
    record->Undo();
}

// Runs one step of the drag. The drag methods work out their change from the press, not from the
// previous step, so the last record has to be taken back before the next is built; otherwise the
// movements would add up. constrainedMove is cleared here because DragMove only sets it.
void SelectionTool::DragWithButtonDown()
{
    constrainedMove = false;
    DropPending();
    ClearHint();
    // The modifiers are read anew on each call, so pressing or letting go of a key in mid-drag
    // counts from the next step on.
    const bool ctrl = InputModifiers::Ctrl();
    const bool shift = InputModifiers::Shift();
    const bool alt = InputModifiers::Alt();
    // Ctrl turns object snapping the other way for the drag.
    const bool objectSnap = ReadPrefs().objSnapEnabled != ctrl;
    switch (mode) {
    case SelectionMode::Move: DragMove(ctrl, shift, alt, objectSnap); break;
    case SelectionMode::Scale: DragScale(ctrl, shift, alt); break;
    case SelectionMode::Rotate: DragRotate(ctrl, shift); break;
    case SelectionMode::Shear: DragShear(); break;
    case SelectionMode::TextBend: DragTextBend(); break;
    case SelectionMode::CornerRadius: DragCornerRadius(); break;
    case SelectionMode::PolygonSides: DragPolygonSides(); break;
    case SelectionMode::ModelScale: DragModelScale(); break;
    case SelectionMode::ModelRotate: DragModelRotate(ctrl, shift); break;
    case SelectionMode::GuideLine: DragGuideLine(objectSnap); break;
    default: break;
    }
}

// ---- move -------------------------------------------------------------------------

void SelectionTool::DragMove(bool, bool shift, bool alt, bool objectSnap)
{
    // Ctrl has no name in the signature because its effect is already contained in objectSnap.
    // Shift takes precedence over snapping: the constrained direction is used as it is and no snap
    // target is looked up.
    const Point2 c = currentPoint;
    Point2 d = c - pressPoint;
    const ToolPrefs prefs = ReadPrefs();
    if (shift) {
        d = ConstrainTo45Degrees(d);
        constrainedMove = true;
    } else if (objectSnap) {
        // Once the pointer has really moved, the drag is measured from the
        // grabbed snap point, so that this point lands on the targets.
        if (!anchorApplied && d.Length() >= prefs.clickTolerance * Px()) {
            // Example: pressed at x 12 with a corner snapped at x 10, the press point becomes 10.
            // When the pointer then snaps to 50 the movement is 40 and the corner lands on 50;
            // measured from 12 it would stop at 48. A grid anchor leaves the press point alone.
            // anchorApplied makes this happen once per drag.
            if (anchorSnap.kind != SnapKinds::None && anchorSnap.kind != SnapKinds::Grid)
                pressPoint = anchorSnap.point;
            anchorApplied = true;
        }
        hoverSnap = SnapResult();
        if (anchorSnap.kind != SnapKinds::None) {
            Point2 q = c;
            SnapPoint(q, true, prefs.gridSnapEnabled, anchorSnap.shape, -1, -1, &hoverSnap,
                      SnapOption::NoControlPoints, true);
            // Clearing the kind is enough to drop the hit: the target below then falls back to the
            // pointer.
            if (OnHiddenLayer(hoverSnap))
                hoverSnap.kind = SnapKinds::None;
        }
        // The movement is computed again here instead of passing d, because the press point may
        // just have jumped to the anchor.
        UpdateAlignmentSnap(alt, hoverSnap, c - pressPoint, c);
        switch (hoverSnap.kind) {
        case SnapKinds::Center:
        case SnapKinds::Intersection: SetIntersectionCursor(); break;
        case SnapKinds::Vertex: SetPointCursor(); break;
        case SnapKinds::OnSegment: SetLineCursor(); break;
        case SnapKinds::Midpoint: SetLineCenterCursor(); break;
        default: SetArrowCursor(); break;
        }
        Point2 target = hoverSnap.kind != SnapKinds::None ? hoverSnap.point : c;
        // An alignment overrides the target on its own axis alone. With just a horizontal line, y
        // comes from the alignment while x keeps the snap point or, without a snap, the pointer.
        if (guideActive) {
            if (horizontalLine)
                target.y = hoverSnap.point.y;
            if (verticalLine)
                target.x = hoverSnap.point.x;
        }
        d = target - pressPoint;
    }
    // Page coordinates are millimetres, hence the division by 25.4 for inches.
    if (InchUnits())
        status = QStringLiteral("%1x, %2y").arg(Number(d.x / 25.4, 2), Number(d.y / 25.4, 2));
    else
        status = QStringLiteral("%1x, %2y").arg(Number(d.x, 1), Number(d.y, 1));
    hasStatus = true;
    pending = std::make_unique<UndoMoveShapes>(SelectedShapes(), d);
}

// ---- alignment --------------------------------------------------------------------

void SelectionTool::UpdateAlignmentSnap(bool alt, SnapResult& hover, const Point2& d, const Point2& c)
{
    // Without Alt the alignment is switched off, and a repaint is asked for only if a line was
    // showing that must now disappear.
    if (!alt) {
        if (guideActive)
            repaintRequest = 1;
        guideActive = false;
        return;
    }
    // The old state is kept so that the end of the method can ask for a repaint only when the
    // lines differ from those on the screen.
    const bool wasActive = guideActive, wasH = horizontalLine, wasV = verticalLine;
    const int wasCode = guideCode;
    const Point2 wasPoint = guidePoint;

    // bounds must still describe the selection as it was before the drag, because the whole
    // movement is added to it here.
    const Rect2 moved(bounds.x + d.x, bounds.y + d.y, bounds.w, bounds.h);
    const SnapResult target = FindAlignmentTarget(c, moved);
    const float hoverDistance = (c - hover.point).Length();
    // The alignment wins over no snap, over a grid snap at any distance and over an object snap
    // farther from the pointer than the alignment's own distance. At equal distance the object
    // snap stays.
    if (target.kind != SnapKinds::None &&
        (hover.kind == SnapKinds::None || hoverDistance > target.distance || hover.kind == SnapKinds::Grid)) {
        guideActive = true;
        horizontalLine = target.kind == SnapKinds::GuideY || target.kind == SnapKinds::GuideBoth;
        verticalLine = target.kind == SnapKinds::GuideX || target.kind == SnapKinds::GuideBoth;
        guidePoint = target.point;
        guideCode = target.subIndex & 0xF;
        // Unpacks what FindAlignmentTarget packed: bits 0-1 the X line, 2-3 the Y line, 4-5 and
        // 6-7 which reference of the selection matched in X and Y (1 low edge, 2 centre, 3 high
        // edge). Both sides must change together.
        const int xRef = (target.subIndex >> 4) & 3;
        const int yRef = (target.subIndex >> 6) & 3;
        const float rx = xRef == 1 ? moved.x : xRef == 2 ? moved.x + moved.w / 2 : xRef == 3 ? moved.x + moved.w : 0;
        const float ry = yRef == 1 ? moved.y : yRef == 2 ? moved.y + moved.h / 2 : yRef == 3 ? moved.y + moved.h : 0;
        // Shifts the pointer's point by the gap between reference and target. With the pointer at
        // 100, the left edge at 62 and the target at 60, the point becomes 98; DragMove then moves
        // the selection 2 less and the edge lands on 60.
        if (guideCode & 0x3)
            hover.point.x = c.x - (rx - target.point.x);
        if (guideCode & 0xC)
            hover.point.y = c.y - (ry - target.point.y);
    } else {
        guideActive = false;
    }
    if (guideActive != wasActive || horizontalLine != wasH || verticalLine != wasV || guideCode != wasCode ||
        guidePoint != wasPoint)
        repaintRequest = 1;
}

SnapResult SelectionTool::FindAlignmentTarget(const Point2& c, const Rect2& moved) const
{
    SnapResult result;
    Document* doc = CurrentDocument();
    const ToolPrefs prefs = ReadPrefs();
    // This looks at the stored preference, not at the value Ctrl has turned round: with object
    // snapping switched off there, holding Ctrl brings back point snapping but no alignment.
    if (!doc || prefs.objSnap == 0.0f || !prefs.objSnapEnabled)
        return result;
    // The snap distance is in pixels; Px() turns it into page units, so the reach looks the same
    // at each zoom.
    const float tolerance = 1.5f * prefs.objSnap * Px();
    const float xRefs[3] = {moved.x, moved.x + moved.w / 2, moved.x + moved.w};
    const float yRefs[3] = {moved.y, moved.y + moved.h / 2, moved.y + moved.h};
    struct Axis {
        float distance;
        float value = 0.0f;
        int line = 0;  // the target's line code
        int ref = 0;   // the selection's reference (1-3)
        Shape* shape = nullptr;
    };
    // Starting at the tolerance makes the first comparison the range check as well: a candidate at
    // or beyond it never gets in, and line stays 0, which means nothing was found on that axis.
    Axis ax{tolerance}, ay{tolerance};
    auto tryCandidate = [](Axis& axis, float candidate, float ref, int line, int refIndex, Shape* s) {
        const float dist = std::fabs(candidate - ref);
        // The strict comparison keeps the earlier candidate on a tie. For the same reference the
        // centre is tried before the edges, so a centre wins over an equally near edge of the same
        // shape.
        if (dist < axis.distance) {
            axis.distance = dist;
            axis.value = candidate;
            axis.line = line;
            axis.ref = refIndex;
            axis.shape = s;
        }
    };
    for (Shape* s = doc->GetFirstShape(); s; s = s->Next()) {
        // Selected shapes move with the drag and would otherwise align with themselves.
        if (s->selected || s->IsLayerHidden())
            continue;
        const Rect2 b = s->GetBounds();
        for (int i = 0; i < 3; ++i) {
            // Line codes use separate bits per axis: X has 1 low edge, 2 centre, 3 high edge; Y
            // has 4, 8 and 12 for the same. That is why they can be joined with a plain OR.
            tryCandidate(ax, b.x + b.w / 2, xRefs[i], 2, i + 1, s);
            tryCandidate(ay, b.y + b.h / 2, yRefs[i], 8, i + 1, s);
            tryCandidate(ax, b.x, xRefs[i], 1, i + 1, s);
            tryCandidate(ax, b.x + b.w, xRefs[i], 3, i + 1, s);
            tryCandidate(ay, b.y, yRefs[i], 4, i + 1, s);
            tryCandidate(ay, b.y + b.h, yRefs[i], 12, i + 1, s);
        }
    }
    const bool haveX = ax.line != 0, haveY = ay.line != 0;
    if (!haveX && !haveY)
        return result;
    result.kind = haveX && haveY ? SnapKinds::GuideBoth : haveY ? SnapKinds::GuideY : SnapKinds::GuideX;
    // An axis without a match takes the pointer's coordinate.
    result.point = Point2(haveX ? ax.value : c.x, haveY ? ay.value : c.y);
    // The huge value stands in for an axis without a match, so the minimum is the distance of the
    // other one.
    result.distance = std::min(haveX ? ax.distance : 1.0e26f, haveY ? ay.distance : 1.0e26f);
    result.shape = result.path = (haveX && (!haveY || ax.distance <= ay.distance)) ? ax.shape : ay.shape;
    result.subIndex = ax.line | ay.line | (ax.ref << 4) | (ay.ref << 6);
    return result;
}

// ---- scale, rotate, shear ---------------------------------------------------------

void SelectionTool::DragScale(bool ctrl, bool shift, bool alt)
{
    // The factor is the dragged point's distance from the anchor after the movement, divided by
    // that before it. A side handle moves the point on one axis, so the other factor stays 1.
    const int s = grabbed.flags;
    Point2 cur = currentPoint;
    SnapResult none;
    UpdateGuides(alt, true, none, cur);

    const float fx = (s & 3) ? 1.0f : 0.0f;
    const float fy = (s & 12) ? 1.0f : 0.0f;
    const float x0 = pressBounds.x, y0 = pressBounds.y, w = pressBounds.w, h = pressBounds.h;
    Point2 a, f;
    // a is the fixed anchor, f the box corner that follows the pointer, diagonally opposite. Side
    // handles borrow a corner pair; their unused axis cancels out.
    switch (s) {
    case 2: case 4: case 6: a = Point2(x0 + w, y0 + h); f = Point2(x0, y0); break;
    case 5: a = Point2(x0, y0 + h); f = Point2(x0 + w, y0); break;
    case 10: a = Point2(x0 + w, y0); f = Point2(x0, y0 + h); break;
    default: a = Point2(x0, y0); f = Point2(x0 + w, y0 + h); break;  // 1, 8, 9
    }
    // Halving the distance to the anchor doubles the effect: on a box 100 wide, dragging the +X
    // side by 10 gives 110/100 = 1.1, with Ctrl 60/50 = 1.2.
    if (ctrl)
        a = Centre(pressBounds);
    // The box edge, not the handle outside it, lands on the guide.
    const float px = Px();
    // This has to follow the choice of the anchor, since the side of it on which the guide lies
    // decides the sign of the ten pixels.
    if (guideActive) {
        if (horizontalLine)
            cur.y = (cur.y - grabOffset.y) + (guidePoint.y > a.y ? 10 * px : -10 * px);
        if (verticalLine)
            cur.x = (cur.x - grabOffset.x) + (guidePoint.x > a.x ? 10 * px : -10 * px);
    }
    const Point2 n = f + Point2((cur.x - pressPoint.x) * fx, (cur.y - pressPoint.y) * fy);
    const Point2 o = f - a;
    const Point2 e = n - a;
    // A box without width or height, such as that of a straight line, keeps the factor 1 on that
    // axis instead of dividing by zero.
    float sx = std::fabs(o.x) > 0.0001f ? e.x / o.x : 1.0f;
    float sy = std::fabs(o.y) > 0.0001f ? e.y / o.y : 1.0f;
    if (!shift && (s == 5 || s == 6 || s == 9 || s == 10)) {
        // Proportional by the larger factor; dragged across the anchor an
        // axis mirrors.
        const float m = std::max(std::fabs(sx), std::fabs(sy));
        // Factors of -0.5 and 1.2 become -1.2 and 1.2: the size is shared, the signs are kept.
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    // On the anchor the shapes would collapse to nothing and could never be
    // scaled back: they stay as they were at the press.
    if (std::fabs(sx) < MinScaleFactor || std::fabs(sy) < MinScaleFactor)
        return;
    // After the early return above, pending stays empty, so a release at that spot records
    // nothing.
    pending = std::make_unique<UndoScaleShapes>(SelectedShapes(), Point2(sx, sy), a);
}

// The angle is the press direction minus the current one, seen from the centre of the box at the
// press; turning from +X towards +Y therefore counts as negative.
void SelectionTool::DragRotate(bool ctrl, bool shift)
{
    const Point2 c = Centre(pressBounds);
    double angle = std::atan2(double(pressPoint.y - c.y), double(pressPoint.x - c.x)) -
                   std::atan2(double(currentPoint.y - c.y), double(currentPoint.x - c.x));
    double k = 0.0;
    if (shift && ctrl)
        k = 1.2732395;  // 45 degree steps
    else if (shift)
        k = 3.8197184;  // 15 degree steps
    else if (ctrl)
        k = 11.459155;  // 5 degree steps
    // k is the number of steps per radian. With Shift, 0.6 rad (34.4 degrees) gives 2.29 steps,
    // rounded to 2, which is 30 degrees.
    if (k != 0.0)
        angle = std::round(angle * k) / k;
    // Two atan2 results differ by at most a full turn, so one correction is enough. Going from 170
    // to -170 degrees gives 340, shown as -20. Only the read-out is reduced; the record takes the
    // angle as computed.
    double degrees = angle * 57.2957763671875;
    if (degrees <= -180.0)
        degrees += 360.0;
    if (degrees > 180.0)
        degrees -= 360.0;
    status = QStringLiteral("%1 deg").arg(Number(degrees, 1));
    hasStatus = true;
    pending = std::make_unique<UndoRotateShapes>(SelectedShapes(), float(angle), c);
}

void SelectionTool::DragShear()
{
    const Point2 c = Centre(pressBounds);
    float kx = 0.0f, ky = 0.0f;
    if (grabbed.flags == 4 && std::fabs(pressPoint.x - c.x) > 0.00001f)
        kx = (currentPoint.x - pressPoint.x) / (pressPoint.x - c.x) * 0.5f;
    if (grabbed.flags == 2 && std::fabs(pressPoint.y - c.y) > 0.0001f)
        ky = (currentPoint.y - pressPoint.y) / (pressPoint.y - c.y) * 0.5f;
    // Without any shear no record is made, and the release has nothing to push.
    if (kx * kx + ky * ky > 0.0f)
        pending = std::make_unique<UndoShearShapes>(SelectedShapes(), Point2(kx, ky), c);
}

// ---- shape controls -----------------------------------------------------------------

void SelectionTool::DragTextBend()
{
    TextShape* text = SingleOfType<TextShape>(ShapeType::Text);
    if (!text)
        return;
    // The bend follows from where the pointer is, not from how far it has moved, so the record is
    // pushed at once and no pending record is needed. Local coordinates make it independent of the
    // text's position and rotation.
    const Point2 local = ToLocal(text, currentPoint);
    Push(std::make_unique<UndoChangeTextBend>(text, true, local.x, local.y));
}

void SelectionTool::DragCornerRadius()
{
    RectShape* rect = SingleOfType<RectShape>(ShapeType::Rect);
    if (!rect)
        return;
    const Point2 local = ToLocal(rect, currentPoint);
    // Both are distances inwards from the +X and +Y edges, held at zero outside. For half sizes 50
    // and 30, the local point (42, 29) gives 8 and 1, so 8; (49, 20) gives 1 and 10, so -10.
    const float p = std::max(0.0f, rect->halfWidth - local.x);
    const float q = std::max(0.0f, rect->halfHeight - local.y);
    // Measured along the top edge when positive, the right edge when negative.
    Push(std::make_unique<UndoChangeRectCornerRadius>(rect, p >= q ? p : -q));
}

void SelectionTool::DragPolygonSides()
{
    PolygonShape* polygon = SingleOfType<PolygonShape>(ShapeType::Polygon);
    if (!polygon)
        return;
    const Point2 m = Mirror(ToLocal(polygon, currentPoint));
    // Straight up 3 sides, one more per 1/17 of a quarter turn.
    const float n = std::atan2(m.x, m.y) / 1.5707964f * 17.0f + 3.0f;
    // The conversion cuts off the fraction: at 45 degrees n is 11.5, which makes 11 sides. Angles
    // below zero stay at 3, those past a quarter turn at 20.
    Push(std::make_unique<UndoChangePolygonSides>(polygon, int(std::clamp(n, 3.0f, 20.0f))));
}

// ---- 3-D model controls ---------------------------------------------------------------

void SelectionTool::DragModelScale()
{
    // Each factor compares the pointer's distance from the centre with that at the press: 40 then
    // and 60 now give 1.5, and crossing the centre makes it negative. Corner handles scale the two
    // axes independently, without the proportional rule of DragScale.
    const Point2 c = Centre(pressBounds);
    const float ddx = pressPoint.x - c.x, ddy = pressPoint.y - c.y;
    float sx = std::fabs(ddx) > 0.00001f ? (currentPoint.x - c.x) / ddx : 1.0f;
    float sy = std::fabs(ddy) > 0.00001f ? (currentPoint.y - c.y) / ddy : 1.0f;
    if (grabbed.flags == 1 || grabbed.flags == 2)
        sy = 1.0f;
    if (grabbed.flags == 4 || grabbed.flags == 8)
        sx = 1.0f;
    // As with the selection: a model scaled to nothing cannot come back.
    if (std::fabs(sx) < MinScaleFactor || std::fabs(sy) < MinScaleFactor)
        return;
    pending = std::make_unique<UndoScaleModel>(FirstModel(), sx, sy, 1.0f);
}

void SelectionTool::DragModelRotate(bool ctrl, bool shift)
{
    const Point2 d = (currentPoint - pressPoint) / 10.0f;
    // The same step sizes as in DragRotate, except that without modifiers whole degrees apply.
    // With Shift, a horizontal drag of 2 mm gives 11 steps, so -165 degrees.
    const double step = ctrl && shift ? 45.0 : ctrl ? 5.0 : shift ? 15.0 : 1.0;
    // One step per radian of the drag tenth: 10 mm give 57 steps.
    const double ay = std::round(double(d.y) * 57.29578) * step;
    const double ax = -std::round(double(d.x) * 57.29578) * step;
    const double showX = Normalised(ax), showY = Normalised(ay);
    // Both angles are shown only when both axes turn; otherwise the one that does, or 0.
    if (ax != 0.0 && ay != 0.0)
        status = QStringLiteral("%1 xdeg, %2 ydeg").arg(Number(showX, 1), Number(showY, 1));
    else
        status = QStringLiteral("%1 deg").arg(Number(ax != 0.0 ? showX : showY, 1));
    hasStatus = true;
    // The vertical drag turns the model about its X axis, the horizontal
    // drag about its Y axis; the record takes degrees.
    pending = std::make_unique<UndoRotateModel>(FirstModel(), float(ay), float(ax), 0.0f);
}

// ---- guide lines ------------------------------------------------------------------------

void SelectionTool::DragGuideLine(bool objectSnap)
{
    if (!objectSnap)
        return;
    // The snapped position replaces currentPoint itself, which PaintDrag and AddGuideLine both
    // read, so the line is dropped exactly where it was drawn.
    Point2 q = currentPoint;
    SnapResult snap;
    SnapPoint(q, true, ReadPrefs().gridSnapEnabled, nullptr, -1, -1, &snap, SnapOption::NoControlPoints, false);
    if (snap.kind != SnapKinds::None && !OnHiddenLayer(snap))
        currentPoint = snap.point;
}

void SelectionTool::AddGuideLine()
{
    // Dropped back onto its ruler: no guide.
    if (horizontalGuideLine ? currentPixel.y() < 8.0 : currentPixel.x() < 8.0)
        return;
    if (!CurrentDocument())
        return;
    auto path = std::make_unique<PathShape>();
    if (horizontalGuideLine) {
        // The line runs far past the page in both directions; the pointer supplies only the
        // coordinate across it.
        path->AddVertex(PathVertex::Line(-40000.0f, currentPoint.y));
        path->AddVertex(PathVertex::Line(40000.0f, currentPoint.y));
    } else {
        path->AddVertex(PathVertex::Line(currentPoint.x, -40000.0f));
        path->AddVertex(PathVertex::Line(currentPoint.x, 40000.0f));
    }
    path->AddPrim(0, 0, 1);
    // The first tool layer.
    path->layer = GetCutSetting(30, false);
    // The record takes over the path, so dropping a guide line can be undone like an import.
    Push(std::make_unique<UndoImportShape>(std::unique_ptr<Shape>(std::move(path)),
                                           QCoreApplication::translate("QObject", "Add Guide Line"), nullptr));
}

void SelectionTool::ReleaseDrag()
{
    switch (mode) {
    case SelectionMode::Move:
    case SelectionMode::Scale:
    case SelectionMode::Rotate:
    case SelectionMode::Shear:
    case SelectionMode::ModelScale:
    case SelectionMode::ModelRotate:
        // pending is empty when the last step had no effect, for example a shear without movement;
        // the undo history then stays untouched.
        if (pending)
            Push(std::move(pending));
        break;
    case SelectionMode::GuideLine:
        AddGuideLine();
        break;
    default:
        // The shape controls pushed their records as they went.
        break;
    }
}

// ---- painting during a drag -------------------------------------------------------------

void SelectionTool::PaintDrag(QPainter& painter)
{
    if (!canvas)
        return;
    // The cases below leave with break rather than return so that the caller's pen is put back at
    // the end.
    const QPen savedPen = painter.pen();
    const QPointF current = canvas->WorldToWidget(QPointF(currentPoint.x, currentPoint.y));
    switch (mode) {
    case SelectionMode::GuideLine:
        painter.setPen(QColor(243, 105, 38, 255));
        // Drawing here is in widget pixels, so a fixed length that outruns the view will do at any
        // zoom.
        if (horizontalGuideLine)
            painter.drawLine(QPointF(0, current.y()), QPointF(10000, current.y()));
        else
            painter.drawLine(QPointF(current.x(), 0), QPointF(current.x(), 10000));
        break;
    case SelectionMode::Move:
    case SelectionMode::Scale:
        PaintGuides(painter);
        if (mode == SelectionMode::Move && constrainedMove) {
            // The directions the Shift constraint allows.
            painter.setPen(QColor(64, 0, 255, 64));
            const QPointF p = canvas->WorldToWidget(QPointF(pressPoint.x, pressPoint.y));
            static const int dirs[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
            for (const auto& dir : dirs)
                painter.drawLine(p, p + QPointF(2000.0 * dir[0], 2000.0 * dir[1]));
        }
        break;
    case SelectionMode::TextBend: {
        TextShape* text = SingleOfType<TextShape>(ShapeType::Text);
        if (!text)
            break;
        // A bend point on the baseline has no finite circle, and the radius below would divide by
        // zero.
        const double bx = text->bendX, by = text->bendY;
        if (by == 0.0)
            break;
        // The arc through the text origin and the bend point, tangent to the
        // baseline.
        const double r = (bx * bx + by * by) / (2.0 * by);
        // Circles too small to see or nearly straight are not drawn.
        if (std::fabs(r) <= 0.001 || std::fabs(r) >= 10000000.0)
            break;
        painter.save();
        // Maps the text's own coordinates to the page first and then to the widget, so the circle
        // can be given in local terms. The cosmetic pen keeps its width under this transform.
        painter.setTransform(text->GetWorldMatrix().ToQTransform() * canvas->ViewTransform());
        QPen pen(QColor(0, 0, 255, 96));
        pen.setCosmetic(true);
        pen.setWidth(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // For a bend point (30, 10) the radius is 1000/20 = 50 around (0, 50). A bend to the other
        // side makes r negative: the centre changes sides while the radii stay positive.
        painter.drawEllipse(QPointF(0.0, r), std::fabs(r), std::fabs(r));
        painter.restore();
        break;
    }
    default:
        break;
    }
    painter.setPen(savedPen);
}
