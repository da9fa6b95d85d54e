// The galvo device settings' I/O pins, red dot, input status strip and
// simulation values.
#include "devices/devicesettingsdialog_galvo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesettingsdialog_galvo_form.h"
#include "devices/galvosettingfields.h"
#include "planning/simulatorsettings.h"

namespace {

// Each row ties a profile key to a widget's object name, a kind and a fallback. ShowRedDot loads
// through this table and AcceptPorts stores through it, so a row added here works in both
// directions. Where the profile has no value, the scales show 1 and the offsets and rest position
// 0.
const GalvoSettingField kRedDotFields[] = {
    {"RedDotOffsetX", "sbPointerOffsetX", GalvoSettingField::Number, 0},
    {"RedDotOffsetY", "sbPointerOffsetY", GalvoSettingField::Number, 0},
    {"RedDotScaleX", "sbPointerScaleX", GalvoSettingField::Number, 1},
    {"RedDotScaleY", "sbPointerScaleY", GalvoSettingField::Number, 1},
    {"RedDotRestX", "sbPointerRestX", GalvoSettingField::Number, 0},
    {"RedDotRestY", "sbPointerRestY", GalvoSettingField::Number, 0},
};

// For a Flag the fallback is a number in which anything but 0 means on, so StartMarkPulseMode
// starts checked and both red light flags start unchecked.
const GalvoSettingField kPortOptionFields[] = {
    {"StartMarkPulseMode", "cbStartMarkPulseMode", GalvoSettingField::Flag, 1},
    {"DoneMarkDuration", "sbDoneMarkDuration", GalvoSettingField::Integer, 50},
    {"RedLightAlways", "cbRedLightAlways", GalvoSettingField::Flag, 0},
    {"RedLightBlanking", "cbRedLightBlanking", GalvoSettingField::Flag, 0},
    {"RedLightJumpDelay", "sbRedLightDelay", GalvoSettingField::Integer, 100},
};

// The simulation keys and their boxes; the two factors are shown in percent.
struct SimField {
    const char* key;
    const char* widget;
    // A pointer to member lets one loop reach each float of a SimulatorSettings as sim.*member.
    float SimulatorSettings::*member;
    // The box shows the stored value times this, and storing divides by it, so it must not be 0. A
    // SpeedFactor of 0.8 shows as 80 and goes back as 0.8.
    double boxScale;
};
// Each widget name must be that of a QDoubleSpinBox in this dialog, because the loops use the
// lookup result at once.
const SimField kSimFields[] = {
    {"Sim_MaxSpeedX", "sbMaxSpeedX", &SimulatorSettings::MaxSpeedX, 1},
    {"Sim_MaxSpeedY", "sbMaxSpeedY", &SimulatorSettings::MaxSpeedY, 1},
    {"Sim_MaxAccelX", "sbAccelX", &SimulatorSettings::MaxAccelX, 1},
    {"Sim_MaxAccelY", "sbAccelY", &SimulatorSettings::MaxAccelY, 1},
    {"Sim_ScanAccelX", "sbScanAccelX", &SimulatorSettings::ScanAccelX, 1},
    {"Sim_ScanAccelY", "sbScanAccelY", &SimulatorSettings::ScanAccelY, 1},
    {"Sim_RapidSpeed", "sbRapidSpeed", &SimulatorSettings::RapidSpeed, 1},
    {"Sim_CornerTolerance", "sbCornerTolerance", &SimulatorSettings::CornerTolerance, 1},
    {"Sim_MinCornerSpeed", "sbCornerSpeed", &SimulatorSettings::MinCornerSpeed, 1},
    {"Sim_SpeedFactor", "sbCutSpeedScale", &SimulatorSettings::SpeedFactor, 100},
    {"Sim_GlobalFactor", "sbGlobalSpeedScale", &SimulatorSettings::GlobalFactor, 100},
};

// One cell for each input bit, counted from bit 0. It also sets the pixmap width: 16 cells of 14
// pixels make 224.
constexpr int kCellCount = 16;

} // namespace

// There is no separate accept step for these boxes; AcceptPorts writes them back together with the
// pins.
void DeviceSettingsDialog_Galvo::ShowRedDot()
{
    LoadGalvoFields(this, profile, kRedDotFields);
}

// Text, icon and checked state change together, because AcceptPorts later reads the polarity from
// isChecked(). Calling this while loading does not run the click slots, since setChecked() emits
// toggled() but not clicked().
void DeviceSettingsDialog_Galvo::SetPolarityButton(QPushButton* button, bool high)
{
    button->setText(high ? tr("High") : tr("Low"));
    button->setIcon(high ? highIcon : lowIcon);
    button->setChecked(high);
}

void DeviceSettingsDialog_Galvo::ShowPorts()
{
    // The second laser source row is read on its own, only where it exists.
    for (int i = 0; i < 8; ++i) {
        // The row's stem gives two profile keys, one ending in "PortBit" for the pin and one
        // ending in "BitHigh" for the polarity.
        const auto& row = Ui_DeviceSettingsDialog_Galvo::kPortRows[i];
        int pin = -1;
        profile->GetInt(QLatin1String(row.stem) + QLatin1String("PortBit"), pin);
        bool high = true;
        profile->GetBool(QLatin1String(row.stem) + QLatin1String("BitHigh"), high);
        auto* combo = findChild<QComboBox*>(QLatin1String(row.combo));
        // Combo entry 0 stands for pin -1, so pin n sits at index n + 1: pin 3 selects entry 4.
        // The bound keeps a pin beyond the list on the last entry.
        combo->setCurrentIndex(qBound(0, pin + 1, combo->count() - 1));
        SetPolarityButton(findChild<QPushButton*>(QLatin1String(row.button)), high);
    }
    LoadGalvoFields(this, profile, kPortOptionFields);
    // Both enabling rules follow the loaded pins, also when loading did not
    // change a combo's index (no change signal then).
    on_cbRedLightPort_currentIndexChanged(findChild<QComboBox*>(QStringLiteral("cbRedLightPort"))->currentIndex());
    on_cbDoneMarkPort_currentIndexChanged(findChild<QComboBox*>(QStringLiteral("cbDoneMarkPort"))->currentIndex());
}

void DeviceSettingsDialog_Galvo::ShowSecondLaserRow()
{
    // AcceptPorts makes the same test, so a row hidden here is not stored either.
    const bool second = protocol->SupportsSecondSource();
    form->lblChooseLaser2->setVisible(second);
    form->cbChooseLaser2Port->setVisible(second);
    form->pbChooseLaser2HiLo->setVisible(second);
    if (!second)
        return;
    int pin = -1;
    profile->GetInt(QStringLiteral("ChooseLaser2PortBit"), pin);
    bool high = true;
    profile->GetBool(QStringLiteral("ChooseLaser2BitHigh"), high);
    form->cbChooseLaser2Port->setCurrentIndex(qBound(0, pin + 1, form->cbChooseLaser2Port->count() - 1));
    SetPolarityButton(form->pbChooseLaser2HiLo, high);
}

void DeviceSettingsDialog_Galvo::ShowSimulation()
{
    SimulatorSettings sim;
    // The defaults must be in place before the profile is read, as they are what the boxes show
    // for keys that the profile does not hold.
    sim.SetGalvoDefaults();
    for (const SimField& f : kSimFields)
        profile->GetFloat(QLatin1String(f.key), sim.*f.member);
    for (const SimField& f : kSimFields)
        findChild<QDoubleSpinBox*>(QLatin1String(f.widget))->setValue(double(sim.*f.member) * f.boxScale);
}

// The reverse of ShowPorts, ShowSecondLaserRow and ShowRedDot: it takes pins, polarities, port
// options and red dot values from the widgets into the profile.
void DeviceSettingsDialog_Galvo::AcceptPorts()
{
    const bool second = protocol->SupportsSecondSource();
    for (int i = 0; i < 9; ++i) {
        // Row 8 is the second laser source. Leaving the loop here keeps whatever the profile
        // already holds for it when the protocol has no such source.
        if (i == 8 && !second)
            break;
        const auto& row = Ui_DeviceSettingsDialog_Galvo::kPortRows[i];
        // Subtracting 1 undoes the shift made on loading: entry 0 is stored as pin -1 and entry 4
        // as pin 3.
        profile->SetInt(QLatin1String(row.stem) + QLatin1String("PortBit"),
                        findChild<QComboBox*>(QLatin1String(row.combo))->currentIndex() - 1);
        profile->SetBool(QLatin1String(row.stem) + QLatin1String("BitHigh"),
                         findChild<QPushButton*>(QLatin1String(row.button))->isChecked());
    }
    // Boxes greyed out by the port rules are stored too, so their values are kept while no port is
    // chosen.
    StoreGalvoFields(this, profile, kPortOptionFields);
    StoreGalvoFields(this, profile, kRedDotFields);
}

void DeviceSettingsDialog_Galvo::AcceptSimulation()
{
    for (const SimField& f : kSimFields)
        profile->SetFloat(QLatin1String(f.key),
                          float(findChild<QDoubleSpinBox*>(QLatin1String(f.widget))->value() / f.boxScale));
}

// Here and in the slots below, checked is the state after the click, so the button only needs its
// text and icon brought into line. The profile stays unchanged until AcceptPorts runs.
void DeviceSettingsDialog_Galvo::on_pbReadyHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbReadyHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbBusyHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbBusyHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbRedLightHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbRedLightHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbStartFrameHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbStartFrameHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbStartMarkHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbStartMarkHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbStopMarkHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbStopMarkHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbDoorProtectHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbDoorProtectHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbDoneMarkHiLo_clicked(bool checked)
{
    SetPolarityButton(findChild<QPushButton*>(QStringLiteral("pbDoneMarkHiLo")), checked);
}
void DeviceSettingsDialog_Galvo::on_pbChooseLaser2HiLo_clicked(bool checked)
{
    SetPolarityButton(form->pbChooseLaser2HiLo, checked);
}

// Index 0 is the entry for pin -1, so blanking and its delay can be edited only once a real pin is
// chosen. An empty combo reports -1 and disables them as well.
void DeviceSettingsDialog_Galvo::on_cbRedLightPort_currentIndexChanged(int index)
{
    for (const char* n : {"lblRedLightBlanking", "cbRedLightBlanking", "sbRedLightDelay"})
        findChild<QWidget*>(QLatin1String(n))->setEnabled(index > 0);
}

void DeviceSettingsDialog_Galvo::on_cbDoneMarkPort_currentIndexChanged(int index)
{
    for (const char* n : {"lblDoneMarkDuration", "sbDoneMarkDuration"})
        findChild<QWidget*>(QLatin1String(n))->setEnabled(index > 0);
}

// ---- input status strip ----------------------------------------------------------------

void DeviceSettingsDialog_Galvo::PollInputs()
{
    // The protocol hands back the input word its board thread last read; the
    // tick itself never waits on the board.
    int bits = 0;
    // Without a protocol or a connection the word stays 0, and the strip shows all inputs as off.
    if (protocol && protocol->IsConnected())
        bits = protocol->GetInputPortBits();
    // The first tick paints every cell from lastInputBits, not from the new word. The pixmap then
    // agrees with lastInputBits, which the comparison below relies on when it repaints only the
    // changed cells.
    if (statusPixmap.isNull()) {
        statusPixmap = QPixmap(14 * kCellCount, 12);
        statusPixmap.fill(Qt::transparent);
        DrawInputStates(lastInputBits, true);
        form->lblPortsDebug->setPixmap(statusPixmap);
    }
    if (bits != lastInputBits) {
        // Draw before updating lastInputBits: DrawInputStates compares against it, and with the
        // two already equal it would paint nothing.
        DrawInputStates(bits, false);
        lastInputBits = bits;
        // The label holds its own copy of the pixmap, so painting on statusPixmap shows only after
        // it is set again.
        form->lblPortsDebug->setPixmap(statusPixmap);
    }
}

// Needs a statusPixmap that is not null. Unless all is set, it skips cells whose bit equals that
// in lastInputBits: going from 0101 to 0100 repaints cell 0 alone, in red.
void DeviceSettingsDialog_Galvo::DrawInputStates(int bits, bool all)
{
    QPainter p(&statusPixmap);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < kCellCount; ++i) {
        const bool on = (bits >> i) & 1;
        if (!all && on == bool((lastInputBits >> i) & 1))
            continue;
        // Cells are 12 pixels wide at a step of 14, starting at 1, so cell 15 covers 211 to 222
        // and still fits the 224 pixels.
        const int x = 1 + 14 * i;
        // Filling the whole cell first wipes the old number, which would otherwise be drawn over
        // again and again.
        p.fillRect(QRect(x, 0, 12, 12), on ? QColor(0, 192, 0) : QColor(192, 0, 0));
        p.setPen(Qt::black);
        p.drawText(QPoint(x, 10), QString::number(i));
        // An optional hook, called only for cells that were really painted.
        if (cellPainted)
            cellPainted(i, on);
    }
}
