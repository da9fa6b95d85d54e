/*
 * Lets the user edit how cuts are ordered and saves the result to the open document or to the
 * program's defaults. LoadFrom spreads a settings block over the widgets and StoreInto collects it
 * back. Between the two, the widgets and the `order` list are the only working copy, so the
 * document changes only on acceptance. Row i of the list widget shows `order[i]`, and every edit
 * has to change both. A new field has to be added to LoadFrom, StoreInto, SameCutOrderFields,
 * OrderFromDefaults and on_pbSetAsDefaults_clicked.
 */
#include "planning/optimizationsettingsdialog2.h"

#include <QKeyEvent>

#include "document/document.h"
#include "document/optimizesettings.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/startupconstants.h"
#include "platform/desktopservices.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_optimizationsettingsdialog2.h"

namespace {

// Looked up afresh on each call and still owned by the application state. Null when there is no
// application state or no document, so callers test it.
Document* DialogDocument()
{
    AppState* app = AppState::Current();
    return app ? app->document.get() : nullptr;
}

Preferences* DialogPreferences()
{
    AppState* app = AppState::Current();
    return app && app->preferences ? app->preferences.get() : nullptr;
}

// The fields this dialog edits; the rest of the block (cut selection and
// job origin) belongs to the Laser panel.
bool SameCutOrderFields(const OptimizeSettings& a, const OptimizeSettings& b)
{
    // Exact comparison, the float distance included. A field left out here could be edited without
    // the document being reported as modified.
    return a.byLayer == b.byLayer && a.byGroup == b.byGroup && a.byPriority == b.byPriority
           && a.whichDirection == b.whichDirection && a.innerToOuter == b.innerToOuter
           && a.byDirection == b.byDirection && a.reduceTravel == b.reduceTravel
           && a.hideBacklash == b.hideBacklash && a.reduceDirChanges == b.reduceDirChanges
           && a.optimalEntryPoint == b.optimalEntryPoint && a.chooseCorners == b.chooseCorners
           && a.allowReverse == b.allowReverse && a.removeOverlaps == b.removeOverlaps
           && a.overlapDist == b.overlapDist;
}

OptimizeSettings OrderFromDefaults(const Preferences& p)
{
    // Starts from a default-built block, so fields not copied below keep their built-in values.
    OptimizeSettings s;
    s.byLayer = p.Optimize_ByLayer;
    s.byGroup = p.Optimize_ByGroup;
    s.byPriority = p.Optimize_ByPriority;
    s.whichDirection = p.Optimize_WhichDirection;
    s.innerToOuter = p.Optimize_InnerToOuter;
    s.byDirection = p.Optimize_ByDirection;
    s.reduceTravel = p.Optimize_ReduceTravel;
    s.hideBacklash = p.Optimize_HideBacklash;
    s.reduceDirChanges = p.Optimize_ReduceDirChanges;
    s.optimalEntryPoint = p.Optimize_OptimalEntryPoint;
    s.chooseCorners = p.Optimize_ChooseCorners;
    s.allowReverse = p.Optimize_AllowReverse;
    s.removeOverlaps = p.Optimize_RemoveOverlaps;
    s.overlapDist = p.Optimize_OverlapDist;
    return s;
}

} // namespace

OptimizationSettingsDialog2::OptimizationSettingsDialog2(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OptimizationSettingsDialog2>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QString boxes = StartupConstants::BaseStyleSheet();
    // The check boxes exist only after setupUi, so the search has to come after it.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setStyleSheet(boxes);
    LoadFromDocument();
}

// Defined here because deleting `ui` needs the complete Ui type, which comes from the ui_ header
// included above.
OptimizationSettingsDialog2::~OptimizationSettingsDialog2() = default;

void OptimizationSettingsDialog2::ClearOrder()
{
    order.clear();
    ui->lwOpts->clear();
}

void OptimizationSettingsDialog2::AddOrderItem(int kind)
{
    // Indexed by the kind's value: 0 group, 1 layer, 2 priority. QT_TR_NOOP only marks the texts
    // for translation; tr() looks them up when the row is made.
    static const char* const texts[] = {QT_TR_NOOP("Order by Group"), QT_TR_NOOP("Order by Layer"),
                                        QT_TR_NOOP("Order by Priority")};
    if (kind < 0 || kind > 2)
        return;
    auto* item = new QListWidgetItem(tr(texts[kind]), ui->lwOpts);
    item->setData(Qt::UserRole, kind);
}

void OptimizationSettingsDialog2::LoadFrom(const OptimizeSettings& s)
{
    ClearOrder();
    // Turns ranks into a sequence: the field with rank 0 comes first, and a rank outside 0 to 2
    // leaves its kind out. With byPriority 0, byLayer 1 and byGroup -1 the list becomes Priority,
    // Layer. Equal ranks fall in the order Layer, Group, Priority.
    for (int k = 0; k < 3; ++k) {
        if (s.byLayer == k)
            order.append(Layer);
        if (s.byGroup == k)
            order.append(Group);
        if (s.byPriority == k)
            order.append(Priority);
    }
    for (int kind : order)
        AddOrderItem(kind);

    ui->cbInnerToOuter->setChecked(s.innerToOuter);
    ui->cbByDirection->setChecked(s.byDirection);
    ui->cbReduceTravel->setChecked(s.reduceTravel);
    ui->cbReduceDirectionChanges->setChecked(s.reduceDirChanges);
    ui->cbChooseBestStart->setChecked(s.optimalEntryPoint);
    ui->cbChooseCorners->setChecked(s.chooseCorners);
    ui->cbChooseBestDirection->setChecked(s.allowReverse);
    ui->cbRemoveOverlaps->setChecked(s.removeOverlaps);
    ui->sbOverlapDist->setValue(s.overlapDist);

    // Set directly because setChecked emits stateChanged only when the state really changes, so
    // the handlers can't be relied on here.
    ui->cbChooseCorners->setEnabled(s.optimalEntryPoint);
    // Same numbering as in StoreInto: 0 top down, 1 bottom up, 2 left to right, 3 right to left. A
    // value outside this range leaves the current radio button as it is.
    QRadioButton* directions[] = {ui->rbTopDown, ui->rbBottomUp, ui->rbLeftToRight, ui->rbRightToLeft};
    if (s.whichDirection >= 0 && s.whichDirection < 4)
        directions[s.whichDirection]->setChecked(true);
    for (QRadioButton* b : directions)
        b->setEnabled(s.byDirection);
    ui->lblOverlapDist->setEnabled(s.removeOverlaps);
    ui->sbOverlapDist->setEnabled(s.removeOverlaps);

    // Set last so that its handler has the final word. Its state may not
    // change (no signal then), so its rule is applied here either way:
    // ticked fixes the four boxes on; unticked leaves them free, corners
    // still following the best start.
    ui->cbHideBacklash->setChecked(s.hideBacklash);
    if (s.hideBacklash) {
        on_cbHideBacklash_stateChanged(Qt::Checked);
    } else {
        ui->cbReduceTravel->setEnabled(true);
        ui->cbChooseBestStart->setEnabled(true);
        ui->cbChooseBestDirection->setEnabled(true);
        // Needed after unticking: the handler has just enabled all four boxes, the corners box
        // too, even when the best start is off.
        ui->cbChooseCorners->setEnabled(ui->cbChooseBestStart->isChecked());
    }
}

void OptimizationSettingsDialog2::LoadFromDocument()
{
    Document* doc = DialogDocument();
    LoadFrom(doc ? doc->optimizeSettings : OptimizeSettings());
}

int OptimizationSettingsDialog2::PositionOf(int kind) const
{
    // Gives -1 for a kind not in the list. That is stored as its rank, and LoadFrom skips it on
    // the next load.
    return order.indexOf(kind);
}

// Reads ticks whether or not a box is enabled, so choices fixed by backlash hiding are stored as
// on, and a direction is kept while its group is disabled. Fields this dialog doesn't show are
// left untouched.
void OptimizationSettingsDialog2::StoreInto(OptimizeSettings& s) const
{
    s.byLayer = PositionOf(Layer);
    s.byGroup = PositionOf(Group);
    s.byPriority = PositionOf(Priority);
    s.innerToOuter = ui->cbInnerToOuter->isChecked();
    s.byDirection = ui->cbByDirection->isChecked();
    s.reduceTravel = ui->cbReduceTravel->isChecked();
    s.hideBacklash = ui->cbHideBacklash->isChecked();
    s.reduceDirChanges = ui->cbReduceDirectionChanges->isChecked();
    s.optimalEntryPoint = ui->cbChooseBestStart->isChecked();
    s.chooseCorners = ui->cbChooseCorners->isChecked();
    s.allowReverse = ui->cbChooseBestDirection->isChecked();
    s.removeOverlaps = ui->cbRemoveOverlaps->isChecked();
    s.overlapDist = float(ui->sbOverlapDist->value());
    if (ui->rbTopDown->isChecked())
        s.whichDirection = 0;
    else if (ui->rbBottomUp->isChecked())
        s.whichDirection = 1;
    else if (ui->rbLeftToRight->isChecked())
        s.whichDirection = 2;
    else if (ui->rbRightToLeft->isChecked())
        s.whichDirection = 3;
}

// A kind not yet listed goes to the end; one already listed jumps to the top. From Layer, Group,
// pressing Group gives Group, Layer, and pressing Priority then gives Group, Layer, Priority.
void OptimizationSettingsDialog2::PushOrder(int kind)
{
    const int at = order.indexOf(kind);
    if (at < 0) {
        order.append(kind);
        AddOrderItem(kind);
        return;
    }
    order.move(at, 0);
    // takeItem hands the row over without deleting it, so the same item can be put back at the
    // top.
    QListWidgetItem* item = ui->lwOpts->takeItem(at);
    ui->lwOpts->insertItem(0, item);
}

void OptimizationSettingsDialog2::on_OptimizationSettingsDialog2_accepted()
{
    Document* doc = DialogDocument();
    if (!doc)
        return;
    // Copied first because StoreInto writes straight into the document's block. Accepting without
    // a change then sends no event.
    const OptimizeSettings before = doc->optimizeSettings;
    StoreInto(doc->optimizeSettings);
    if (!SameCutOrderFields(before, doc->optimizeSettings))
        SendLaserEvent(LaserEventId::DocumentModified);
}

void OptimizationSettingsDialog2::on_pbOrderByGroup_clicked() { PushOrder(Group); }
void OptimizationSettingsDialog2::on_pbOrderByLayer_clicked() { PushOrder(Layer); }
void OptimizationSettingsDialog2::on_pbOrderByPriority_clicked() { PushOrder(Priority); }

void OptimizationSettingsDialog2::on_pbRemove_clicked()
{
    const int row = ui->lwOpts->currentRow();
    // The current row is -1 when none is selected.
    if (row < 0 || row >= order.size())
        return;
    // A taken item no longer belongs to the list widget, so it has to be deleted here.
    delete ui->lwOpts->takeItem(row);
    order.removeAt(row);
}

void OptimizationSettingsDialog2::on_cbByDirection_stateChanged(int state)
{
    const bool on = state != Qt::Unchecked;
    for (QRadioButton* b : {ui->rbTopDown, ui->rbBottomUp, ui->rbLeftToRight, ui->rbRightToLeft})
        b->setEnabled(on);
}

void OptimizationSettingsDialog2::on_cbChooseBestStart_stateChanged(int state)
{
    ui->cbChooseCorners->setEnabled(state != Qt::Unchecked);
}

void OptimizationSettingsDialog2::on_cbHideBacklash_stateChanged(int state)
{
    // Hiding backlash needs every cut entered the same way, so the travel
    // and entry-point choices are fixed on while it is ticked.
    const bool on = state != Qt::Unchecked;
    // The best start must come before the corners: ticking it can run its own handler, which
    // enables the corners box, and the later pass disables that again. Unticking only frees the
    // boxes; they stay ticked, and their earlier states are not restored.
    for (QCheckBox* b : {ui->cbReduceTravel, ui->cbChooseBestStart, ui->cbChooseCorners, ui->cbChooseBestDirection}) {
        if (on)
            b->setChecked(true);
        b->setEnabled(!on);
    }
}

void OptimizationSettingsDialog2::on_cbRemoveOverlaps_stateChanged(int state)
{
    const bool on = state != Qt::Unchecked;
    ui->lblOverlapDist->setEnabled(on);
    ui->sbOverlapDist->setEnabled(on);
}

void OptimizationSettingsDialog2::on_pbSetAsDefaults_clicked()
{
    Preferences* p = DialogPreferences();
    if (!p)
        return;
    // Seeded with the current defaults so that the direction keeps its old value if no radio
    // button is checked. StoreInto overwrites the other edited fields.
    OptimizeSettings s = OrderFromDefaults(*p);
    StoreInto(s);
    p->Optimize_ByLayer = s.byLayer;
    p->Optimize_ByGroup = s.byGroup;
    p->Optimize_ByPriority = s.byPriority;
    p->Optimize_WhichDirection = s.whichDirection;
    p->Optimize_InnerToOuter = s.innerToOuter;
    p->Optimize_ByDirection = s.byDirection;
    p->Optimize_ReduceTravel = s.reduceTravel;
    p->Optimize_HideBacklash = s.hideBacklash;
    p->Optimize_ReduceDirChanges = s.reduceDirChanges;
    p->Optimize_OptimalEntryPoint = s.optimalEntryPoint;
    p->Optimize_ChooseCorners = s.chooseCorners;
    p->Optimize_AllowReverse = s.allowReverse;
    p->Optimize_RemoveOverlaps = s.removeOverlaps;
    p->Optimize_OverlapDist = s.overlapDist;
}

void OptimizationSettingsDialog2::on_pbResetToDefaults_clicked()
{
    const Preferences* p = DialogPreferences();
    // Holding Shift asks for the factory values even when preferences exist. Either way only the
    // widgets change until the dialog is accepted.
    if ((InputModifiers::Query() & Qt::ShiftModifier) || !p) {
        // The factory values: a fresh block holds them.
        LoadFrom(OptimizeSettings());
        // Selects top down whatever direction the fresh block holds.
        ui->rbTopDown->setChecked(true);
    } else {
        LoadFrom(OrderFromDefaults(*p));
    }
}

void OptimizationSettingsDialog2::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        const Preferences* p = DialogPreferences();
        // Without preferences, a temporary default-built object supplies the site.
        const QString site = p ? p->DocumentationSite : Preferences().DocumentationSite;
        OpenUrl(DocumentationPage(site, QStringLiteral("UI/OptimizationSettings/index.html")));
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, such as Escape to reject.
    QDialog::keyPressEvent(event);
}
