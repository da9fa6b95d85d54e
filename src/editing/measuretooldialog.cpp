/*
 * Measures a shape, one of its segments or the gap between two points, and writes the values into
 * the dialog's labels. The setters only record the target and a mode, then call Refresh, which
 * clears what no longer applies and hands over to the matching Show method. Shape pointers are not
 * owned and may have gone stale, so LiveShape looks them up in the current document before use.
 * Whole-shape statistics are cached through shownShape, while segment and point values are worked
 * out on each refresh. Values are held in millimetres and converted only when they are formatted.
 */
#include "editing/measuretooldialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/curvemath.h"
#include "foundation/displayunits.h"
#include "foundation/vec2d.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_measuretooldialog.h"

namespace {

constexpr double kMmPerInch = 25.4;
// The square of 25.4, so the two constants have to agree.
constexpr double kSquareMmPerSquareInch = 645.16;
constexpr double kDegreesPerRadian = 57.29578;
// The chords of a measured curve stay this close to it.
constexpr double kChordTolerance = 0.001;
// The subdivision stops here: a curve whose points all coincide never gets
// a defined line to test against.
constexpr double kSmallestStep = 1.0 / 4096.0;

// The four weights sum to 1, so t = 0 gives p0 and t = 1 gives p1. The sums run in double and only
// the result is narrowed to float.
Point2 MeasureBezierPoint(const Point2& p0, const Point2& c0, const Point2& c1, const Point2& p1, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return Point2(float(a * p0.x + b * c0.x + c * c1.x + d * p1.x), float(a * p0.y + b * c0.y + c * c1.y + d * p1.y));
}

// Whether p lies within the tolerance of the line through a and b; never for
// a line of no length.
bool MeasureNearLine(const Point2& p, const Point2& a, const Point2& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = std::hypot(dx, dy);
    if (len <= 0.0)
        return false;
    // The cross product divided by the base length is the distance to the endless line, not to the
    // piece between a and b.
    const double cross = (double(p.x) - a.x) * dy - (double(p.y) - a.y) * dx;
    return std::fabs(cross) / len <= kChordTolerance;
}

int MeasureCountPrims(const PathShape* path, bool bezier)
{
    int n = 0;
    for (int k = 0; k < path->prims.Size(); ++k)
        n += path->prims[k].IsBezier() == bezier ? 1 : 0;
    return n;
}

} // namespace

MeasureToolDialog::MeasureToolDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::MeasureToolDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// Defined here because the header only declares Ui::MeasureToolDialog, and the unique_ptr needs
// the complete type to delete it.
MeasureToolDialog::~MeasureToolDialog() = default;

void MeasureToolDialog::SetShape(Shape* s)
{
    shape = s;
    mode = s ? 1 : 0;
    Refresh();
}

void MeasureToolDialog::SetSegment(Shape* s, int index)
{
    shape = s;
    segment = index;
    mode = 2;
    Refresh();
}

void MeasureToolDialog::SetPoints(const Point2& a, const Point2& b)
{
    // Without a shape, Refresh also empties the shape labels and forgets the cached statistics.
    shape = nullptr;
    start = a;
    end = b;
    mode = 3;
    Refresh();
}

Shape* MeasureToolDialog::LiveShape() const
{
    // The tool may hand over a shape that an undo has taken out since.
    if (!shape)
        return nullptr;
    // Code that reads the shape has to take this method's result and not the member, which may
    // point to a shape no longer in the document. Without an application state or a document the
    // answer is null.
    AppState* app = AppState::Current();
    Document* doc = app ? app->document.get() : nullptr;
    return doc && doc->ContainsShape(shape) ? shape : nullptr;
}

void MeasureToolDialog::ClearShapeFields()
{
    for (QLabel* l : {ui->lblArea, ui->lblNodes, ui->lblLines, ui->lblCurves, ui->lblPerimeter, ui->lblWidth,
                      ui->lblHeight, ui->lblClosedOpen, ui->lblArcRadius, ui->lblArcCenter})
        l->clear();
}

void MeasureToolDialog::ClearPointFields()
{
    for (QLabel* l : {ui->lblStartPt, ui->lblEndPt, ui->lblLength, ui->lblDifference, ui->lblAngle})
        l->clear();
}

QString MeasureToolDialog::Length(double mm) const
{
    return QStringLiteral("%1 %2").arg(metric ? mm : mm / kMmPerInch, 0, 'f', decimals).arg(metric ? "mm" : "in");
}

// In inches, with four decimals, the point (25.4, 50.8) reads "1.0000x, 2.0000y".
QString MeasureToolDialog::XY(const Point2& p) const
{
    const double k = metric ? 1.0 : 1.0 / kMmPerInch;
    return QStringLiteral("%1x, %2y").arg(p.x * k, 0, 'f', decimals).arg(p.y * k, 0, 'f', decimals);
}

QString MeasureToolDialog::AngleOf(const Point2& difference) const
{
    AppState* app = AppState::Current();
    const Preferences* prefs = app ? app->preferences.get() : nullptr;
    // The angle is taken after MirrorPoint, while XY prints the same difference without it. atan2
    // gives -180 to 180 degrees; with no preferences, (10, 10) reads 45.0.
    const Point2 d = prefs ? prefs->MirrorPoint(difference) : difference;
    const double degrees = std::atan2(double(d.y), double(d.x)) * kDegreesPerRadian;
    return QStringLiteral("%1\u00B0").arg(degrees, 0, 'f', 1);
}

void MeasureToolDialog::Refresh()
{
    Shape* live = LiveShape();
    if (!live || mode == 0) {
        ClearShapeFields();
        // In mode 3 the point labels need no clearing, since ShowPoints sets or clears all five of
        // them.
        if (mode != 3)
            ClearPointFields();
        shownShape = nullptr;
    }
    // Has to be set before the Show methods run, because they and their helpers format with it.
    decimals = metric ? 2 : 4;
    // Walking the outline again on each mouse move would be wasted work while the shape stays the
    // same, so only a different address, or a shownShape reset to null, leads to a new
    // computation.
    if (live && live != shownShape)
        ShowShapeStatistics();
    if (mode == 2 && live)
        ShowSegment();
    else if (mode == 3)
        ShowPoints();
}

// Expects a live shape, which Refresh has already checked, and uses it without another test. A
// shape without a path shows zeros for area, perimeter and counts, but still gets its width and
// height from the bounds.
void MeasureToolDialog::ShowShapeStatistics()
{
    Shape* s = LiveShape();
    ++statisticsComputed;
    const bool closed = s->IsClosed();
    PathShape* path = s->GetPath();
    const Matrix2x3 world = s->GetWorldMatrix();
    double area = 0.0, perimeter = 0.0;
    int nodes = 0, lines = 0, curves = 0;
    if (path) {
        // An open outline keeps area 0. The absolute value makes the result independent of the
        // direction in which the outline runs.
        if (closed)
            area = std::fabs(double(path->GetSignedArea(&world)));
        perimeter = path->GetLength(&world);
        nodes = path->verts.Size();
        lines = MeasureCountPrims(path, false);
        curves = MeasureCountPrims(path, true);
    }
    const Rect2 bounds = s->GetBounds();
    const double lengthScale = metric ? 1.0 : 1.0 / kMmPerInch;
    const double areaScale = metric ? 1.0 : 1.0 / kSquareMmPerSquareInch;
    const QString unit = metric ? QStringLiteral("mm") : QStringLiteral("in");
    ui->lblArea->setText(QStringLiteral("%1 %2^2").arg(area * areaScale, 0, 'f', decimals).arg(unit));
    ui->lblPerimeter->setText(Length(perimeter));
    ui->lblWidth->setText(QStringLiteral("%1 %2").arg(bounds.w * lengthScale, 0, 'f', decimals).arg(unit));
    ui->lblHeight->setText(QStringLiteral("%1 %2").arg(bounds.h * lengthScale, 0, 'f', decimals).arg(unit));
    ui->lblNodes->setText(QString::number(nodes));
    ui->lblLines->setText(QString::number(lines));
    ui->lblCurves->setText(QString::number(curves));
    ui->lblClosedOpen->setText(closed ? tr("Closed") : tr("Open"));
    shownShape = s;
}

double MeasureToolDialog::BezierLength(const Point2& p0, const Point2& c0, const Point2& c1, const Point2& p1)
{
    // The first try asks whether the point at 1/3 lies near the chord from 0 to 2/3. A straight
    // curve with spread-out points passes at once and is summed over three chords.
    double t = 1.0 / 3.0;
    if (!MeasureNearLine(MeasureBezierPoint(p0, c0, c1, p1, t), p0, MeasureBezierPoint(p0, c0, c1, p1, 2 * t))) {
        Point2 previous = MeasureBezierPoint(p0, c0, c1, p1, t);
        for (;;) {
            // Each round halves the step, and previous holds the point at twice the new t, so the
            // test keeps its form: 1/6 against the chord to 1/3, then 1/12 against the chord to
            // 1/6. The eleventh halving would give 1/6144, which is below the limit, so 1/4096 is
            // used.
            t /= 2;
            if (t < kSmallestStep) {
                t = kSmallestStep;
                break;
            }
            const Point2 p = MeasureBezierPoint(p0, c0, c1, p1, t);
            if (MeasureNearLine(p, p0, previous))
                break;
            previous = p;
        }
    }
    // Chords over 0, t, 2t ... with the last parameter at 1; a curve whose
    // points coincide sums to 0 at the smallest step.
    double length = 0.0;
    Point2 from = p0;
    for (int i = 1;; ++i) {
        // The step need not divide 1 evenly, so the last parameter is cut to 1 and the final chord
        // ends at p1.
        const double u = std::min(1.0, i * t);
        const Point2 to = MeasureBezierPoint(p0, c0, c1, p1, u);
        length += std::hypot(double(to.x) - from.x, double(to.y) - from.y);
        from = to;
        if (u >= 1.0)
            break;
    }
    return length;
}

void MeasureToolDialog::ShowSegment()
{
    Shape* s = LiveShape();
    PathShape* path = s->GetPath();
    // The outline may have changed since SetSegment stored the index, so the range is checked on
    // each refresh; outside it no label is written.
    if (!path || segment < 0 || segment >= path->prims.Size())
        return;
    const Matrix2x3 world = s->GetWorldMatrix();
    const PathPrim& prim = path->prims[segment];
    const PathVertex& a = path->verts[prim.p0];
    const PathVertex& b = path->verts[prim.p1];
    // Points are mapped to world coordinates before anything is measured, so the shape's scale
    // counts in the lengths.
    const Point2 p0 = world.Map(a.Pos());
    const Point2 p1 = world.Map(b.Pos());
    const Point2 diff = p1 - p0;
    ui->lblStartPt->setText(XY(p0));
    ui->lblEndPt->setText(XY(p1));
    ui->lblDifference->setText(XY(diff));
    if (!prim.IsBezier()) {
        const double length = diff.Length();
        ui->lblLength->setText(Length(length));
        // For a segment of 0.001 mm or less the direction means little, so the angle stays empty.
        if (length > 0.001)
            ui->lblAngle->setText(AngleOf(diff));
        else
            ui->lblAngle->clear();
        ui->lblArcRadius->clear();
        ui->lblArcCenter->clear();
        return;
    }
    // The curve leaves its first vertex by that vertex's C0 handle and reaches the second by its
    // C1 handle.
    const Point2 c0 = world.Map(a.C0());
    const Point2 c1 = world.Map(b.C1());
    const double length = BezierLength(p0, c0, c1, p1);

    bool arc = false;
    Vec2d centre;
    double radius = 0.0;
    const auto* ellipse = s->GetType() == ShapeType::Ellipse ? static_cast<const EllipseShape*>(s) : nullptr;
    const Matrix2x3::Decomposition parts = world.Decompose();
    // An ellipse with equal radii, equal scale on both axes and no skew is a true circle, so
    // centre and radius are read directly: rx 10 at scale 2 gives radius 20. Absolute scales let a
    // mirrored circle qualify too. Anything else depends on the fit to the four mapped points.
    if (ellipse && std::fabs(ellipse->rx - ellipse->ry) < 1e-4f &&
        std::fabs(std::fabs(parts.scale.x) - std::fabs(parts.scale.y)) < 1e-4f && std::fabs(parts.skew) < 1e-4f) {
        centre = Vec2d(world.dx, world.dy);
        radius = std::fabs(parts.scale.x) * ellipse->rx;
        arc = true;
    } else {
        arc = FitCircleToBezier(Vec2d(p0.x, p0.y), Vec2d(c0.x, c0.y), Vec2d(c1.x, c1.y), Vec2d(p1.x, p1.y), centre,
                                radius);
    }
    if (arc) {
        ui->lblArcCenter->setText(XY(Point2(float(centre.x), float(centre.y))));
        ui->lblArcRadius->setText(Length(radius));
        // For an arc the angle label shows the angle between the radii to both ends, not a
        // direction as for a line. Perpendicular radii give cosine 0 and so 90.0. A radius of no
        // length counts as cosine 1, which reads 0.0.
        const Vec2d u(p0.x - centre.x, p0.y - centre.y);
        const Vec2d v(p1.x - centre.x, p1.y - centre.y);
        const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
        double cosine = lu > 0 && lv > 0 ? (u.x * v.x + u.y * v.y) / (lu * lv) : 1.0;
        // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
        cosine = std::max(-1.0, std::min(1.0, cosine));
        ui->lblAngle->setText(QStringLiteral("%1\u00B0").arg(std::acos(cosine) * kDegreesPerRadian, 0, 'f', 1));
    } else {
        ui->lblArcRadius->clear();
        ui->lblArcCenter->clear();
        ui->lblAngle->clear();
    }
    ui->lblLength->setText(Length(length));
}

void MeasureToolDialog::ShowPoints()
{
    const Point2 diff = end - start;
    const double length = diff.Length();
    ui->lblStartPt->setText(XY(start));
    ui->lblEndPt->setText(XY(end));
    ui->lblLength->setText(Length(length));
    ui->lblDifference->setText(XY(diff));
    if (length > 0.001)
        ui->lblAngle->setText(AngleOf(diff));
    else
        ui->lblAngle->clear();
}

void MeasureToolDialog::SetUnitsButton()
{
    // The button's tool tip stays; only its text follows the units.
    ui->pbUnits->setText(metric ? QStringLiteral("mm") : QStringLiteral("in"));
}

void MeasureToolDialog::on_pbUnits_clicked()
{
    metric = !metric;
    // The statistics labels hold text in the old unit, so the cache is dropped to make Refresh
    // write them again.
    shownShape = nullptr;
    SetUnitsButton();
    Refresh();
}

void MeasureToolDialog::showEvent(QShowEvent* event)
{
    // Runs once per dialog, so showing it again keeps the place and the unit the user chose.
    // Holding Shift or a negative stored x skips the restore, and a position on no present screen
    // is ignored.
    if (firstShow) {
        AppState* app = AppState::Current();
        const Preferences* prefs = app ? app->preferences.get() : nullptr;
        if (prefs && !(InputModifiers::Query() & Qt::ShiftModifier) && prefs->MeasurePosX >= 0) {
            qDebug().noquote() << "restoring measure window";
            const QPoint at(int(prefs->MeasurePosX), int(prefs->MeasurePosY));
            if (QGuiApplication::screenAt(at))
                move(at);
        }
        metric = CurrentDisplayUnits().mode < 2;
        SetUnitsButton();
        firstShow = false;
    }
    QDialog::showEvent(event);
}

void MeasureToolDialog::on_MeasureToolDialog_finished(int)
{
    AppState* app = AppState::Current();
    if (Preferences* prefs = app ? app->preferences.get() : nullptr) {
        prefs->MeasurePosX = float(pos().x());
        prefs->MeasurePosY = float(pos().y());
    }
}

// Gives fifteen lines whatever the mode; a cleared label leaves an empty line, so each value keeps
// its place.
QString MeasureToolDialog::ReadOut() const
{
    QStringList lines;
    for (const QLabel* l : {ui->lblNodes, ui->lblLength, ui->lblLines, ui->lblStartPt, ui->lblCurves, ui->lblEndPt,
                            ui->lblPerimeter, ui->lblDifference, ui->lblWidth, ui->lblAngle, ui->lblHeight,
                            ui->lblArcRadius, ui->lblClosedOpen, ui->lblArcCenter, ui->lblArea})
        lines << l->text();
    return lines.join(QLatin1Char('\n'));
}
