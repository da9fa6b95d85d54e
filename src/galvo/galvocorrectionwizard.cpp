#include "galvo/galvocorrectionwizard.h"

#include <QAbstractButton>
#include <QSpinBox>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/pendingfeature.h"
#include "controller/protocol.h"
#include "ui_galvocorrectionwizard.h"

GalvoCorrectionWizard::GalvoCorrectionWizard(QWidget* parent)
    : QWizard(parent), ui(std::make_unique<Ui::GalvoCorrectionWizard>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setButtonText(QWizard::NextButton, tr("Next", "go to the next page"));
    // The marking and measuring pages are not here yet: the wizard stops at
    // its first page, and Next says why it cannot go on.
    setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::CancelButton});
    setOption(QWizard::HaveNextButtonOnLastPage, true);
    button(QWizard::NextButton)->setToolTip(PendingFeatureToolTip());

    float field = 300.0f;
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    if (protocol && protocol->GetDeviceProfile())
        field = protocol->GetDeviceProfile()->Width;
    // The boxes clamp what the device says; the sizes are what they show.
    ui->sbFieldSize->setValue(int(std::lround(field)));
    fieldSize = ui->sbFieldSize->value();
    ui->sbBoxSize->setValue(ProposedBoxSize(fieldSize));
    on_sbBoxSize_valueChanged(ui->sbBoxSize->value());
}

GalvoCorrectionWizard::~GalvoCorrectionWizard() = default;

int GalvoCorrectionWizard::ProposedBoxSize(int field)
{
    return 10 * int(std::lround(float(field) * 0.85f / 10.0f + 0.5f));
}

void GalvoCorrectionWizard::on_sbFieldSize_valueChanged(int value)
{
    fieldSize = value;
    ui->sbBoxSize->setValue(ProposedBoxSize(value));
}

void GalvoCorrectionWizard::on_sbBoxSize_valueChanged(int value)
{
    boxSize = value;
    const double percent = fieldSize > 0 ? double(boxSize) / double(fieldSize) * 100.0 : 0.0;
    ui->lblBoxPercent->setText(tr("%1% of field.  (About 85% to 90% is ideal)").arg(percent, 0, 'f', 1));
}
