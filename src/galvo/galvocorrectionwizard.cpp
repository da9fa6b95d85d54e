/*
 * Leads the user through a lens calibration, from marking a test pattern to storing the solved
 * factors in the device profile. Field and box size feed both the marking job and the solver.
 * Start and Frame each rebuild the job from the built-in pattern, and Start switches application
 * settings over for the length of the output call. The measured distances become a grid of signed
 * points, which is solved on arrival at the results page. That page and the final write to the
 * profile share MaximizedResults, so the scales and field stored are those shown. The orientation
 * chosen by the user decides which solved axis belongs to which galvo.
 */
#include "galvo/galvocorrectionwizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/shape.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/protocol_galvo.h"
#include "ui_galvocorrectionwizard.h"

// Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterGalvoToolResources() { Q_INIT_RESOURCE(galvotools); }

namespace {

// Null when there is no application state or no protocol, so callers have to test the result.
Protocol* CurrentProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

DeviceProfile* CurrentProfile()
{
    AppState* app = AppState::Current();
    return app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
}

PreferenceValues* CurrentPreferences()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.Values() : nullptr;
}

// The position in this list is the orientation value itself, and the digits in a name are its
// bits: swap, mirror Y, mirror X. Entry 5, 101, means swapped axes plus mirrored X. Reordering the
// list would change what GetOrientation returns.
const char* const kOrientButtons[8] = {"pb_Orient_000", "pb_Orient_001", "pb_Orient_010", "pb_Orient_011",
                                       "pb_Orient_100", "pb_Orient_101", "pb_Orient_110", "pb_Orient_111"};

// The arrows of the measuring guide, in picture pixels: the horizontal page
// measures the halves of the three rows, the vertical page those of the
// three columns. Box N of a page holds the distance of arrow N.
struct Arrow {
    float x0, y0, x1, y1;
};
// Numbered in pairs along each row, left half then right half, from the top row down.
// SolveCorrection assigns the entered values by this numbering.
const Arrow kHorizontalArrows[6] = {{39, 35, 234, 35},   {244, 35, 439, 35},   {39, 239, 234, 239},
                                    {244, 239, 439, 239}, {39, 444, 234, 444}, {244, 444, 444, 444}};
// Numbered differently from the horizontal page: 1 to 3 are the upper halves from left to right, 4
// to 6 the lower halves.
const Arrow kVerticalArrows[6] = {{34, 44, 34, 234},   {239, 44, 239, 234},   {444, 44, 444, 234},
                                  {34, 244, 34, 434}, {239, 244, 239, 434}, {444, 244, 444, 434}};

} // namespace

GalvoCorrectionWizard::GalvoCorrectionWizard(QWidget* parent, GalvoJobHooks jobHooks)
    : QWizard(parent), ui(std::make_unique<Ui::GalvoCorrectionWizard>()), hooks(std::move(jobHooks))
{
    // Must precede the first use of a resource path, or the pictures loaded below may not be
    // found.
    RegisterGalvoToolResources();
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setPixmap(QWizard::BackgroundPixmap, QPixmap(QStringLiteral(":/res/icons/logo-blur.png")));
    setButtonText(QWizard::NextButton, tr("Next", "go to the next page"));

    // Used when no connected protocol offers a device profile.
    float field = 300.0f;
    Protocol* protocol = CurrentProtocol();
    if (protocol && protocol->GetDeviceProfile())
        field = protocol->GetDeviceProfile()->Width;
    // The boxes clamp what the device says; the sizes are what they show.
    ui->sbFieldSize->setValue(int(std::lround(field)));
    fieldSize = ui->sbFieldSize->value();
    ui->sbBoxSize->setValue(ProposedBoxSize(fieldSize));
    // Called directly because setValue sends no signal when the box already holds that value;
    // boxSize and the percentage label would then not be set.
    on_sbBoxSize_valueChanged(ui->sbBoxSize->value());

    // Marks from now on are made without lens correction, the pattern's
    // 100 units spanning the whole field.
    if (auto* galvo = dynamic_cast<Protocol_Galvo*>(protocol))
        galvo->ResetFieldCalibration();
    SetupOrientationIcons();
}

GalvoCorrectionWizard::~GalvoCorrectionWizard()
{
    ui.reset();
    ClearTestJob();
    // Back to the device's own correction, whatever the user did here.
    if (Protocol* protocol = CurrentProtocol())
        protocol->LoadSettings();
}

int GalvoCorrectionWizard::ProposedBoxSize(int field)
{
    // Adding one half before rounding pushes the result up to the next ten. A field of 300 gives
    // 25.5 + 0.5 = 26 and so 260; a field of 200, whose 85 % is exactly 170, gives 17.5 and so
    // 180.
    return 10 * int(std::lround(float(field) * 0.85f / 10.0f + 0.5f));
}

QPixmap GalvoCorrectionWizard::Oriented(const QPixmap& picture, int orientation)
{
    QTransform t;
    // QTransform applies the operation added last to the point first. Together these two send (x,
    // y) to (-y, -x) in picture coordinates, where y runs down, which is a plain exchange of x and
    // y when y runs up.
    if (orientation & kSwapAxes) {
        t.rotate(-90);
        t.scale(1, -1);
    }
    // Added last, so the mirroring acts on the original picture and the axis swap follows. Moving
    // it ahead of the swap would exchange the roles of the two mirror bits.
    t.scale((orientation & kMirrorX) ? -1 : 1, (orientation & kMirrorY) ? -1 : 1);
    return picture.transformed(t, Qt::FastTransformation);
}

int GalvoCorrectionWizard::GetOrientation() const
{
    // The destructor releases the form before the object is gone, so a late call falls back to
    // orientation 0.
    if (!ui)
        return 0;
    for (int i = 0; i < 8; ++i) {
        auto* button = findChild<QPushButton*>(QLatin1String(kOrientButtons[i]));
        if (button && button->isChecked())
            return i;
    }
    return 0;
}

void GalvoCorrectionWizard::SetupOrientationIcons()
{
    const QPixmap picture(QStringLiteral(":/res/graphics/OrientationDragon.png"));
    // Starts at 1 because orientation 0 is the unchanged picture; that button keeps the icon it
    // has from the form.
    for (int i = 1; i < 8; ++i)
        if (auto* button = findChild<QPushButton*>(QLatin1String(kOrientButtons[i])))
            button->setIcon(QIcon(Oriented(picture, i)));
}

void GalvoCorrectionWizard::on_sbFieldSize_valueChanged(int value)
{
    // Stored before the box changes, since the box's own slot divides by fieldSize to show the
    // percentage.
    fieldSize = value;
    ui->sbBoxSize->setValue(ProposedBoxSize(value));
}

void GalvoCorrectionWizard::on_sbBoxSize_valueChanged(int value)
{
    boxSize = value;
    // A field of 0 shows 0 % instead of dividing by zero. A box of 260 on a field of 300 shows
    // 86.7 %.
    const double percent = fieldSize > 0 ? double(boxSize) / double(fieldSize) * 100.0 : 0.0;
    ui->lblBoxPercent->setText(tr("%1% of field.  (About 85% to 90% is ideal)").arg(percent, 0, 'f', 1));
}

// ---- the test job ---------------------------------------------------------------

void GalvoCorrectionWizard::ClearTestJob()
{
    // The list holds bare pointers into the document, and the shapes in turn point to the cut
    // setting. Releasing in this order leaves no pointer to something already destroyed.
    shapes.clear();
    document.reset();
    cutSetting.reset();
}

void GalvoCorrectionWizard::AssignCutSetting(Shape* shape, CutSetting* setting)
{
    // A group gets no layer of its own; the recursion goes down to the single shapes, however
    // deeply they are nested.
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* child = static_cast<GroupShape*>(shape)->FirstChild(); child; child = child->Next())
            AssignCutSetting(child, setting);
        return;
    }
    shape->layer = setting;
}

bool GalvoCorrectionWizard::LoadTestPattern()
{
    ClearTestJob();
    RegisterGalvoToolResources();
    QFile file(QStringLiteral(":/res/misc/GalvoCalibration.kstx2"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Kept local until the read has succeeded, so a failed read leaves the wizard without a
    // document rather than with half of one.
    auto doc = std::make_unique<Document>();
    if (!doc->ReadProject(&file))
        return false;
    document = std::move(doc);
    cutSetting = std::make_unique<CutSetting>();
    cutSetting->GetSubLayer().type = CutType::Line;
    // The list keeps the top-level shapes in document order. PrepareTestJob and Start address them
    // by index, so the order in the pattern file matters.
    for (Shape* s = document->GetFirstShape(); s; s = s->Next()) {
        if (s->GetType() == ShapeType::Group)
            AssignCutSetting(s, cutSetting.get());
        else
            s->layer = cutSetting.get();
        shapes.push_back(s);
    }
    return true;
}

bool GalvoCorrectionWizard::PrepareTestJob()
{
    // Six shapes are needed: 0 supplies the reference bounds in Start, 1 is scaled with the box,
    // and 2 to 5 are moved. A shorter pattern is dropped, so no partial job remains.
    if (!LoadTestPattern() || shapes.size() < 6) {
        ClearTestJob();
        return false;
    }
    // Each Start reads the pattern anew, so the moves never add up.
    const float r = float(boxSize) / float(fieldSize);
    // The inward shift of a line from the field edge to the box edge, in pattern units. With a
    // field of 300 and a box of 260, r is 0.8667 and c is 6.667 units, which is 20 mm, half of the
    // 40 mm difference.
    const float c = 50.0f - 50.0f * r;
    const Point2 moves[4] = {{0, c}, {c, 0}, {0, -c}, {-c, 0}};
    for (int i = 0; i < 4; ++i) {
        Matrix2x3 m = shapes[size_t(2 + i)]->transform;
        m.Translate(moves[i]);
        shapes[size_t(2 + i)]->SetTransform(m);
    }
    Matrix2x3 figure = shapes[1]->transform;
    figure.ScaleXY(r, r);
    shapes[1]->SetTransform(figure);

    // The pattern unit is field / 100 mm: this speed moves the head at the
    // entered mm/sec on the lens.
    SubLayer& sub = cutSetting->GetSubLayer();
    // With a field of 300 mm an entered speed of 900 becomes 300 pattern units per second, which
    // is again 900 mm/sec on the lens.
    sub.speed = 100.0f / float(fieldSize) * float(ui->sbSpeed->value());
    // Equal minimum and maximum keep the power at the entered value.
    sub.minPower = sub.maxPower = float(ui->sbPower->value());
    sub.frequency = int(ui->sbFreq->value() * 1000.0);
    sub.QPulseWidth = float(ui->sbQPulse->value());
    return true;
}

void GalvoCorrectionWizard::on_pbStart_clicked()
{
    if (!PrepareTestJob()) {
        MessageBoxCritical(tr("Galvo Lens Calibration"), tr("The calibration pattern could not be read."), false,
                           false, this);
        return;
    }
    AppState* app = AppState::Current();
    PreferenceValues* prefs = CurrentPreferences();
    // The present switches are remembered before they are turned off, and are put back after the
    // output call. An early return added between the two would leave the application with the
    // wizard's settings.
    const bool simple = prefs ? prefs->SimpleMode : false;
    const bool optimize = prefs ? prefs->Optimize_OptimizeCuts : false;
    if (prefs)
        prefs->SimpleMode = prefs->Optimize_OptimizeCuts = false;
    // The hook sets the switch and answers its former state, so one call both clears and remembers
    // it. Without a hook the value is not used again.
    const bool cutSelected = hooks.setCutSelectedChecked ? hooks.setCutSelectedChecked(false) : false;
    const bool optimizeBox = hooks.setOptimizeChecked ? hooks.setOptimizeChecked(false) : false;
    // The output's bounds check reads the alternative size: the pattern is
    // 100 units whatever the field (no work-area events for this).
    float altWidth = 0, altHeight = 0;
    if (app) {
        altWidth = app->workArea.altWidth;
        altHeight = app->workArea.altHeight;
        app->workArea.altWidth = app->workArea.altHeight = 100.0f;
    }

    // The hook takes the list by non-const reference; this copy keeps changes to the list itself
    // away from the wizard's own shapes.
    QList<Shape*> list(shapes.begin(), shapes.end());
    // Index 0 exists because PrepareTestJob refuses a pattern of fewer than six shapes.
    const Rect2 bounds = shapes[0]->GetBounds();
    if (hooks.outputShapeList)
        hooks.outputShapeList(list, bounds, 1, this);

    // Restored as soon as the hook returns, so the output has to read the work area and the
    // preferences during that call.
    if (app) {
        app->workArea.altWidth = altWidth;
        app->workArea.altHeight = altHeight;
    }
    if (prefs) {
        prefs->SimpleMode = simple;
        prefs->Optimize_OptimizeCuts = optimize;
    }
    if (hooks.setCutSelectedChecked)
        hooks.setCutSelectedChecked(cutSelected);
    if (hooks.setOptimizeChecked)
        hooks.setOptimizeChecked(optimizeBox);
}

void GalvoCorrectionWizard::on_pbFrame_clicked()
{
    if (!PrepareTestJob()) {
        MessageBoxCritical(tr("Galvo Lens Calibration"), tr("The calibration pattern could not be read."), false,
                           false, this);
        return;
    }
    if (!hooks.frameShapes)
        return;
    // Start prepares the job anew and so destroys the shapes in this list. It therefore runs from
    // a timer after this slot has returned, and not at all if the wizard is destroyed first.
    const QList<Shape*> list(shapes.begin(), shapes.end());
    // Start in the framing dialog marks after the dialog has gone.
    if (hooks.frameShapes(this, list))
        QTimer::singleShot(1, this, &GalvoCorrectionWizard::on_pbStart_clicked);
}

void GalvoCorrectionWizard::on_pbStop_clicked()
{
    if (Protocol* protocol = CurrentProtocol())
        protocol->Stop();
}

// ---- pages ----------------------------------------------------------------------

void GalvoCorrectionWizard::on_GalvoCorrectionWizard_currentIdChanged(int id)
{
    switch (id) {
    case 0:
        ui->sbFieldSize->setFocus();
        break;
    case 1:
        ui->sbSpeed->setFocus();
        // An arrow spans half the box, so a box of 260 preloads 130 and the user only corrects the
        // deviation. This happens on each arrival at the page, so going back here replaces
        // distances already entered.
        for (QDoubleSpinBox* box : {ui->sb_HPoint1, ui->sb_HPoint2, ui->sb_HPoint3, ui->sb_HPoint4, ui->sb_HPoint5,
                                    ui->sb_HPoint6, ui->sb_VPoint1, ui->sb_VPoint2, ui->sb_VPoint3, ui->sb_VPoint4,
                                    ui->sb_VPoint5, ui->sb_VPoint6})
            box->setValue(double(boxSize) * 0.5);
        break;
    case 3:
        ui->sb_HPoint1->setFocus();
        ui->sb_HPoint1->selectAll();
        DrawGuide(true);
        break;
    case 4:
        ui->sb_VPoint1->setFocus();
        ui->sb_VPoint1->selectAll();
        DrawGuide(false);
        break;
    case 5:
        // The solution has to exist before the labels are filled. Solving on arrival also picks up
        // distances changed after going back.
        SolveCorrection();
        UpdateResults();
        break;
    default:
        break;
    }
}

void GalvoCorrectionWizard::DrawGuide(bool horizontal)
{
    // Only the background picture is turned. The arrows are painted on it afterwards, so their
    // positions and upright numbers are the same in every orientation.
    QPixmap picture =
        Oriented(QPixmap(QStringLiteral(":/res/graphics/CalibrationGuide.png")), GetOrientation());
    {
        // The enclosing block ends the painter before the finished picture goes to the label.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const Arrow* arrows = horizontal ? kHorizontalArrows : kVerticalArrows;
        for (int i = 0; i < 6; ++i)
            DrawGuideArrow(painter, Point2(arrows[i].x0, arrows[i].y0), Point2(arrows[i].x1, arrows[i].y1), i + 1);
    }
    (horizontal ? ui->lblMeasure_H : ui->lblMeasure_V)->setPixmap(picture);
}

void GalvoCorrectionWizard::DrawGuideArrow(QPainter& painter, const Point2& q, const Point2& p, int number)
{
    const QColor colour(128, 0, 0, 255);
    painter.setPen(QPen(colour, 2));
    // q is the start and p the end. (ax, ay) is 8 pixels along the arrow and (ay, -ax) is 8 pixels
    // across it; their sums and differences give the two strokes of each head at 45 degrees. An
    // arrow from (39, 35) to the right has its start strokes ending at (47, 27) and (47, 43).
    const Point2 unit = Point2(p.x - q.x, p.y - q.y).Normalized();
    const float ax = unit.x * 8.0f;
    const float ay = unit.y * 8.0f;
    const auto pt = [](float x, float y) { return QPointF(double(x), double(y)); };
    painter.drawLine(pt(q.x, q.y), pt(p.x, p.y));
    painter.drawLine(pt(q.x, q.y), pt(q.x + ax + ay, q.y + ay - ax));
    painter.drawLine(pt(q.x, q.y), pt(q.x + ax - ay, q.y + ay + ax));
    painter.drawLine(pt(p.x, p.y), pt(p.x + ay - ax, p.y - ay - ax));
    painter.drawLine(pt(p.x, p.y), pt(p.x - ax - ay, p.y + ax - ay));
    painter.setPen(QPen(colour));
    // The number is placed at the middle, 4 pixels to the side: above an arrow pointing right, to
    // the right of one pointing down.
    painter.drawText(pt((p.x + q.x) / 2.0f + ay / 2.0f, (p.y + q.y) / 2.0f - ax / 2.0f), QString::number(number));
}

void GalvoCorrectionWizard::SolveCorrection()
{
    // Rounded to single precision first, although the points store doubles.
    const auto v = [](QDoubleSpinBox* box) { return double(float(box->value())); };
    const double h1 = v(ui->sb_HPoint1), h2 = v(ui->sb_HPoint2), h3 = v(ui->sb_HPoint3);
    const double h4 = v(ui->sb_HPoint4), h5 = v(ui->sb_HPoint5), h6 = v(ui->sb_HPoint6);
    const double v1 = v(ui->sb_VPoint1), v2 = v(ui->sb_VPoint2), v3 = v(ui->sb_VPoint3);
    const double v4 = v(ui->sb_VPoint4), v5 = v(ui->sb_VPoint5), v6 = v(ui->sb_VPoint6);
    // A fresh solver has neutral factors, and Solve leaves them untouched when it fails. Reusing
    // the old one would leave the results of an earlier run on show.
    solver = GalvoCorrectionSolver();
    // Has to come before the measured points, because it resets both grids to the nominal
    // positions.
    solver.Setup(float(fieldSize), float(boxSize) / float(fieldSize));
    // The distances are unsigned, so the signs are given here: left and below the centre are
    // negative. With a box of 260 and 130 entered throughout, this corner becomes (-130, 130), its
    // nominal place.
    solver.SetMeasuredPoint(0, 0, QPointF(-h1, v1));
    solver.SetMeasuredPoint(1, 0, QPointF(0, v2));
    solver.SetMeasuredPoint(2, 0, QPointF(h2, v3));
    solver.SetMeasuredPoint(0, 1, QPointF(-h3, 0));
    // The centre mark is the origin. Points on the centre lines get 0 for the coordinate that has
    // no measurement.
    solver.SetMeasuredPoint(1, 1, QPointF(0, 0));
    solver.SetMeasuredPoint(2, 1, QPointF(h4, 0));
    solver.SetMeasuredPoint(0, 2, QPointF(-h5, -v4));
    solver.SetMeasuredPoint(1, 2, QPointF(0, -v5));
    solver.SetMeasuredPoint(2, 2, QPointF(h6, -v6));
    solved = solver.Solve();
}

bool GalvoCorrectionWizard::MaximizedResults(float& scaleX, float& scaleY, float& field) const
{
    // Filled before the check, so callers may use the values only when the answer is true.
    scaleX = solver.scaleX;
    scaleY = solver.scaleY;
    field = solver.fieldSize;
    // A scale that is not a positive number would give an absurd or
    // infinite field: such measurements are refused.
    if (!solved || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX <= 0 || scaleY <= 0)
        return false;
    const float m = std::max(scaleX, scaleY);
    // Scales below 1 leave travel unused, so the field can grow until the larger scale comes close
    // to 1. At 1 or above there is nothing to gain and the values stay.
    if (ui->cbMaximizeArea->isChecked() && m < 1.0f) {
        // Cut to a whole, even number, which rounds down and keeps the larger scale from passing
        // 1. With a field of 300 and m = 0.95, 315.8 becomes 315 and then 314, and the scale rises
        // to 0.9943.
        int n = int(float(fieldSize) / m);
        n = 2 * (n / 2);
        scaleX *= float(n) / float(fieldSize);
        scaleY *= float(n) / float(fieldSize);
        field = float(n);
    }
    return true;
}

void GalvoCorrectionWizard::UpdateResults()
{
    const int o = GetOrientation();
    const bool swap = (o & kSwapAxes) != 0;
    QString t1 = tr("X axis");
    if (o & kMirrorX)
        t1 += QLatin1Char(' ') + tr("(reversed)", "laser axis is reversed");
    QString t2 = tr("Y axis");
    if (o & kMirrorY)
        t2 += QLatin1Char(' ') + tr("(reversed)", "laser axis is reversed");
    if (swap)
        std::swap(t1, t2);
    const auto f4 = [](float v) { return QString::number(double(v), 'f', 4); };
    ui->lblG1Axis->setText(t1);
    // The solver works per picture axis, the labels per galvo. With swapped axes galvo 1 takes the
    // Y factors, the same pairing that is written to the profile at the end.
    ui->lblG1Bulge->setText(f4(swap ? solver.bulgeY : solver.bulgeX));
    ui->lblG1Trapezoid->setText(f4(swap ? solver.trapezoidY : solver.trapezoidX));
    ui->lblG2Axis->setText(t2);
    ui->lblG2Bulge->setText(f4(swap ? solver.bulgeX : solver.bulgeY));
    ui->lblG2Trapezoid->setText(f4(swap ? solver.trapezoidX : solver.trapezoidY));
    // Fills the scale and field labels. The argument is ignored there; the check box is read
    // directly.
    on_cbMaximizeArea_stateChanged(0);
}

void GalvoCorrectionWizard::on_cbMaximizeArea_stateChanged(int)
{
    float scaleX = 1, scaleY = 1, field = 0;
    // Without usable scales only these three labels say so; the entered field is still shown as
    // the recommended one.
    if (!MaximizedResults(scaleX, scaleY, field)) {
        const QString none = tr("not usable");
        for (QLabel* label : {ui->lblG1Scale, ui->lblG2Scale, ui->lblMaxField})
            label->setText(none);
        ui->lblRecommended->setText(QString::number(double(solver.fieldSize), 'g', 6));
        return;
    }
    const bool swap = (GetOrientation() & kSwapAxes) != 0;
    // Shown in percent, so 0.95 reads 95.0000, while the profile stores the plain factor.
    ui->lblG1Scale->setText(QString::number(100.0 * double(swap ? scaleY : scaleX), 'f', 4));
    ui->lblG2Scale->setText(QString::number(100.0 * double(swap ? scaleX : scaleY), 'f', 4));
    ui->lblMaxField->setText(QString::number(double(field), 'g', 6));
    ui->lblRecommended->setText(QString::number(double(solver.fieldSize), 'g', 6));
}

void GalvoCorrectionWizard::on_GalvoCorrectionWizard_finished(int result)
{
    DeviceProfile* profile = CurrentProfile();
    // A result of 0 means the wizard was cancelled, and then the profile is left alone.
    if (result == 0 || !profile)
        return;
    float scaleX = 1, scaleY = 1, field = 0;
    // Checked before the first write, so refused measurements leave the whole profile unchanged.
    // This also covers a wizard that has never solved, as solved starts out false.
    if (!MaximizedResults(scaleX, scaleY, field)) {
        MessageBoxWarning(tr("Galvo Lens Calibration"),
                          tr("The measurements give no usable galvo scale, so nothing was changed.\n"
                             "Please check the distances you entered and run the calibration again."),
                          false, false, this);
        return;
    }
    const int o = GetOrientation();
    const bool swap = (o & kSwapAxes) != 0;
    // The calibrated field is square, so both sides take the same value, enlarged if the user
    // chose to maximize it.
    profile->Width = field;
    profile->Height = field;
    profile->SetBool(QStringLiteral("Galvo_1_is_X"), !swap);
    profile->SetFloat(QStringLiteral("Galvo_1_Sign"), (o & kMirrorX) ? -1.0f : 1.0f);
    profile->SetFloat(QStringLiteral("Galvo_2_Sign"), (o & kMirrorY) ? -1.0f : 1.0f);
    profile->SetFloat(QStringLiteral("Galvo_1_Scale"), swap ? scaleY : scaleX);
    profile->SetFloat(QStringLiteral("Galvo_1_Bulge"), swap ? solver.bulgeY : solver.bulgeX);
    profile->SetFloat(QStringLiteral("Galvo_1_Trapezoid"), swap ? solver.trapezoidY : solver.trapezoidX);
    profile->SetFloat(QStringLiteral("Galvo_2_Scale"), swap ? scaleX : scaleY);
    profile->SetFloat(QStringLiteral("Galvo_2_Bulge"), swap ? solver.bulgeX : solver.bulgeY);
    profile->SetFloat(QStringLiteral("Galvo_2_Trapezoid"), swap ? solver.trapezoidX : solver.trapezoidY);
    // Comes after the last write, so the reload cannot meet a half-updated set of values.
    if (Protocol* protocol = CurrentProtocol())
        protocol->LoadSettings();
}
