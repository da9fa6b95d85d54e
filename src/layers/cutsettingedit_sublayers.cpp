// Sub-layers in the layer settings editors: the tab bar of passes, adding,
// cloning, moving and removing them, and the cut type of the current one.
#include "layers/cutsettingeditbase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabBar>

#include "layers/layerdefaults.h"
#include "layers/sublayerlist.h"

namespace {

int TypeIconIndex(int type, bool galvo)
{
    switch (type) {
    case CutType::Fill: return 1;
    case CutType::OffsetFill: return 2;
    case CutType::Image: return galvo ? 3 : 0;
    default: return 0;
    }
}

QColor OutputTextColour(bool output)
{
    return output ? QApplication::palette().color(QPalette::Text) : QColor(Qt::red);
}

} // namespace

// The label, picture and text colour of tab `index` for its sub-layer.
static void DressSubLayerTab(QTabBar* bar, int index, const SubLayer& sub, bool galvo, const QVector<QIcon>& icons)
{
    if (!SubLayerTypeHasTab(sub.type, galvo)) {
        bar->setTabText(index, QString());
        bar->setTabIcon(index, QIcon());
        return;
    }
    bar->setTabText(index, SubLayerTabLabel(sub, index, galvo));
    const int icon = TypeIconIndex(sub.type, galvo);
    bar->setTabIcon(index, icon < icons.size() ? icons.at(icon) : QIcon());
    bar->setTabTextColor(index, OutputTextColour(sub.suboutput));
}

void CutSettingEditBase::RebuildSubLayerTabs(int select)
{
    if (updating || subLayerSwitching)
        return;
    auto* bar = Find<QTabBar>("tabCuts");
    if (!bar)
        return;
    const QSignalBlocker block(bar);
    if (bar->count() > 0) {
        currentSubLayer = bar->currentIndex();
        while (bar->count() > 0)
            bar->removeTab(bar->count() - 1);
    }
    if (select >= 0)
        currentSubLayer = select;
    const QVector<SubLayer>& subs = workingSetting.subLayers;
    if (currentSubLayer < 0 || currentSubLayer >= subs.size())
        currentSubLayer = subs.isEmpty() ? 0 : int(subs.size()) - 1;
    const bool galvo = IsGalvoEditor();
    for (int j = 0; j < subs.size(); ++j) {
        bar->addTab(QString());
        DressSubLayerTab(bar, j, subs.at(j), galvo, cutTypeIcons);
    }
    if (QWidget* w = W("btnRemoveSubLayer"))
        w->setEnabled(subs.size() > 1);
    for (const char* name : {"btnAddSubLayer", "btnCloneSubLayer"})
        if (QWidget* w = W(name))
            w->setEnabled(subs.size() < kMaxEditorSubLayers);
    bar->setShape(QTabBar::RoundedNorth);
    bar->setMovable(!(galvo && IsImageLayer(workingSetting)));
    bar->setExpanding(false);
    bar->setCurrentIndex(currentSubLayer);
    // The bar is kept low, but never lower than its tabs: a lower bar cuts
    // their text off.
    const int tabHeight = bar->count() > 0 ? bar->sizeHint().height() : 0;
    if (bar->maximumHeight() < tabHeight)
        bar->setMaximumHeight(tabHeight);
    // Tabs added while the bar is hidden leave the layout with the empty
    // bar's height.
    bar->updateGeometry();
}

void CutSettingEditBase::UpdateSubLayerControls()
{
    const QVector<SubLayer>& subs = workingSetting.subLayers;
    const int sub = currentSubLayer >= 0 && currentSubLayer < subs.size() ? currentSubLayer : 0;
    auto show = [this](const char* name, bool on) {
        if (QWidget* w = W(name))
            w->setVisible(on);
    };
    if (!IsGalvoEditor()) {
        const int type = subs.at(sub).type;
        const bool single = type == CutType::Image || type == CutType::Tool;
        for (const char* name : {"btnAddSubLayer", "btnRemoveSubLayer", "btnCloneSubLayer", "tabCuts",
                                 "txtSubLayerName", "lblSubLayerName", "cbSubOutput"})
            show(name, !single);
        return;
    }
    const int first = subs.at(0).type;
    const bool image = first == CutType::Image;
    const bool single = image || first == CutType::Tool;
    for (const char* name : {"btnAddSubLayer", "btnRemoveSubLayer", "btnCloneSubLayer", "txtSubLayerName",
                             "lblSubLayerName"})
        show(name, !single);
    // An image layer has passes only for the cleanup of a 3D-sliced image.
    show("tabCuts", !single || (image && workingSetting.ditherMode == ImageMode::Slice3D));
    show("cbSubOutput", !image);
}

void CutSettingEditBase::UpdateSubOutputRule()
{
    auto* box = Find<QAbstractButton>("cbSubOutput");
    if (!box)
        return;
    box->setToolTip(tr("Enable or disable this sublayer"));
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    const bool others = OtherSubLayerOutputs(workingSetting.subLayers, sub);
    box->setEnabled(others);
    if (!others)
        box->setToolTip(tr("You cannot disable the last or only sub-layer"));
}

void CutSettingEditBase::on_tabMoved(int from, int to)
{
    if (updating)
        return;
    auto* bar = Find<QTabBar>("tabCuts");
    // The tab bar has already moved its current index along when it reports
    // the move; only a move that changed it is followed by a current-tab
    // change, which must then be taken without commit or refresh.
    if (bar && bar->currentIndex() != currentSubLayer)
        tabJustMoved = true;
    if (!MoveSubLayer(workingSetting.subLayers, from, to) || !bar)
        return;
    const bool galvo = IsGalvoEditor();
    for (int j = 0; j < bar->count() && j < workingSetting.subLayers.size(); ++j) {
        const SubLayer& sub = workingSetting.subLayers.at(j);
        bar->setTabText(j, SubLayerTabLabel(sub, j, galvo));
    }
}

void CutSettingEditBase::on_tabCuts_currentChanged(int index)
{
    if (updating)
        return;
    if (!tabJustMoved) {
        subLayerSwitching = true;
        on_buttonBox_accepted();
        RefreshForm();
        UpdateTabPreview();
        subLayerSwitching = false;
        Repaint();
    }
    currentSubLayer = index;
    tabJustMoved = false;
}

void CutSettingEditBase::on_btnAddSubLayer_clicked()
{
    if (workingSetting.subLayers.size() >= kMaxEditorSubLayers)
        return;
    on_buttonBox_accepted();
    workingSetting.subLayers.append(
        NewSubLayerFor(Device(), LayerIndexOf(workingSetting), IsImageLayer(workingSetting)));
    RebuildSubLayerTabs(int(workingSetting.subLayers.size()) - 1);
    RefreshForm();
}

void CutSettingEditBase::on_btnCloneSubLayer_clicked()
{
    if (workingSetting.subLayers.size() >= kMaxEditorSubLayers)
        return;
    on_buttonBox_accepted();
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    const SubLayer copy = workingSetting.subLayers.at(sub);
    workingSetting.subLayers.append(copy);
    RebuildSubLayerTabs(int(workingSetting.subLayers.size()) - 1);
    RefreshForm();
    UpdateTabPreview();
    Repaint();
}

void CutSettingEditBase::on_btnRemoveSubLayer_clicked()
{
    auto* bar = Find<QTabBar>("tabCuts");
    if (!bar)
        return;
    // The removed pass's unsaved edits go with it: no commit.
    if (!RemoveSubLayer(workingSetting.subLayers, bar->currentIndex()))
        return;
    RebuildSubLayerTabs(-1);
    RefreshForm();
    UpdateTabPreview();
    Repaint();
}

void CutSettingEditBase::on_txtSubLayerName_textChanged(const QString& text)
{
    if (updating)
        return;
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    workingSetting.subLayers[sub].subname = text;
    RebuildSubLayerTabs(-1);
}

void CutSettingEditBase::on_cbSubOutput_toggled(bool checked)
{
    auto* bar = Find<QTabBar>("tabCuts");
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    bool output = checked;
    // While the form is being filled it is not committed: part of it may
    // still show another pass's values, which would be written into this one.
    if (!updating) {
        on_buttonBox_accepted();
        output = workingSetting.subLayers.at(sub).suboutput;
    }
    if (bar && bar->currentIndex() >= 0)
        bar->setTabTextColor(bar->currentIndex(), OutputTextColour(output));
}

void CutSettingEditBase::on_cbCutMode_currentIndexChanged(int index)
{
    if (updating)
        return;
    const int sub = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
    SubLayer& current = workingSetting.subLayers[sub];
    current.type = index;
    ShowTypePane();
    if (index == CutType::Image)
        UpdateScanPattern(true, false);
    if (index == CutType::Fill || index == CutType::OffsetFill)
        UpdateScanPattern(false, index == CutType::OffsetFill);
    // An Offset Fill has no overscan: its label must not keep the Fill's figure.
    if (index == CutType::Fill || index == CutType::OffsetFill)
        UpdateOverscanLabel();
    if (auto* bar = Find<QTabBar>("tabCuts"); bar && bar->currentIndex() >= 0) {
        const int tab = bar->currentIndex();
        const QString name = current.subname.isEmpty() ? CutTypeDisplayName(index) : current.subname;
        bar->setTabText(tab, QStringLiteral("%1 %2").arg(sub + 1).arg(name));
        const int icon = TypeIconIndex(index, IsGalvoEditor());
        bar->setTabIcon(tab, icon < cutTypeIcons.size() ? cutTypeIcons.at(icon) : QIcon());
    }
    UpdateTabPreview();
}
