/*
 * Finds a circle's centre from three head positions on its edge and can then move the head there
 * or add a guide circle. Each SetTarget call stores one point, its validity and, for the second
 * and third, the distance to the point before; the button handlers turn those flags into an error
 * box or the next page. With all three valid, the third button runs ComputeCenter, whose result in
 * `centre` feeds the jog and the guide circle. Points and centre share one frame, with the pointer
 * offset taken off, so the jog has to add it back.
 */
#include "machine/centerfinderdialog.h"

#include <QDebug>
#include <QPainter>
#include <QPointF>

#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/vec2d.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/intersections.h"
#include "machine/core_machinecontrol.h"
#include "ui_centerfinderdialog.h"
#include "undo/undocreateellipse.h"
#include "undo/undolist.h"

namespace {

// Points closer than this (mm) give too short a chord for a useful centre.
constexpr float kMinSeparation = 4.0f;
// The first tool layer, where guide shapes go.
constexpr int kGuideLayer = 30;
// Bisectors whose cross product is below this share of the product of the
// squared chord lengths count as parallel: nearly collinear points would
// otherwise give a centre kilometres off the bed from rounding noise.
constexpr double kCollinearShare = 1e-9;

bool Debugging() { return AppState::DebugLogging.load(); }

// A circle on the outline with the point to take next marked, drawn for the
// instruction pages.
QPixmap PointPicture(int step)
{
    QPixmap pixmap(120, 80);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(60, 40);
    const double r = 32;
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawEllipse(c, r, r);
    const double angles[3] = {200, 320, 80};
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i] * M_PI / 180.0;
        // Pixmap y grows downwards, so the sine is subtracted to make the angles run
        // anticlockwise; 80 degrees lands near the top, at about (65.6, 8.5).
        const QPointF at(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
        // For step 2 the first point is drawn green as taken, the second larger and red as next,
        // and the third is left out.
        const bool taken = i < step - 1;
        const bool next = i == step - 1;
        if (!taken && !next)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(next ? QColor(200, 0, 0) : QColor(0, 140, 0));
        p.drawEllipse(at, next ? 6.0 : 4.0, next ? 6.0 : 4.0);
    }
    return pixmap;
}

void CommunicationFailed(QWidget* parent)
{
    MessageBoxCritical(CenterFinderDialog::tr("Communication failed"),
                       CenterFinderDialog::tr("Unable to query the current position of the laser"), false, false,
                       parent);
}

void NotEnoughSeparation(QWidget* parent)
{
    MessageBoxCritical(CenterFinderDialog::tr("Unable to Calculate"),
                       CenterFinderDialog::tr("Not enough separation between points"), false, false, parent);
}

} // namespace

CenterFinderDialog::CenterFinderDialog(QWidget* parent)
    : QDialog(parent), form(std::make_unique<Ui::CenterFinderDialog>())
{
    // setupUi also connects the on_..._clicked slots by object name, so a button renamed in the
    // form loses its handler without a compile error.
    form->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString head = tr("laser head");
    form->lb_inst1->setText(tr("Move %1 to a point on the outside of the circle.").arg(head));
    form->lb_inst2->setText(tr("Move %1 to a new point on the outside of the circle.  Separation helps accuracy.").arg(head));
    form->lb_inst3->setText(tr("Move %1 to a third point on the outside of the circle.  Separation helps accuracy.").arg(head));
    form->lb_pic1->setPixmap(PointPicture(1));
    form->lb_pic2->setPixmap(PointPicture(2));
    form->lb_pic3->setPixmap(PointPicture(3));
    ResetPoints();
    form->stackedWidget->setCurrentIndex(0);
}

CenterFinderDialog::~CenterFinderDialog() = default;

int CenterFinderDialog::Page() const { return form->stackedWidget->currentIndex(); }

void CenterFinderDialog::ResetPoints()
{
    validA = validB = validC = false;
    // Separation counts as sufficient until it is measured, since the handlers test these flags
    // before the validity ones.
    separationAB = separationBC = true;
}

void CenterFinderDialog::Reset() { ResetPoints(); }

// False, with `offset` untouched, when there is no device or its process offset is off; callers
// then use positions as they are.
bool CenterFinderDialog::PointerOffset(Point2& offset) const
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    if (!device || !device->EnableProcessOffset)
        return false;
    offset = Point2(device->ProcessOffsetX, device->ProcessOffsetY);
    return true;
}

// Leaves `point` as it was when there is no protocol or the query fails. With an offset of (10,
// 5), a head at (110, 55) is stored as (100, 50).
bool CenterFinderDialog::ReadPoint(Protocol* pLaserComm, Point2& point, const char* ordinal)
{
    float x = 0, y = 0;
    const bool ok = pLaserComm && pLaserComm->QueryPositionXY(x, y);
    if (ok) {
        point = Point2(x, y);
        Point2 offset;
        if (PointerOffset(offset))
            point = point - offset;
    }
    if (Debugging()) {
        qDebug().noquote() << QStringLiteral("%1 Actual: %2, %3").arg(QLatin1String(ordinal)).arg(point.x).arg(point.y);
        qDebug().noquote() << QStringLiteral("%1 Valid: %2").arg(QLatin1String(ordinal)).arg(ok);
    }
    return ok;
}

void CenterFinderDialog::SetTargetA(Protocol* pLaserComm)
{
    validA = ReadPoint(pLaserComm, pointA, "1st");
}

void CenterFinderDialog::SetTargetB(Protocol* pLaserComm)
{
    const bool ok = ReadPoint(pLaserComm, pointB, "2nd");
    if (ok) {
        // Measured only for a point that was really read; exactly 4 mm is enough.
        distanceAB = (pointA - pointB).Length();
        separationAB = distanceAB >= kMinSeparation;
        if (!separationAB)
            qDebug().noquote() << "-- Not enough separation - aborted";
    }
    validB = ok;
}

void CenterFinderDialog::SetTargetC(Protocol* pLaserComm)
{
    const bool ok = ReadPoint(pLaserComm, pointC, "3rd");
    if (ok) {
        distanceBC = (pointB - pointC).Length();
        separationBC = distanceBC >= kMinSeparation;
        if (!separationBC)
            qDebug().noquote() << "-- Not enough separation - aborted";
    }
    validC = ok;
}

// Derives the page from the validity flags alone: none valid shows 0, A only 1, A and B 2, all
// three 3. Other mixes, such as B without A, keep the current page.
void CenterFinderDialog::UpdatePage()
{
    if (!validB && !validC)
        form->stackedWidget->setCurrentIndex(validA ? 1 : 0);
    else if (validA && validB)
        form->stackedWidget->setCurrentIndex(validC ? 3 : 2);
}

void CenterFinderDialog::on_pbSetFirst_clicked()
{
    SetTargetA(protocol);
    if (!validA)
        CommunicationFailed(this);
    UpdatePage();
}

void CenterFinderDialog::on_pbSetSecond_clicked()
{
    SetTargetB(protocol);
    // Checked ahead of validB because a point that is too close still counts as validly read, and
    // UpdatePage would move on.
    if (!separationAB) {
        // Too short a chord: the page stays for a better point.
        NotEnoughSeparation(this);
        return;
    }
    if (!validB)
        CommunicationFailed(this);
    UpdatePage();
}

void CenterFinderDialog::on_pbSetThird_clicked()
{
    SetTargetC(protocol);
    if (!separationBC) {
        // As for the second point: no centre from too short a chord.
        NotEnoughSeparation(this);
        return;
    }
    if (!validC)
        CommunicationFailed(this);
    UpdatePage();
    if (validA && validB && validC)
        ComputeCenter();
}

// Intersects the perpendicular bisectors of AB and BC, which meet at the circle's centre. For A
// (60, 50), B (50, 60) and C (40, 50), u is (10, 10) from the midpoint (55, 55) and w is (10, -10)
// from (45, 55); the lines cross at (50, 50). The work is done in double, and midAB and midBC are
// float copies for the log.
void CenterFinderDialog::ComputeCenter()
{
    const Vec2d a(pointA.x, pointA.y), b(pointB.x, pointB.y), c(pointC.x, pointC.y);
    const Vec2d u(b.y - a.y, -(b.x - a.x));
    const Vec2d w(b.y - c.y, -(b.x - c.x));
    midAB = Point2((pointA.x + pointB.x) * 0.5f, (pointA.y + pointB.y) * 0.5f);
    midBC = Point2((pointB.x + pointC.x) * 0.5f, (pointB.y + pointC.y) * 0.5f);
    if (Debugging()) {
        qDebug().noquote() << QStringLiteral("test1: %1, %2").arg(u.x).arg(u.y);
        qDebug().noquote() << QStringLiteral("test2: %1, %2").arg(w.x).arg(w.y);
        qDebug().noquote() << QStringLiteral("mid1: %1, %2").arg(midAB.x).arg(midAB.y);
        qDebug().noquote() << QStringLiteral("mid2: %1, %2").arg(midBC.x).arg(midBC.y);
    }
    const double det = u.Cross(w);
    const double chords = (u.x * u.x + u.y * u.y) * (w.x * w.x + w.y * w.y);
    const Vec2d m1((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
    const Vec2d m2((b.x + c.x) * 0.5, (b.y + c.y) * 0.5);
    Vec2d found;
    // Taking C at the spot where A was passes both separation tests, but then u equals w, det is 0
    // and the case ends here.
    if (std::fabs(det) <= kCollinearShare * chords || !IntersectLinesD(m1, m1 + u, m2, m2 + w, found)) {
        MessageBoxCritical(tr("Center Finder Failed"), tr("Unable to calculate Center"), false, false, this);
        ResetPoints();
    } else {
        centre = Point2(float(found.x), float(found.y));
        if (Debugging())
            qDebug().noquote() << QStringLiteral("center: %1, %2").arg(centre.x).arg(centre.y);
    }
    form->lb_coord->setText(QString::asprintf("X: %0.1f, Y: %0.1f", double(centre.x), double(centre.y)));
}

void CenterFinderDialog::on_pbReset_clicked()
{
    ResetPoints();
    SendLaserEvent(LaserEventId::Redraw);
    // With all validity flags cleared, this goes back to the first page.
    UpdatePage();
}

void CenterFinderDialog::on_pbJogToCenter_clicked()
{
    AppState* app = AppState::Current();
    // Without an AppState the work area is 0 by 0, which rejects any centre. The strict bounds
    // below also reject the origin, the value held before the first computation.
    const float width = app ? app->workArea.width : 0.0f;
    const float height = app ? app->workArea.height : 0.0f;
    if (!(centre.x > 0 && centre.x < width && centre.y > 0 && centre.y < height)) {
        on_pbReset_clicked();
        MessageBoxCritical(tr("Definition Error"), tr("Cannot move to calculated center"), false, false, this);
        return;
    }
    // The points were taken less the pointer offset; the head goes where the
    // centre really is.
    Point2 target = centre;
    Point2 offset;
    if (PointerOffset(offset))
        target = target + offset;
    bool moved = false;
    if (machineControl) {
        QPointF point(target.x, target.y);
        moved = machineControl->MoveTo(point);
    } else if (protocol) {
        moved = protocol->MoveTo(target.x, target.y, 0, 0, true);
    }
    if (!moved)
        CommunicationFailed(this);
}

void CenterFinderDialog::on_buttonBox_accepted()
{
    if (!form->checkBox->isChecked())
        return;
    AppState* app = AppState::Current();
    if (!app || !app->undoList || !app->document)
        return;
    // For a computed centre the three distances are equal but for rounding, so their mean serves
    // as the radius; twice that is passed for both axes.
    const float r = ((centre - pointA).Length() + (centre - pointB).Length() + (centre - pointC).Length()) / 3.0f;
    app->undoList->Push(std::make_unique<UndoCreateEllipse>(centre, Point2(2 * r, 2 * r), kGuideLayer));
}
