/*
 * Builds a row of test lines with rising Z values, each on a layer of its own, and passes it to
 * the output hooks. The first show fills the form from the device, and accepting the dialog writes
 * it back. The preview, start, save and frame slots rebuild the pattern from the form before they
 * use it, so it cannot lag behind the controls. The shapes hold plain pointers to the layers, so
 * both vectors are filled and cleared together. Set protocol and device before the first show,
 * which picks ranges and loads values once.
 */
#include "machine/focustest.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/sublayer.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "text/fontregistry.h"
#include "ui_focustest.h"

namespace {

// The values a device without stored ones starts with.
constexpr float kFocusStartZ = 0, kFocusEndZ = 10, kFocusSpeed = 50, kFocusMinPower = 10, kFocusMaxPower = 20;
constexpr int kFocusSteps = 20;

// Matches two exact, case-sensitive names. The pointer is used unchecked, so the caller tests it
// first.
bool FocusTestIsTarnix(Protocol* p)
{
    const QString name = p->GetName();
    return name == QLatin1String("Tarnix 2 / Core") || name == QLatin1String("Tarnix Pro");
}

// The index tells the layers of one pattern apart. BuildPattern hands out 0 to n, and in the
// high-power case n + 1 to 2n + 1 as well: 0 to 20 and 21 to 41 for 20 steps.
void FocusTestSetEntry(CutSetting& setting, int index)
{
    LayerEntry entry;
    entry.index = index;
    entry.kind = 1;
    entry.isPrivate = true;
    setting.SetLayerEntry(&entry);
}

} // namespace

FocusTest::FocusTest(QWidget* parent, TestPatternHooks h)
    : QDialog(parent), ui(std::make_unique<Ui::FocusTest>()), hooks(std::move(h))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DisplayUnits& units = CurrentDisplayUnits();
    // The protocol is not known yet, so these are the general ranges. FirstShow may replace those
    // for Z.
    SetupDistanceSpinBox(ui->sbStart, 0, 100, 1, 2);
    SetupDistanceSpinBox(ui->sbEnd, 0, 100, 1, 2);
    SetupSpeedSpinBox(ui->sbSpeed, 0, 500, 10, 2);
    ui->sbStart->setSuffix(QLatin1Char(' ') + units.distanceLabel);
    ui->sbEnd->setSuffix(QLatin1Char(' ') + units.distanceLabel);
    ui->sbSpeed->setSuffix(QLatin1Char(' ') + units.shortSpeedLabel);
}

// Members are destroyed in reverse order of declaration, which would free the layers before the
// shapes that point at them. Clearing the pattern first turns this round.
FocusTest::~FocusTest() { ClearPattern(); }

void FocusTest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (firstShow)
        FirstShow();
}

void FocusTest::FirstShow()
{
    // Cleared before anything else, so that a show event arriving while the message box below is
    // open cannot load the form again.
    firstShow = false;
    if (protocol)
        ui->pbSave->setText(tr("Save %1", "Save <laser file format name>").arg(protocol->GetFileTypeName()));
    // The minimum power is hidden here, but its value is still loaded, stored and given to the
    // layers.
    if (protocol && protocol->SupportsConsole()) {
        ui->lblMinPower->hide();
        ui->sbMinPower->hide();
        if (FocusTestIsTarnix(protocol)) {
            // The wider range must be in place before the values are set: the general one would
            // clamp a stored start of -5 to 0.
            SetupDistanceSpinBox(ui->sbStart, -15, 50, 1, 2);
            SetupDistanceSpinBox(ui->sbEnd, -15, 50, 1, 2);
        }
    }
    AppState* app = AppState::Current();
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    ui->pbSave->setVisible(!(prefs && prefs->SimpleMode));

    float start = kFocusStartZ, end = kFocusEndZ, speed = kFocusSpeed, minPower = kFocusMinPower,
          maxPower = kFocusMaxPower;
    int steps = kFocusSteps;
    bool highPower = false, enableZ = false;
    if (device) {
        // A key of the wrong type keeps its default.
        device->GetFloat(QStringLiteral("FocusTest_StartZ"), start);
        device->GetFloat(QStringLiteral("FocusTest_EndZ"), end);
        device->GetFloat(QStringLiteral("FocusTest_Speed"), speed);
        device->GetFloat(QStringLiteral("FocusTest_MinPower"), minPower);
        device->GetFloat(QStringLiteral("FocusTest_MaxPower"), maxPower);
        device->GetInt(QStringLiteral("FocusTest_Steps"), steps);
        device->GetBool(QStringLiteral("FocusTest_HPLaser"), highPower);
        device->GetBool(QStringLiteral("EnableZ"), enableZ);
    }
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->sbStart->setValue(double(start * units.distanceFactor));
    ui->sbEnd->setValue(double(end * units.distanceFactor));
    ui->sbSpeed->setValue(double(speed * units.speedFactor));
    ui->sbMinPower->setValue(double(minPower));
    ui->sbMaxPower->setValue(double(maxPower));
    // The limit comes before the value, so a stored 20 ends up as 15.
    if (highPower && protocol && !protocol->SupportsConsole())
        ui->sbSteps->setMaximum(15);
    ui->sbSteps->setValue(steps);
    {
        const QSignalBlocker block(ui->cbHighPowerLaser);
        ui->cbHighPowerLaser->setChecked(highPower);
    }
    // Without a device enableZ keeps its false, so the dialog closes in that case too. The reject
    // is queued because a direct call would hide the dialog inside its own show event.
    if (!enableZ) {
        MessageBoxWarning(tr("Z axis is not enabled"),
                          tr("For the focus test to work, Z axis must be enabled in Edit > Device Settings."), false,
                          false, this);
        QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
    }
}

void FocusTest::on_cbHighPowerLaser_stateChanged(int state)
{
    // A high-power pattern takes two layers per line: 15 steps make 16 lines and 32 layers, while
    // 30 steps without it make 31. Lowering the maximum also pulls down a higher current value.
    ui->sbSteps->setMaximum(state != 0 && protocol && !protocol->SupportsConsole() ? 15 : 30);
}

void FocusTest::on_FocusTest_accepted()
{
    if (!device)
        return;
    const DisplayUnits& units = CurrentDisplayUnits();
    // Uses the keys and factors of FirstShow in reverse: a box at 5 with a factor of 0.5 stores
    // 10. The output slots store nothing, so values tried and then cancelled are lost.
    device->SetFloat(QStringLiteral("FocusTest_StartZ"), float(ui->sbStart->value()) / units.distanceFactor);
    device->SetFloat(QStringLiteral("FocusTest_EndZ"), float(ui->sbEnd->value()) / units.distanceFactor);
    device->SetFloat(QStringLiteral("FocusTest_Speed"), float(ui->sbSpeed->value()) / units.speedFactor);
    device->SetFloat(QStringLiteral("FocusTest_MinPower"), float(ui->sbMinPower->value()));
    device->SetFloat(QStringLiteral("FocusTest_MaxPower"), float(ui->sbMaxPower->value()));
    device->SetInt(QStringLiteral("FocusTest_Steps"), ui->sbSteps->value());
    device->SetBool(QStringLiteral("FocusTest_HPLaser"), ui->cbHighPowerLaser->isChecked());
}

void FocusTest::ClearPattern()
{
    // Shapes go first, as they point at the layers.
    shapes.clear();
    layers.clear();
}

// The label shows the negated offset, which gives back the height typed in the form. The first
// label and each one with a new whole part are written in full, the others with their decimals
// alone. In millimetres the offsets 0, -0.5 and -1 read 0.0, .5 and 1.0. lastWhole carries the
// state, so labels must be made in order.
QString FocusTest::LabelText(float zOffset, bool first, int& lastWhole)
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const bool inch = units.mode > 1;
    const double v = double(zOffset * units.distanceFactor);
    const int k = int(std::trunc(v));
    if (first || k != lastWhole) {
        lastWhole = k;
        // A negative zero compares equal to 0 and is replaced, since it would print with a minus
        // sign.
        return QString::number(-v == 0 ? 0.0 : -v, 'f', inch ? 2 : 1);
    }
    // Two digits with a leading zero, so that an offset of -0.05 reads .05 and not .5.
    if (inch)
        return QStringLiteral(".%1").arg(int(std::lround(-(v - k) * 100)), 2, 10, QLatin1Char('0'));
    return QStringLiteral(".%1").arg(int(std::lround(-(v - k) * 10)));
}

// Starts from an empty pattern, so repeated calls do not pile up, and pointers taken from an
// earlier pattern are dead afterwards. The bounds returned cover lines and labels.
Rect2 FocusTest::BuildPattern()
{
    ClearPattern();
    const DisplayUnits& units = CurrentDisplayUnits();
    const float start = float(ui->sbStart->value()) / units.distanceFactor;
    const float end = float(ui->sbEnd->value()) / units.distanceFactor;
    const float speed = float(ui->sbSpeed->value()) / units.speedFactor;
    const float minPower = float(ui->sbMinPower->value());
    const float maxPower = float(ui->sbMaxPower->value());
    // At least one step, which keeps the division by n valid. Equal start and end give a step of 0
    // and lines at one height.
    const int n = std::max(1, ui->sbSteps->value());
    const bool highPower = ui->cbHighPowerLaser->isChecked();
    const float step = (end - start) / float(n);
    AppState* app = AppState::Current();
    const float cx = app ? app->workArea.altWidth / 2 : 0;
    const float cy = app ? app->workArea.altHeight / 2 : 0;
    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;

    // The single-line font when it is there, else the dialog's own.
    KXFont font(KXFont::FlagSHX, QStringLiteral("SingleLine"));
    float height = 2.5f;
    if (!font.SHX.LoadFile(QStringLiteral(":/res/fonts/SingleLine.SHX"))) {
        font = FontRegistry::FindFont(this->font().family());
        height = 3.0f;
    }
    // Labels come out 1.75 high with the single-line font and 2.1 with the fallback; in the other
    // modes they stay at 2.5 and 3.
    if (units.mode <= 1)
        height *= 0.7f;

    Rect2 bounds;
    bool haveBounds = false;
    const auto grow = [&](Shape* s) {
        const Rect2 b = s->GetBounds();
        if (haveBounds) {
            bounds.IncludeRect(b);
        } else {
            bounds = b;
            haveBounds = true;
        }
    };
    int lastWhole = 0;
    for (int i = 0; i <= n; ++i) {
        // n steps make n + 1 lines, 3 apart and centred on cx: for n = 20 they run from cx - 30 to
        // cx + 30.
        const float x = cx + 3.0f * float(i) - 1.5f * float(n);
        const float z = -(start + float(i) * step);
        auto layer = std::make_unique<CutSetting>();
        SubLayer& sub = layer->GetSubLayer();
        sub.type = CutType::Line;
        sub.minPower = minPower;
        sub.maxPower = maxPower;
        sub.speed = speed;
        sub.zOffset = z;
        FocusTestSetEntry(*layer, i);
        layer->priority = i;

        CutSetting* labelLayer = layer.get();
        std::unique_ptr<CutSetting> labelCopy;
        // The label moves to a perforated copy of the layer, which takes over index i, while the
        // line's layer gets n + 1 + i. Priorities run the other way: with n = 15 the first line
        // has priority 0 and index 16, its label priority 16 and index 0. Otherwise line and label
        // share one layer.
        if (highPower) {
            labelCopy = layer->Clone(-1);
            labelCopy->priority = n + 1 + i;
            SubLayer& perforated = labelCopy->GetSubLayer();
            perforated.perforate = true;
            perforated.perfLen = 0.1f;
            perforated.perfSkip = 0.1f;
            FocusTestSetEntry(*labelCopy, i);
            FocusTestSetEntry(*layer, n + 1 + i);
            labelLayer = labelCopy.get();
        }

        auto line = std::make_unique<PathShape>();
        const int a = line->AddVertex(PathVertex::Line(x, cy - 10));
        const int b = line->AddVertex(PathVertex::Line(x, cy + 10));
        line->AddPrim(PathPrim::LineType, a, b);
        line->MarkGeometryDirty();
        line->layer = layer.get();
        grow(line.get());

        auto label = std::make_unique<TextShape>();
        label->font = font;
        label->height = height;
        label->weld = false;
        label->alignV = 1;
        // Mirroring in exactly one axis gives 2, mirroring in none or both gives 0.
        label->alignH = mirrorY ? (mirrorX ? 0 : 2) : (mirrorX ? 2 : 0);
        label->layer = labelLayer;
        label->SetText(LabelText(z, i == 0, lastWhole));
        Matrix2x3 m;
        m.SetRotation(1.5707964f);
        // The text is turned a quarter turn to run along the line and starts 0.5 beyond its end:
        // the line stops at cy - 10, the label sits at cy - 10.5. With a mirrored Y it goes to the
        // other end.
        m.Translate(mirrorY ? Point2(x - 0.75f, cy + 10.5f) : Point2(x + 0.75f, cy - 10.5f));
        label->SetTransform(m);
        grow(label.get());

        shapes.push_back(std::move(line));
        shapes.push_back(std::move(label));
        // Moving the owner leaves the setting at its address, so the pointers in line and label
        // stay valid.
        layers.push_back(std::move(layer));
        if (labelCopy)
            layers.push_back(std::move(labelCopy));
    }
    return bounds;
}

void FocusTest::RunOutput(const Rect2& bounds, int mode)
{
    // Every switch comes back however the output ends.
    const TestPatternOutputSwitches off(hooks, true);
    // The list borrows the shapes, and the dialog goes on owning them.
    QList<Shape*> list;
    for (const auto& s : shapes)
        list << s.get();
    if (hooks.outputShapeList)
        hooks.outputShapeList(list, bounds, mode, this);
}

void FocusTest::on_pbPreview_clicked()
{
    if (!device) {
        MessageBoxWarning(tr("No device selected"),
                          tr("In order to perform this operation, you need to set up and select a device."), false,
                          false, this);
        return;
    }
    RunOutput(BuildPattern(), 4);
}

// The pattern is built while the argument is evaluated, so shapes is filled before RunOutput reads
// it.
void FocusTest::on_pbStart_clicked() { RunOutput(BuildPattern(), 1); }
void FocusTest::on_pbSave_clicked() { RunOutput(BuildPattern(), 3); }

void FocusTest::on_pbFrame_clicked()
{
    const Rect2 bounds = BuildPattern();
    if (hooks.frameBounds)
        hooks.frameBounds(bounds);
}
