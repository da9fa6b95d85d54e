/*
 * Lays out a caption, a spin box and OK and Cancel buttons in code; the caller adjusts caption and
 * range through the accessors and reads the number from the spin box.
 */
#include "foundation/widgets/editgenericnumberdialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

EditGenericNumberDialog::EditGenericNumberDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EditGenericNumberDialog"));
    resize(328, 84);
    setWindowTitle(tr("Dialog"));

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    lblNumberLabel = new QLabel(tr("Label"), this);
    lblNumberLabel->setObjectName(QStringLiteral("lblNumberLabel"));
    lblNumberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sbValue = new QDoubleSpinBox(this);
    sbValue->setObjectName(QStringLiteral("sbValue"));
    // The spin box rounds to this precision, so 2.34 is held as 2.3.
    sbValue->setDecimals(1);
    row->addWidget(lblNumberLabel, 2);
    row->addWidget(sbValue, 1);
    row->addItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Index 2 is the spacer just added, giving the row stretch factors of 2, 1 and 1.
    row->setStretch(2, 1);
    column->addLayout(row);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    column->addWidget(buttonBox);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Set the range first: with 0 to 50 in force, 80 becomes 50, and widening the range later does not
// bring 80 back.
void EditGenericNumberDialog::SetValue(float value) { sbValue->setValue(double(value)); }
