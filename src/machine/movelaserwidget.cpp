#include "machine/movelaserwidget.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "machine/core_machinecontrol.h"

MoveLaserWidget::MoveLaserWidget(QWidget* parent) : QDockWidget(tr("Move"), parent)
{
    setObjectName(QStringLiteral("MoveLaserWidget"));
    auto* contents = new QWidget(this);
    auto* grid = new QGridLayout;
    static const char* const arrows[3][3] = {{"\u2196", "\u2191", "\u2197"},
                                             {"\u2190", "\u2302", "\u2192"},
                                             {"\u2199", "\u2193", "\u2198"}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            auto* b = new QPushButton(QString::fromUtf8(arrows[row][col]), contents);
            b->setMinimumSize(40, 32);
            grid->addWidget(b, row, col);
            jog_[row][col] = b;
        }
    }
    jog_[1][1]->setToolTip(tr("Home the laser in X / Y"));
    origin_ = new QPushButton(tr("Go to Origin"), contents);
    auto* layout = new QVBoxLayout(contents);
    layout->addLayout(grid);
    layout->addWidget(origin_);
    layout->addStretch(1);
    setWidget(contents);
    SetMachineConnected(false);
}

void MoveLaserWidget::ConnectTo(Core_MachineControl* control)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                connect(jog_[row][col], &QPushButton::clicked, control, &Core_MachineControl::Home);
            else
                connect(jog_[row][col], &QPushButton::clicked, control,
                        [control, col, row] { control->JogStep(col - 1, 1 - row); });
        }
    }
    connect(origin_, &QPushButton::clicked, control, &Core_MachineControl::GoToUserOrigin);
}

void MoveLaserWidget::SetMachineConnected(bool connected)
{
    for (auto& row : jog_)
        for (QPushButton* b : row)
            b->setEnabled(connected);
    origin_->setEnabled(connected);
    const QString tip = connected ? QString() : tr("No machine connected");
    for (auto& row : jog_)
        for (QPushButton* b : row)
            if (b != jog_[1][1])
                b->setToolTip(tip);
    origin_->setToolTip(connected ? tr("Send the laser to the User Origin") : tip);
}
