/*
 * Keeps a live preview of the radial array in the document. The first showing with a selection
 * captures the sources and fills the form. From then on, a change that alters the result removes
 * the old copies, hands the form values to the generator and adds the new copies. The filling flag
 * is shared by the slots and is raised while code writes to controls, so that one change leads to
 * one rebuild. Copies nobody has taken out are removed by the destructor at the latest.
 */
#include "editing/radialarraydialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSpinBox>

#include "document/document.h"
#include "document/gridarray.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "services/preferences.h"
#include "ui_radialarraydialog.h"

RadialArrayDialog::RadialArrayDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::RadialArrayDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    RebuildPreview();
}

RadialArrayDialog::~RadialArrayDialog()
{
    RemovePreview();
}

void RadialArrayDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!radial.sources.isEmpty())
        return; // shown again after being hidden: the sources stay
    AppState* app = AppState::Current();
    if (!app->selection)
        return;
    const ShapeList& selection = app->selection->GetSelectionList();
    // Captured once; later selection changes do not alter what is copied.
    radial.sources = selection.Shapes();
    if (radial.sources.isEmpty())
        return;
    // The array centre starts as the middle of the box around all sources, not as a remembered
    // value.
    Rect2 bounds = radial.sources.first()->GetBounds();
    for (Shape* s : qAsConst(radial.sources))
        bounds.IncludeRect(s->GetBounds());
    const Point2 centre = bounds.Center();
    const Preferences* prefs = app->preferences.get();
    const Preferences defaults;
    const Preferences& p = prefs ? *prefs : defaults;
    // Without this, each setValue below would rebuild the preview from a half-filled form.
    filling = true;
    ui->sbStart->setValue(p.RadialArral_Start);
    ui->sbCopies->setValue(p.RadialArray_NumCopies);
    ui->cbRotateObjects->setChecked(p.RadialArray_RotateCopies);
    ui->cbUseLastSelected->setChecked(p.RadialArray_UseLastAsCenter);
    ui->cbSelectResults->setChecked(p.RadialArray_SelectResults);
    ui->cbGroupResults->setChecked(p.RadialArray_GroupResults);
    ui->sbCenterX->setValue(centre.x);
    ui->sbCenterY->setValue(centre.y);
    filling = false;
    // Setting End couples Step to it and builds the preview.
    const double end = p.RadialArral_End;
    // A spin box signals only a real change. If End already shows the stored value, the slot is
    // called by hand, or Step and the preview would not be brought up to date.
    if (ui->sbEnd->value() == end)
        on_sbEnd_valueChanged(end);
    else
        ui->sbEnd->setValue(end);
}

void RadialArrayDialog::RemovePreview()
{
    std::vector<std::unique_ptr<Shape>> copies = TakePreviewCopies();
    GridArray::DiscardCopies(copies);
}

// Ownership passes to the caller. A copy the document no longer holds, or whose document is gone,
// is skipped; its pointer is dropped without being followed.
std::vector<std::unique_ptr<Shape>> RadialArrayDialog::TakePreviewCopies()
{
    std::vector<std::unique_ptr<Shape>> out;
    Document* doc = AppState::Current() ? AppState::Current()->document.get() : nullptr;
    for (Shape* copy : qAsConst(previewCopies))
        if (doc && doc->ContainsShape(copy))
            out.push_back(doc->RemoveShape(copy, true));
    previewCopies.clear();
    return out;
}

void RadialArrayDialog::RebuildPreview()
{
    if (filling)
        return;
    // Old copies go first, even when there are no sources, so two generations never stand
    // together.
    RemovePreview();
    if (radial.sources.isEmpty())
        return;
    radial.startAngle = float(ui->sbStart->value());
    radial.endAngle = float(ui->sbEnd->value());
    radial.count = ui->sbCopies->value();
    radial.centre = Point2(float(ui->sbCenterX->value()), float(ui->sbCenterY->value()));
    radial.rotateCopies = ui->cbRotateObjects->isChecked();
    radial.useLastAsCenter = ui->cbUseLastSelected->isChecked();
    radial.incVariableText = ui->cbIncVariableText->isChecked();
    radial.incAmount = ui->sbIncrementBy->value();
    radial.GenerateCopies();
    std::vector<std::unique_ptr<Shape>> copies = radial.TakeCopies();
    Document* doc = AppState::Current()->document.get();
    for (std::unique_ptr<Shape>& copy : copies) {
        if (!doc)
            break;
        // The pointer is noted before the move, because the unique_ptr is empty afterwards.
        previewCopies.append(copy.get());
        doc->AddShape(std::move(copy), true);
    }
    GridArray::DiscardCopies(copies); // none left unless there is no document
    SendLaserEvent(LaserEventId::Redraw);
}

// Stores the form for the next showing and leaves the copies standing, so whoever keeps them must
// take them before the dialog is destroyed. The centre and the variable text settings are not
// stored.
void RadialArrayDialog::accept()
{
    if (Preferences* prefs = AppState::Current()->preferences.get()) {
        prefs->RadialArral_Start = float(ui->sbStart->value());
        prefs->RadialArral_End = float(ui->sbEnd->value());
        prefs->RadialArray_NumCopies = ui->sbCopies->value();
        prefs->RadialArray_RotateCopies = ui->cbRotateObjects->isChecked();
        prefs->RadialArray_UseLastAsCenter = ui->cbUseLastSelected->isChecked();
        prefs->RadialArray_SelectResults = ui->cbSelectResults->isChecked();
        prefs->RadialArray_GroupResults = ui->cbGroupResults->isChecked();
    }
    PostLaserEvent(LaserEventId::DeviceChanged);
    QDialog::accept();
}

void RadialArrayDialog::on_buttonBox_rejected()
{
    RemovePreview();
}

// ---- form reactions: Step only serves to set End ----------------------------

void RadialArrayDialog::on_sbEnd_valueChanged(double value)
{
    if (filling)
        return;
    // Writing Step would otherwise trigger its slot, which writes End again.
    filling = true;
    // Start 0, End 360 and 12 copies give a Step of 30.
    ui->sbStep->setValue(double(float(float(value) - float(ui->sbStart->value())) / float(ui->sbCopies->value())));
    filling = false;
    RebuildPreview();
}

void RadialArrayDialog::on_sbStep_valueChanged(double value)
{
    if (filling)
        return;
    filling = true;
    // Start 10, Step 15 and 6 copies give an End of 100.
    ui->sbEnd->setValue(ui->sbStart->value() + value * ui->sbCopies->value());
    filling = false;
    RebuildPreview();
}

void RadialArrayDialog::on_sbCopies_valueChanged(int value)
{
    if (filling)
        return;
    filling = true;
    // A new count keeps End and adapts Step: over 0 to 360, going from 12 to 8 copies turns 30
    // into 45.
    ui->sbStep->setValue(double(float(ui->sbEnd->value() - ui->sbStart->value()) / float(value)));
    filling = false;
    RebuildPreview();
}

void RadialArrayDialog::on_sbStart_valueChanged(double) { RebuildPreview(); }
void RadialArrayDialog::on_sbCenterX_valueChanged(double) { RebuildPreview(); }
void RadialArrayDialog::on_sbCenterY_valueChanged(double) { RebuildPreview(); }
// The clicked signal comes only from the user, so the setChecked calls in showEvent do not reach
// this slot or the next.
void RadialArrayDialog::on_cbUseLastSelected_clicked(bool) { RebuildPreview(); }
void RadialArrayDialog::on_cbRotateObjects_clicked(bool) { RebuildPreview(); }
void RadialArrayDialog::on_cbIncVariableText_stateChanged(int) { RebuildPreview(); }
void RadialArrayDialog::on_sbIncrementBy_valueChanged(int) { RebuildPreview(); }
