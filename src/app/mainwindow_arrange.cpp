// The arrange commands: align, distribute, same size, move to the work area
// or the head, move together, flip, quarter turns, mirror across a line,
// group, ungroup, break apart and draw order. The slots are thin: the work
// is SelectionArrangement's or one undo record's.
#include "app/mainwindow.h"

#include <QCursor>
#include <QMenu>

#include <cmath>

#include "document/pathshape.h"
#include "document/shape.h"
#include "editing/selectionarrangement.h"
#include "foundation/appstate.h"
#include "foundation/widgets/originwidget.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "undo/undochangedraworder.h"
#include "undo/undogroupshapes.h"
#include "undo/undolist.h"
#include "undo/undomirrorshapes.h"
#include "undo/undoscaleshapes.h"
#include "undo/undoungroupshapes.h"
#include "ui_mainwindow.h"

namespace {

// The window's side of an arrangement: the device's mirror flags, the work
// area, the held keys and the machine control behind the head moves.
SelectionArrangement::Settings ArrangeSettings(MainWindow& window)
{
    AppState* app = AppState::Current();
    SelectionArrangement::Settings s;
    // Without preferences the mirror flags keep the defaults that Settings gives them.
    if (const Preferences* prefs = app->preferences.get()) {
        s.mirrorX = prefs->MirrorX;
        s.mirrorY = prefs->MirrorY;
    }
    s.pageWidth = app->workArea.width;
    s.pageHeight = app->workArea.height;
    s.modifiers = window.HeldModifiers();
    Core_MachineControl* control = window.MachineControl();
    // With no machine control, query and moveTo stay as Settings made them, so the arrangement
    // gets no head functions from here.
    if (control) {
        // The lambda holds a copy of the raw control pointer, so these settings must not outlive
        // the control. The arrangements in these slots are locals or temporaries, which keeps that
        // span short.
        s.head.query = [control](Point2& position) {
            float x = 0, y = 0, z = 0, a = 0;
            // The reading goes into locals first, so a failed query returns false with the
            // caller's position unchanged.
            if (!control->QueryLaserPositionIntoMove(x, y, z, a))
                return false;
            // The move panel, if there is one, is given the same reading that the arrangement
            // uses, so the two agree.
            if (MoveLaserWidget* panel = control->Panel())
                panel->UpdatePosition(x, y, z, a, false);
            position = Point2(x, y);
            return true;
        };
        s.head.moveTo = [control](const Point2& target) {
            QPointF p(target.x, target.y);
            control->MoveTo(p);
        };
    }
    return s;
}

// Must be tested before ArrangeSettings or a use of the undo list, because both go through
// AppState::Current() without checking for null themselves.
bool Arrangeable()
{
    AppState* app = AppState::Current();
    return app && app->undoList && app->document;
}

// Perpendicular distance of p from the line through a and b (b != a).
float DistanceFromLine(const Point2& p, const Point2& a, const Point2& b)
{
    // The cross product of a-to-p and a-to-b is the distance times the length of a-b, so dividing
    // by that length leaves the distance. For a (0,0), b (4,0) and p (1,3) it is |1*0 - 3*4| / 4 =
    // 3. With a equal to b this would be 0/0, a NaN that fails each comparison, so the caller has
    // to rule that out first.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

// Cubic Bezier from p0 to p1 in Bernstein form. The four weights add up to 1; at t = 0.5 they are
// 0.125, 0.375, 0.375 and 0.125, and t = 0 and t = 1 give the end points themselves.
Point2 BezierPoint(const Point2& p0, const Point2& c0, const Point2& c1, const Point2& p1, float t)
{
    const float u = 1.0f - t;
    return p0 * (u * u * u) + c0 * (3 * u * u * t) + c1 * (3 * u * t * t) + p1 * (t * t * t);
}

} // namespace

// Builds a short-lived arrangement and makes one member call on it. The return inside leaves the
// calling slot, not just the macro, so code placed after a use would be skipped when there is
// nothing to arrange on. The arguments of the call are evaluated only once the check has passed.
// It names selectionList and this, so it works only inside MainWindow methods, and do/while makes
// it a single statement.
#define KX_ARRANGE(call)                                                                                    \
    do {                                                                                                    \
        if (!Arrangeable())                                                                                 \
            return;                                                                                         \
        SelectionArrangement arrange(selectionList, *AppState::Current()->undoList, ArrangeSettings(*this)); \
        arrange.call;                                                                                       \
    } while (false)

// ---- align --------------------------------------------------------------------

void MainWindow::on_actionAlign_Left_triggered()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    // The condition groups as (prefs && MirrorX) ? 2 : 0, so missing preferences count as not
    // mirrored. The sides are 0 and 2 with 1 as the middle; a mirrored X swaps the two sides so
    // that the command follows what the user sees. The label names the command and does not swap.
    KX_ARRANGE(AlignHorizontal(prefs && prefs->MirrorX ? 2 : 0, QStringLiteral("lefts")));
}

void MainWindow::on_actionAlign_Right_triggered()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    // The exact opposite of Align Left: 2 normally, 0 when X is mirrored. The two must be changed
    // together.
    KX_ARRANGE(AlignHorizontal(prefs && prefs->MirrorX ? 0 : 2, QStringLiteral("rights")));
}

void MainWindow::on_actionAlign_Top_triggered()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    // Top is the high side, 2, when Y is not mirrored, the reverse of how left maps to 0 on the
    // horizontal axis.
    KX_ARRANGE(AlignVertical(prefs && prefs->MirrorY ? 0 : 2, QStringLiteral("tops")));
}

void MainWindow::on_actionAlign_Bottom_triggered()
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    KX_ARRANGE(AlignVertical(prefs && prefs->MirrorY ? 2 : 0, QStringLiteral("bottoms")));
}

void MainWindow::on_actionAlign_Vertical_Centers_triggered()
{
    // Vertical centers are lined up by the horizontal alignment: the centers end on one vertical
    // line. The middle is 1 with or without mirroring, so no preference is read.
    KX_ARRANGE(AlignHorizontal(1, QStringLiteral("vertical centers")));
}

void MainWindow::on_actionAlign_Horizontal_Centers_triggered()
{
    KX_ARRANGE(AlignVertical(1, QStringLiteral("horizontal centers")));
}

void MainWindow::on_actionAlign_Centers_triggered() { KX_ARRANGE(AlignCenters()); }

void MainWindow::on_actionAlign_Vertically_triggered()
{
    // The menu only borrows the window's actions, so destroying it at the end of the slot leaves
    // them alive. Choosing an entry triggers that action's own slot.
    QMenu menu(this);
    menu.addAction(ui->actionAlign_Left);
    menu.addAction(ui->actionAlign_Vertical_Centers);
    menu.addAction(ui->actionAlign_Right);
    RunPopupMenu(menu, QCursor::pos());
}

void MainWindow::on_actionAlign_Horizontally_triggered()
{
    QMenu menu(this);
    menu.addAction(ui->actionAlign_Top);
    menu.addAction(ui->actionAlign_Horizontal_Centers);
    menu.addAction(ui->actionAlign_Bottom);
    RunPopupMenu(menu, QCursor::pos());
}

// ---- distribute and same size ------------------------------------------------------

void MainWindow::on_actionDistribute_Horizontal_Centered_triggered() { KX_ARRANGE(Distribute(0, 0)); }
// The first argument picks the mode, 0 for centered and 1 for spaced; the second picks the axis, 0
// for horizontal and 1 for vertical.
void MainWindow::on_actionDistribute_Horizontal_Spaced_triggered() { KX_ARRANGE(Distribute(1, 0)); }
void MainWindow::on_actionDistribute_Vertical_Centered_triggered() { KX_ARRANGE(Distribute(0, 1)); }
void MainWindow::on_actionDistribute_Vertical_Spaced_triggered() { KX_ARRANGE(Distribute(1, 1)); }

void MainWindow::on_actionDistribute_Horizontally_triggered()
{
    QMenu menu(this);
    menu.addAction(ui->actionDistribute_Horizontal_Spaced);
    menu.addAction(ui->actionDistribute_Horizontal_Centered);
    RunPopupMenu(menu, QCursor::pos());
}

void MainWindow::on_actionDistribute_Vertically_triggered()
{
    QMenu menu(this);
    menu.addAction(ui->actionDistribute_Vertical_Spaced);
    menu.addAction(ui->actionDistribute_Vertical_Centered);
    RunPopupMenu(menu, QCursor::pos());
}

void MainWindow::on_actionMake_same_width_triggered() { KX_ARRANGE(MakeSameWidth()); }
void MainWindow::on_actionMake_same_height_triggered() { KX_ARRANGE(MakeSameHeight()); }
void MainWindow::on_actionMove_H_Together_triggered() { KX_ARRANGE(MoveTogether('h')); }
void MainWindow::on_actionMove_V_Together_triggered() { KX_ARRANGE(MoveTogether('v')); }

// ---- move to the work area and the head ----------------------------------------------

void MainWindow::on_actionMove_to_Page_Center_triggered() { KX_ARRANGE(MoveToAnchor(0, 0, false)); }
// The first argument runs from -1 at the left to 1 at the right, the second from -1 at the bottom
// to 1 at the top, and 0 is the center. The final false moves the selection. Unlike the align
// slots, these pass the same numbers whatever the mirror preferences say; the flags reach the
// arrangement through its settings.
void MainWindow::on_actionMove_to_Upper_Left_triggered() { KX_ARRANGE(MoveToAnchor(-1, 1, false)); }
void MainWindow::on_actionMove_to_Upper_Right_triggered() { KX_ARRANGE(MoveToAnchor(1, 1, false)); }
void MainWindow::on_actionMove_to_Lower_Left_triggered() { KX_ARRANGE(MoveToAnchor(-1, -1, false)); }
void MainWindow::on_actionMove_to_Lower_Right_triggered() { KX_ARRANGE(MoveToAnchor(1, -1, false)); }
// Just one of the two numbers is nonzero: it names the edge by its axis and sign, and the 0 marks
// the other axis.
void MainWindow::on_actionMove_to_Left_triggered() { KX_ARRANGE(MoveToEdge(-1, 0, false)); }
void MainWindow::on_actionMove_to_Right_triggered() { KX_ARRANGE(MoveToEdge(1, 0, false)); }
void MainWindow::on_actionMove_to_Top_triggered() { KX_ARRANGE(MoveToEdge(0, 1, false)); }
void MainWindow::on_actionMove_to_Bottom_triggered() { KX_ARRANGE(MoveToEdge(0, -1, false)); }
// From here on the final true asks for the head to be moved instead of the selection, through the
// functions set up in ArrangeSettings.
void MainWindow::on_actionMove_Laser_to_Selection_Center_triggered() { KX_ARRANGE(MoveToAnchor(0, 0, true)); }
void MainWindow::on_actionMove_Laser_to_Upper_Left_of_Selection_triggered() { KX_ARRANGE(MoveToAnchor(-1, 1, true)); }
void MainWindow::on_actionMove_Laser_to_Upper_Right_of_Selection_triggered() { KX_ARRANGE(MoveToAnchor(1, 1, true)); }
void MainWindow::on_actionMove_Laser_to_Lower_Left_of_Selection_triggered() { KX_ARRANGE(MoveToAnchor(-1, -1, true)); }
void MainWindow::on_actionMove_Laser_to_Lower_Right_of_Selection_triggered() { KX_ARRANGE(MoveToAnchor(1, -1, true)); }
void MainWindow::on_actionMove_Laser_to_Left_of_Selection_triggered() { KX_ARRANGE(MoveToEdge(-1, 0, true)); }
void MainWindow::on_actionMove_Laser_to_Right_of_Selection_triggered() { KX_ARRANGE(MoveToEdge(1, 0, true)); }
void MainWindow::on_actionMove_Laser_to_Top_of_Selection_triggered() { KX_ARRANGE(MoveToEdge(0, 1, true)); }
void MainWindow::on_actionMove_Laser_to_Bottom_of_Selection_triggered() { KX_ARRANGE(MoveToEdge(0, -1, true)); }

void MainWindow::on_actionMove_to_Laser_Position_triggered()
{
    // Starting values, so both are defined even if GetOrigin leaves one alone.
    ALIGN_H h = ALIGN_LEFT;
    ALIGN_V v = ALIGN_TOP;
    editOriginWidget->GetOrigin(h, v);
    // The alignments travel as plain integers, so this call depends on the numeric order of
    // ALIGN_H and ALIGN_V. Renumbering either enum would change where the selection lands.
    KX_ARRANGE(MoveToLaserPosition(int(h), int(v)));
}

void MainWindow::on_actionMove_Selection_triggered()
{
    QMenu menu(this);
    // The order of this list is the order of the menu entries.
    for (QAction* a : {ui->actionMove_to_Page_Center, ui->actionMove_to_Upper_Left, ui->actionMove_to_Upper_Right,
                       ui->actionMove_to_Lower_Left, ui->actionMove_to_Lower_Right, ui->actionMove_to_Laser_Position,
                       ui->actionMove_to_Left, ui->actionMove_to_Right, ui->actionMove_to_Top,
                       ui->actionMove_to_Bottom})
        menu.addAction(a);
    // Separates the entries that move the selection from those that move the head.
    menu.addSeparator();
    for (QAction* a : {ui->actionMove_Laser_to_Selection_Center, ui->actionMove_Laser_to_Upper_Left_of_Selection,
                       ui->actionMove_Laser_to_Upper_Right_of_Selection,
                       ui->actionMove_Laser_to_Lower_Left_of_Selection,
                       ui->actionMove_Laser_to_Lower_Right_of_Selection, ui->actionMove_Laser_to_Top_of_Selection,
                       ui->actionMove_Laser_to_Bottom_of_Selection, ui->actionMove_Laser_to_Left_of_Selection,
                       ui->actionMove_Laser_to_Right_of_Selection})
        menu.addAction(a);
    RunPopupMenu(menu, QCursor::pos());
}

#undef KX_ARRANGE

// ---- flip, turn and mirror -----------------------------------------------------------

namespace {

// A scale of -1 on one axis turns the shapes over without changing their size. Locked shapes are
// left out, and if no others are selected no undo step is made.
void FlipSelection(const ShapeList& selection, const Point2& scale)
{
    if (!Arrangeable())
        return;
    QVector<Shape*> list;
    for (Shape* s : selection)
        if (!s->locked)
            list.append(s);
    if (list.isEmpty())
        return;
    // The bounds are asked of the whole selection, not of the filtered list, so a locked shape in
    // it can shift the center. With x 10 and width 30 the center is 25, and a point at x 12 flips
    // to 38.
    const Rect2 b = selection.GetBounds();
    AppState::Current()->undoList->Push(
        std::make_unique<UndoScaleShapes>(list, scale, Point2(b.x + b.w / 2, b.y + b.h / 2)));
}

} // namespace

void MainWindow::on_actionFlip_Horizontal_triggered() { FlipSelection(selectionList, Point2(-1, 1)); }

void MainWindow::on_actionFlip_Vertical_triggered() { FlipSelection(selectionList, Point2(1, -1)); }

// A quarter turn in radians; in RotateSelection a positive angle is clockwise.
void MainWindow::on_actionRotate_90_Clockwise_triggered() { RotateSelection(1.5707964f); }

void MainWindow::on_actionRotate_90_Counter_Clockwise_triggered() { RotateSelection(-1.5707964f); }

void MainWindow::on_actionMirror_Across_Line_triggered()
{
    if (!Arrangeable())
        return;
    SelectionArrangement arrange(selectionList, *AppState::Current()->undoList, ArrangeSettings(*this));
    // The last shape of this list serves as the mirror line, so the selection order decides which
    // shape that is.
    QVector<Shape*> list = arrange.GetUnlockedShapesWithEnds(false, true);
    if (list.isEmpty())
        return;
    // Taken out of the list so that the line itself is not mirrored along with the rest.
    Shape* line = list.takeLast();
    // This test has to come before the static_cast, which checks nothing at run time.
    if (line->GetType() != ShapeType::Path)
        return;
    auto* path = static_cast<PathShape*>(line);
    // A path of several primitives has no single direction, so only a path of exactly one is
    // accepted.
    if (path->prims.Size() != 1)
        return;
    const PathPrim prim = path->prims[0];
    // A primitive refers to its end vertices by index; both must lie within the vertex array
    // before they are read below.
    if (prim.p0 < 0 || prim.p1 < 0 || prim.p0 >= path->verts.Size() || prim.p1 >= path->verts.Size())
        return;
    // The vertices are mapped to world space, so the path's own placement counts and the matrix
    // built from them is a world transform too.
    const Matrix2x3 world = path->GetWorldMatrix();
    const PathVertex& v0 = path->verts[prim.p0];
    const PathVertex& v1 = path->verts[prim.p1];
    const Point2 a = world.Map(v0.Pos());
    const Point2 b = world.Map(v1.Pos());
    // A line of no length names no direction to mirror across.
    if (a == b)
        return;
    // A curve is accepted as a line if it hardly leaves its chord. Both handles 1 unit to the same
    // side give 0.5625 at t = 0.25 and end the slot, while 0.2 units peak at 0.15 and pass. The
    // quarter points matter for S curves: handles at 1 and -1 cross the chord at the middle, yet
    // lie about 0.28 away at t = 0.25.
    if (prim.IsBezier()) {
        // The curve leaves the first vertex by its C0 handle and arrives at the second by its C1
        // handle.
        const Point2 c0 = world.Map(v0.C0());
        const Point2 c1 = world.Map(v1.C1());
        for (float t : {0.25f, 0.5f, 0.75f})
            if (DistanceFromLine(BezierPoint(a, c0, c1, b, t), a, b) > 0.25f)
                return;
    }
    const float angle = std::atan2(b.y - a.y, b.x - a.x);
    Matrix2x3 m;
    // The steps apply in the order written: bring a to the origin, turn, flip across the x axis,
    // turn back and return. Reordering them would mirror across a different line. For a line from
    // (0,5) to (10,5) the angle is 0, and the point (3,7) goes to (3,2), (3,-2) and finally (3,3).
    m.Translate(-a);
    m.Rotate(angle);
    m.ScaleXY(1.0f, -1.0f);
    m.Rotate(-angle);
    m.Translate(a);
    AppState::Current()->undoList->Push(std::make_unique<UndoMirrorShapes>(list, m));
}

// ---- group, ungroup, break apart, draw order -----------------------------------------

void MainWindow::on_actionGroup_triggered()
{
    if (!Arrangeable())
        return;
    SelectionArrangement arrange(selectionList, *AppState::Current()->undoList, ArrangeSettings(*this));
    const QVector<Shape*> list = arrange.GetUnlockedShapes();
    // Locked shapes do not count toward the two needed, so one unlocked shape beside a locked one
    // makes no group and no undo step.
    if (list.size() >= 2)
        AppState::Current()->undoList->Push(std::make_unique<UndoGroupShapes>(list));
}

void MainWindow::on_actionUngroup_triggered()
{
    if (!Arrangeable())
        return;
    // The groups are gathered first, so the walk over selectionList is finished before Push runs.
    // One record takes them all, which makes the ungrouping a single undo step.
    QVector<Shape*> groups;
    for (Shape* s : selectionList)
        if (!s->locked && s->GetType() == ShapeType::Group)
            groups.append(s);
    if (!groups.isEmpty())
        AppState::Current()->undoList->Push(std::make_unique<UndoUngroupShapes>(groups, true));
}

void MainWindow::on_actionBreak_apart_triggered()
{
    if (!Arrangeable())
        return;
    // The arrangement is a temporary that lasts for this one statement; the check above must come
    // first because the undo list is dereferenced to build it.
    SelectionArrangement(selectionList, *AppState::Current()->undoList, ArrangeSettings(*this)).BreakApart();
}

namespace {

// The first flag gives the direction and the second the distance: false for a step, true for all
// the way to that end.
void ChangeDrawOrder(const ShapeList& selection, bool forward, bool toEnd)
{
    if (!Arrangeable())
        return;
    QVector<Shape*> list;
    // The selection count is an upper limit, since locked shapes are dropped below.
    list.reserve(selection.Count());
    for (Shape* s : selection)
        if (!s->locked)
            list.append(s);
    if (list.isEmpty())
        return;
    // A selection already where it would go is no change: no step, and the
    // project stays as it was.
    auto record = std::make_unique<UndoChangeDrawOrder>(list, forward, toEnd);
    // The count is read before the move, since Push takes ownership and leaves this pointer null.
    if (record->GetShapeCount() > 0)
        AppState::Current()->undoList->Push(std::move(record));
}

} // namespace

void MainWindow::on_actionPush_forward_in_draw_order_triggered() { ChangeDrawOrder(selectionList, true, false); }
void MainWindow::on_actionPush_backward_in_draw_order_triggered() { ChangeDrawOrder(selectionList, false, false); }
void MainWindow::on_actionPush_to_front_triggered() { ChangeDrawOrder(selectionList, true, true); }
void MainWindow::on_actionPush_to_back_triggered() { ChangeDrawOrder(selectionList, false, true); }
