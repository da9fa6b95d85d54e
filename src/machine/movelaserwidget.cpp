#include "machine/movelaserwidget.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/displayunits.h"
#include "machine/core_machinecontrol.h"
#include "services/preferences.h"

namespace {
QDoubleSpinBox* NumberBox(const char* name, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

QPushButton* JogPushButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

void SetIfDifferent(QDoubleSpinBox* box, double value)
{
    if (std::fabs(box->value() - value) > 1e-6)
        box->setValue(value);
}
} // namespace

MoveLaserWidget::MoveLaserWidget(QWidget* parent) : QDockWidget(tr("Move"), parent)
{
    setObjectName(QStringLiteral("MoveLaserWidget"));
    auto* contents = new QWidget(this);
    swPanes = new QStackedWidget(contents);
    swPanes->setObjectName(QStringLiteral("swPanes"));
    auto* movePage = new QWidget(swPanes);
    auto* adjustPage = new QWidget(swPanes);
    swPanes->addWidget(movePage);
    swPanes->addWidget(adjustPage);

    pbJogYPos = JogPushButton("pbJogYPos", QStringLiteral("\u2191"), movePage);
    pbJogXNeg = JogPushButton("pbJogXNeg", QStringLiteral("\u2190"), movePage);
    pbHomeXY = JogPushButton("pbHomeXY", QStringLiteral("\u2302"), movePage);
    pbJogXPos = JogPushButton("pbJogXPos", QStringLiteral("\u2192"), movePage);
    pbJogYNeg = JogPushButton("pbJogYNeg", QStringLiteral("\u2193"), movePage);
    pbJogZPos = JogPushButton("pbJogZPos", QStringLiteral("Z+"), movePage);
    pbJogZNeg = JogPushButton("pbJogZNeg", QStringLiteral("Z-"), movePage);
    pbJogAPos = JogPushButton("pbJogAPos", QStringLiteral("A+"), movePage);
    pbJogANeg = JogPushButton("pbJogANeg", QStringLiteral("A-"), movePage);
    // Z and A jog only on machines that have those axes; the device-dependent
    // controls show them.
    for (QPushButton* b : {pbJogZPos, pbJogZNeg, pbJogAPos, pbJogANeg})
        b->setVisible(false);

    auto* jogGrid = new QGridLayout;
    jogGrid->addWidget(pbJogYPos, 0, 1);
    jogGrid->addWidget(pbJogXNeg, 1, 0);
    jogGrid->addWidget(pbHomeXY, 1, 1);
    jogGrid->addWidget(pbJogXPos, 1, 2);
    jogGrid->addWidget(pbJogYNeg, 2, 1);
    jogGrid->addWidget(pbJogZPos, 0, 3);
    jogGrid->addWidget(pbJogZNeg, 2, 3);
    jogGrid->addWidget(pbJogAPos, 0, 4);
    jogGrid->addWidget(pbJogANeg, 2, 4);

    sbJogSpeed = NumberBox("sbJogSpeed", movePage);
    sbJogZSpeed = NumberBox("sbJogZSpeed", movePage);
    sbJogDistance = NumberBox("sbJogDistance", movePage);
    sbXCoord = NumberBox("sbXCoord", movePage);
    sbYCoord = NumberBox("sbYCoord", movePage);
    sbXCoord->setRange(-100000, 100000);
    sbYCoord->setRange(-100000, 100000);
    lbSpeedUnit = new QLabel(movePage);
    lbSpeedUnit->setObjectName(QStringLiteral("lbSpeedUnit"));
    lbZSpeedUnit = new QLabel(movePage);
    lbZSpeedUnit->setObjectName(QStringLiteral("lbZSpeedUnit"));
    lbDistUnit = new QLabel(movePage);
    lbDistUnit->setObjectName(QStringLiteral("lbDistUnit"));
    lbSpeed = new QLabel(movePage);
    lbZSpeed = new QLabel(movePage);
    lbDistance = new QLabel(movePage);
    for (QLabel* l : {lbSpeed, lbZSpeed, lbDistance})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The Z speed matters only where Z jogs.
    for (QWidget* w : {static_cast<QWidget*>(lbZSpeed), static_cast<QWidget*>(sbJogZSpeed),
                       static_cast<QWidget*>(lbZSpeedUnit)})
        w->setVisible(false);
    // The go-to position waits for the device-dependent controls.
    sbXCoord->setVisible(false);
    sbYCoord->setVisible(false);

    auto* values = new QGridLayout;
    values->addWidget(lbSpeed, 0, 0);
    values->addWidget(sbJogSpeed, 0, 1);
    values->addWidget(lbSpeedUnit, 0, 2);
    values->addWidget(lbZSpeed, 1, 0);
    values->addWidget(sbJogZSpeed, 1, 1);
    values->addWidget(lbZSpeedUnit, 1, 2);
    values->addWidget(lbDistance, 2, 0);
    values->addWidget(sbJogDistance, 2, 1);
    values->addWidget(lbDistUnit, 2, 2);

    origin_ = new QPushButton(movePage);
    origin_->setObjectName(QStringLiteral("pbGoToOrigin"));

    auto* pageLayout = new QVBoxLayout(movePage);
    pageLayout->addLayout(jogGrid);
    pageLayout->addLayout(values);
    pageLayout->addWidget(origin_);
    pageLayout->addStretch(1);

    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(swPanes);
    setWidget(contents);

    for (QDoubleSpinBox* box : {sbJogSpeed, sbJogZSpeed, sbJogDistance})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, box] { StoreJogValue(box); });
    connect(sbXCoord, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!changing_)
            gotoX_ = float(v / CurrentDisplayUnits().distanceFactor);
    });
    connect(sbYCoord, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (!changing_)
            gotoY_ = float(v / CurrentDisplayUnits().distanceFactor);
    });

    RetranslateUi();
    UpdateUnits();
    SetMachineConnected(false);
}

QPushButton* MoveLaserWidget::JogButton(int dx, int dy) const
{
    if (dx == 0 && dy == 0)
        return pbHomeXY;
    if (dy == 0)
        return dx < 0 ? pbJogXNeg : pbJogXPos;
    if (dx == 0)
        return dy < 0 ? pbJogYNeg : pbJogYPos;
    return nullptr;
}

void MoveLaserWidget::ConnectTo(Core_MachineControl* control)
{
    struct Jog {
        QPushButton* button;
        int dx, dy;
    };
    for (const Jog& j : {Jog{pbJogXNeg, -1, 0}, Jog{pbJogXPos, 1, 0}, Jog{pbJogYNeg, 0, -1}, Jog{pbJogYPos, 0, 1}})
        connect(j.button, &QPushButton::clicked, control, [control, j] { control->JogStep(j.dx, j.dy); });
    connect(pbHomeXY, &QPushButton::clicked, control, &Core_MachineControl::Home);
    connect(origin_, &QPushButton::clicked, control, &Core_MachineControl::GoToUserOrigin);
}

void MoveLaserWidget::SetMachineConnected(bool connected)
{
    const QString tip = connected ? QString() : tr("No machine connected");
    for (QPushButton* b : {pbJogXNeg, pbJogXPos, pbJogYNeg, pbJogYPos, pbJogZNeg, pbJogZPos, pbJogANeg, pbJogAPos,
                           pbHomeXY, origin_}) {
        b->setEnabled(connected);
        if (b != pbHomeXY && b != origin_)
            b->setToolTip(tip);
    }
    origin_->setToolTip(connected ? tr("Send the laser to the User Origin") : tip);
}

void MoveLaserWidget::SetJogButtonIconSize(const QSize& size)
{
    const QSize fixed(size.width() + 8, size.height() + 6);
    for (QPushButton* b : {pbJogXNeg, pbJogXPos, pbJogYNeg, pbJogYPos, pbJogZNeg, pbJogZPos, pbJogANeg, pbJogAPos,
                           pbHomeXY}) {
        b->setIconSize(size);
        b->setFixedSize(fixed);
    }
}

void MoveLaserWidget::UpdateUnits()
{
    changing_ = true;
    SetupSpeedSpinBox(sbJogSpeed, 0.1f, 1000.0f, 0.8333f, 1);
    SetupSpeedSpinBox(sbJogZSpeed, 0.1f, 100.0f, 0.8333f, 1);
    SetupDistanceSpinBox(sbJogDistance, 0.0f, 10000.0f, 10.0f, 2);
    for (QDoubleSpinBox* box : {sbXCoord, sbYCoord})
        box->setDecimals(CurrentDisplayUnits().mode > 1 ? 3 : 2);
    changing_ = false;
    const DisplayUnits& units = CurrentDisplayUnits();
    lbDistUnit->setText(units.distanceLabel);
    lbSpeedUnit->setText(units.speedLabel);
    lbZSpeedUnit->setText(units.speedLabel);
    LoadJogSettings();
}

void MoveLaserWidget::LoadJogSettings()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    Preferences* prefs = CurrentPreferences();
    changing_ = true;
    if (prefs) {
        SetIfDifferent(sbJogSpeed, units.speedFactor * prefs->MoveJogSpeed);
        SetIfDifferent(sbJogZSpeed, units.speedFactor * prefs->MoveJogZSpeed);
        SetIfDifferent(sbJogDistance, units.distanceFactor * prefs->MoveJogDistance);
    }
    SetIfDifferent(sbXCoord, units.distanceFactor * gotoX_);
    SetIfDifferent(sbYCoord, units.distanceFactor * gotoY_);
    changing_ = false;
}

void MoveLaserWidget::StoreJogValue(QDoubleSpinBox* box)
{
    Preferences* prefs = CurrentPreferences();
    if (changing_ || !prefs)
        return;
    const DisplayUnits& units = CurrentDisplayUnits();
    if (box == sbJogSpeed)
        prefs->MoveJogSpeed = float(box->value() / units.speedFactor);
    else if (box == sbJogZSpeed)
        prefs->MoveJogZSpeed = float(box->value() / units.speedFactor);
    else if (box == sbJogDistance)
        prefs->MoveJogDistance = float(box->value() / units.distanceFactor);
}

void MoveLaserWidget::SetGotoPosition(float x, float y)
{
    gotoX_ = x;
    gotoY_ = y;
    LoadJogSettings();
}

void MoveLaserWidget::ResetAdjustments()
{
    if (!liveAdjust_)
        return;
    swPanes->setCurrentIndex(0);
    liveAdjust_ = false;
    speedOverride_ = 100;
    powerOverride_ = 100;
}

void MoveLaserWidget::RetranslateUi()
{
    setWindowTitle(tr("Move"));
    lbSpeed->setText(tr("Speed"));
    lbZSpeed->setText(tr("Z Speed"));
    lbDistance->setText(tr("Distance"));
    pbHomeXY->setToolTip(tr("Home the laser in X / Y"));
    origin_->setText(tr("Go to Origin"));
}

void MoveLaserWidget::ShowMovePage()
{
    if (swPanes->currentIndex() != 0)
        swPanes->setCurrentIndex(0);
}

void MoveLaserWidget::ShowOverridePage()
{
    if (swPanes->currentIndex() != 1)
        swPanes->setCurrentIndex(1);
}

int MoveLaserWidget::CurrentPage() const { return swPanes->currentIndex(); }
