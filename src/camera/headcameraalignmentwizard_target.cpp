// Page 0 of the head-mounted camera alignment: the small grid target, its
// two cut settings, the height controls and the Frame, Preview and Start
// buttons that run the target through the window's job output.
#include "camera/headcameraalignmentwizard.h"

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/layertable.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "text/fontregistry.h"
#include "ui_headcameraalignmentwizard.h"

#include <cmath>

namespace {

constexpr float kHctGridStep = 3.125f;
// Eight steps of 3.125, so the lines end level with the outermost ring.
constexpr float kHctGridHalf = 25.0f;
constexpr float kHctLabelHeight = 4.0f;

// Null without application state or layer table, or when the table is too short; the setting is
// then given a null entry.
LayerEntry* HctLayerEntry(int index)
{
    AppState* app = AppState::Current();
    if (!app || !app->layerTable || index >= app->layerTable->Size())
        return nullptr;
    return app->layerTable->At(index);
}

} // namespace

// Fills the height boxes where heights apply. enableZ and relativeZOnly are members because
// OutputTarget tests the same pair before it stores the heights, so the zeros of the hidden boxes
// are not written back.
void HeadCameraAlignmentWizard::ShowHeightControls()
{
    enableZ = false;
    relativeZOnly = false;
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    DeviceProfile* profile = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    // enableZ can become true only inside this test, so the code below uses protocol without
    // checking it again.
    if (protocol && protocol->SupportsZAxis() && profile) {
        profile->GetBool(QStringLiteral("EnableZ"), enableZ);
        profile->GetBool(QStringLiteral("RelativeZOnly"), relativeZOnly);
    }
    SetupDistanceSpinBox(ui->sbSupportHeight, 0, 50, 0.1f, 1);
    SetupDistanceSpinBox(ui->sbMaterialHeight, 0, 300, 0.1f, 1);
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->lblSupport->setText(tr("Support (%1)").arg(units.distanceLabel));
    ui->lblMaterial->setText(tr("Material (%1)").arg(units.distanceLabel));
    if (enableZ && !relativeZOnly) {
        ui->grpHeightControl->setEnabled(true);
        ui->grpHeightControl->setVisible(true);
        const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
        if (protocol->SupportsSupportHeight() && prefs)
            ui->sbSupportHeight->setValue(double(prefs->SupportHeight * units.distanceFactor));
        if (protocol->SupportsMaterialHeight()) {
            const float material = app->document ? app->document->materialHeight : 0.0f;
            // Shown times distanceFactor, and divided by it again in OutputTarget: with a factor
            // of 0.04, 25 shows as 1 and comes back as 1 / 0.04 = 25.
            ui->sbMaterialHeight->setValue(double(material * units.distanceFactor));
        }
    } else {
        ui->sbSupportHeight->setValue(0);
        ui->sbMaterialHeight->setValue(0);
        ui->grpHeightControl->setEnabled(false);
        ui->grpHeightControl->setVisible(false);
    }
}

void HeadCameraAlignmentWizard::ClearTarget()
{
    // Shapes point to the settings through their layer, so they go first. Emptying the lists
    // afterwards keeps a second call from deleting anything twice.
    for (Shape* s : targetShapes)
        delete s;
    for (CutSetting* c : targetSettings)
        delete c;
    targetShapes.clear();
    targetSettings.clear();
}

// Builds the target afresh from the present power, speed and mirror values. The dialog owns what
// is made here until the next ClearTarget, so pointers from an earlier build are dead after this
// call.
void HeadCameraAlignmentWizard::BuildTarget()
{
    ClearTarget();
    AppState* app = AppState::Current();
    const DeviceProfile* profile = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    // The application's current device comes first and the wizard's own is the fallback; with
    // neither, the size is 0 and the target is centred on the origin.
    if (!profile)
        profile = device;
    const float W = profile ? profile->Width : 0.0f;
    const float H = profile ? profile->Height : 0.0f;

    auto makeSetting = [&](int type, double power, double speed, int entry, int priority) {
        auto* setting = new CutSetting();
        SubLayer& sub = setting->GetSubLayer();
        sub.type = type;
        sub.minPower = float(power);
        sub.maxPower = float(power);
        sub.speed = float(speed);
        setting->SetLayerEntry(HctLayerEntry(entry));
        setting->priority = priority;
        targetSettings << setting;
        return setting;
    };
    CutSetting* grid = makeSetting(CutType::Line, ui->sbPower->value(), ui->sbSpeed->value(), 0, 0);
    CutSetting* labels = makeSetting(CutType::Fill, ui->sbPower_2->value(), ui->sbSpeed_2->value(), 1, 1);

    const PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    const float fx = prefs && prefs->MirrorX ? -1.0f : 1.0f;
    const float fy = prefs && prefs->MirrorY ? -1.0f : 1.0f;
    Matrix2x3 T;
    T.SetTranslation(Point2(W * 0.5f, H * 0.5f));
    const KXFont font = FontRegistry::FindFont(this->font().family());

    auto makeLabel = [&](const QString& text, const Point2& shift) {
        auto* label = new TextShape();
        label->font = font;
        label->height = kHctLabelHeight;
        label->alignH = 1;
        label->alignV = 1;
        label->layer = labels;
        label->SetText(text);
        // The shift goes into a copy, so T still centres the rings and lines.
        Matrix2x3 m = T;
        m.Translate(shift);
        label->SetTransform(m);
        targetShapes << label;
    };
    // Ring radii run from 3.125 to 25. Without mirroring, '0' sits at (0, 1) from the centre, '1'
    // at (3.875, 1) and '2' at (0.25, -2.625), each beside the crossing the user is later asked to
    // click.
    for (int i = 0; i <= 8; ++i) {
        if (i >= 1) {
            const float r = float(i) * kHctGridStep * fx;
            auto* ring = new EllipseShape(r, r);
            ring->layer = grid;
            ring->SetTransform(T);
            targetShapes << ring;
        }
        if (i == 0 || i == 1) {
            Point2 shift(float(i) * kHctGridStep, fy);
            if (i == 1)
                shift = shift + Point2(0.75f * fx, 0);
            makeLabel(QString::number(i), shift);
        }
        if (i == 1)
            makeLabel(QStringLiteral("2"), Point2(0.25f * fx * fy, (0.5f - kHctGridStep * fx) * fy));
    }

    // Lines stand at the centre and at up to seven steps to each side, the last at 21.875. At i =
    // 0 the two lines of a pair would coincide, so the second is left out and nothing is marked
    // twice.
    for (int i = 0; i <= 7; ++i) {
        const float v = float(i) * kHctGridStep;
        auto* path = new PathShape();
        auto segment = [&](float x0, float y0, float x1, float y1) {
            const int a = path->AddVertex(PathVertex::Line(x0, y0));
            const int b = path->AddVertex(PathVertex::Line(x1, y1));
            path->AddPrim(PathPrim::LineType, a, b);
        };
        // Each segment starts on the edge where the one before it ended: up at v, down at -v, then
        // across and back.
        segment(v, -kHctGridHalf, v, kHctGridHalf);
        if (i > 0)
            segment(-v, kHctGridHalf, -v, -kHctGridHalf);
        segment(-kHctGridHalf, -v, kHctGridHalf, -v);
        if (i > 0)
            segment(kHctGridHalf, v, -kHctGridHalf, v);
        path->MarkGeometryDirty();
        path->layer = grid;
        path->SetTransform(T);
        targetShapes << path;
    }

    // targetBounds still holds the box of an earlier build, so the first shape replaces it and the
    // others extend it. In a 400x400 workspace the rings reach from 175 to 225 both ways.
    bool first = true;
    for (Shape* s : targetShapes) {
        const Rect2 b = s->GetBounds();
        if (first)
            targetBounds = b;
        else
            targetBounds.IncludeRect(b);
        first = false;
    }
}

void HeadCameraAlignmentWizard::on_pbFrameAlign_clicked()
{
    BuildTarget();
    if (hooks.frameBounds)
        hooks.frameBounds(targetBounds);
}

void HeadCameraAlignmentWizard::on_pbPreview_clicked() { OutputTarget(4); }

void HeadCameraAlignmentWizard::on_pbStartAlign_clicked() { OutputTarget(1); }

// Builds the target, stores the heights so that the job can use them, overrides the switches,
// hands over and restores. The hook has to read the preferences before it returns, since work it
// puts off would meet the user's values again.
void HeadCameraAlignmentWizard::OutputTarget(int mode)
{
    BuildTarget();
    AppState* app = AppState::Current();
    PreferenceValues* prefs = app ? app->preferences.Values() : nullptr;
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    const DisplayUnits& units = CurrentDisplayUnits();
    if (enableZ && !relativeZOnly && protocol) {
        if (protocol->SupportsSupportHeight() && prefs)
            prefs->SupportHeight = float(ui->sbSupportHeight->value()) / units.distanceFactor;
        if (protocol->SupportsMaterialHeight() && app->document)
            app->document->materialHeight = float(ui->sbMaterialHeight->value()) / units.distanceFactor;
        if (hooks.refreshHeightBoxes)
            hooks.refreshHeightBoxes();
    }

    // The target is marked as it is: optimised, all of it, whatever the
    // user's switches say; they come back right after the hand-over.
    struct Saved
    {
        bool optimizeCuts = true, allowReverse = true, reduceTravel = true, showLaser = false, simple = false;
    } saved;
    if (prefs) {
        saved = {prefs->Optimize_OptimizeCuts, prefs->Optimize_AllowReverse, prefs->Optimize_ReduceTravel,
                 prefs->ShowLaserPosition, prefs->SimpleMode};
        prefs->Optimize_OptimizeCuts = true;
        prefs->Optimize_AllowReverse = true;
        prefs->Optimize_ReduceTravel = true;
        prefs->ShowLaserPosition = false;
        prefs->SimpleMode = false;
    }
    // Each hook sets its switch and returns the value that is handed back to it at the end.
    const bool cutSelected = hooks.setCutSelectedChecked ? hooks.setCutSelectedChecked(false) : false;
    const bool optimize = hooks.setOptimizeChecked ? hooks.setOptimizeChecked(true) : true;

    // The list is a copy but the shapes are not: they stay the dialog's and are deleted at the
    // next build or with the dialog.
    QList<Shape*> shapes = targetShapes;
    if (hooks.outputShapeList)
        hooks.outputShapeList(shapes, targetBounds, mode, this);

    if (prefs) {
        prefs->Optimize_OptimizeCuts = saved.optimizeCuts;
        prefs->Optimize_AllowReverse = saved.allowReverse;
        prefs->Optimize_ReduceTravel = saved.reduceTravel;
        prefs->ShowLaserPosition = saved.showLaser;
        prefs->SimpleMode = saved.simple;
    }
    if (hooks.setCutSelectedChecked)
        hooks.setCutSelectedChecked(cutSelected);
    if (hooks.setOptimizeChecked)
        hooks.setOptimizeChecked(optimize);
}
