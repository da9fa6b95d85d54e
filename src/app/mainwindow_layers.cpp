// The "Cuts / Layers" dock: the palette and its icons, the layer list with
// its rebuild, row refresh, selection and in-place edits, and the layer use
// counts.
#include "app/mainwindow.h"

#include <algorithm>
#include <memory>

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include "canvas/editwindow.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/layertable.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/qdragtreewidget.h"
#include "controller/protocol.h"
#include "layers/cutcheckbox.h"
#include "layers/cutcombobox.h"
#include "layers/cutsettingtreeitem.h"
#include "layers/layerorder.h"
#include "layers/layerpalettefile.h"
#include "layers/layerrowtext.h"
#include "layers/layerswatch.h"
#include "layers/layertablebuilder.h"
#include "layers/layerusecounts.h"
#include "libraries/cutlibrary.h"
#include "platform/folders.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "undo/undochangecutpriority.h"
#include "undo/undochangecutsetting.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace {

// These are logical column numbers. kCutListFirstWidths and the labels in SetCutListHeaderLabels
// follow the same order, so a column added or moved here has to be changed there too. ColAir has
// to stay the last one before ColumnCount as long as FitCutListWidth treats the last column as the
// stretching one.
enum Column { ColName = 0, ColLayer, ColMode, ColSpeedPower, ColOutput, ColShow, ColAir, ColumnCount };
// The columns' first widths; the last column, which stretches, never gets
// narrower than its own.
constexpr int kCutListFirstWidths[ColumnCount] = {30, 50, 56, 66, 50, 50, 50};
// Layout levels from the layer list up to the main window, with room to
// spare (a pass with nothing left to lay out costs nothing).
constexpr int kLayoutLevels = 6;

// Null when the application holds no cut library. The pointer is borrowed from AppState, so it is
// fetched afresh for each use rather than kept.
const CutLibraryLookup* Library()
{
    return AppState::Current()->cutLibrary.get();
}

// Gives -1 for a null setting and for one without a layer entry. Callers that index by slot
// therefore check for a negative value first.
int SlotOf(const CutSetting* s)
{
    const LayerEntry* e = s ? s->GetLayerEntry() : nullptr;
    return e ? e->index : -1;
}

// Without a protocol the fields keep the defaults of LayerRowText::Machine, so the row texts can
// be made before any device exists.
LayerRowText::Machine MachineCaps()
{
    LayerRowText::Machine m;
    if (Protocol* p = AppState::Current()->protocol.get()) {
        m.defaultSpeed = p->SupportsDefaultSpeed();
        m.defaultPower = p->SupportsDefaultPower();
        m.laserCount = p->GetLaserCount();
    }
    return m;
}

// The cell's widget is the holder made by MakeHolder, not the box itself, hence the search among
// its children. The result is null for a cell that shows plain text, such as speed and power on a
// row that is not a tool layer.
CutCheckBox* CheckBoxAt(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    QWidget* holder = tree->itemWidget(item, column);
    return holder ? holder->findChild<CutCheckBox*>() : nullptr;
}

} // namespace

// Brings the dock to its starting state. The order matters: the header comes before any row is
// measured, the layer table before the icons that take their colours from it, and both state flags
// are cleared before the first redraw. The unique connections keep a second call from wiring a
// slot twice.
void MainWindow::SetupCutList()
{
    AppState* app = AppState::Current();
    app->currentLayer = -1;
    cutListRebuilding = false;
    quickRefreshing = false;
    SetupCutListHeader();

    BuildLayerTable(LayerPaletteFile::Read(GetSettingsFolder() + QStringLiteral("/palette.json")));
    // The palette's buttons in tool bar order; the position is the slot.
    app->paletteActions.clear();
    // Separators are left out so that an index into paletteActions equals the slot number.
    // UpdateLayerPaletteIcons skips them in the same way while counting slots, and the two must go
    // on agreeing or icons and tool tips would land on different buttons.
    for (QAction* a : ui->tbCutPalette->actions())
        if (!a->isSeparator())
            app->paletteActions.append(a);
    UpdateLayerPaletteIcons();

    ConfigureQuickPanelBoxes();
    connect(ui->tabCuts, &QTabBar::tabMoved, this, &MainWindow::on_quickCutTabMoved, Qt::UniqueConnection);
    quickSubLayerIndex = 0;
    RedrawQuickCutSettings();
    SendLaserEvent(LaserEventId::CutLibraryChanged);
    ui->tvCutSettings->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tvCutSettings->header(), &QHeaderView::customContextMenuRequested, this,
            &MainWindow::cutSettingsHeader_customContextMenuRequested, Qt::UniqueConnection);
}

void MainWindow::SetupCutListHeader()
{
    QTreeWidget* tree = ui->tvCutSettings;
    tree->setColumnCount(ColumnCount);
    tree->setIconSize(QSize(30, 20));
    tree->header()->setMinimumSectionSize(30);
    tree->header()->setDefaultSectionSize(40);
    SetCutListHeaderLabels();
    // On the first call these widths are set before sectionResized is connected, so the list's
    // minimum width is worked out once by the call at the end rather than once per column.
    for (int c = 0; c < ColumnCount; ++c)
        tree->setColumnWidth(c, kCutListFirstWidths[c]);
    // Columns fitted to their rows widen the list with them.
    connect(tree->header(), &QHeaderView::sectionResized, this, &MainWindow::FitCutListWidth, Qt::UniqueConnection);
    FitCutListWidth();
}

// Runs on each column resize as well as after a rebuild. With the first widths and no column
// hidden, the six leading columns give 30 + 50 + 56 + 66 + 50 + 50 = 302, and the last adds at
// least 50, so the list asks for at least 352 plus its frame and the scroll bar.
void MainWindow::FitCutListWidth()
{
    // The list is never narrower than its columns, the last (which stretches)
    // at its own width and room kept for the scroll bar: a side given its
    // minimum width (Reset to Default Layout) shows every column whole.
    QTreeWidget* tree = ui->tvCutSettings;
    const QHeaderView* header = tree->header();
    const int last = ColumnCount - 1;
    int columns = 0;
    for (int c = 0; c < last; ++c)
        if (!header->isSectionHidden(c))
            columns += header->sectionSize(c);
    // The last column's present size is not used: it has been stretched to fill the list, so
    // counting it would keep the minimum from shrinking again. The cast is needed because
    // QTreeView declares sizeHintForColumn protected while QAbstractItemView has it public.
    if (!header->isSectionHidden(last))
        columns += std::max({header->sectionSizeHint(last), static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(last),
                             header->minimumSectionSize(), kCutListFirstWidths[last]});
    // The scroll bar's room is counted whether or not it is showing, so the minimum width does not
    // change as rows come and go.
    const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree->verticalScrollBar());
    const int width = columns + 2 * tree->frameWidth() + scrollBar;
    // Leaving early when nothing changed spares a new layout for each sectionResized signal that
    // makes no difference to the total.
    if (tree->minimumWidth() == width)
        return;
    tree->setMinimumWidth(width);
    // The panel's own least width (the form's) gives way to the list's.
    QDockWidget* panel = ui->dwCuts;
    // Zero counts as not read yet. The form's own value has to be taken before setMinimumWidth
    // below overwrites it; otherwise the panel's earlier, wider minimum would be taken for the
    // form's.
    if (!formCutsPanelMinimumWidth)
        formCutsPanelMinimumWidth = panel->minimumWidth();
    panel->setMinimumWidth(std::max(formCutsPanelMinimumWidth, panel->minimumSizeHint().width()));
}

// The labels stand in the order of the Column enum. This is separate from the rest of the header
// setup because a change of language calls it again without touching widths or connections.
void MainWindow::SetCutListHeaderLabels()
{
    ui->tvCutSettings->setHeaderLabels({tr(" # "), tr("Layer", "cut layer"), tr("Mode", "cut type"),
                                        tr("Spd/Pwr", "speed/power"), tr("Output", "enable layer output?"),
                                        tr("Show", "show layer?"), tr("Air", "air assist?")});
}

// Sets the palette buttons' icons and the cached swatch pictures for the list. Call it again after
// a change to the layer colours, the label preference or the window's font; slots whose pictures
// would not change are skipped. The smaller list icons are only marked as stale here and drawn
// when asked for.
void MainWindow::UpdateLayerPaletteIcons()
{
    AppState* app = AppState::Current();
    const QList<QAction*> actions = ui->tbCutPalette->actions();
    // The vectors are sized by all actions, separators included, while the slot counter passes
    // over separators. With separators on the bar the last elements therefore stay empty, and
    // readers have to accept a null swatch there.
    layerSwatches.resize(actions.size());
    currentLayerSwatches.resize(actions.size());
    paletteSwatches.resize(actions.size());
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(64);
    paletteSwatchKeys.resize(actions.size());
    paletteIconKeys.resize(actions.size());
    const bool labels = app->preferences && app->preferences->ShowPaletteLabels;
    const QString fontKey = font.key();
    int slot = 0;
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        // A slot beyond the layer table, or any slot before the table exists, falls back to the
        // default colour and to a kind chosen by position: slot 29 gets 1, slot 30 gets 2.
        const LayerEntry* entry = app->layerTable && slot < app->layerTable->Size() ? app->layerTable->At(slot) : nullptr;
        const QColor color = entry ? entry->color : DefaultLayerColor(slot);
        const int kind = entry ? entry->kind : (slot < 30 ? 1 : 2);
        const QString label = labels ? LayerSwatch::Label(slot, kind) : QString();
        // Start-up asks twice (the layers, then the preferences); a slot
        // whose pictures would come out the same keeps the ones it has.
        const QString key = color.name(QColor::HexArgb) + QLatin1Char('\n') + label + QLatin1Char('\n') + fontKey;
        // Both tests are needed. The key shows that colour, label and font are the same; the
        // icon's cache key shows that the button still carries the icon set here. If other code
        // has replaced the icon, the slot is drawn again.
        if (paletteSwatchKeys[slot] == key && a->icon().cacheKey() == paletteIconKeys[slot]) {
            ++slot;
            continue;
        }
        auto swatch = std::make_shared<const LayerSwatch>(color, label, font);
        a->setIcon(QIcon(QPixmap::fromImage(swatch->Icon())));
        paletteSwatches[slot] = std::move(swatch);
        // A null icon is the mark MakeLayerSwatchIcon looks for. Without this reset the list would
        // go on showing the old colour after the button had changed.
        layerSwatches[slot] = QIcon();
        currentLayerSwatches[slot] = QIcon();
        paletteSwatchKeys[slot] = key;
        // Read back from the action after setIcon, since this is the value the comparison above
        // will see on the next call.
        paletteIconKeys[slot] = a->icon().cacheKey();
        ++slot;
    }
}

// Fills one slot's two list icons on first use from the swatch that UpdateLayerPaletteIcons
// stored. It is const because it only completes a cache. A slot out of range or without a swatch
// is left alone.
void MainWindow::MakeLayerSwatchIcon(int slot) const
{
    if (slot < 0 || slot >= paletteSwatches.size() || slot >= layerSwatches.size())
        return;
    const LayerSwatch* swatch = paletteSwatches[slot].get();
    // Testing layerSwatches alone is enough, because both icon vectors are cleared together and
    // filled together.
    if (!swatch || !layerSwatches[slot].isNull())
        return;
    layerSwatches[slot] = QIcon(QPixmap::fromImage(swatch->Swatch()));
    currentLayerSwatches[slot] = QIcon(QPixmap::fromImage(swatch->Current()));
}

void MainWindow::MakeLayerSwatchIcons() const
{
    for (int slot = 0; slot < paletteSwatches.size() && slot < layerSwatches.size(); ++slot)
        MakeLayerSwatchIcon(slot);
}

// An unknown slot, such as the -1 from SlotOf, gives an empty icon.
QIcon MainWindow::SlotSwatch(int slot) const
{
    // A labelled swatch scales its label picture down smoothly: a list of
    // two rows draws two of them, not every slot's.
    MakeLayerSwatchIcon(slot);
    return slot >= 0 && slot < layerSwatches.size() ? layerSwatches[slot] : QIcon();
}

// Draws the icons still missing for every slot, which costs more than SlotSwatch for one. The
// reference is to the member itself, so a later UpdateLayerPaletteIcons changes what the caller
// sees.
const QVector<QIcon>& MainWindow::LayerSwatches() const
{
    MakeLayerSwatchIcons();
    return layerSwatches;
}

const QVector<QIcon>& MainWindow::CurrentLayerSwatches() const
{
    MakeLayerSwatchIcons();
    return currentLayerSwatches;
}

void MainWindow::UpdateLayerPaletteTooltip(int slot)
{
    AppState* app = AppState::Current();
    if (slot < 0 || slot > 31 || slot >= app->paletteActions.size())
        return;
    // A slot without a layer returns below without touching its button, so whatever tool tip the
    // button had stays.
    const CutSetting* layer = GetCutSetting(slot, false);
    QWidget* button = ui->tbCutPalette->widgetForAction(app->paletteActions[slot]);
    if (!layer || !button)
        return;
    // Layer names come from project files: never let them be read as markup.
    button->setToolTip(Qt::convertFromPlainText(layer->name, Qt::WhiteSpaceNormal));
}

void MainWindow::UpdateLayerPaletteTooltips()
{
    for (int slot = 0; slot < AppState::Current()->paletteActions.size(); ++slot)
        UpdateLayerPaletteTooltip(slot);
}

QString MainWindow::CutRowAirToolTip() const
{
    // The controller models with a two-level air output are told apart by a
    // model code that only the DSP controller's protocol knows; until it
    // exists every machine gets the plain switch.
    return tr("Enable/Disable air assist for this layer");
}

// The text is fixed for the machine and display units of the moment; a change of either needs
// another call to show.
void MainWindow::SetCutRowSpeedPowerText(QTreeWidgetItem* item, const CutSetting& setting)
{
    item->setText(ColSpeedPower,
                  LayerRowText::SpeedPower(setting, MachineCaps(), CurrentDisplayUnits().speedFactor));
}

// Fills a newly made row. The item must already be in the tree, since setItemWidget needs its
// index. Two settings feed the row: name, frame, output and show come from the layer itself, while
// mode, speed and power, and air come from the library setting it is linked to, if there is one.
void MainWindow::FillCutRow(QTreeWidgetItem* item, CutSetting* layer, const QString& airTip)
{
    QTreeWidget* tree = ui->tvCutSettings;
    CutSetting* shown = const_cast<CutSetting*>(layer->GetLinkedSetting(Library()));
    if (!shown)
        shown = layer;
    const int slot = SlotOf(layer);
    const int ownType = layer->GetCutType();
    const int shownType = shown->GetCutType();
    // A linked layer takes its mode and air from the library, so those two controls are disabled
    // below, while output and show stay editable.
    const bool linked = layer->ResolveLink(Library());
    if (slot >= 0 && slot < layerSwatches.size())
        item->setIcon(ColLayer, SlotSwatch(slot));

    if (shownType == CutType::Tool) {
        item->setText(ColMode, tr("Tool"));
    } else if (shownType == CutType::Image) {
        item->setText(ColMode, tr("Image"));
    } else if (shown->subLayers.size() >= 2 && ownType != CutType::Image) {
        // One combo box can show only one type, so a layer with two or more sublayers gets the
        // plain word instead.
        item->setText(ColMode, tr("Multi"));
    } else {
        item->setText(ColMode, QString());
        auto* combo = new CutComboBox(item);
        // The type is set before the signal is connected, so filling the row cannot push an undo
        // step. The check boxes below keep the same order.
        combo->SetTypeQuietly(shownType);
        combo->setEnabled(!linked);
        connect(combo, &CutComboBox::editRequested, this, &MainWindow::PushLayerCellEdit);
        tree->setItemWidget(item, ColMode, combo);
    }

    item->setText(ColName, layer->name);
    item->setToolTip(ColName, LayerRowText::SlotLabel(slot, ownType == CutType::Tool));

    // The tree takes ownership of the holder. The box is returned so that the caller can still
    // adjust its text, visibility or enabled state.
    auto addCheck = [&](int column, bool on, const QString& tip) {
        auto* box = new CutCheckBox(item, column);
        box->setToolTip(tip);
        box->SetCheckedQuietly(on);
        connect(box, &CutCheckBox::editRequested, this, &MainWindow::PushLayerCellEdit);
        tree->setItemWidget(item, column, box->MakeHolder());
        return box;
    };
    if (shownType == CutType::Tool)
        addCheck(ColSpeedPower, layer->frame,
                 tr("Enable/Disable including this layer when computing the\norigin location for framing operations"))
            ->setText(tr("Frame"));
    else
        SetCutRowSpeedPowerText(item, *shown);
    CutCheckBox* output = addCheck(ColOutput, layer->doOutput, tr("Enable/Disable sending this layer to the laser"));
    // For a tool layer the box is hidden, not left out, so CheckBoxAt still finds it when the row
    // is refreshed. The air box is treated the same way.
    output->setVisible(ownType != CutType::Tool);
    addCheck(ColShow, !layer->hide, tr("Enable/Disable showing this layer in the edit window"));
    CutCheckBox* air = addCheck(ColAir, shown->GetSubLayer().runBlower, airTip);
    air->setVisible(ownType != CutType::Tool);
    air->setEnabled(!linked);
}

// Throws away every row and builds the list anew, keeping the selection if its layer is still
// listed. Item pointers held from before are invalid afterwards. For a change within a single
// layer RefreshCutSettingRow does less work.
void MainWindow::RebuildCutSettingsTree()
{
    AppState* app = AppState::Current();
    // The fresh count walks every shape: as costly as the rest of the
    // rebuild with a large design, and it only ever writes to the log.
    if (AppState::DebugLogging)
        VerifyLayerUseCounts();
    const QVector<CutSetting*> layers = LayerOrder::OrderForList(shownLayerOrder);
    shownLayerOrder = layers;

    // Has to be read before the tree is cleared, because the selection goes with the items.
    // Afterwards the pointer is only compared with the listed layers, never followed.
    CutSetting* remembered = GetSelectedCutSetting();
    QTreeWidget* tree = ui->tvCutSettings;
    // Clearing and selecting both emit itemSelectionChanged. While this flag is set the slot
    // ignores them, and the quick panel is redrawn once at the end instead of for each step.
    cutListRebuilding = true;
    tree->setUpdatesEnabled(false);
    tree->clear();
    tree->setIconSize(QSize(30, 20));
    const QString airTip = CutRowAirToolTip();
    bool selectedAgain = false;
    for (CutSetting* layer : layers) {
        auto* item = new CutSettingTreeItem(layer);
        tree->addTopLevelItem(item);
        FillCutRow(item, layer, airTip);
        if (layer == remembered) {
            item->setSelected(true);
            tree->setCurrentItem(item);
            selectedAgain = true;
        }
    }
    tree->setUpdatesEnabled(true);
    cutListRebuilding = false;
    // Taken before the columns are fitted, because each resize can already run FitCutListWidth
    // through sectionResized. Read later, it could hide the change tested for below.
    const int widthBefore = tree->minimumWidth();
    // ColAir is left out: as the last column it stretches, and FitCutListWidth measures its
    // contents on its own.
    for (int c = ColName; c <= ColShow; ++c)
        tree->resizeColumnToContents(c);
    FitCutListWidth();
    // A wider list narrows the canvas: laid out now, before the canvas's
    // next paint, so that a design just imported is walked and drawn once
    // for the canvas's new width rather than first for the old one too
    // (seconds of the window's time for a drawing of millions of points).
    // Each level (the list, its panel, the dock, the window) lays itself
    // out in turn and asks the one above it with a new request, which a
    // pass leaves for the next: a pass per level.
    if (tree->minimumWidth() != widthBefore) {
        for (int pass = 0; pass < kLayoutLevels; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    quickSubLayerIndex = 0;
    RedrawQuickCutSettings();
    // If the selected layer came back, the selection is the same as before and no event is needed.
    // If it is gone, or nothing was selected, listeners are told here, since the selection slot
    // was silenced.
    if (!selectedAgain)
        SendLaserEvent(LaserEventId::CutLibraryChanged);
    Q_UNUSED(app);
}

// Updates one row in place, keeping its item and the selection. The layer's priority serves as its
// row number, which holds only while the list is in priority order. With three rows, priority 2 is
// the last row and 3 returns without a word.
void MainWindow::RefreshCutSettingRow(CutSetting* layer)
{
    if (quickTabMoving || !layer)
        return;
    QTreeWidget* tree = ui->tvCutSettings;
    if (layer->priority < 0) {
        qDebug() << "Found negative indexed cut item!";
        return;
    }
    if (layer->priority >= tree->topLevelItemCount())
        return;
    QTreeWidgetItem* item = tree->topLevelItem(layer->priority);
    // Catches a list whose order no longer matches the priorities; without it one layer's values
    // would be written into another layer's row.
    if (CutSettingTreeItem::SettingOf(item) != layer) {
        qDebug() << "Found incorrectly indexed cut item!";
        return;
    }
    const int slot = SlotOf(layer);
    const int type = layer->GetCutType();
    const bool linked = layer->ResolveLink(Library());
    auto* combo = qobject_cast<CutComboBox*>(tree->itemWidget(item, ColMode));
    if (type == CutType::Image || type == CutType::Tool) {
        tree->removeItemWidget(item, ColMode);
        item->setText(ColMode, type == CutType::Image ? tr("Image", "type of cut") : tr("Tool", "type of cut"));
    } else {
        if (layer->subLayers.size() > 1) {
            tree->removeItemWidget(item, ColMode);
            item->setText(ColMode, tr("Multi"));
        } else {
            item->setText(ColMode, QString());
            // A row that showed only text has no combo box, so one is made and connected here. An
            // existing one is reused with its connection, as connecting it again would push each
            // edit twice.
            if (!combo) {
                combo = new CutComboBox(item);
                connect(combo, &CutComboBox::editRequested, this, &MainWindow::PushLayerCellEdit);
                tree->setItemWidget(item, ColMode, combo);
            }
            combo->SetTypeQuietly(type);
            combo->setEnabled(!linked);
        }
        UpdateLayerPaletteTooltip(slot);
    }
    item->setText(ColName, layer->name);
    item->setToolTip(ColName, LayerRowText::SlotLabel(slot, type == CutType::Tool));
    if (type == CutType::Tool) {
        if (CutCheckBox* frame = CheckBoxAt(tree, item, ColSpeedPower))
            frame->SetCheckedQuietly(layer->frame);
    } else {
        SetCutRowSpeedPowerText(item, *layer);
    }
    const CutSetting* shown = layer->GetLinkedSetting(Library());
    if (CutCheckBox* b = CheckBoxAt(tree, item, ColOutput))
        b->SetCheckedQuietly(layer->doOutput);
    if (CutCheckBox* b = CheckBoxAt(tree, item, ColShow))
        b->SetCheckedQuietly(!layer->hide);
    if (CutCheckBox* b = CheckBoxAt(tree, item, ColAir)) {
        // Air follows the linked library setting where there is one and the layer's own otherwise,
        // as in FillCutRow.
        b->SetCheckedQuietly((shown ? shown : layer)->GetSubLayer().runBlower);
        b->setEnabled(!linked);
    }
    tree->resizeColumnToContents(ColMode);
    tree->resizeColumnToContents(ColSpeedPower);
    RedrawQuickCutSettings();
    SendLaserEvent(LaserEventId::CutLibraryChanged);
}

// With several rows selected, the first in Qt's list is taken. Null means that nothing is
// selected.
CutSetting* MainWindow::GetSelectedCutSetting() const
{
    const QList<QTreeWidgetItem*> selected = ui->tvCutSettings->selectedItems();
    return selected.isEmpty() ? nullptr : CutSettingTreeItem::SettingOf(selected.first());
}

void MainWindow::SelectFirstCutRow()
{
    QTreeWidget* tree = ui->tvCutSettings;
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

// Moves the list's selection to the layer shared by all selected shapes. A mixed selection changes
// nothing: for shapes on layers A, A and B the loop returns at the third. A group has to lie on
// one common layer to count.
void MainWindow::SelectCutRowOfSelection()
{
    if (selectionList.IsEmpty())
        return;
    CutSetting* common = nullptr;
    bool first = true;
    for (Shape* s : selectionList) {
        CutSetting* layer = s->layer;
        if (s->GetType() == ShapeType::Group && !static_cast<GroupShape*>(s)->GetCommonCutSetting(layer))
            return;
        // The separate flag is needed because null cannot stand for "no shape seen yet": a shape's
        // layer pointer may itself be null.
        if (!first && layer != common)
            return;
        common = layer;
        first = false;
    }
    QTreeWidget* tree = ui->tvCutSettings;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree->topLevelItem(row);
        const bool mine = CutSettingTreeItem::SettingOf(item) == common;
        // A row that is already selected is left alone, so a repeated call does not announce a new
        // selection.
        if (mine && !item->isSelected())
            tree->setCurrentItem(item);
        else if (!mine)
            item->setSelected(false);
    }
}

// Call after the device changes. The air column depends on notGalvo, the interval's range on the
// protocol itself; without a protocol the interval gets the coarser lower limit, 0.01 instead of
// 0.001.
void MainWindow::UpdateCutListForDevice()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    ui->tvCutSettings->setColumnHidden(ColAir, !notGalvo);
    if (protocol && protocol->IsGalvo())
        ui->sbInterval->SetRange(0.001f, 100.0f, 0.01f, 4, 0);
    else
        ui->sbInterval->SetRange(0.01f, 100.0f, 0.01f, 3, 0);
}

void MainWindow::RecountLayerUse()
{
    LayerUseCounts::Recount(AppState::Current()->document.get());
}

void MainWindow::VerifyLayerUseCounts()
{
    LayerUseCounts::Verify(AppState::Current()->document.get());
}

// Only zeroes the counts of both setting lists; working them out from the document is left to
// RecountLayerUse.
void MainWindow::ResetLayerUseAndRebuild()
{
    for (CutSetting* s : GetCutSettingList(false) + GetCutSettingList(true))
        if (s)
            s->useCount = 0;
    RebuildCutSettingsTree();
}

// Receives the edits of the combo boxes and check boxes in the rows. It does not write to the
// layer but pushes an undo step; without an undo list the edit is dropped.
void MainWindow::PushLayerCellEdit(CutSetting* layer, int fieldId, int value)
{
    UndoList* undo = AppState::Current()->undoList.get();
    if (!undo || !layer)
        return;
    // Field 0 keeps its number, while any other field is passed as a bool: a value of 2 stays 2
    // for field 0 and becomes true elsewhere. A new cell that edits a number needs its own case
    // here.
    if (fieldId == 0)
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, fieldId, qint32(value), 0));
    else
        undo->Push(std::make_unique<UndoChangeCutSetting>(layer, fieldId, value != 0, 0));
}

// ---- slots of the list -------------------------------------------------------

void MainWindow::on_tvCutSettings_itemSelectionChanged()
{
    if (cutListRebuilding)
        return;
    quickSubLayerIndex = 0;
    RedrawQuickCutSettings();
    SendLaserEvent(LaserEventId::CutLibraryChanged);
}

void MainWindow::on_tvCutSettings_itemClicked(QTreeWidgetItem*, int)
{
    // The signal carries no modifier keys, so they are queried at the time of the click.
    if (InputModifiers::Query() & Qt::ShiftModifier)
        SendLaserEvent(LaserEventId::SelectLayerVectors);
}

// The row has already moved when this runs, so the item is looked up at its new place. The new row
// number becomes the layer's priority, which is what RefreshCutSettingRow relies on to find the
// row.
void MainWindow::on_tvCutSettings_itemMoved(int, int to)
{
    QTreeWidgetItem* item = ui->tvCutSettings->topLevelItem(to);
    CutSetting* layer = CutSettingTreeItem::SettingOf(item);
    UndoList* undo = AppState::Current()->undoList.get();
    if (layer && undo)
        undo->Push(std::make_unique<UndoChangeCutPriority>(layer, to));
}

void MainWindow::on_tvCutSettings_customContextMenuRequested(const QPoint&)
{
    ui->ewEdit->SetHighlightedLayer(GetSelectedCutSetting());
    ui->ewEdit->update();
}

void MainWindow::on_actionSelect_layer_vectors_triggered()
{
    const Document* doc = AppState::Current()->document.get();
    CutSetting* layer = GetSelectedCutSetting();
    if (!doc || !layer)
        return;
    // The selection holds top-level shapes: a group counts when it lies
    // wholly on the layer.
    QVector<Shape*> shapes;
    // Shapes inside a group have a parent and are passed over, so a group is selected as a whole
    // and not together with its members.
    for (Shape* s : doc->GetShapesWithCutSettingGrouped(layer))
        if (!s->parent)
            shapes.append(s);
    SetSelection(shapes);
}
