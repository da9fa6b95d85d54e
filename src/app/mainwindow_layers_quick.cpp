// The quick settings panel below the layer list: the most used values of the
// selected layer's shown sub-layer, each change one undo record.
#include "app/mainwindow.h"

#include <QAbstractSpinBox>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/qnumentry.h"
#include "controller/protocol.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"
#include "services/preferences.h"
#include "undo/undochangecutsetting.h"
#include "undo/undoeditmaterialheight.h"
#include "undo/undolist.h"
#include "undo/undoreplacecutsetting.h"
#include "ui_mainwindow.h"

namespace {

// True when a value shown with `decimals` decimals is the stored one: a box
// that only lost the focus must not write its rounded text back.
bool SameAsShown(double shown, double stored, int decimals)
{
    // Both numbers are compared as text: a stored 33.333 in a box with two decimals shows 33.33,
    // both format as "33.33", and nothing is written.
    return QString::number(shown, 'f', decimals) == QString::number(stored, 'f', decimals);
}

// Differences up to 0.0001 are left alone, which spares the box a needless change and its signal.
void SetIfDifferent(QDoubleSpinBox* box, double value)
{
    if (std::fabs(box->value() - value) > 0.0001)
        box->setValue(value);
}

// Numbers start at 1 for index 0, and a sub-layer without a name shows its type. The name is
// filled in last, so a percent sign in it is not taken for a placeholder.
QString SubLayerTabLabel(int index, const SubLayer& sub)
{
    return QStringLiteral("%1 %2").arg(index + 1).arg(sub.subname.isEmpty() ? CutTypeDisplayName(sub.type) : sub.subname);
}

} // namespace

// With tracking left on, typing 120 could report 1, 12 and 120 and leave three undo records.
void MainWindow::ConfigureQuickPanelBoxes()
{
    // One record per user edit: typed digits count once the edit is done
    // (Enter or leaving the box); arrows and the wheel still step at once.
    for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{
             ui->sbSpeed, ui->sbMaxPower, ui->sbMinPower, ui->sbNumberOfPasses, ui->sbFrequency, ui->sbQPulseWidth,
             ui->sbMaterialHeight, ui->sbSupportHeight, ui->sbInterval})
        box->setKeyboardTracking(false);
}

// Falls back to the first sub-layer when the remembered index does not fit: index 2, left over
// from a layer with three, gives 0 on a layer with one. Callers pass the result straight to
// subLayers.at(), which relies on a layer having at least one sub-layer.
int MainWindow::QuickSubLayerOf(const CutSetting* layer) const
{
    if (!layer || quickSubLayerIndex < 0 || quickSubLayerIndex >= layer->subLayers.size())
        return 0;
    return quickSubLayerIndex;
}

// Filling the boxes fires the same signals as the user's edits. The edit slots ask this first,
// otherwise showing a layer could record changes to it.
bool MainWindow::QuickEditBlocked() const
{
    return updatingControls || quickRefreshing;
}

bool MainWindow::Laser2Chosen() const
{
    return ui->rbLaser2->isChecked();
}

// Fills the panel from the selected layer in a fixed order. A linked layer, no selection and a
// tool layer each end early, before quickRefreshing is set, so the flag cannot be left standing.
void MainWindow::RedrawQuickCutSettings()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    CutSetting* layer = GetSelectedCutSetting();

    // 1. Which page.
    if (layer && layer->ResolveLink(app->cutLibrary.get())) {
        ui->tabCuts->hide();
        const CutLibraryEntry* entry =
            app->cutLibrary ? app->cutLibrary->FindEntryByLinkPath(layer->LinkPath) : nullptr;
        // If the library entry is not found, the layer goes on to the ordinary page, with the
        // sub-layer tabs hidden.
        if (entry) {
            ui->lblLinkPath->setText(tr("Linked to: ") + entry->GetDisplayPath());
            ui->stackCutInfo->setCurrentWidget(ui->pgLinkedLayerDetails);
            return;
        }
    } else if (layer && layer->subLayers.size() > 1) {
        ReloadQuickCutTabs(layer);
    } else {
        ui->tabCuts->hide();
    }
    ui->stackCutInfo->setCurrentWidget(ui->page);

    // 2. Nothing selected.
    const bool minPowerMeaningful = !protocol || protocol->SupportsMinPower();
    // The box is greyed out, but the minimum power row still follows the device, so the panel is
    // laid out the same once a layer is selected. Without a device the row is shown.
    if (!layer) {
        ui->gbCutInfoBox->setEnabled(false);
        ui->lblMinPower->setVisible(minPowerMeaningful);
        ui->sbMinPower->setVisible(minPowerMeaningful);
        return;
    }

    // 3, 4. The colour; a tool layer has no values to edit.
    ui->gbCutInfoBox->setEnabled(true);
    // An entry that is missing or has no valid colour shows as black. Each part is padded to two
    // hex digits: 255, 8, 0 gives #ff0800, where unpadded digits would give #ff80.
    const LayerEntry* entry = layer->GetLayerEntry();
    const QColor color = entry && entry->color.isValid() ? entry->color : QColor(Qt::black);
    ui->lblCutColor->setStyleSheet(QStringLiteral("QLabel { background-color : #%1%2%3; }")
                                       .arg(color.red(), 2, 16, QLatin1Char('0'))
                                       .arg(color.green(), 2, 16, QLatin1Char('0'))
                                       .arg(color.blue(), 2, 16, QLatin1Char('0')));
    if (layer->GetCutType() == CutType::Tool) {
        ui->gbCutInfoBox->setEnabled(false);
        return;
    }

    // From here to the end of the method the edit slots are held off. There is no return in
    // between, and one added there would leave the panel ignoring edits.
    quickRefreshing = true;
    // 5. Minimum power.
    if (layer->GetCutType() == CutType::Image) {
        // For images the row stays visible and is only greyed out. Grayscale keeps it enabled even
        // on a device without minimum power.
        ui->lblMinPower->setVisible(true);
        ui->sbMinPower->setVisible(true);
        const bool enabled = minPowerMeaningful || layer->ditherMode == ImageMode::Grayscale;
        ui->lblMinPower->setEnabled(enabled);
        ui->sbMinPower->setEnabled(enabled);
    } else {
        ui->lblMinPower->setVisible(minPowerMeaningful);
        ui->sbMinPower->setVisible(minPowerMeaningful);
        ui->lblMinPower->setEnabled(true);
        ui->sbMinPower->setEnabled(true);
    }

    // 6. The sub-layer shown.
    const SubLayer p = layer->subLayers.at(QuickSubLayerOf(layer));

    // 7. Maximum power.
    if (protocol) {
        // Runs after the minimum power step, because default power has to switch off the box which
        // that step has just enabled. Without a device the maximum power box keeps its state.
        if (!protocol->SupportsPowerSetting()) {
            ui->sbMaxPower->setEnabled(false);
        } else if (protocol->SupportsDefaultPower() && p.defaultPower1) {
            ui->sbMaxPower->setEnabled(false);
            ui->sbMinPower->setEnabled(false);
        } else {
            ui->sbMaxPower->setEnabled(true);
        }
    }

    // 8. Powers of the chosen laser.
    const bool twoLasers = protocol && protocol->GetLaserCount() > 1 && (protocol->GetLaserMask() & 3) == 3;
    // The second laser's powers appear only if the device reports more than one laser and both low
    // bits of the mask are set, as in 3 or 7 but not 1 or 2. Otherwise the first laser's powers
    // are shown, whichever button is checked.
    const bool laser2 = twoLasers && Laser2Chosen();
    SetIfDifferent(ui->sbMinPower, double(laser2 ? p.minPower2 : p.minPower));
    SetIfDifferent(ui->sbMaxPower, double(laser2 ? p.maxPower2 : p.maxPower));
    ui->cbLaserEnabled->setChecked(ui->rbLaser1->isChecked() ? p.enableLaser1 : p.enableLaser2);

    // 9. Speed.
    const float speedFactor = CurrentDisplayUnits().speedFactor;
    ui->sbSpeed->setEnabled(!(protocol && protocol->SupportsDefaultSpeed() && p.defaultSpeed));
    // The box's maximum is in display units and is divided back to stored ones. With a factor of
    // 60 and a maximum of 60000 the limit is 1000, so a stored 1200 is shown as 60000. The stored
    // speed is not changed by this. On a galvo device a MaxSpeed value in the profile replaces the
    // limit.
    float limit = float(ui->sbSpeed->maximum()) / speedFactor;
    float maxSpeed = 0.0f;
    if (protocol && protocol->IsGalvo() && app->deviceProfile && app->deviceProfile->GetFloat(QStringLiteral("MaxSpeed"), maxSpeed))
        limit = maxSpeed;
    ui->sbSpeed->setValue(double(std::min(p.speed, limit) * speedFactor));

    // 10, 11. Passes and interval.
    ui->sbNumberOfPasses->setValue(p.numPasses);
    // A line has no scan interval: the box is greyed out and keeps whatever it showed before.
    const bool scans = p.type != CutType::Line;
    ui->lblInterval->setEnabled(scans);
    ui->sbInterval->setEnabled(scans);
    if (scans)
        ui->sbInterval->SetValueInUnits(p.interval, 0);

    // 12. Galvo values.
    if (protocol && protocol->IsGalvo()) {
        // The stored frequency is a thousand times the shown one, so 20000 appears as 20, held
        // within the box's range.
        ui->sbFrequency->setValue(
            std::clamp(double(p.frequency) / 1000.0, ui->sbFrequency->minimum(), ui->sbFrequency->maximum()));
        if (protocol->SupportsQPulseWidth())
            ui->sbQPulseWidth->setValue(double(p.QPulseWidth));
    }
    quickRefreshing = false;
}

void MainWindow::ReloadQuickCutTabs(CutSetting* layer)
{
    // While the tab bar is handling a drag or a switch its tabs must not be removed beneath it, so
    // those calls do nothing.
    if (quickTabMoving || quickTabSwitching || !layer)
        return;
    QTabBar* tabs = ui->tabCuts;
    // Removing and adding tabs changes the current one. Unblocked, that signal would overwrite
    // quickSubLayerIndex and redraw the panel in the middle of the rebuild.
    const QSignalBlocker quiet(tabs);
    const int count = layer->subLayers.size();
    // An index past the end moves to the last sub-layer: 4 with three sub-layers becomes 2. With
    // none, the inner minimum is -1 and the outer maximum makes it 0.
    quickSubLayerIndex = std::max(0, std::min(quickSubLayerIndex, count - 1));
    while (tabs->count() > 0)
        tabs->removeTab(0);
    if (count == 0 || layer->GetCutType() == CutType::Image) {
        tabs->hide();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const SubLayer& sub = layer->subLayers.at(i);
        QIcon icon;
        switch (sub.type) {
        case CutType::Line: icon = cutIcon; break;
        case CutType::Fill: icon = fillIcon; break;
        case CutType::OffsetFill: icon = offsetFillIcon; break;
        default: continue;
        }
        const int at = tabs->addTab(icon, SubLayerTabLabel(i, sub));
        // Red text marks a sub-layer whose output is switched off.
        if (!sub.suboutput)
            tabs->setTabTextColor(at, Qt::red);
    }
    tabs->setShape(QTabBar::RoundedNorth);
    tabs->setMovable(true);
    tabs->setCurrentIndex(quickSubLayerIndex);
    tabs->show();
}

void MainWindow::on_tabCuts_currentChanged(int index)
{
    // Clicking a tab need not take the focus from the interval box, so a typed value may still be
    // pending. It is stored before the index changes, otherwise it would go to the sub-layer being
    // switched to.
    if (!quickTabMoving && ui->sbInterval->hasFocus())
        on_sbInterval_editingFinished();
    quickSubLayerIndex = index;
    // During a drag only the index is taken over; on_quickCutTabMoved sees to the rest.
    if (quickTabMoving) {
        quickTabMoving = false;
        return;
    }
    // Keeps ReloadQuickCutTabs from rebuilding the bar inside the bar's own signal, while the
    // values below it are still refreshed.
    quickTabSwitching = true;
    RedrawQuickCutSettings();
    quickTabSwitching = false;
    quickTabMoving = false;
}

void MainWindow::on_quickCutTabMoved(int from, int to)
{
    quickTabMoving = true;
    CutSetting* layer = GetSelectedCutSetting();
    const int count = layer ? layer->subLayers.size() : 0;
    if (from < 0 || to < 0 || from >= count || to >= count)
        return;
    // The new order is made in a copy and reaches the layer through the undo record. Moving 0 to 2
    // turns A, B, C into B, C, A.
    CutSetting copy(*layer);
    if (from != to)
        copy.subLayers.move(from, to);
    // The labels begin with the position, so after a move the tabs have to be numbered again.
    for (int i = 0; i < ui->tabCuts->count() && i < copy.subLayers.size(); ++i)
        ui->tabCuts->setTabText(i, SubLayerTabLabel(i, copy.subLayers.at(i)));
    // Set ahead of the push, so that a redraw during it already shows the moved sub-layer.
    quickSubLayerIndex = to;
    if (UndoList* undo = AppState::Current()->undoList.get())
        undo->Push(std::make_unique<UndoReplaceCutSetting>(layer, copy, false));
    // The tab bar is still inside its drag: the row and the panel follow once
    // it has returned.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the row is refreshed, because ReloadQuickCutTabs refuses to work while it
        // is set. The selection is read again, as it may have changed by the time this runs.
        quickTabMoving = false;
        RefreshCutSettingRow(GetSelectedCutSetting());
    });
}

// ---- edit slots ------------------------------------------------------------

void MainWindow::PushQuickReal(int fieldId, float value)
{
    // Common end of the decimal edits, writing to the sub-layer now shown. It does not test
    // QuickEditBlocked itself; the callers have done so.
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (layer && undo)
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, fieldId, value, QuickSubLayerOf(layer)));
}

// Called both when the value changes and when editing ends. The second call finds the stored speed
// equal to the shown one and stops, so one edit makes one record. With a factor of 60, a shown 600
// is stored as 10.
void MainWindow::QuickSpeedStep(double shown)
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    const float factor = CurrentDisplayUnits().speedFactor;
    const float stored = layer->subLayers.at(QuickSubLayerOf(layer)).speed;
    if (SameAsShown(shown, double(stored * factor), ui->sbSpeed->decimals()))
        return;
    PushQuickReal(8, float(shown / double(factor)));
}

void MainWindow::on_sbSpeed_valueChanged(double value) { QuickSpeedStep(value); }
void MainWindow::on_sbSpeed_editingFinished() { QuickSpeedStep(ui->sbSpeed->value()); }

void MainWindow::QuickMaxPowerStep(double value)
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    const bool laser2 = Laser2Chosen();
    if (SameAsShown(value, double(laser2 ? p.maxPower2 : p.maxPower), ui->sbMaxPower->decimals()))
        return;
    // Each laser has its own pair of fields: 2 and 3 are the first laser's minimum and maximum, 5
    // and 6 the second's.
    PushQuickReal(laser2 ? 6 : 3, float(value));
}

void MainWindow::QuickMinPowerStep(double value)
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    const bool laser2 = Laser2Chosen();
    if (SameAsShown(value, double(laser2 ? p.minPower2 : p.minPower), ui->sbMinPower->decimals()))
        return;
    PushQuickReal(laser2 ? 5 : 2, float(value));
}

void MainWindow::on_sbMaxPower_valueChanged(double value) { QuickMaxPowerStep(value); }
void MainWindow::on_sbMinPower_valueChanged(double value) { QuickMinPowerStep(value); }

void MainWindow::on_sbMaxPower_editingFinished()
{
    // Keeps the maximum from ending below the minimum by lowering the minimum to match: with a
    // minimum of 20, entering 15 sets both to 15. This waits for the end of the edit. The value is
    // read once at the start, as the first push may refresh the box.
    const double value = ui->sbMaxPower->value();
    QuickMaxPowerStep(value);
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    if (value < double(Laser2Chosen() ? p.minPower2 : p.minPower))
        QuickMinPowerStep(value);
}

void MainWindow::on_sbMinPower_editingFinished()
{
    // The mirror of the maximum's rule: with a maximum of 30, a minimum of 40 raises the maximum
    // to 40.
    const double value = ui->sbMinPower->value();
    QuickMinPowerStep(value);
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    if (value > double(Laser2Chosen() ? p.maxPower2 : p.maxPower))
        QuickMaxPowerStep(value);
}

void MainWindow::QuickPassesStep(int passes)
{
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo || QuickEditBlocked())
        return;
    const int n = QuickSubLayerOf(layer);
    // Passes are whole numbers, so they are compared directly and not as shown text.
    if (layer->subLayers.at(n).numPasses == passes)
        return;
    undo->Push(std::make_unique<UndoChangeCutSetting>(layer, 31, qint32(passes), n));
}

void MainWindow::on_sbNumberOfPasses_valueChanged(int value) { QuickPassesStep(value); }
void MainWindow::on_sbNumberOfPasses_editingFinished() { QuickPassesStep(ui->sbNumberOfPasses->value()); }

void MainWindow::on_sbInterval_editingFinished()
{
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo || QuickEditBlocked())
        return;
    const float v = ui->sbInterval->GetValueInUnits(0);
    const int n = QuickSubLayerOf(layer);
    // Written as a negated test so that NaN is refused along with zero and negative values; v is a
    // divisor below.
    if (!(v > 0.0f) || SameAsShown(double(v), double(layer->subLayers.at(n).interval), 4))
        return;
    quickIntervalEditing = true;
    // An image keeps a second value tied to the interval, 25.4 / v, so 0.1 gives 254. Both go into
    // one group, so a single undo takes them back together.
    if (layer->GetCutType() == CutType::Image) {
        undo->BeginGroup();
        undo->SetGroupName(tr("Set scan interval"));
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, 35, v, n));
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, 40, 25.4f / v, n));
        undo->EndGroup();
    } else {
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, 35, v, n));
    }
    quickIntervalEditing = false;
    RefreshCutSettingRow(layer);
}

void MainWindow::QuickFrequencyStep(double kHz)
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    // The shown value is multiplied by 1000 and compared as a whole number: 20.0005 becomes
    // 20000.5, is cut to 20000 and counts as unchanged against a stored 20000.
    const float hz = float(kHz * 1000.0);
    if (qint32(hz) == layer->subLayers.at(QuickSubLayerOf(layer)).frequency)
        return;
    PushQuickReal(52, hz);
}

void MainWindow::on_sbFrequency_valueChanged(double value) { QuickFrequencyStep(value); }
void MainWindow::on_sbFrequency_editingFinished() { QuickFrequencyStep(ui->sbFrequency->value()); }

void MainWindow::QuickQPulseStep(double ns)
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer || QuickEditBlocked())
        return;
    // The pulse width is stored in the unit it is shown in, so no factor is needed.
    if (SameAsShown(ns, double(layer->subLayers.at(QuickSubLayerOf(layer)).QPulseWidth), ui->sbQPulseWidth->decimals()))
        return;
    PushQuickReal(53, float(ns));
}

void MainWindow::on_sbQPulseWidth_valueChanged(double value) { QuickQPulseStep(value); }
void MainWindow::on_sbQPulseWidth_editingFinished() { QuickQPulseStep(ui->sbQPulseWidth->value()); }

void MainWindow::on_cbLaserEnabled_stateChanged(int state)
{
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo || QuickEditBlocked())
        return;
    // The checked laser button decides which field the box stands for; with neither checked
    // nothing is recorded.
    int field = 0;
    if (ui->rbLaser1->isChecked())
        field = 29;
    else if (ui->rbLaser2->isChecked())
        field = 30;
    else
        return;
    // There is no comparison with the stored value here, so only QuickEditBlocked keeps a refresh
    // from adding a record.
    undo->Push(std::make_unique<UndoChangeCutSetting>(layer, field, state != 0, QuickSubLayerOf(layer)));
}

void MainWindow::on_pbUnlinkLayer_clicked()
{
    CutSetting* layer = GetSelectedCutSetting();
    UndoList* undo = AppState::Current()->undoList.get();
    if (!layer || !undo)
        return;
    undo->Push(std::make_unique<UndoChangeCutSetting>(layer, 54, QString(), 0));
    // Reset before the redraw that reads it, so the unlinked layer opens on its first sub-layer.
    quickSubLayerIndex = 0;
    RedrawQuickCutSettings();
}

void MainWindow::on_rbLaser1_clicked()
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer)
        return;
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    // Needed above all for the enable box, whose slot would otherwise record the newly shown state
    // as an edit.
    quickRefreshing = true;
    ui->cbLaserEnabled->setChecked(p.enableLaser1);
    SetIfDifferent(ui->sbMinPower, double(p.minPower));
    SetIfDifferent(ui->sbMaxPower, double(p.maxPower));
    quickRefreshing = false;
}

void MainWindow::on_rbLaser2_clicked()
{
    CutSetting* layer = GetSelectedCutSetting();
    if (!layer)
        return;
    // Only the powers and the enable switch are kept per laser, so speed, passes and the other
    // boxes are left as they are.
    const SubLayer& p = layer->subLayers.at(QuickSubLayerOf(layer));
    quickRefreshing = true;
    ui->cbLaserEnabled->setChecked(p.enableLaser2);
    SetIfDifferent(ui->sbMinPower, double(p.minPower2));
    SetIfDifferent(ui->sbMaxPower, double(p.maxPower2));
    quickRefreshing = false;
}

void MainWindow::QuickMaterialHeightStep(double shown)
{
    AppState* app = AppState::Current();
    // This height belongs to the document, so no layer need be selected. RedrawQuickCutSettings
    // does not touch the box, and updatingControls alone is enough of a guard.
    if (updatingControls || !app->document || !app->undoList)
        return;
    // Stored heights are the shown ones divided by the distance factor: with a factor of 0.5, a
    // shown 3 is stored as 6.
    const float height = float(shown / double(CurrentDisplayUnits().distanceFactor));
    const float old = app->document->materialHeight;
    if (SameAsShown(shown, double(old * CurrentDisplayUnits().distanceFactor), ui->sbMaterialHeight->decimals()))
        return;
    app->undoList->Push(std::make_unique<UndoEditMaterialHeight>(height, old));
}

void MainWindow::on_sbMaterialHeight_valueChanged(double value) { QuickMaterialHeightStep(value); }
void MainWindow::on_sbMaterialHeight_editingFinished() { QuickMaterialHeightStep(ui->sbMaterialHeight->value()); }

void MainWindow::QuickSupportHeightStep(double shown)
{
    // The support height is a preference and not part of the document, so it is written directly
    // and undo does not bring the old value back.
    Preferences* prefs = AppState::Current()->preferences.get();
    if (updatingControls || !prefs)
        return;
    const float height = float(shown / double(CurrentDisplayUnits().distanceFactor));
    if (height != prefs->SupportHeight)
        prefs->SupportHeight = height;
}

void MainWindow::on_sbSupportHeight_valueChanged(double value) { QuickSupportHeightStep(value); }
void MainWindow::on_sbSupportHeight_editingFinished() { QuickSupportHeightStep(ui->sbSupportHeight->value()); }
