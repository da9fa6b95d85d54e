// Device defaults and the library link in the layer settings editors: Make
// Default, Make Default for All, Reset to Default and Unlink.
#include "layers/cutsettingeditbase.h"

#include <QLabel>

#include "devicecore/deviceprofile.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layerdefaults.h"
#include "libraries/cutlibraryentry.h"
#include "platform/inputmodifiers.h"

void CutSettingEditBase::UpdateLinkLabel(bool linked)
{
    auto* label = Find<QLabel>("lblLinkPath");
    QWidget* unlink = W("pbUnlink");
    QString path;
    // A copy of a setting never carries the resolved entry: look it up again.
    if (linked && workingSetting.ResolveLink(Library()) && workingSetting.linkedEntry)
        path = workingSetting.linkedEntry->GetDisplayPath();
    if (!path.isEmpty()) {
        if (label) {
            label->setText(tr("Linked to: ") + path);
            label->show();
        }
        if (unlink)
            unlink->show();
        return;
    }
    if (label) {
        label->clear();
        label->hide();
    }
    if (unlink)
        unlink->hide();
}

void CutSettingEditBase::on_pbMakeDefault_clicked()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    on_buttonBox_accepted();
    MakeDeviceDefault(*device, workingSetting);
}

void CutSettingEditBase::on_pbMakeDefaultForAll_clicked()
{
    DeviceProfile* device = Device();
    if (!device)
        return;
    if (!MessageBoxQuestion(tr("Make Default for All Layers"),
                            tr("Are you sure you want to make this the default for all layers on this device?"), true,
                            false, this))
        return;
    on_buttonBox_accepted();
    MakeDeviceDefaultForAll(*device, workingSetting, GetCutSettingList(IsImageLayer(workingSetting)));
}

void CutSettingEditBase::on_pbResetToDefault_clicked()
{
    // Shift takes the program's own defaults instead of the device's.
    const bool builtIn = InputModifiers::Query() & Qt::ShiftModifier;
    ResetToDeviceDefault(workingSetting, Device(), builtIn);
    RefreshForm();

    CutTabBlock& preview = workingSetting.previewTabs;
    preview.tabsEnabled = workingSetting.tabsEnabled;
    preview.manualTabs = workingSetting.manualTabs;
    preview.tabSize = workingSetting.tabSize;
    preview.tabCount = workingSetting.tabCount;
    preview.tabSpacing = workingSetting.tabSpacing;
    preview.tabCutPower = workingSetting.tabCutPower;
    preview.skipInnerTabs = workingSetting.skipInnerTabs;
    TabsTypeChanged();
    TabGenChanged(preview.tabsEnabled, preview.manualTabs, false);

    AppState* state = AppState::Current();
    if (CutSetting* source = SourceLayer(); source && state && state->document)
        state->document->MarkLayerShapesChanged(source->GetLayerEntry());
    Repaint();
}

void CutSettingEditBase::on_pbUnlink_clicked()
{
    // The values loaded from the library stay and become the layer's own.
    workingSetting.LinkPath.clear();
    RefreshForm();
}
