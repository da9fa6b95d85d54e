// The test pattern dialogs of the Tools menu: material, focus and interval
// tests.
#include "app/mainwindow.h"

#include "controller/protocol.h"
#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "galvo/materialtest_galvo.h"
#include "galvo/materialtestgalvo.h"
#include "machine/focustest.h"
#include "machine/intervaltest.h"

namespace {

// Builds the callbacks through which the focus and interval tests reach the main window. Each one
// captures the bare window pointer, so the hooks must not outlive the window; the callers keep
// them within dialogs that live on the stack of a window method.
TestPatternHooks MwTestPatternHooks(MainWindow* window)
{
    TestPatternHooks hooks;
    hooks.outputShapeList = [window](QList<Shape*>& shapes, const Rect2& bounds, int mode, QWidget* parent) {
        window->OutputShapeList(shapes, bounds, mode, nullptr, parent);
    };
    hooks.setCutSelectedChecked = [window](bool checked) { return window->SetCutSelectedChecked(checked); };
    hooks.setOptimizeChecked = [window](bool checked) { return window->SetOptimizeChecked(checked); };
    // The same rectangle is passed for both bounds arguments.
    hooks.frameBounds = [window](const Rect2& bounds) { window->FrameBounds(bounds, bounds, 0, 0, false); };
    return hooks;
}

} // namespace

// Prepares the three settings the galvo material test works on. This window owns them in
// materialTestSettings, while the shared copies hold plain pointers to them. Once all three
// pointers are set the method returns early, so edits last from one opening of the dialog to the
// next.
void MainWindow::EnsureMaterialTestSettings()
{
    MaterialTestGalvo::WorkingCopies& copies = MaterialTestGalvo::Copies();
    if (copies.vector && copies.image && copies.fill)
        return;
    AppState* app = AppState::Current();
    // The first three vector layers serve as starting values, and a missing one is replaced by a
    // default setting. With two layers, entries 0 and 1 are clones and entry 2 is a default. If
    // any shared pointer was missing, all three are rebuilt and the old objects freed, so the
    // pointers are set again afterwards.
    for (int i = 0; i < 3; ++i) {
        const CutSetting* layer =
            app && size_t(i) < app->vectorLayers.size() ? app->vectorLayers[size_t(i)].get() : nullptr;
        materialTestSettings[i] = layer ? layer->Clone(-1) : std::make_unique<CutSetting>();
    }
    materialTestSettings[2]->GetSubLayer().type = CutType::Line;
    copies.vector = materialTestSettings[0].get();
    copies.image = materialTestSettings[1].get();
    copies.fill = materialTestSettings[2].get();
}

void MainWindow::on_actionMaterial_Test_Galvo_triggered()
{
    EnsureMaterialTestSettings();
    // The test's settings are its own: never linked to the material library.
    for (auto& setting : materialTestSettings) {
        setting->LinkPath.clear();
        setting->linkedEntry = nullptr;
    }
    GalvoJobHooks hooks = GalvoToolHooks();
    // Replaces whatever framing the general galvo hooks came with, so it has to be set before the
    // dialog receives them.
    hooks.frameBounds = [this](const Rect2& bounds) { FrameBounds(bounds, bounds, 0, 0, false); };
    MaterialTest_Galvo dialog(this, hooks);
    AppState* app = AppState::Current();
    dialog.SetProtocol(app ? app->protocol.get() : nullptr);
    dialog.SetCutOrigin(GetCutOrigin());
    RunModalDialog(&dialog);
}

void MainWindow::on_actionFocus_Test_triggered()
{
    AppState* app = AppState::Current();
    FocusTest dialog(this, MwTestPatternHooks(this));
    dialog.SetProtocol(app ? app->protocol.get() : nullptr);
    dialog.SetDevice(app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr);
    RunModalDialog(&dialog);
}

void MainWindow::on_actionInterval_Test_triggered()
{
    AppState* app = AppState::Current();
    IntervalTest dialog(this, MwTestPatternHooks(this));
    dialog.SetDevice(app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr);
    // Auto-save pauses only while the dialog runs. No return lies between stop and start, so the
    // timer comes back whatever the result.
    StopAutoSaveTimer();
    RunModalDialog(&dialog);
    StartAutoSaveTimer();
}
