// The job side of the camera alignment wizard: the target project in place
// of the user's, its layer values, Frame, Start and Stop with their option
// overrides, and the buttons that move the head out of the camera's view.
#include "camera/cameraalignmentwizard.h"

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/matrix2x3.h"
#include "foundation/preferencevalues.h"
#include "foundation/widgets/messagebox.h"
#include "ui_cameraalignmentwizard.h"

#include <QDebug>
#include <QFile>

namespace {

const char* const kCajTargetsResource = ":/res/misc/alignmenttargets.kstx";

// Every option Start sets for the target job, as it was before.
struct CajSavedOptions
{
    bool optimizeCuts = false;
    bool cutPriority = false;
    bool showLaserPosition = false;
    bool simpleMode = false;
    OptimizeSettings optimize;
    float materialHeight = 0;
    double supportHeight = 0;
    int cutOrigin = 0;
};

// Gives a layer one fixed power, speed and air setting. A layer that GetCutSetting does not return
// is skipped without a report, and the caller goes on. `speed` must already be divided by the
// display factor.
void CajWriteLayer(int index, float power, float speed, bool air)
{
    CutSetting* setting = GetCutSetting(index, false);
    if (!setting)
        return;
    SubLayer& sub = setting->GetSubLayer();
    sub.minPower = power;
    sub.maxPower = power;
    sub.speed = speed;
    sub.runBlower = air;
    setting->changed = true;
}

} // namespace

// Puts the targets in place of the user's project on the first successful call. Later calls skip
// the reading and only place the group again, which picks up a changed scale or mirror setting.
// False means that no job may run.
bool CameraAlignmentWizard::LoadAlignmentTargets()
{
    AppState* app = AppState::Current();
    if (!app || !deviceProfile)
        return false;
    if (!targetLoaded) {
        if (!jobHooks.closeProject || !jobHooks.closeProject())
            return false;
        QFile file(QString::fromLatin1(kCajTargetsResource));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning().noquote() << "Cannot open the alignment targets:" << file.errorString();
            if (jobHooks.newProject)
                jobHooks.newProject();
            return false;
        }
        auto doc = MakeOwned<Document>();
        if (!doc->ReadProject(&file)) {
            qWarning() << "Cannot read the alignment targets";
            if (jobHooks.newProject)
                jobHooks.newProject();
            return false;
        }
        doc->modified = false;
        app->document = std::move(doc);
        SendLaserEvent(LaserEventId::DocumentReplaced);
        SendLaserEvent(LaserEventId::Redraw);
    }
    Document* doc = app->document.get();
    Shape* group = doc ? doc->GetFirstShape() : nullptr;
    // Only the first shape gets the transform below, so it has to be a group holding the whole
    // pattern, with no second shape beside it.
    if (!group || group->GetType() != ShapeType::Group || group->Next()) {
        qWarning() << "The alignment targets are not one group";
        return false;
    }
    if (jobHooks.selectCutOrigin)
        jobHooks.selectCutOrigin(2, true);
    const PreferenceValues* prefs = app->preferences.Values();
    const float sx = (prefs && prefs->MirrorX ? -1.0f : 1.0f) * AlignmentScale();
    const float sy = (prefs && prefs->MirrorY ? -1.0f : 1.0f) * AlignmentScale();
    // Sets the transform instead of adding to it, so repeated calls do not pile up. On a 400 by
    // 300 bed with a scale of 0.5 and MirrorX on, the matrix is (-0.5, 0, 0, 0.5, 200, 150): the
    // group's origin lands in the middle of the bed, flipped along X.
    group->SetTransform(Matrix2x3(sx, 0, 0, sy, deviceProfile->Width / 2, deviceProfile->Height / 2));
    SendLaserEvent(LaserEventId::Redraw);
    // During a first load this is reached only after the group was checked and placed, so a
    // failure before it makes the next call read the targets afresh.
    targetLoaded = true;
    return true;
}

bool CameraAlignmentWizard::PrepareAlignmentJob()
{
    // Without the target in place the layer values would land in the
    // user's own project, and Frame or Start would run it.
    if (!LoadAlignmentTargets())
        return false;
    // Speeds are typed in display units, and dividing by the factor gives the unit the layers
    // store: with a factor of 60, an entry of 6000 is written as 100. Powers are written as typed.
    const float speedFactor = CurrentDisplayUnits().speedFactor;
    CajWriteLayer(0, float(ui->sbFillPower->value()), float(ui->sbFillSpeed->value()) / speedFactor,
                  ui->cbAirAssist->isChecked());
    CajWriteLayer(1, float(ui->sbLinePower->value()), float(ui->sbLineSpeed->value()) / speedFactor,
                  ui->cbAirAssist->isChecked());
    return true;
}

void CameraAlignmentWizard::on_pbFrame_clicked()
{
    if (!protocol || !PrepareAlignmentJob())
        return;
    // The hook's result is handed back to it after framing, so the option is forced off only
    // around the frame call.
    const bool cutSelected = jobHooks.setCutSelectedChecked ? jobHooks.setCutSelectedChecked(false) : false;
    const int origin = jobHooks.cutOrigin ? jobHooks.cutOrigin() : 2;
    if (jobHooks.selectCutOrigin)
        jobHooks.selectCutOrigin(2, true);
    if (jobHooks.frame)
        jobHooks.frame();
    if (jobHooks.setCutSelectedChecked)
        jobHooks.setCutSelectedChecked(cutSelected);
    if (jobHooks.selectCutOrigin)
        jobHooks.selectCutOrigin(origin, true);
}

void CameraAlignmentWizard::on_pbStart_clicked()
{
    AppState* app = AppState::Current();
    if (!protocol || !app || !PrepareAlignmentJob())
        return;
    PreferenceValues* prefs = app->preferences.Values();
    // Fetched only now because PrepareAlignmentJob may have replaced app->document; a pointer
    // taken before it could belong to the closed project.
    Document* doc = app->document.get();
    if (!doc)
        return;

    CajSavedOptions saved;
    if (prefs) {
        saved.optimizeCuts = prefs->Optimize_OptimizeCuts;
        saved.cutPriority = prefs->Optimize_CutPriority;
        saved.showLaserPosition = prefs->ShowLaserPosition;
        saved.simpleMode = prefs->SimpleMode;
    }
    saved.optimize = doc->optimizeSettings;
    saved.materialHeight = doc->materialHeight;
    saved.supportHeight = jobHooks.supportHeight ? jobHooks.supportHeight() : 0.0;
    saved.cutOrigin = jobHooks.cutOrigin ? jobHooks.cutOrigin() : 2;

    bool rotary = false;
    // The rotary question comes before the first override, so leaving here needs no restoring. It
    // is asked only when the controller supports rotary and the query succeeds and reports it on.
    if (protocol->SupportsRotarySetup() && protocol->IsRotaryEnabled(rotary) && rotary) {
        // Declining does not stop the job, which then starts with rotary mode still on. Once
        // turned off, the mode is not turned on again after the job, as it is not among the saved
        // options.
        if (MessageBoxWarning(tr("Rotary mode enabled"),
                              tr("You have rotary mode enabled. Would you like me to disable it?"), true, true)) {
            if (!protocol->SetRotaryEnabled(false)) {
                MessageBoxCritical(tr("Rotary mode enabled"), tr("Disabling of rotary mode did not work"));
                return;
            }
        }
    }

    // From here to the end there is no early return. One added in between would leave the user's
    // preferences with the values meant for the targets.
    if (prefs) {
        prefs->Optimize_OptimizeCuts = true;
        prefs->Optimize_CutPriority = false;
        prefs->ShowLaserPosition = false;
        prefs->SimpleMode = false;
    }
    OptimizeSettings& o = doc->optimizeSettings;
    o.innerToOuter = true;
    o.reduceTravel = true;
    o.reduceDirChanges = false;
    o.optimalEntryPoint = true;
    o.allowReverse = true;
    o.byLayer = -1;
    o.byGroup = -1;
    o.byPriority = 0;
    // Typed in display units like the speeds and divided the same way: with a factor of 0.5, an
    // entry of 3 is stored as 6.
    doc->materialHeight = float(ui->sbMatThickness->value()) / CurrentDisplayUnits().distanceFactor;
    if (jobHooks.setSupportHeight)
        jobHooks.setSupportHeight(ui->sbSupportHeight->value());
    const bool cutSelected = jobHooks.setCutSelectedChecked ? jobHooks.setCutSelectedChecked(false) : false;
    const bool optimize = jobHooks.setOptimizeChecked ? jobHooks.setOptimizeChecked(true) : true;
    if (jobHooks.selectCutOrigin)
        jobHooks.selectCutOrigin(2, true);

    // The overrides are put back as soon as this hook returns, so whatever the job needs of them
    // has to be read within the call.
    if (jobHooks.start)
        jobHooks.start();

    // The job may have replaced nothing, but a handler could have: restore
    // into the document that is current now.
    if (prefs) {
        prefs->Optimize_OptimizeCuts = saved.optimizeCuts;
        prefs->Optimize_CutPriority = saved.cutPriority;
        prefs->ShowLaserPosition = saved.showLaserPosition;
        prefs->SimpleMode = saved.simpleMode;
    }
    if (Document* now = app->document.get()) {
        now->optimizeSettings = saved.optimize;
        now->materialHeight = saved.materialHeight;
    }
    if (jobHooks.setSupportHeight)
        jobHooks.setSupportHeight(saved.supportHeight);
    if (jobHooks.setCutSelectedChecked)
        jobHooks.setCutSelectedChecked(cutSelected);
    if (jobHooks.setOptimizeChecked)
        jobHooks.setOptimizeChecked(optimize);
    if (jobHooks.selectCutOrigin)
        jobHooks.selectCutOrigin(saved.cutOrigin, true);
}

void CameraAlignmentWizard::on_pbStop_clicked()
{
    if (jobHooks.stop)
        jobHooks.stop();
}

// Does nothing unless the targets were loaded, so a wizard that never ran a job does not close the
// user's own project.
void CameraAlignmentWizard::CleanUpTargets()
{
    if (!targetLoaded)
        return;
    // Cleared before the hooks run, so a second call made from within them returns at once.
    targetLoaded = false;
    AppState* app = AppState::Current();
    if (app && app->document)
        app->document->modified = false;
    if (jobHooks.closeProject)
        jobHooks.closeProject();
    if (jobHooks.newProject)
        jobHooks.newProject();
}

// ---- head moves -----------------------------------------------------------------------------------

void CameraAlignmentWizard::MoveToBedPoint(const AlignmentJobHooks& hooks, float x, float y)
{
    AppState* app = AppState::Current();
    if (!app || !hooks.moveTo)
        return;
    const PreferenceValues* prefs = app->preferences.Values();
    const float mx = prefs && prefs->MirrorX ? -x : x;
    const float my = prefs && prefs->MirrorY ? -y : y;
    const float w = app->workArea.width;
    const float h = app->workArea.height;
    // Maps -1 to 1 onto 0 to the full size of the work area. For a width of 400, x = -1 gives 0, x
    // = 0 gives 200 and x = 1 gives 400; with MirrorX on, -1 and 1 change places.
    QPointF target(mx * w / 2 + w / 2, my * h / 2 + h / 2);
    hooks.moveTo(target);
}

// These eight handlers cover the corners and the middles of the sides. On a work area of 400 by
// 300, (1, 0) without mirroring goes to (400, 150).
void CameraAlignmentWizard::on_pbBL_clicked() { MoveToBedPoint(jobHooks, -1, 1); }
void CameraAlignmentWizard::on_pbBM_clicked() { MoveToBedPoint(jobHooks, 0, 1); }
void CameraAlignmentWizard::on_pbBR_clicked() { MoveToBedPoint(jobHooks, 1, 1); }
void CameraAlignmentWizard::on_pbML_clicked() { MoveToBedPoint(jobHooks, -1, 0); }
void CameraAlignmentWizard::on_pbMR_clicked() { MoveToBedPoint(jobHooks, 1, 0); }
void CameraAlignmentWizard::on_pbFL_clicked() { MoveToBedPoint(jobHooks, -1, -1); }
void CameraAlignmentWizard::on_pbFM_clicked() { MoveToBedPoint(jobHooks, 0, -1); }
void CameraAlignmentWizard::on_pbFR_clicked() { MoveToBedPoint(jobHooks, 1, -1); }

// The four jog handlers pass a step of 20 along one axis, and unlike MoveToBedPoint they do not
// apply the mirror preferences.
void CameraAlignmentWizard::on_pb_YPos_clicked()
{
    if (jobHooks.jogBy)
        jobHooks.jogBy(0, 20, 0);
}

void CameraAlignmentWizard::on_pb_XNeg_clicked()
{
    if (jobHooks.jogBy)
        jobHooks.jogBy(-20, 0, 0);
}

void CameraAlignmentWizard::on_pb_YNeg_clicked()
{
    if (jobHooks.jogBy)
        jobHooks.jogBy(0, -20, 0);
}

void CameraAlignmentWizard::on_pb_XPos_clicked()
{
    if (jobHooks.jogBy)
        jobHooks.jogBy(20, 0, 0);
}

// ---- the window's entry point --------------------------------------------------------------------

int CameraAlignmentWizard::Run(QWidget* parent, const QString& cameraId, AlignmentJobHooks hooks,
                               const std::function<int(QDialog*)>& runModal)
{
    // Without an AppState the wizard still opens, with a null profile and protocol; Frame and
    // Start then return before touching a project.
    AppState* app = AppState::Current();
    CameraAlignmentWizard wizard(parent);
    wizard.SetDeviceProfile(app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr);
    wizard.SetProtocol(app ? app->protocol.get() : nullptr);
    wizard.SetCameraId(cameraId);
    wizard.SetJobHooks(std::move(hooks));
    // The wizard lives on this stack frame, so `runModal` must not keep the pointer after it
    // returns.
    return runModal ? runModal(&wizard) : wizard.exec();
}
