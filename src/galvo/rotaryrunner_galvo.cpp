#include "galvo/rotaryrunner_galvo.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

RotaryRunner_Galvo::RotaryRunner_Galvo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Rotary Marking"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Rotary marking on galvo machines is not available yet.\nNothing was marked."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void RotaryRunner_Galvo::Setup(Protocol* p, DeviceProfile* d, CutBuilder* b, const QList<Shape*>& s,
                               const Matrix2x3& t)
{
    protocol = p;
    device = d;
    plan = b;
    shapes = s;
    transform = t;
}
