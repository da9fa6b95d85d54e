/*
 * Shows a live offset of the selected shapes by placing temporary shapes in the document. A change
 * of distance, direction, corners or the outer-only box leads to Preview, which removes the old
 * shapes, sets up the engine from the form and adds the new result. The document owns those
 * shapes, and the dialog keeps plain pointers to find them again. The busy flag holds Preview off
 * while the form is being filled and while a preview is already running.
 */
#include "editing/offsetdialog.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "foundation/widgets/qnumentry.h"
#include "geometry/offsetengine.h"
#include "services/preferences.h"
#include "ui_offsetdialog.h"

OffsetDialog::OffsetDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::OffsetDialog>()), engine(std::make_unique<OffsetEngine>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // One range for each unit index: 0 is the millimetres that DistanceInMm asks for, 1 is chosen
    // below when the display mode is above 1.
    ui->sbDistance->SetRange(0.0f, 1000.0f, 1.0f, 2, 0);
    ui->sbDistance->SetRange(0.0f, 40.0f, 0.0625f, 4, 1);

    const Preferences* prefs = AppState::Current()->preferences.get();
    const Preferences defaults;
    const Preferences& p = prefs ? *prefs : defaults;
    // The array order has to match the codes that Direction and CornerStyle return, since those
    // are what StoreSettings saves. An out-of-range value is pulled to the nearest end: 7 selects
    // the last button.
    QRadioButton* directions[] = {ui->rbOutward, ui->rbInward, ui->rbBoth};
    QRadioButton* corners[] = {ui->rbRoundCorner, ui->rbSquareCorner, ui->rbMiteredCorner};
    directions[qBound(0, p.OffsetDirection, 2)]->setChecked(true);
    corners[qBound(0, p.OffsetCorners, 2)]->setChecked(true);
    ui->cbOuterOnly->setChecked(p.OffsetOuterOnly);
    ui->cbSelectResult->setChecked(p.OffsetSelectOutput);
    ui->cbDeleteOriginal->setChecked(p.OffsetDeleteOriginals);
    ui->cbOptimize->setChecked(p.OffsetOptimizeOutput);

    ui->sbDistance->SetUnits(CurrentDisplayUnits().mode > 1 ? 1 : 0);
    // The preference is held in unit 0, whatever unit the field shows.
    ui->sbDistance->SetValueInUnits(p.OffsetDistance, 0);

    // busy starts out true, so text changes raised while the form was being filled did not start a
    // preview. The first one runs from the event loop, and the timer is dropped if the dialog is
    // destroyed before it fires.
    busy = false;
    QTimer::singleShot(10, this, &OffsetDialog::Preview);
}

OffsetDialog::~OffsetDialog()
{
    // However the dialog ends, its temporary shapes must not stay in the design.
    ClearPreview();
}

float OffsetDialog::DistanceInMm(bool rewrite) const
{
    return ui->sbDistance->GetValueInUnits(0, rewrite);
}

int OffsetDialog::Direction() const
{
    return ui->rbInward->isChecked() ? 1 : ui->rbBoth->isChecked() ? 2 : 0;
}

int OffsetDialog::CornerStyle() const
{
    return ui->rbSquareCorner->isChecked() ? 1 : ui->rbMiteredCorner->isChecked() ? 2 : 0;
}

void OffsetDialog::Preview()
{
    if (busy)
        return;
    busy = true;
    ClearPreview();
    AppState* app = AppState::Current();
    const float d = DistanceInMm(true);
    engine->distance = ui->rbInward->isChecked() ? -d : d;
    lastBoth = ui->rbBoth->isChecked();
    engine->cornerStyle = CornerStyle();
    // The shapes are taken from the selection once and then kept, so later previews start from the
    // same inputs even if the selection changes. While the list is empty, each call tries again.
    if (engine->inputs.isEmpty() && app->selection)
        engine->inputs = app->selection->GetSelectionList().Shapes();
    engine->outerOnly = ui->cbOuterOnly->isChecked();
    if (app->document && !engine->inputs.isEmpty()) {
        engine->Compute(true, 0);
        if (engine->result) {
            // The pointer has to be read before the move, which leaves engine->result empty.
            firstPreview = engine->result.get();
            app->document->AddShape(std::move(engine->result), true);
        }
        if (lastBoth) {
            // With a distance of 5, Both computes +5 first and -5 here. The engine is left with
            // the negative value, so on_sbDistance_editingFinished does not see a match for Both
            // either.
            engine->distance = -engine->distance;
            engine->Compute(true, 0);
            if (engine->result) {
                secondPreview = engine->result.get();
                app->document->AddShape(std::move(engine->result), true);
            }
        }
    }
    busy = false;
    // Sent even when no shape was added, because the old preview may have been removed.
    SendLaserEvent(LaserEventId::Redraw);
}

void OffsetDialog::ClearPreview()
{
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    for (Shape** shape : {&firstPreview, &secondPreview}) {
        // A shape the document no longer holds is not touched, only forgotten. Otherwise
        // RemoveShape hands back ownership, and the shape is deleted as the unique_ptr goes out of
        // scope.
        if (*shape && doc && doc->ContainsShape(*shape))
            std::unique_ptr<Shape> gone = doc->RemoveShape(*shape, true);
        *shape = nullptr;
    }
}

void OffsetDialog::StoreSettings()
{
    ClearPreview();
    Preferences* prefs = AppState::Current()->preferences.get();
    if (!prefs)
        return;
    prefs->OffsetDistance = DistanceInMm(false);
    prefs->OffsetDirection = Direction();
    prefs->OffsetCorners = CornerStyle();
    prefs->OffsetOuterOnly = ui->cbOuterOnly->isChecked();
    // This option and the two after it have no slot that calls Preview; they are only stored.
    prefs->OffsetSelectOutput = ui->cbSelectResult->isChecked();
    prefs->OffsetDeleteOriginals = ui->cbDeleteOriginal->isChecked();
    prefs->OffsetOptimizeOutput = ui->cbOptimize->isChecked();
}

void OffsetDialog::on_sbDistance_textChanged(QString) { Preview(); }

void OffsetDialog::on_sbDistance_editingFinished()
{
    // The engine's distance carries the direction's sign: an inward offset
    // is always computed again.
    if (busy || std::fabs(DistanceInMm(false) - engine->distance) < 1e-4f)
        return;
    Preview();
}

// clicked comes from the user and not from setChecked, so filling the form in the constructor does
// not reach these slots.
void OffsetDialog::on_rbOutward_clicked() { Preview(); }
void OffsetDialog::on_rbInward_clicked() { Preview(); }
void OffsetDialog::on_rbBoth_clicked() { Preview(); }
void OffsetDialog::on_rbRoundCorner_clicked() { Preview(); }
void OffsetDialog::on_rbSquareCorner_clicked() { Preview(); }
void OffsetDialog::on_rbMiteredCorner_clicked() { Preview(); }
void OffsetDialog::on_cbOuterOnly_clicked() { Preview(); }
