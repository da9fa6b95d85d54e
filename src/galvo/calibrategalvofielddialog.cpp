/*
 * Lets the user pick a new nominal field and scales both galvo factors along with it. Prepare
 * stores the starting values and the upper limit, each edit of the new-field box recomputes the
 * scales from those starting values, and UpdateControls writes the results back to the boxes.
 */
#include "galvo/calibrategalvofielddialog.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "foundation/displayunits.h"
#include "ui_calibrategalvofielddialog.h"

CalibrateGalvoFieldDialog::CalibrateGalvoFieldDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CalibrateGalvoFieldDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
CalibrateGalvoFieldDialog::~CalibrateGalvoFieldDialog() = default;

void CalibrateGalvoFieldDialog::Prepare(float field, float g1, float g2)
{
    currentField = newField = field;
    g1ScaleStart = g1Scale = g1;
    g2ScaleStart = g2Scale = g2;

    const QString suffix = CurrentDisplayUnits().distanceLabel;
    for (QDoubleSpinBox* box : {ui->sbCurrentField, ui->sbNewField}) {
        SetupDistanceSpinBox(box, 10, 15000, 10, 2);
        box->setSuffix(suffix);
    }

    const float larger = g2 > g1 ? g2 : g1;
    // A scale that is not a positive number has no field at which it
    // reaches 100 %: keep the field as it is rather than offer an absurd one.
    const bool usable = std::isfinite(g1) && std::isfinite(g2) && g1 > 0 && g2 > 0;
    // Field 110 with scales 0.5 and 0.8 gives 110 / 0.8 = 137.5, where the second scale reaches
    // 1.0.
    maximumField = usable ? field * (1.0f / larger) : field;
    ui->sbMaximumField->setValue(double(maximumField));
    {
        const QSignalBlocker block(ui->sbNewField);
        // The maximum goes first, or the old one could cut the value.
        ui->sbNewField->setMaximum(double(maximumField));
        ui->sbNewField->setValue(double(field));
    }
    ui->sbCurrentField->setValue(double(currentField));
    ui->sbG1Scale->setValue(double(g1Scale) * 100.0);
    ui->sbG2Scale->setValue(double(g2Scale) * 100.0);
}

void CalibrateGalvoFieldDialog::UpdateControls()
{
    {
        const QSignalBlocker block(ui->sbNewField);
        ui->sbNewField->setValue(double(newField));
    }
    ui->sbCurrentField->setValue(double(currentField));
    ui->sbG1Scale->setValue(double(g1Scale) * 100.0);
    ui->sbG2Scale->setValue(double(g2Scale) * 100.0);
}

void CalibrateGalvoFieldDialog::on_sbNewField_valueChanged(double value)
{
    newField = float(value);
    if (newField > maximumField)
        newField = maximumField;
    // Tested last, so 1 wins even over a smaller maximum.
    if (newField < 1)
        newField = 1;
    if (currentField > 0) {
        // Uses the starting scales, not the current ones, so repeated edits do not compound: from
        // 110 to 137.5, 0.5 becomes 0.625.
        g1Scale = newField / currentField * g1ScaleStart;
        g2Scale = newField / currentField * g2ScaleStart;
    }
    UpdateControls();
}
