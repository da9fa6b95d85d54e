// The selection tool's presses, picks, hovering, keys, hints and handles.
#include "canvas/selectiontool.h"

#include "foundation/appstate.h"

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "document/barcodeshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undochangerectcornerradius.h"
#include "undo/undochangeselection.h"
#include "undo/undochangetextbend.h"
#include "undo/undolist.h"
#include "undo/undonode.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// The rotate handle picture and its mirror images, made once and kept to
// the end of the process (pictures must not outlive the application object,
// so they are never freed).
struct RotatePictures {
    // The last three are named after the axis or axes they are mirrored along. If the source
    // picture is missing, all four stay null images.
    QImage plain, horizontal, vertical, both;
};

const RotatePictures& Pictures()
{
    static RotatePictures* pictures = [] {
        // The resources have to be registered before a picture path starting with a colon can be
        // opened; RotateCursor does the same because it may run on its own.
        UITool::RegisterResources();
        auto* p = new RotatePictures;
        QImage source(QStringLiteral(":/res/icons/rotate-128.png"));
        if (source.isNull())
            qWarning("Selection tool picture missing: rotate-128.png");
        else
            p->plain = source.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p->horizontal = p->plain.mirrored(true, false);
        p->vertical = p->plain.mirrored(false, true);
        p->both = p->plain.mirrored(true, true);
        return p;
    }();
    return *pictures;
}

QCursor RotateCursor(int flags)
{
    static QCursor* cursors = [] {
        UITool::RegisterResources();
        auto* c = new QCursor[4];
        const char* names[4] = {"upperleft", "upperright", "lowerleft", "lowerright"};
        for (int i = 0; i < 4; ++i) {
            QPixmap pixmap(QStringLiteral(":/res/icons/cursor-rotate-%1.png").arg(QLatin1String(names[i])));
            c[i] = pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, 12, 12);
        }
        return c;
    }();
    // Flags join a horizontal bit (1 left, 2 right) and a vertical bit (4 top, 8 bottom), as
    // UpdateHandles sets them for rotate handles from the screen's point of view. So 5 is the
    // upper left corner, and 10, the lower right one, falls to the default.
    switch (flags) {
    case 5: return cursors[0];
    case 6: return cursors[1];
    case 9: return cursors[2];
    default: return cursors[3];
    }
}

const char* const HintRect = "Hold the (Ctrl/\u2318) key to show the corner radius control";
const char* const HintPolygon = "Hold the (Ctrl/\u2318) key to show the polygon sides control";

}  // namespace

// ---- shared helpers -------------------------------------------------------------

namespace SelectionToolShared {

AppState* App() { return AppState::Current(); }

Document* CurrentDocument()
{
    AppState* app = App();
    return app ? app->document.get() : nullptr;
}

QVector<Shape*> SelectedShapes()
{
    AppState* app = App();
    if (!app || !app->selection)
        return {};
    return app->selection->GetSelectionList().Shapes();
}

void Push(std::unique_ptr<UndoNode> record)
{
    // Without an undo list the record is destroyed when this returns, so callers need not test for
    // one.
    AppState* app = App();
    if (app && app->undoList)
        app->undoList->Push(std::move(record));
}

float Px() { return EditWindow::WorldPerPixel(); }

ToolPrefs ReadPrefs()
{
    // Without preferences the struct's own defaults are returned. Callers read anew for each
    // operation, so a changed setting takes effect without telling the tool.
    ToolPrefs t;
    Preferences* p = CanvasPreferences();
    if (!p)
        return t;
    t.clickTolerance = p->GetClickSelTolerance();
    t.dragThreshold = p->DragSelThreshold;
    t.objSnap = p->GetObjSnap();
    t.objSnapEnabled = p->IsObjSnapEnabled();
    t.gridSnapEnabled = p->IsGridSnapEnabled();
    t.filledView = p->FilledView;
    t.darkBackground = p->DarkBackground;
    t.alwaysTextDialog = p->AlwaysTextDlg;
    t.showMove = p->ShowMoveHandles;
    t.showScale = p->ShowScaleHandles;
    t.showRotate = p->ShowRotateHandles;
    t.showShear = p->ShowShearHandles;
    t.mirrorX = p->MirrorX;
    t.mirrorY = p->MirrorY;
    return t;
}

Point2 Mirror(const Point2& v)
{
    Preferences* p = CanvasPreferences();
    return p ? p->MirrorPoint(v) : v;
}

bool InchUnits() { return CurrentDisplayUnits().mode > 1; }

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

bool OnHiddenLayer(const SnapResult& s) { return s.shape && s.shape->IsLayerHidden(); }

bool FollowsPath(const Shape* s)
{
    // The type is tested first because the cast below it is unchecked and would be wrong for
    // another kind of shape.
    return s->GetType() == ShapeType::Text &&
           (s->usesOther || static_cast<const TextShape*>(s)->FollowsPath());
}

}  // namespace SelectionToolShared

using namespace SelectionToolShared;

// ---- picking ----------------------------------------------------------------------

namespace {

// The topmost shape within the tolerance of p; with the filled view the shape
// whose area holds the point (on a layer of higher priority) comes first.
QVector<Shape*> ShapesAtPoint(Document* doc, const Point2& p, const Point2& fillPoint, float tolerance,
                              bool filledView)
{
    QVector<Shape*> hits;
    doc->GetShapesAtPoint(p, tolerance, hits, false, true);
    if (filledView) {
        // The priority is that of the first outline hit, or -1 when there is no hit or the hit has
        // no layer.
        qint32 priority = !hits.isEmpty() && hits.first()->layer ? hits.first()->layer->priority : -1;
        if (Shape* filled = doc->GetFilledShapeAtPoint(fillPoint, priority, false)) {
            // The filled shape may already be among the outline hits; removing it first keeps it
            // from appearing twice when it is put in front.
            hits.removeAll(filled);
            hits.prepend(filled);
        }
    }
    return hits;
}

}  // namespace

QVector<Shape*> CollectPickedShapes(float distancePx, const Point2& release, const Point2& press,
                                    const Point2& current)
{
    Document* doc = CurrentDocument();
    if (!doc)
        return {};
    const ToolPrefs prefs = ReadPrefs();
    // Below the drag threshold the gesture is a click: outlines are searched at the press point
    // and filled areas at the release point. From the threshold on, the band between press and
    // current point decides.
    if (distancePx < prefs.dragThreshold)
        return ShapesAtPoint(doc, press, release, prefs.clickTolerance * Px(), prefs.filledView);
    QVector<Shape*> out;
    const Rect2 band = Rect2::FromPoints(press, current);
    // Dragged leftwards on the screen: what the band crosses.
    if (Mirror(current - press).x < 0.0f)
        doc->GetShapesCrossingRect(band, out, false);
    else
        doc->GetShapesInsideRect(band, out, false);
    return out;
}

// Without modifiers the pick replaces the selection, Shift adds, Ctrl toggles, and both together
// remove. With A and B selected and B and C picked, the results are B C, A B C, A C and A. The
// flag nothingToDo lets the release return early, while changed decides whether an undo record is
// needed.
PickResult CombinePickWithSelection(const QVector<Shape*>& picked, Qt::KeyboardModifiers modifiers)
{
    PickResult r;
    const QVector<Shape*> selection = SelectedShapes();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!shift && !ctrl) {
        const bool bothEmpty = selection.isEmpty() && picked.isEmpty();
        const bool sameSingle = selection.size() == 1 && picked.size() == 1 && selection.first() == picked.first();
        // Clicking the one selected shape again, or empty space with nothing selected, would
        // record a step without effect. An empty pick over an existing selection does go on, and
        // clears it.
        if (bothEmpty || sameSingle) {
            r.nothingToDo = true;
        } else {
            r.selection = picked;
            r.changed = true;
        }
        return r;
    }
    // With a modifier held, a click that misses keeps the selection, so one bad click does not
    // lose a selection built up shape by shape.
    if (picked.isEmpty()) {
        r.nothingToDo = true;
        return r;
    }
    r.selection = selection;
    for (Shape* s : picked) {
        if (shift && ctrl) {
            if (r.selection.removeAll(s) > 0)
                r.changed = true;
        } else if (ctrl) {
            if (r.selection.removeAll(s) == 0)
                r.selection.append(s);
            r.changed = true;
        } else if (!r.selection.contains(s)) {
            r.selection.append(s);
            r.changed = true;
        }
    }
    return r;
}

// ---- life ---------------------------------------------------------------------------

SelectionTool::SelectionTool(EditWindow* canvasWindow) : UIToolWithGuides(canvasWindow)
{
    // Loading the pictures here keeps the file reading and scaling out of the first paint.
    Pictures();
    UpdateModifierHint();
}

SelectionTool::~SelectionTool()
{
    StopAutoScroll();
    // A tool that goes mid-drag leaves the shapes as they were at the press.
    if (buttonDown)
        AppState::LiveEditActive.store(false);
    DropPending();
    ClearHint();
}

void SelectionTool::Activated() { UpdateHandles(false); }

void SelectionTool::Refresh()
{
    // During a press the handles and bounds are left as they are, since the drag still works with
    // them; MouseRelease rebuilds them at the end.
    if (buttonDown && hasStatus)
        return;
    UpdateHandles(false);
}

bool SelectionTool::FinishOrCancel()
{
    // The shapes the pending record refers to may be about to go (a project
    // being opened): take it back now and end the drag.
    if (buttonDown) {
        AppState::LiveEditActive.store(false);
        DropPending();
        StopAutoScroll();
        // With buttonDown cleared, the release that still follows is ignored, and the mode Picked
        // lets Paint show the handles again.
        buttonDown = false;
        dragStarted = false;
        guideActive = false;
        horizontalLine = verticalLine = false;
        mode = SelectionMode::Picked;
    }
    UpdateHandles(false);
    return true;
}

void SelectionTool::GetStatusText(QString& text)
{
    if (hasStatus)
        text = status;
}

Shape* SelectionTool::SingleSelected() const
{
    const QVector<Shape*> shapes = SelectedShapes();
    return shapes.size() == 1 ? shapes.first() : nullptr;
}

// ---- handles ------------------------------------------------------------------------

QString SelectionTool::BoundsStatusText(const Rect2& b, int count) const
{
    // Page values are millimetres; inches need more decimals for a similar precision. 25.4 mm
    // prints as 1.000 in inches and as 25.4 otherwise.
    const bool inches = InchUnits();
    const double k = inches ? 0.03937008 : 1.0;
    const int n = inches ? 3 : 1;
    return QStringLiteral("  Min (%1x, %2y) to Max (%3x, %4y)  %5 objects")
        .arg(Number(b.x * k, n), Number(b.y * k, n), Number((b.x + b.w) * k, n), Number((b.y + b.h) * k, n))
        .arg(count);
}

// Rebuilds bounds, status text and handle list from the current selection. The list serves both
// PaintHandles and HandleAt, so what is drawn is also what can be grabbed. The flag
// showShapeControls adds the corner radius or polygon sides handle, which appears while Ctrl is
// held. With nothing selected the list ends up empty and the status goes.
void SelectionTool::UpdateHandles(bool showShapeControls)
{
    handles.clear();
    const QVector<Shape*> selection = SelectedShapes();
    if (selection.isEmpty()) {
        bounds = Rect2();
        status.clear();
        hasStatus = false;
        return;
    }
    AppState* app = App();
    bounds = app->selection->GetSelectionList().GetBounds();
    status = BoundsStatusText(bounds, selection.size());
    hasStatus = true;

    const ToolPrefs prefs = ReadPrefs();
    const bool model = selection.size() == 1 && selection.first()->GetType() == ShapeType::Model;
    const float px = Px();
    const float x0 = bounds.x, y0 = bounds.y, w = bounds.w, h = bounds.h;
    auto add = [this](float x, float y, qint32 kind, qint32 flags) { handles.push_back({x, y, kind, flags}); };

    // One shape that is neither locked nor text on a path is enough for the full set. Otherwise
    // there are just four corner marks and no move handle, so a press on the body finds nothing to
    // grab and stays a pick.
    const bool changeable = std::any_of(selection.begin(), selection.end(),
                                        [](Shape* s) { return !s->locked && !FollowsPath(s); });
    if (!changeable) {
        add(x0, y0 + h, SelectionHandleKind::Locked, 5);
        add(x0 + w, y0 + h, SelectionHandleKind::Locked, 6);
        add(x0 + w, y0, SelectionHandleKind::Locked, 10);
        add(x0, y0, SelectionHandleKind::Locked, 9);
        return;
    }

    // The side shown on the screen's right and top.
    const int right = prefs.mirrorX ? -1 : 1;
    const int top = prefs.mirrorY ? -1 : 1;
    const bool hasWidth = std::fabs(w) >= 0.00001f;
    const bool hasHeight = std::fabs(h) >= 0.00001f;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // Nine positions around the bounds, pushed 10 pixels outwards whatever the zoom. With
            // x0 = 100, w = 40 and 0.1 units per pixel the columns are at 99, 120 and 141; the
            // middle one of the nine is the move handle.
            const float x = x0 + w / 2 + j * w / 2 + j * 10 * px;
            const float y = y0 + h / 2 + i * h / 2 + i * 10 * px;
            if (i == 0 && j == 0) {
                if (prefs.showMove)
                    add(x, y, SelectionHandleKind::Move, 0);
            } else if (prefs.showScale) {
                // These bits follow page sides: 2 and 1 for low and high x, 4 and 8 for low and
                // high y. Rotate handles use the same numbers with another meaning, so the flags
                // can be read only together with the kind.
                const qint32 flags = (j < 0 ? 2 : j > 0 ? 1 : 0) | (i < 0 ? 4 : i > 0 ? 8 : 0);
                // A flat selection has no extent to scale in one direction. For a horizontal line
                // the corners and the y handles are left out, and flags 1 and 2 remain.
                const bool skip = ((flags & 12) && !hasHeight) || ((flags & 3) && !hasWidth);
                if (!skip) {
                    add(x, y, SelectionHandleKind::Scale, flags);
                    if (model)
                        add(x0 + w / 2 + j * w / 2 + j * 28 * px, y0 + h / 2 + i * h / 2 + i * 28 * px,
                            SelectionHandleKind::ModelScale, flags);
                }
            }
            // Holds for a single one of the nine passes, so the shear and model rotate handles are
            // added once.
            if (j == right && i == top) {
                if (prefs.showShear) {
                    if (hasWidth)
                        add(x0 + w + 10 * px, y0 + 0.75f * h + 5 * px, SelectionHandleKind::Shear, 2);
                    if (hasHeight)
                        add(x0 + 0.75f * w + 5 * px, y0 + h + 10 * px, SelectionHandleKind::Shear, 4);
                }
                if (model) {
                    if (hasWidth)
                        add(x0 + w + 54 * px, y0 + h / 2, SelectionHandleKind::ModelRotate, 2);
                    if (hasHeight)
                        add(x0 + w / 2, y0 + h + 54 * px, SelectionHandleKind::ModelRotate, 4);
                }
            }
        }
    }
    if (prefs.showRotate) {
        // These lie 18 pixels outside the corners, beyond the scale handles at 10, so both can be
        // grabbed. Their flags follow the screen, which lets RotateCursor choose a picture without
        // knowing about mirroring.
        for (int k = -1; k <= 1; k += 2)
            for (int l = -1; l <= 1; l += 2)
                add(x0 + w / 2 + l * w / 2 + l * 18 * px, y0 + h / 2 + k * h / 2 + k * 18 * px,
                    SelectionHandleKind::Rotate, (l == right ? 2 : 1) | (k == top ? 4 : 8));
    }

    // The remaining handles belong to one shape's own properties and make no sense for several
    // shapes.
    if (selection.size() != 1)
        return;
    Shape* single = selection.first();
    const Matrix2x3 world = single->GetWorldMatrix();
    if (single->GetType() == ShapeType::Text) {
        auto* text = static_cast<TextShape*>(single);
        if (text->bend) {
            const Point2 p = world.Map(Point2(text->bendX, text->bendY));
            add(p.x, p.y, SelectionHandleKind::TextBend, 0);
        }
    }
    if (!showShapeControls)
        return;
    if (single->GetType() == ShapeType::Rect) {
        auto* rect = static_cast<RectShape*>(single);
        const float a = rect->halfWidth, b = rect->halfHeight, r = rect->cornerRadius;
        // The handle sits where the corner's curve meets an edge, with the radius held to the half
        // sizes. For half sizes 20 and 10 a radius of 5 gives (15, 10), -5 gives (20, 5), and 30
        // is held to 10 and gives (10, 10). The sign thus decides along which edge it slides.
        const float m = std::min({std::fabs(r), a, b});
        const Point2 p = world.Map(r >= 0.0f ? Point2(a - m, b) : Point2(a, b - m));
        add(p.x, p.y, SelectionHandleKind::CornerRadius, 0);
    } else if (single->GetType() == ShapeType::Polygon) {
        auto* polygon = static_cast<PolygonShape*>(single);
        // A quarter turn for 17 more sides.
        const float angle = float(polygon->sides - 3) * 0.09239978f;
        const float radius = std::max(polygon->rx, polygon->ry);
        // A triangle has angle 0 and its handle at (0, radius); at 20 sides the angle is a quarter
        // turn and the handle is at (radius, 0), both before mirroring and the world matrix.
        const Point2 p = world.Map(Mirror(Point2(std::sin(angle) * radius, std::cos(angle) * radius)));
        add(p.x, p.y, SelectionHandleKind::PolygonSides, 0);
    }
}

// Answers the index of the nearest handle, or -1 when it is 8 pixels or more away. Squared lengths
// are enough for the comparison, so one root is taken at the end. Of two handles at the same
// distance the one added first wins.
int SelectionTool::HandleAt(const Point2& p) const
{
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < handles.size(); ++i) {
        const float d = (Point2(handles[i].x, handles[i].y) - p).LengthSquared();
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    const float px = Px();
    // The test for px comes before the division, so a view without a usable scale grabs nothing.
    if (best < 0 || px <= 0.0f || std::sqrt(bestDistance) / px >= 8.0f)
        return -1;
    return best;
}

// ---- the hint ------------------------------------------------------------------------

void SelectionTool::UpdateModifierHint()
{
    const char* hint = nullptr;
    if (Shape* s = SingleSelected()) {
        if (s->GetType() == ShapeType::Rect)
            hint = HintRect;
        else if (s->GetType() == ShapeType::Polygon)
            hint = HintPolygon;
    }
    if (!hint) {
        ClearHint();
        return;
    }
    ShowHint(hint);
}

// ---- press ----------------------------------------------------------------------------

void SelectionTool::MousePress(const Point2& p)
{
    // The press decides what the whole drag will be. Handles come first, then a press with Shift
    // or Ctrl stays a pick, then the rulers, and last the shape under the pointer. Whatever is not
    // recognized stays in the mode Pick, which the release treats as a click or a band.
    mode = SelectionMode::Pick;
    guideActive = false;
    horizontalLine = verticalLine = false;
    pressPoint = currentPoint = p;
    if (canvas)
        currentPixel = canvas->WorldToWidget(QPointF(p.x, p.y));
    buttonDown = true;
    anchorApplied = dragStarted = constrainedMove = swallowRelease = false;
    // Text shapes skip their costly rebuilds while the press lasts.
    AppState::LiveEditActive.store(true);
    DropPending();

    const int hit = HandleAt(p);
    pressBounds = bounds;
    const ToolPrefs prefs = ReadPrefs();
    const float px = Px();
    // Alt widens the search to three times the object snap distance: with a snap of 10 pixels a
    // shape up to 30 pixels away is found. Multiplying by px turns pixels into page units.
    const float tolerance = (InputModifiers::Alt() ? 3.0f * prefs.objSnap : prefs.clickTolerance) * px;
    anchorSnap = SnapResult();

    if (hit >= 0) {
        const SelectionHandle& h = handles[size_t(hit)];
        if (h.kind == SelectionHandleKind::Move) {
            // A drag by the move handle is anchored at the centre of the selection, not at the
            // spot where the mouse happened to press.
            anchorSnap.kind = SnapKinds::Center;
            anchorSnap.point = Point2(bounds.x + bounds.w / 2, bounds.y + bounds.h / 2);
        }
        // The distance from pointer to handle. A handle at (10, 10) pressed at (9, 10) gives (1,
        // 0), and adding this to the pointer keeps the handle from jumping.
        grabOffset = Point2(h.x, h.y) - p;
        grabbed = h;
        // The kind is used directly as the mode, so the values of a handle kind and of its drag
        // mode have to stay the same.
        mode = h.kind;
        if ((h.kind == SelectionHandleKind::Rotate || h.kind == SelectionHandleKind::ModelRotate) && canvas)
            canvas->setCursor(Qt::ArrowCursor);
        return;
    }
    Document* doc = CurrentDocument();
    if (InputModifiers::Shift() || InputModifiers::Ctrl() || !doc)
        return;
    if (canvas && (currentPixel.x() < 8.0 || currentPixel.y() < 8.0)) {
        // Pressed on a ruler: a guide line is dragged out of it.
        SetLineCursor();
        mode = SelectionMode::GuideLine;
        // The strip pressed decides the direction: pixel (200, 3) lies on the top ruler and gives
        // a horizontal line, (3, 200) a vertical one. In the corner the smaller coordinate wins,
        // and a tie is horizontal.
        horizontalGuideLine = currentPixel.y() <= currentPixel.x();
        return;
    }
    const QVector<Shape*> hits = ShapesAtPoint(doc, p, p, tolerance, prefs.filledView);
    if (hits.isEmpty())
        return;
    if (!hits.first()->selected) {
        // An unselected shape is selected at the press, so that one gesture can pick and move it.
        // The handles are rebuilt right after, because the search for the move handle below needs
        // the one of the new selection.
        Push(std::make_unique<UndoChangeSelection>(hits.first()));
        UpdateHandles(false);
        mode = SelectionMode::Picked;
        UpdateModifierHint();
    }
    Point2 anchor = p;
    // The snapped position itself is not used further; what counts is anchorSnap, which keeps the
    // point of the shape the drag was started on.
    SnapPoint(anchor, prefs.objSnapEnabled, prefs.gridSnapEnabled, nullptr, -1, -1, &anchorSnap,
              SnapOption::NoControlPoints, false);
    if (OnHiddenLayer(anchorSnap))
        anchorSnap.kind = SnapKinds::None;
    // A press on the body grabs the move handle.
    for (const SelectionHandle& h : handles) {
        if (h.kind == SelectionHandleKind::Move) {
            grabOffset = Point2(h.x, h.y) - p;
            grabbed = h;
            mode = SelectionMode::Move;
            return;
        }
    }
    // Reached when there is no move handle, because it is switched off or the selection is locked.
    // The gesture then goes on as a click or a selection band.
    mode = SelectionMode::Pick;
}

// ---- moves ---------------------------------------------------------------------------------

void SelectionTool::DragUpdate()
{
    if (!buttonDown) {
        Hover();
        return;
    }
    // Before the pointer passed the drag threshold nothing is dragged, so a
    // modifier key pressed then records nothing either.
    if (dragStarted)
        DragWithButtonDown();
}

void SelectionTool::Hover()
{
    const int hit = HandleAt(hoverPoint);
    if (hit >= 0) {
        SetHandleCursor(handles[size_t(hit)]);
        return;
    }
    // Snapping works on a copy of the pointer, and just the kind of snap found is used, to show by
    // the cursor what a press here would take hold of.
    hoverSnap = SnapResult();
    Point2 q = hoverPoint;
    SnapPointByPreferences(q, nullptr, -1, -1, &hoverSnap, SnapOption::NoControlPoints, false);
    if (OnHiddenLayer(hoverSnap))
        hoverSnap.kind = SnapKinds::None;
    switch (hoverSnap.kind) {
    case SnapKinds::Center:
    case SnapKinds::Intersection:
        SetIntersectionCursor();
        break;
    case SnapKinds::Vertex:
    case SnapKinds::ControlStart:
    case SnapKinds::ControlEnd:
        SetPointCursor();
        break;
    case SnapKinds::OnSegment:
        SetLineCursor();
        break;
    case SnapKinds::Midpoint:
        SetLineCenterCursor();
        break;
    default: {
        // Over a ruler a press drags out a guide line.
        const QPointF pixel = canvas ? canvas->WorldToWidget(QPointF(hoverPoint.x, hoverPoint.y)) : QPointF(99, 99);
        if (pixel.x() < 8.0 || pixel.y() < 8.0)
            SetLineCursor();
        else
            SetArrowCursor();
        break;
    }
    }
}

void SelectionTool::SetHandleCursor(const SelectionHandle& h)
{
    if (!canvas)
        return;
    // Mirroring one axis swaps the two diagonals on the screen, while mirroring both or neither
    // keeps them; so the diagonal cursors depend on whether the two settings agree.
    const bool sameMirrors = ReadPrefs().mirrorX == ReadPrefs().mirrorY;
    switch (h.kind) {
    case SelectionHandleKind::Move:
        canvas->setCursor(Qt::SizeAllCursor);
        break;
    case SelectionHandleKind::Scale:
        if (h.flags == 1 || h.flags == 2)
            canvas->setCursor(Qt::SizeHorCursor);
        else if (h.flags == 4 || h.flags == 8)
            canvas->setCursor(Qt::SizeVerCursor);
        else if (h.flags == 5 || h.flags == 10)
            canvas->setCursor(sameMirrors ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        else
            canvas->setCursor(sameMirrors ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
        break;
    case SelectionHandleKind::Rotate:
        canvas->setCursor(RotateCursor(h.flags));
        break;
    case SelectionHandleKind::Shear:
    case SelectionHandleKind::ModelRotate:
        canvas->setCursor(h.flags == 2 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        break;
    case SelectionHandleKind::TextBend:
        SetToolCursor(ToolCursor::Bend);
        break;
    case SelectionHandleKind::CornerRadius:
    case SelectionHandleKind::PolygonSides:
        canvas->setCursor(RotateCursor(6));
        break;
    default:
        break;
    }
}

void SelectionTool::MouseMove(const Point2& p)
{
    if (!buttonDown) {
        hoverPoint = p;
        DragUpdate();
        return;
    }
    const float px = Px();
    if (!dragStarted) {
        // Movement below the threshold leaves currentPoint at the press point, so MouseRelease
        // measures a distance of 0 and treats the gesture as a click. Once passed, the threshold
        // is not asked again, and a drag may return to where it began.
        if (px <= 0.0f || (p - pressPoint).Length() / px < ReadPrefs().dragThreshold)
            return;
        dragStarted = true;
    }
    currentPoint = p;
    if (canvas) {
        currentPixel = canvas->WorldToWidget(QPointF(p.x, p.y));
        // Outside the canvas the view scrolls after the pointer.
        if (!QRectF(canvas->rect()).contains(currentPixel)) {
            // The timer is started once, however many moves arrive outside the canvas, and a move
            // back inside stops it.
            if (!scrollTimer)
                scrollTimer = startTimer(30);
        } else {
            StopAutoScroll();
        }
    }
    DragUpdate();
    repaintRequest = 1;
}

void SelectionTool::StopAutoScroll()
{
    if (scrollTimer)
        killTimer(scrollTimer);
    scrollTimer = 0;
}

void SelectionTool::timerEvent(QTimerEvent* event)
{
    // The base class may run timers of its own, so events with another id are passed on.
    if (event->timerId() != scrollTimer || !canvas) {
        UIToolWithGuides::timerEvent(event);
        return;
    }
    // Gives the sign of each page axis on the screen, so the view scrolls the right way when an
    // axis is mirrored.
    const Point2 s = Mirror(Point2(1, 1));
    const QRectF view(canvas->rect());
    const double x = currentPixel.x(), y = currentPixel.y();
    double dx = 0, dy = 0;
    if (x < view.left())
        dx = std::min(view.left() - x, 54.0);
    else if (x > view.left() + view.width())
        dx = -std::min(x - (view.left() + view.width()), 50.0);
    // The step grows with the distance from the edge up to a cap. A pointer 20 pixels below the
    // view gives dy = -20 and a pan of 5 pixels per tick, with the sign set by the mirroring.
    if (y < view.top())
        dy = std::min(view.top() - y, 50.0);
    else if (y > view.top() + view.height())
        dy = -std::min(y - (view.top() + view.height()), 50.0);
    if (dx == 0 && dy == 0)
        return;
    canvas->PanByPixels(float(dx * s.x * 0.25), float(dy * s.y * 0.25));
    const QPoint pixel(int(currentPixel.x()), int(currentPixel.y()));
    const QPointF w = canvas->WidgetToWorld(pixel.x(), pixel.y());
    // After the pan the resting pointer lies over another page point. Working it out again from
    // the pixel lets the drag go on without a mouse move.
    currentPoint = Point2(float(w.x()), float(w.y()));
    DragUpdate();
    canvas->update();
}

// ---- release -------------------------------------------------------------------------------

void SelectionTool::MouseRelease(const Point2& p)
{
    // Cleared ahead of the early returns, so that no path through a release leaves text shapes
    // skipping their rebuilds.
    AppState::LiveEditActive.store(false);
    guideActive = false;
    horizontalLine = verticalLine = false;
    // Set by a double click that has already done its work; the release that follows it would
    // otherwise pick again and change the selection.
    if (swallowRelease) {
        swallowRelease = false;
        buttonDown = false;
        return;
    }
    // A release without its press (the drag was ended by FinishOrCancel, or
    // the press went to a double click) does nothing.
    if (!buttonDown)
        return;
    // The final point runs through the ordinary drag step, so the result matches the release
    // position. This has to come before buttonDown is cleared, or the call would be taken for
    // hovering.
    MouseMove(p);
    buttonDown = false;
    StopAutoScroll();
    const float px = Px();
    const float d = px > 0.0f ? (pressPoint - currentPoint).Length() / px : 0.0f;
    if (CurrentDocument() && (mode == SelectionMode::Pick || mode == SelectionMode::Picked)) {
        const QVector<Shape*> picked = CollectPickedShapes(d, p, pressPoint, currentPoint);
        const PickResult r = CombinePickWithSelection(picked, InputModifiers::Current());
        if (r.nothingToDo)
            return;
        // Shift on shapes that are already selected leaves the selection as it was, so no undo
        // step is recorded.
        if (r.changed)
            Push(std::make_unique<UndoChangeSelection>(r.selection));
        UpdateModifierHint();
    } else {
        ReleaseDrag();
    }
    UpdateHandles(false);
    mode = SelectionMode::Picked;
}

// ---- double click ----------------------------------------------------------------------

bool SelectionTool::DoubleClick(const Point2& p)
{
    StopAutoScroll();
    Shape* single = SingleSelected();
    if (!single)
        return true;
    const int hit = HandleAt(p);
    const qint32 hitKind = hit >= 0 ? handles[size_t(hit)].kind : -1;
    auto later = [this](HostCommand command) {
        // The dialog opens after the mouse event has been handled.
        QPointer<EditWindow> target(canvas);
        QTimer::singleShot(1, canvas, [target, command] {
            if (target && target->Host())
                target->Host()->RunCommand(command);
        });
    };
    switch (single->GetType()) {
    case ShapeType::Text: {
        auto* text = static_cast<TextShape*>(single);
        swallowRelease = true;
        // A double click on the bend handle records the bend as false while passing the same bend
        // point; anywhere else on the text it opens the dialog or the editing on the canvas, as
        // the preference says.
        if (hitKind == SelectionHandleKind::TextBend && text->bend)
            Push(std::make_unique<UndoChangeTextBend>(text, false, text->bendX, text->bendY));
        else if (canvas)
            later(ReadPrefs().alwaysTextDialog ? HostCommand::ShowEditTextDialog : HostCommand::EditText);
        break;
    }
    case ShapeType::Rect: {
        auto* rect = static_cast<RectShape*>(single);
        // Only a rounded corner has something to reset. With a radius of 0 the release is not
        // swallowed and goes on as an ordinary one.
        if (hitKind == SelectionHandleKind::CornerRadius && rect->cornerRadius != 0.0f) {
            swallowRelease = true;
            Push(std::make_unique<UndoChangeRectCornerRadius>(rect, 0.0f));
        }
        break;
    }
    case ShapeType::BarCode:
        swallowRelease = true;
        if (canvas)
            later(HostCommand::EditBarCode);
        break;
    default:
        break;
    }
    return true;
}

// ---- keys ---------------------------------------------------------------------------------

bool SelectionTool::KeyPress(QKeyEvent* event)
{
    const int key = event->key();
    // Holding Ctrl shows the corner radius or polygon sides handle. During a drag the list is left
    // alone, as rebuilding it would change bounds and handles under the running operation.
    if (key == Qt::Key_Control && !buttonDown) {
        UpdateHandles(true);
        if (canvas)
            canvas->update();
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & Qt::AltModifier)
        return false;
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    auto rotate = [host](float angle) {
        if (host)
            host->RotateSelection(angle);
    };
    // The physical comma and period keys (X key codes 59 and 60), whatever
    // they give with Shift or in another keyboard layout.
    const quint32 native = event->nativeScanCode();
    // Four steps in all: 90 degrees plain, 45 with Shift, 15 with Ctrl and 1.5 with both. The
    // comma key turns by the negative angle, the period key by the positive one.
    const float big = ctrl ? 0.2617994f : 1.5707964f;     // 15 or 90 degrees
    const float small = ctrl ? 0.02617994f : 0.7853982f;  // 1.5 or 45 degrees
    if (native == 59 || native == 60) {
        const float sign = native == 59 ? -1.0f : 1.0f;
        rotate(sign * (shift ? small : big));
        return true;
    }
    switch (key) {
    case Qt::Key_Comma: rotate(-big); return false;
    case Qt::Key_Period: rotate(big); return false;
    case Qt::Key_Less: rotate(-small); return false;
    case Qt::Key_Greater: rotate(small); return false;
    default: break;
    }
    // Letters with Ctrl are left to other shortcuts. Shift is not tested, so a letter works the
    // same with and without it.
    if (ctrl || !host)
        return false;
    static const struct {
        int key;
        HostCommand command;
    } letters[] = {
        {Qt::Key_B, HostCommand::AlignBottom},      {Qt::Key_C, HostCommand::AlignVerticalCenters},
        {Qt::Key_E, HostCommand::AlignHorizontalCenters}, {Qt::Key_H, HostCommand::FlipHorizontal},
        {Qt::Key_L, HostCommand::AlignLeft},        {Qt::Key_P, HostCommand::MoveToPageCenter},
        {Qt::Key_R, HostCommand::AlignRight},       {Qt::Key_T, HostCommand::AlignTop},
        {Qt::Key_V, HostCommand::FlipVertical},
    };
    for (const auto& l : letters) {
        if (l.key == key) {
            host->RunCommand(l.command);
            return true;
        }
    }
    return false;
}

bool SelectionTool::KeyRelease(QKeyEvent* event)
{
    // Takes the shape controls away again. If Ctrl is let go during a drag nothing happens here,
    // and MouseRelease rebuilds the list without them.
    if (event->key() == Qt::Key_Control && !buttonDown) {
        UpdateHandles(false);
        if (canvas)
            canvas->update();
    }
    return false;
}

// ---- painting ------------------------------------------------------------------------------

void SelectionTool::Paint(QPainter& painter)
{
    // Handles are shown while no button is down. During a press in a pick mode the band appears
    // once the drag threshold is passed, and the other modes draw their own feedback in PaintDrag.
    const bool picking = mode == SelectionMode::Pick || mode == SelectionMode::Picked;
    if (!buttonDown) {
        if (picking)
            PaintHandles(painter);
        return;
    }
    if (picking) {
        if (dragStarted)
            DrawRubberBand(painter, pressPoint, currentPoint);
        return;
    }
    PaintDrag(painter);
}

void SelectionTool::PaintHandles(QPainter& painter)
{
    if (!canvas)
        return;
    const QPen savedPen = painter.pen();
    const QBrush savedBrush = painter.brush();
    const qreal savedOpacity = painter.opacity();
    const RotatePictures& pictures = Pictures();
    const QColor normalFill(50, 50, 50, 128);
    for (const SelectionHandle& h : handles) {
        const QPointF at = canvas->WorldToWidget(QPointF(h.x, h.y));
        // Handle positions are page points, but the marks are drawn in whole pixels around them,
        // so they keep their size at any zoom.
        const int x = int(at.x()), y = int(at.y());
        painter.setPen(Qt::white);
        painter.setBrush(normalFill);
        // The rotate case halves the opacity, so it is set back for each handle; otherwise the
        // handles after it would be drawn faint too.
        painter.setOpacity(savedOpacity);
        switch (h.kind) {
        case SelectionHandleKind::Locked:
            painter.drawRect(x - 6, y - 2, 12, 4);
            painter.drawRect(x - 2, y - 6, 4, 12);
            break;
        case SelectionHandleKind::Move:
        case SelectionHandleKind::Scale:
            painter.drawRect(x - 5, y - 5, 10, 10);
            break;
        case SelectionHandleKind::Rotate: {
            painter.setOpacity(savedOpacity * 0.5);
            const QImage* picture = &pictures.horizontal;
            // Taking off 16 centres the 32 pixel picture on the handle, and the shift of 8 moves
            // it towards the selection. For the upper left corner, flags 5, that is 8 right and 8
            // down.
            int dx = -8, dy = -8;
            switch (h.flags) {
            case 5: picture = &pictures.vertical; dx = 8; dy = 8; break;
            case 6: picture = &pictures.both; dx = -8; dy = 8; break;
            case 9: picture = &pictures.plain; dx = 8; dy = -8; break;
            default: break;
            }
            painter.drawImage(QPoint(x - 16 + dx, y - 16 + dy), *picture);
            break;
        }
        case SelectionHandleKind::Shear:
            painter.setBrush(QColor(40, 40, 60, 128));
            painter.drawRect(x - 4, y - 4, 8, 8);
            break;
        case SelectionHandleKind::TextBend:
        case SelectionHandleKind::CornerRadius:
            painter.setBrush(QColor(0, 0, 255, 128));
            painter.drawEllipse(x - 5, y - 5, 10, 10);
            break;
        case SelectionHandleKind::PolygonSides:
            painter.setBrush(QColor(128, 0, 255, 128));
            painter.drawEllipse(x - 5, y - 5, 10, 10);
            break;
        case SelectionHandleKind::ModelScale:
            // The colour shows which directions the handle scales: corners come out yellow,
            // handles for x alone green and those for y alone red.
            painter.setBrush(QColor((h.flags & 12) ? 255 : 128, (h.flags & 3) ? 255 : 128, 128));
            painter.drawRect(x - 5, y - 5, 10, 10);
            break;
        case SelectionHandleKind::ModelRotate:
            painter.drawImage(QPoint(x, y), h.flags == 2 ? pictures.both : pictures.vertical);
            break;
        default:
            break;
        }
    }
    painter.setOpacity(savedOpacity);
    painter.setBrush(savedBrush);
    painter.setPen(savedPen);
}
