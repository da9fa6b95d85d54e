#include "galvo/repeatmarking_galvo.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>

#include "foundation/widgets/pendingfeature.h"
#include "ui_repeatmarking_galvo.h"

RepeatMarking_Galvo::RepeatMarking_Galvo(QWidget* parent, Protocol* protocolIn, DeviceProfile* profileIn)
    : QDialog(parent), ui(std::make_unique<Ui::RepeatMarking_Galvo>()), protocol(protocolIn), profile(profileIn)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Every run, jog and set-up control drives the external axis or the job
    // sequence; none of them may look usable before that work exists.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control->parent() == ui->buttonBox || control == ui->buttonBox)
            continue;
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSpinBox*>(control))
            MarkPending(control);
    }
}

RepeatMarking_Galvo::~RepeatMarking_Galvo() = default;
