/*
 * Places copies of one shape along a path, live in the document, and rebuilds them when a control
 * changes. Setup finds the point of the path nearest the object's centre and stores it as the
 * start; Generate walks on from there, cloning, turning and scaling. The document owns the placed
 * shapes while copies holds plain pointers to them, so each run removes the previous ones first.
 * The destructor removes whatever is still listed, so a caller who wants the copies must call
 * TakeCopies before then.
 */
#include "editing/copyalongpathdialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "document/gridarray.h"
#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "document/shapecloner.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/laserevent.h"
#include "ui_copyalongpathdialog.h"

namespace {

// The prim's points in document coordinates: 2 for a line, 4 for a curve,
// 0 for anything else.
int PrimPoints(const PathShape& path, int prim, const Matrix2x3& m, Point2 out[4])
{
    if (prim < 0 || prim >= path.prims.Size())
        return 0;
    const PathPrim& p = path.prims.At(prim);
    if (p.IsBezier()) {
        if (!path.GetBezierOfPrim(prim, out))
            return 0;
        for (int i = 0; i < 4; ++i)
            out[i] = m.Map(out[i]);
        return 4;
    }
    // A line with a vertex index out of range counts as no prim, and Setup skips it.
    if (p.type != PathPrim::LineType || p.p0 < 0 || p.p1 < 0 || p.p0 >= path.verts.Size() ||
        p.p1 >= path.verts.Size())
        return 0;
    out[0] = m.Map(path.verts.At(p.p0).Pos());
    out[1] = m.Map(path.verts.At(p.p1).Pos());
    return 2;
}

// Length of the curve from its start to parameter t.
float PartialBezierLength(const Point2 b[4], float t)
{
    auto lerp = [](const Vec2d& a, const Vec2d& c, double u) { return Vec2d(a.x + (c.x - a.x) * u, a.y + (c.y - a.y) * u); };
    const Vec2d p0(b[0].x, b[0].y), p1(b[1].x, b[1].y), p2(b[2].x, b[2].y), p3(b[3].x, b[3].y);
    // De Casteljau's construction splits the curve at t: p0, a, d and end are the control points
    // of the part before t. That part is flattened and its chords are summed.
    const Vec2d a = lerp(p0, p1, t), m = lerp(p1, p2, t), c = lerp(p2, p3, t);
    const Vec2d d = lerp(a, m, t), e = lerp(m, c, t);
    const Vec2d end = lerp(d, e, t);
    QVector<Vec2d> points;
    points.append(p0);
    FlattenBezierD(p0, a, d, end, 0.001, points);
    double length = 0.0;
    for (int i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return float(length);
}

// Signed angle in radians that turns one direction into the other, from -pi to pi. The lengths
// cancel out, so the tangents need not be normalized: (1, 0) to (0, 2) gives pi / 2.
float AngleBetween(const Point2& from, const Point2& to)
{
    const float cross = from.x * to.y - from.y * to.x;
    const float dot = from.x * to.x + from.y * to.y;
    return std::atan2(cross, dot);
}

} // namespace

CopyAlongPathDialog::CopyAlongPathDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CopyAlongPathDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

CopyAlongPathDialog::~CopyAlongPathDialog()
{
    RemoveCopies();
}

void CopyAlongPathDialog::Setup(Shape* obj, PathShape* outline)
{
    object = obj;
    path = outline;
    ownedPath.reset();
    startPrim = 0;
    startParameter = 0.0f;
    startOffset = 0.0f;
    startPosition = 0.0f;
    if (!object || !path)
        return;
    const Point2 c = object->GetBounds().Center();
    const Matrix2x3 m = path->GetWorldMatrix();
    // Large enough that the box test below cannot reject the first usable prim.
    float best = 1e26f;
    for (int i = 0; i < path->prims.Size(); ++i) {
        Point2 pts[4];
        const int n = PrimPoints(*path, i, m, pts);
        if (n == 0)
            continue;
        // A Bezier curve lies within the box of its control points, so a prim whose box is farther
        // away than the best distance cannot win, and the costlier distance calculation is
        // skipped.
        Rect2 box = Rect2::FromPoint(pts[0]);
        for (int k = 1; k < n; ++k)
            box.IncludePoint(pts[k]);
        if (c.x < box.x - best || c.x > box.x + box.w + best || c.y < box.y - best || c.y > box.y + box.h + best)
            continue;
        float t = 0.0f;
        const float dist = n == 2 ? ProjectPointToLine(c, pts[0], pts[1], t)
                                  : DistanceToBezier(c, pts[0], pts[1], pts[2], pts[3], t);
        // A nearest point outside the prim's own range is ignored. If no prim qualifies, the start
        // stays at the beginning of the path.
        if (t >= 0.0f && t <= 1.0f && dist < best) {
            best = dist;
            startPrim = i;
            startParameter = t;
        }
    }
    const bool closed = path->IsSingleClosedLoop();
    if (!closed && startPrim == path->prims.Size() - 1 && startParameter > 0.9f) {
        // The object sits at the far end: the copies run from there.
        ownedPath = path->ClonePath();
        ownedPath->Reverse();
        path = ownedPath.get();
        startPrim = 0;
        // Reversing turns the last prim into the first and mirrors the parameter: 0.95 there
        // becomes 0.05 here.
        startParameter = 1.0f - startParameter;
    }
    Point2 pts[4];
    const int n = PrimPoints(*path, startPrim, m, pts);
    if (n == 2)
        startOffset = std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y) * startParameter;
    else if (n == 4)
        startOffset = PartialBezierLength(pts, startParameter);
    // On a closed loop the walk wraps round, so the whole length is available from any start and
    // startPosition stays 0.
    if (closed)
        return;
    PathWalker walker(path);
    float before = 0.0f;
    for (int i = 0; i < startPrim; ++i) {
        walker.primIndex = i;
        before += walker.PrimLength();
    }
    // Distance from the path's beginning to the start. With prims 10 and 20 long and a start
    // halfway along the second line, it is 10 + 10 = 20.
    startPosition = before + startOffset;
}

void CopyAlongPathDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    EnableScale();
    // The first copies appear when the dialog is shown, so Setup has to be called before that.
    Generate();
}

void CopyAlongPathDialog::EnableScale()
{
    const bool byCount = ui->rbCopies->isChecked();
    ui->cbScaleCopies->setEnabled(byCount);
    ui->sbScale->setEnabled(byCount && ui->cbScaleCopies->isChecked());
}

void CopyAlongPathDialog::RemoveCopies()
{
    std::vector<std::unique_ptr<Shape>> gone = TakeCopies();
    GridArray::DiscardCopies(gone);
}

// Hands ownership of the placed copies to the caller and forgets them. Copies that the document no
// longer contains are left out, since their pointers may be stale.
std::vector<std::unique_ptr<Shape>> CopyAlongPathDialog::TakeCopies()
{
    std::vector<std::unique_ptr<Shape>> out;
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    for (Shape* copy : qAsConst(copies))
        if (doc && doc->ContainsShape(copy))
            out.push_back(doc->RemoveShape(copy, true));
    copies.clear();
    return out;
}

void CopyAlongPathDialog::Generate()
{
    RemoveCopies();
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    if (!object || !path || !doc)
        return;
    const float length = float(path->GetLength());
    const float avail = length - startPosition;
    const bool closed = path->IsSingleClosedLoop();
    const bool byCount = ui->rbCopies->isChecked();
    int n = 0;
    int count = 0;
    float h = 0.0f;
    if (byCount) {
        n = ui->sbCopies->value();
        // The count on the form includes the original. On an open path of length 100, 5 means 4
        // gaps of 25, with copies at 25, 50, 75 and 100. On a closed one it means 5 gaps of 20,
        // the last leading back to the original.
        count = closed ? n : n - 1;
        if (count <= 0)
            return;
        h = avail / float(count);
        // Unblocked, the new value would switch the form to spacing mode and call Generate from
        // within itself.
        const QSignalBlocker block(ui->sbSpacing);
        ui->sbSpacing->setValue(h);
    } else {
        h = float(ui->sbSpacing->value());
        // Below the smallest step there is nothing to place; checked before
        // dividing by it.
        if (h < 0.001f)
            return;
        // The added 1 is the original: 100 available at a spacing of 30 shows 4. The cap is
        // applied before the conversion to int, which a very large quotient could overflow.
        const double wanted = std::trunc(double(avail) / h) + 1.0;
        const QSignalBlocker block(ui->sbCopies);
        ui->sbCopies->setValue(int(std::min(wanted, double(MaxCopies))));
    }
    // In count mode the step is derived and can come out near zero when the object sits at the
    // path's end.
    if (h < 0.001f)
        return;
    // Progressive scale, only when counting: the copies grow towards S and
    // the steps grow with them, squeezed by k to end on the path's end.
    const float S = float(ui->sbScale->value() / 100.0);
    const bool scaling = byCount && ui->cbScaleCopies->isChecked() && S != 1.0f;
    float k = 1.0f;
    if (scaling) {
        // m is the length the growing steps would take unsqueezed. With S = 2, n = 3 and 100
        // available, h is 50, m is 50 + 66.7 = 116.7 and k is 0.857. The steps become 42.9 and
        // 57.1, which add up to 100.
        const float f = S - 1.0f;
        float m = h;
        for (int i = 1; i <= count - 1; ++i)
            m += (1.0f + f * std::min(1.0f, float(i) / float(n))) * h;
        k = avail / m;
    }

    PathWalker walker(path);
    walker.wrap = closed;
    walker.primIndex = startPrim;
    walker.AdvanceOnCurves(startOffset);
    Point2 p0, d0;
    // The start point and its tangent are the fixed reference: each copy's shift and turn is
    // measured from them, not from the copy before, so errors do not build up.
    walker.GetPointAndTangent(p0, d0);
    walker.AdvanceOnCurves(h * k);
    float distance = h * k;
    // On a loop, stopping half a step early keeps a copy from landing on the original. On an open
    // path the small allowance keeps rounding from losing the copy at the very end.
    const float limit = closed ? avail - h / 2.0f : avail + 0.001f;
    const Point2 c = object->GetBounds().Center();
    float s = 1.0f;
    bool capped = false;
    for (int i = 1; distance < limit; ++i) {
        if (i > MaxCopies) {
            capped = true;
            break;
        }
        Point2 p, d;
        // The last counted copy takes the path's end itself, so rounding in the walk cannot put it
        // slightly off.
        if (byCount && !closed && i == count)
            walker.GetEndPointAndTangent(p, d);
        else
            walker.GetPointAndTangent(p, d);
        ShapeCloner cloner(doc);
        cloner.Clone({object}, ui->cbIncVariableText->isChecked() ? i : 0);
        cloner.LinkReferences();
        cloner.RegisterReferences();
        std::vector<std::unique_ptr<Shape>> clones = cloner.TakeClones();
        if (clones.empty())
            break;
        const float a = AngleBetween(d0, d);
        // Carries p0 onto p. The first clone may adjust it below, and the other clones of the same
        // set are then moved by the adjusted value.
        Point2 delta = p - p0;
        for (std::size_t ci = 0; ci < clones.size(); ++ci) {
            Shape* clone = clones[ci].get();
            Matrix2x3 m = clone->transform;
            const bool used = clone->usedByOther;
            if (ci == 0) {
                // Turning about p0 keeps that point in place, so the later shift puts it exactly
                // on p. A clone used by another shape is neither turned nor scaled.
                if (ui->cbRotateCopies->isChecked() && !used) {
                    // Matrix rotations turn clockwise: a counter-clockwise turn by a.
                    m.Translate(-p0);
                    m.Rotate(-a);
                    m.Translate(p0);
                } else {
                    // Unturned, the copy keeps its side of the path and its
                    // distance from it.
                    const Point2 arm = p0 - c;
                    const float cs = std::cos(a), sn = std::sin(a);
                    const Point2 turned(arm.x * cs - arm.y * sn, arm.x * sn + arm.y * cs);
                    // The centre ends up at p - turned. If c lies 5 from p0 along +y and the path
                    // makes a quarter turn, arm (0, -5) becomes (5, 0) and the centre lands at p -
                    // (5, 0), on the same side of the path.
                    delta = delta + (arm - turned);
                }
                if (scaling && !used) {
                    s = 1.0f + (S - 1.0f) * std::min(1.0f, float(i) / float(n));
                    m.Translate(-p0);
                    m.ScaleUniform(s);
                    m.Translate(p0);
                    // From here s is no longer the copy's scale but the factor for the next step,
                    // squeezed by k.
                    s *= k;
                }
            }
            clone->SetTransform(m);
            clone->Translate(delta);
            // The pointer is recorded before ownership moves to the document, which empties
            // clones[ci].
            copies.append(clone);
            doc->AddShape(std::move(clones[ci]), true);
        }
        walker.AdvanceOnCurves(s * h);
        // Kept in step with the walker by hand, because the loop's end test uses this sum.
        distance += s * h;
    }
    if (capped)
        emit statusMessage(tr("Copy along path stopped at %1 copies: use a larger spacing.").arg(MaxCopies));
    SendLaserEvent(LaserEventId::Redraw);
}

void CopyAlongPathDialog::on_CopyAlongPathDialog_accepted()
{
    // The caller takes the copies through TakeCopies; nothing to do here.
}

void CopyAlongPathDialog::on_rbCopies_clicked()
{
    EnableScale();
    Generate();
}

void CopyAlongPathDialog::on_rbSpacing_clicked()
{
    EnableScale();
    Generate();
}

void CopyAlongPathDialog::on_sbCopies_valueChanged(int)
{
    // Editing the count selects count mode. setChecked emits no clicked signal, so Generate runs
    // just once.
    ui->rbCopies->setChecked(true);
    EnableScale();
    Generate();
}

void CopyAlongPathDialog::on_sbSpacing_valueChanged(double)
{
    ui->rbSpacing->setChecked(true);
    EnableScale();
    Generate();
}

void CopyAlongPathDialog::on_cbRotateCopies_stateChanged(int) { Generate(); }

void CopyAlongPathDialog::on_cbScaleCopies_stateChanged(int state)
{
    ui->sbScale->setEnabled(state == Qt::Checked && ui->rbCopies->isChecked());
    Generate();
}

void CopyAlongPathDialog::on_sbScale_valueChanged(double)
{
    // The scale has no effect while scaling is off, so rebuilding would change nothing.
    if (ui->cbScaleCopies->isChecked())
        Generate();
}

void CopyAlongPathDialog::on_cbIncVariableText_clicked() { Generate(); }
