/*
 * Fills and keeps in step the common part of the layer dialogs. InitEditor must run first, because
 * W and Find look widgets up in the index it builds. A setup call then copies the caller's layers
 * into editedLayers, keeps pointers to them in sourceLayers, puts the shown one into
 * workingSetting and refreshes the form. The two lists run in parallel, and currentRow picks the
 * same layer in both. Choosing another palette row runs the accept handler for the old row before
 * the new one is loaded. The tab preview is the part that acts on the source layers directly,
 * through workingSetting's current sub-layer.
 */
#include "layers/cutsettingeditbase.h"

#include "devicecore/deviceprofile.h"
#include "document/cutlibrarylookup.h"
#include "document/cuttypes.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "controller/protocol.h"
#include "controller/protocol_dummy.h"
#include "layers/editorbinding.h"
#include "layers/layereditorsize.h"
#include "layers/layerpagescrollarea.h"
#include "layers/layerpalette.h"
#include "layers/layerswatch.h"
#include "libraries/cutlibrary.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>


CutSettingEditBase::CutSettingEditBase(QWidget* parent)
    : QDialog(parent)
{
}

// Defined here because the header only forward-declares Protocol, and the unique_ptr holding
// baseAnswers needs the complete class to delete it.
CutSettingEditBase::~CutSettingEditBase() = default;


void CutSettingEditBase::InitEditor(bool galvo)
{
    galvoEditor = galvo;
    // Indexes the named widgets first, since every W and Find call below reads this map. A widget
    // created or renamed later is not found by name.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            widgets.insert(w->objectName().toLatin1(), w);

    if (BeginnerMode())
        setWindowTitle(QStringLiteral("%1 (%2)").arg(windowTitle(), tr("Beginner Mode")));
    if (!galvo) {
        // A missing button adds an empty string, so the three positions stay fixed and can be read
        // by index.
        for (const char* name : {"rbIndependent", "rbMergeGroups", "rbMergeAll"})
            fillGroupingToolTips << (W(name) ? W(name)->toolTip() : QString());
    }
    const char* const gantryLocked[] = {
        "swTypePane", "rbLaser1", "rbLaser2", "sbSpeed", "cbDefaultSpeed", "sbMaxPower", "sbMaxPower_L2",
        "cbAirAssist", "cbAutoAirAssist", "sbMinPower", "sbMinPower_L2", "cbAirAssistPowerOverride",
        "swPowerMode", "cbCutMode", "sbAirAssistPower", "tabCuts", "btnAddSubLayer", "btnCloneSubLayer",
        "btnRemoveSubLayer", "lblSubLayerName", "txtSubLayerName", "cbSubOutput", "sbPulseFrequency",
        "sbQPulseWidth"};
    const char* const galvoLocked[] = {
        "swTypePane", "sbSpeed", "sbMaxPower", "sbMinPower", "cbCutMode", "sbFrequency", "sbQPulseWidth",
        "pbEditTiming", "tabCuts", "btnAddSubLayer", "btnCloneSubLayer", "btnRemoveSubLayer",
        "lblSubLayerName", "txtSubLayerName", "cbSubOutput"};
    if (galvo) {
        // Names the form does not have are skipped, so linkLockedWidgets holds no null pointers
        // and SetLinkedControlsEnabled can use it unchecked.
        for (const char* name : galvoLocked)
            if (QWidget* w = W(name))
                linkLockedWidgets << w;
    } else {
        for (const char* name : gantryLocked)
            if (QWidget* w = W(name))
                linkLockedWidgets << w;
    }
    if (galvo) {
        // The galvo editor does not offer the dot mode of images.
        if (auto* modes = Find<QComboBox>("cbImgMode"); modes && modes->count() > 11)
            modes->removeItem(11);
    }
    cutTypeIcons = {QIcon(QStringLiteral(":/res/icons/type_cut.png")),
                    QIcon(QStringLiteral(":/res/icons/type_fill.png")),
                    QIcon(QStringLiteral(":/res/icons/type_offset_fill.png"))};
    if (galvo) {
        cutTypeIcons << QIcon(QStringLiteral(":/res/icons/type_image.png"));
        if (auto* pane = Find<QStackedWidget>("swTypePane"))
            pane->setCurrentIndex(0);
    }
    if (auto* pane = Find<QStackedWidget>("swTypePane")) {
        // The dialog takes the height of the page it shows, and scrolls the
        // page where the screen is lower.
        LayerPageScrollArea::Wrap(pane);
        // Once every change of the refresh that switched the page is made.
        connect(pane, &QStackedWidget::currentChanged, this, [this] {
            // While the dialog is hidden no fitting is needed here, because showEvent does it when
            // the dialog opens.
            if (isVisible())
                FitLayerEditorOnShow(*this);
        }, Qt::QueuedConnection);
    }
    if (auto* tabs = Find<QTabBar>("tabCuts")) {
        // Caps the bar at four fifths of its present height, rounded down: 32 pixels give 25.
        tabs->setMaximumHeight(int(tabs->height() * 0.8));
        // Connected by hand because the slot name lacks the object part that Qt's connection by
        // name looks for.
        connect(tabs, &QTabBar::tabMoved, this, &CutSettingEditBase::on_tabMoved);
    }
    // Measured last, so that the wrapped pages and the lowered tab bar are already counted in.
    setMinimumHeight(minimumSizeHint().height());
    adjustSize();
}

QWidget* CutSettingEditBase::W(const char* name) const
{
    return widgets.value(QByteArray(name), nullptr);
}

// ---- opening ---------------------------------------------------------------------

void CutSettingEditBase::SetupLayers(const QVector<CutSetting*>& layers, int row, Protocol* givenProtocol)
{
    libraryMode = false;
    editedLayers.clear();
    sourceLayers.clear();
    for (CutSetting* layer : layers) {
        // Null layers are dropped from both lists at once, which keeps their indexes equal. The
        // row argument therefore counts positions among the layers that remain.
        if (!layer)
            continue;
        // Reset on the source before it is copied, so that the layer and its working copy both
        // start without a pending request.
        layer->clearTabsRequested = false;
        editedLayers.append(*layer);
        sourceLayers.append(layer);
    }
    if (editedLayers.isEmpty()) {
        // Nothing to edit: the form shows a default layer and OK returns nothing.
        currentRow = -1;
        protocol = givenProtocol;
        RefreshForm();
        return;
    }
    // Forces the row into the list: with three layers, 7 becomes 2 and -1 becomes 0.
    row = qBound(0, row, editedLayers.size() - 1);
    // The working setting and currentRow must both be in place before UpdateTabPreview, which
    // reads them together.
    LoadWorkingSetting(editedLayers.at(row));
    currentRow = row;
    UpdateTabPreview();
    protocol = givenProtocol;
    RebuildPaletteList();
    RefreshForm();
}

// The setting must not be null. It is copied straight into workingSetting instead of going through
// LoadWorkingSetting, so a linked setting shows its own values, not those of the library entry it
// points to.
void CutSettingEditBase::SetupLibraryEntry(CutSetting* setting, Protocol* givenProtocol)
{
    libraryMode = true;
    workingSetting = *setting;
    editedLayers = {*setting};
    editedLayers.first().clearTabsRequested = false;
    sourceLayers = {setting};
    currentRow = 0;
    UpdateTabPreview();
    protocol = givenProtocol;
    RebuildPaletteList();
    if (QWidget* list = W("lwPalette"))
        list->hide();
    RefreshForm();
}

const CutLibraryLookup* CutSettingEditBase::Library()
{
    // Null without an application state as well as without a loaded library.
    AppState* app = AppState::Current();
    return app ? app->cutLibrary.get() : nullptr;
}

DeviceProfile* CutSettingEditBase::Device() const
{
    if (protocol && protocol->GetDeviceProfile())
        return protocol->GetDeviceProfile();
    AppState* app = AppState::Current();
    return app ? app->deviceProfile : nullptr;
}

bool CutSettingEditBase::BeginnerMode() const
{
    AppState* app = AppState::Current();
    return app && app->preferences && app->preferences->SimpleMode;
}

void CutSettingEditBase::Repaint()
{
    SendLaserEvent(LaserEventId::Redraw);
}

CutSetting* CutSettingEditBase::SourceLayer() const
{
    return currentRow >= 0 && currentRow < sourceLayers.size() ? sourceLayers.at(currentRow) : nullptr;
}

// Builds the working setting from a layer, taking the values from the library when its link
// resolves and keeping the layer's identity. For example, a layer "Ply" with priority 3 linked to
// an entry "Birch" gets Birch's sub-layers but stays "Ply" with priority 3, its own layer entry
// and its link path. An unresolved link leaves the layer's own values.
void CutSettingEditBase::LoadWorkingSetting(const CutSetting& entry)
{
    CutSetting copy = entry;
    const QString name = entry.name;
    // The entry's own layer entry: the copy's may be a private duplicate that
    // the library's values replace.
    LayerEntry* layerEntry = entry.GetLayerEntry();
    const qint32 priority = entry.priority;
    // The lookup may hand back the copy itself, in which case there is nothing to take over.
    if (const CutSetting* linked = copy.GetLinkedSetting(Library()); linked && linked != &copy)
        copy = *linked;
    workingSetting = copy;
    // These four were read from the entry, not from the copy, because the assignment above may
    // have overwritten them there.
    workingSetting.LinkPath = entry.LinkPath;
    workingSetting.name = name;
    workingSetting.SetLayerEntry(layerEntry);
    workingSetting.priority = priority;
}

void CutSettingEditBase::RebuildPaletteList()
{
    auto* list = Find<QListWidget>("lwPalette");
    if (!list)
        return;
    // Clearing the list and setting its row emit currentRowChanged. The flag makes that slot
    // return at once, as it would otherwise run the accept handler and switch layers in the middle
    // of the rebuild.
    updating = true;
    list->clear();
    list->setMaximumWidth(44);
    for (int i = 0; i < editedLayers.size(); ++i) {
        const LayerEntry* entry = editedLayers.at(i).GetLayerEntry();
        // A layer without a layer entry is drawn with the colour and label of slot 0.
        const int slot = entry ? entry->index : 0;
        auto* item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, i);
        const LayerSwatch swatch(LayerPaletteColor(slot), LayerSwatch::Label(slot, 0), list->font());
        item->setIcon(QIcon(QPixmap::fromImage(i == currentRow ? swatch.Current() : swatch.Swatch())));
        item->setToolTip(editedLayers.at(i).name);
        item->setSelected(i == currentRow);
    }
    list->setCurrentRow(currentRow);
    updating = false;
}

// Starts the tab preview on the current source layer if its sub-layer is a Line with tabs enabled,
// and ends it on the others. Call it after workingSetting or currentRow changes.
void CutSettingEditBase::UpdateTabPreview()
{
    for (int i = 0; i < sourceLayers.size(); ++i) {
        CutSetting* source = sourceLayers.at(i);
        // An index left over from a layer with more sub-layers falls back to the first: 2 becomes
        // 0 when only two exist. The setting must hold at least one sub-layer, since index 0 is
        // read unchecked.
        const int n = currentSubLayer >= 0 && currentSubLayer < workingSetting.subLayers.size() ? currentSubLayer : 0;
        const SubLayer& sub = workingSetting.subLayers.at(n);
        if (i == currentRow && sub.type == CutType::Line && sub.tabsEnabled)
            source->BeginTabPreview(true);
        else
            source->EndTabPreview();
    }
}

void CutSettingEditBase::SetLinkedControlsEnabled(bool enabled)
{
    for (QWidget* w : linkLockedWidgets)
        w->setEnabled(enabled);
    // The tab group is not disabled as a whole; it only loses its check box, so tabs cannot be
    // switched on or off there while the controls are locked.
    if (auto* tabs = Find<QGroupBox>("grp_Tabs"))
        tabs->setCheckable(enabled);
}

void CutSettingEditBase::on_lwPalette_currentRowChanged(int row)
{
    if (updating)
        return;
    auto* list = Find<QListWidget>("lwPalette");
    // Redraws one palette icon. The range check lets it be called with a currentRow of -1, as left
    // by a setup without layers.
    auto setIcon = [&](int i, bool selected) {
        if (!list || i < 0 || i >= list->count() || i >= editedLayers.size())
            return;
        const LayerEntry* entry = editedLayers.at(i).GetLayerEntry();
        const int slot = entry ? entry->index : 0;
        const LayerSwatch swatch(LayerPaletteColor(slot), LayerSwatch::Label(slot, 0), list->font());
        list->item(i)->setIcon(QIcon(QPixmap::fromImage(selected ? swatch.Current() : swatch.Swatch())));
    };
    setIcon(currentRow, false);
    // Must run while currentRow and workingSetting still belong to the row being left; after the
    // lines below they describe the new one.
    on_buttonBox_accepted();
    // An invalid row, such as -1 for no selection, comes after the accept step, so the old row has
    // been handled but stays current.
    if (row < 0 || row >= editedLayers.size())
        return;
    currentRow = row;
    setIcon(row, true);
    LoadWorkingSetting(editedLayers.at(row));
    RefreshForm();
    // Follows the load because it judges the new workingSetting; the repaint comes last so the
    // main window draws the changed preview.
    UpdateTabPreview();
    Repaint();
}

void CutSettingEditBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        AppState* app = AppState::Current();
        // Without loaded preferences, the site comes from a default-constructed Preferences, so F1
        // still has a page to open.
        const QString site = app && app->preferences ? app->preferences->DocumentationSite
                                                     : Preferences().DocumentationSite;
        OpenUrl(DocumentationPage(site, QStringLiteral("UI/CutSettings/index.html")));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CutSettingEditBase::showEvent(QShowEvent* event)
{
    FitLayerEditorOnShow(*this);
    QDialog::showEvent(event);
}

// ---- capabilities ----------------------------------------------------------------

bool CutSettingEditBase::Supports(bool (Protocol::*query)()) const
{
    // A given protocol takes precedence, even if an earlier query without one has already created
    // the stand-by object below. That object is built on first need and kept, which is why the
    // member is mutable in this const method.
    if (protocol)
        return (protocol->*query)();
    // Without a machine every query gets the answer of a machine that adds
    // nothing to the base.
    if (!baseAnswers)
        baseAnswers = std::make_unique<Protocol_Dummy>();
    return (baseAnswers.get()->*query)();
}

QString CutSettingEditBase::ProtocolName() const
{
    // An empty name stands for no protocol, so callers can compare names without a null check.
    return protocol ? protocol->GetName() : QString();
}

int CutSettingEditBase::ControllerModel() const
{
    return protocol ? protocol->GetControllerModel() : 0;
}
