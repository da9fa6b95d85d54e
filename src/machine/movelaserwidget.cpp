/*
 * Runs the dock panel that jogs the laser, sends it to typed or saved positions, fires it, and
 * adjusts speed and power overrides. The spin boxes hold display units while gotoX, gotoY and the
 * preferences hold unscaled values, so values are multiplied by a unit factor on the way into a
 * box and divided by it on the way out. While code fills the boxes, the updating flag keeps the
 * change handlers from storing what it writes. Motion buttons go to the controller given to
 * ConnectTo; saved positions and overrides go directly to the current protocol, which may be
 * absent.
 */
#include "machine/movelaserwidget.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <QDebug>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "controller/protocol.h"
#include "machine/core_machinecontrol.h"
#include "machine/storedcoordinateseditor.h"
#include "platform/inputmodifiers.h"
#include "services/preferences.h"
#include "ui_movelaserwidget.h"

namespace {
// Skips the write when the box already agrees to within 1e-6, so a refresh does not reformat a box
// that already shows the value.
void SetIfDifferent(QDoubleSpinBox* box, double value)
{
    if (std::fabs(box->value() - value) > 1e-6)
        box->setValue(value);
}

// Looked up at each use instead of being kept, so the panel follows a change of protocol. The
// pointer is borrowed and may be null, which callers must check.
Protocol* PanelProtocol()
{
    AppState* app = AppState::Current();
    return app ? app->protocol.get() : nullptr;
}

// Once a style sheet sets the background, the native disabled look is gone, so the sheet needs its
// own rule for disabled buttons.
const char kGridStyle[] =
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 #d8d8d8);"
    " border: 1px solid grey; border-radius: 2px; }"
    "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 #bcdcf4); }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #bcdcf4, stop:1 white); }"
    "QPushButton:disabled { background: #eeeeee; }";

const char kSwitchStyle[] =
    "QCheckBox::indicator { width: 16px; height: 16px; }"
    "QCheckBox::indicator:checked { image: url(:/res/icons/switch-on-128-g.png); }"
    "QCheckBox::indicator:unchecked { image: url(:/res/icons/switch-off-128-r.png); }";
} // namespace

MoveLaserWidget::MoveLaserWidget(QWidget* parent) : QDockWidget(parent), ui(std::make_unique<Ui::MoveLaserWidget>())
{
    // setupUi also connects the on_<widget>_<signal> slots by name, so renaming a widget or one of
    // those slots breaks the link without a compile error.
    ui->setupUi(this);
    for (QPushButton* b : {ui->pbJogANeg, ui->pbJogYPos, ui->pbJogAPos, ui->pbJogXNeg, ui->pbHomeXY, ui->pbJogXPos,
                           ui->pbJogZNeg, ui->pbJogYNeg, ui->pbJogZPos}) {
        b->setStyleSheet(QLatin1String(kGridStyle));
        // The modifiers that come with a click scale the step it makes.
        b->installEventFilter(this);
    }
    for (QCheckBox* c : {ui->cbJogContinuous, ui->cbJogFromAbsoluteZero})
        c->setStyleSheet(QLatin1String(kSwitchStyle));
    // The pictures are the application's compiled-in icons; a panel built
    // without them (its own tests) shows plain buttons.
    const struct {
        QPushButton* button;
        const char* icon;
    } icons[] = {
        {ui->pbJogYPos, ":/res/icons/arrow-141-up-128.svg"},    {ui->pbJogYNeg, ":/res/icons/arrow-203-down-128.svg"},
        {ui->pbJogXPos, ":/res/icons/arrow-24-right-128.svg"},  {ui->pbJogXNeg, ":/res/icons/arrow-88-left-128.svg"},
        {ui->pbJogZPos, ":/res/icons/arrow-up-6-128.svg"},      {ui->pbJogZNeg, ":/res/icons/arrow-down-6-128.svg"},
        {ui->pbJogANeg, ":/res/icons/ccw-2-128.svg"},           {ui->pbJogAPos, ":/res/icons/cw-2-128.png"},
        {ui->pbHomeXY, ":/res/icons/home-3-128.png"},           {ui->pbFocusZ, ":/res/icons/focus.png"},
        {ui->pbSpeedAdd10, ":/res/icons/arrow-141-up-128.svg"}, {ui->pbSpeedAdd1, ":/res/icons/arrow-141-up-128.svg"},
        {ui->pbSpeedReset, ":/res/icons/ccw-2-128.svg"},        {ui->pbSpeedSub1, ":/res/icons/arrow-203-down-128.svg"},
        {ui->pbSpeedSub10, ":/res/icons/arrow-203-down-128.svg"}, {ui->pbPowerAdd10, ":/res/icons/arrow-141-up-128.svg"},
        {ui->pbPowerAdd1, ":/res/icons/arrow-141-up-128.svg"},  {ui->pbPowerReset, ":/res/icons/ccw-2-128.svg"},
        {ui->pbPowerSub1, ":/res/icons/arrow-203-down-128.svg"}, {ui->pbPowerSub10, ":/res/icons/arrow-203-down-128.svg"},
    };
    // One icon a file: the arrows repeat, and Qt parses an SVG file for
    // every icon it is added to.
    QHash<QString, QIcon> made;
    for (const auto& i : icons) {
        const QString file = QLatin1String(i.icon);
        if (!QFile::exists(file))
            continue;
        auto it = made.find(file);
        if (it == made.end())
            it = made.insert(file, QIcon(file));
        i.button->setIcon(*it);
    }
    // Must be read before the first PaintFireButton call, which overwrites this palette entry;
    // afterwards the normal colour could no longer be recovered from the button.
    fireNormalColour = ui->pbFire->palette().color(QPalette::Button);
    // Makes the button fill its background from its palette, which is where PaintFireButton puts
    // the firing colour.
    ui->pbFire->setAutoFillBackground(true);
    UpdateUnits();
    RefreshSavedPositions();
    // Hidden until a device with these abilities is current.
    for (QWidget* w : {static_cast<QWidget*>(ui->pbFire), static_cast<QWidget*>(ui->lblPower),
                       static_cast<QWidget*>(ui->sbFirePower), static_cast<QWidget*>(ui->cbJogContinuous)})
        w->setVisible(false);
}

// Defined where Ui::MoveLaserWidget is complete, as unique_ptr requires in order to delete it.
MoveLaserWidget::~MoveLaserWidget() = default;

// Only the signs count: (-5, 0) gives the X minus button and (0, 0) the home button in the middle.
// A diagonal such as (1, 1) has no button and gives nullptr, so callers must check.
QPushButton* MoveLaserWidget::JogButton(int dx, int dy) const
{
    if (dx == 0 && dy == 0)
        return ui->pbHomeXY;
    if (dy == 0)
        return dx < 0 ? ui->pbJogXNeg : ui->pbJogXPos;
    if (dx == 0)
        return dy < 0 ? ui->pbJogYNeg : ui->pbJogYPos;
    return nullptr;
}

// Needs a non-null controller, which is used at once. Call it once per controller: the connections
// are not unique, so a second call with the same one would run every slot twice per click.
void MoveLaserWidget::ConnectTo(Core_MachineControl* c)
{
    control = c;
    c->SetPanel(this);
    using C = Core_MachineControl;
    // Qt emits pressed, released and then clicked for a normal click. Dragging the pointer off the
    // button gives released without clicked, so the controller needs all three to follow a press
    // to its end.
    struct Jog {
        QPushButton* button;
        void (C::*pressed)();
        void (C::*clicked)();
        void (C::*released)();
    };
    const Jog jogs[] = {
        {ui->pbJogXPos, &C::JogXPos_pressed, &C::JogXPos_clicked, &C::JogXPos_released},
        {ui->pbJogXNeg, &C::JogXNeg_pressed, &C::JogXNeg_clicked, &C::JogXNeg_released},
        {ui->pbJogYPos, &C::JogYPos_pressed, &C::JogYPos_clicked, &C::JogYPos_released},
        {ui->pbJogYNeg, &C::JogYNeg_pressed, &C::JogYNeg_clicked, &C::JogYNeg_released},
        {ui->pbJogZPos, &C::JogZPos_pressed, &C::JogZPos_clicked, &C::JogZPos_released},
        {ui->pbJogZNeg, &C::JogZNeg_pressed, &C::JogZNeg_clicked, &C::JogZNeg_released},
        {ui->pbJogAPos, &C::JogAPos_pressed, &C::JogAPos_clicked, &C::JogAPos_released},
        {ui->pbJogANeg, &C::JogANeg_pressed, &C::JogANeg_clicked, &C::JogANeg_released},
    };
    for (const Jog& j : jogs) {
        connect(j.button, &QPushButton::pressed, c, j.pressed);
        connect(j.button, &QPushButton::clicked, c, j.clicked);
        connect(j.button, &QPushButton::released, c, j.released);
    }
    connect(ui->pbHomeXY, &QPushButton::clicked, c, &C::HomeXY_clicked);
    connect(ui->pbGoToPos, &QPushButton::clicked, c, &C::GoToPos_clicked);
    // QueryPos_clicked is overloaded; qOverload<>() picks the one without arguments. The bool
    // overload is used by the context menu slot, and must not receive the button's checked flag
    // here.
    connect(ui->pbQueryPos, &QPushButton::clicked, c, qOverload<>(&C::QueryPos_clicked));
    connect(ui->pbSetOrigin, &QPushButton::clicked, c, &C::SetOrigin_clicked);
    connect(ui->pbClearOrigin, &QPushButton::clicked, c, &C::ClearOrigin_clicked);
    connect(ui->pbSetFinishPos, &QPushButton::clicked, c, &C::SetFinishPos_clicked);
    connect(ui->pbFocusZ, &QPushButton::clicked, c, &C::Focus_clicked);
}

// Notes the modifiers and passes the event on. A filter runs before the watched button handles the
// event, so the modifiers are already recorded when the button's pressed, released and clicked
// slots run.
bool MoveLaserWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        InputModifiers::Record(static_cast<QMouseEvent*>(event)->modifiers());
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        InputModifiers::Record(static_cast<QKeyEvent*>(event)->modifiers());
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}

void MoveLaserWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDockWidget::changeEvent(event);
}

void MoveLaserWidget::SetJogButtonIconSize(const QSize& size)
{
    // Leaves a margin around the icon: a 32 x 32 icon gives a 40 x 38 button.
    const QSize fixed(size.width() + 8, size.height() + 6);
    for (QPushButton* b : {ui->pbJogXNeg, ui->pbJogXPos, ui->pbJogYNeg, ui->pbJogYPos, ui->pbJogZNeg, ui->pbJogZPos,
                           ui->pbJogANeg, ui->pbJogAPos, ui->pbHomeXY}) {
        b->setIconSize(size);
        b->setFixedSize(fixed);
    }
}

void MoveLaserWidget::UpdateUnits()
{
    // Changing ranges and defaults can emit valueChanged. Without the flag the handlers would
    // store these defaults over the user's settings, and LoadJogSettings below would then have
    // nothing of the user's left to load.
    updating = true;
    SetupSpeedSpinBox(ui->sbJogSpeed, 0.1f, 1000.0f, 0.8333f, 1);
    SetupSpeedSpinBox(ui->sbJogZSpeed, 0.1f, 100.0f, 0.8333f, 1);
    SetupDistanceSpinBox(ui->sbJogDistance, 0.0f, 10000.0f, 10.0f, 2);
    SetupDistanceSpinBox(ui->sbXCoord, 0.0f, 10000.0f, 1.0f, 2);
    SetupDistanceSpinBox(ui->sbYCoord, 0.0f, 10000.0f, 1.0f, 2);
    updating = false;
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->lbDistUnit->setText(units.distanceLabel);
    ui->lbSpeedUnit->setText(units.speedLabel);
    ui->lbZSpeedUnit->setText(units.speedLabel);
    // Called last because the boxes must have the ranges of the new unit before the stored values
    // are put into them.
    LoadJogSettings();
}

void MoveLaserWidget::LoadJogSettings()
{
    const DisplayUnits& units = CurrentDisplayUnits();
    const AppState* app = AppState::Current();
    const Preferences* prefs = app ? app->preferences.get() : nullptr;
    // The flag is a plain bool, not a counter: this method leaves it false, so a caller cannot
    // keep it set across the call.
    updating = true;
    if (prefs) {
        // Stored values are multiplied by the factor for display; with a factor of 0.5, a stored
        // 10 shows as 5. Without preferences these three boxes keep what they have.
        SetIfDifferent(ui->sbJogSpeed, units.speedFactor * prefs->MoveJogSpeed);
        SetIfDifferent(ui->sbJogZSpeed, units.speedFactor * prefs->MoveJogZSpeed);
        SetIfDifferent(ui->sbJogDistance, units.distanceFactor * prefs->MoveJogDistance);
    }
    // The target position lives in the panel rather than in the preferences, so it is loaded even
    // when there are none.
    SetIfDifferent(ui->sbXCoord, units.distanceFactor * gotoX);
    SetIfDifferent(ui->sbYCoord, units.distanceFactor * gotoY);
    updating = false;
}

void MoveLaserWidget::RetranslateUi() { ui->retranslateUi(this); }

// ---- values -----------------------------------------------------------------------------

void MoveLaserWidget::GetJogParams(float& distance, float& speed, float& power, bool& fromZero, bool zAxis) const
{
    const DisplayUnits& units = CurrentDisplayUnits();
    // Divides by the factor that LoadJogSettings multiplied by, giving back unscaled values. The
    // distance box is shared by all axes; zAxis only chooses which speed box is read.
    distance = float(ui->sbJogDistance->value() / units.distanceFactor);
    speed = float((zAxis ? ui->sbJogZSpeed : ui->sbJogSpeed)->value() / units.speedFactor);
    // A jog carries power only while the fire button is in use and checked; otherwise it gets 0.
    power = IsFiring() ? GetFirePower() : 0.0f;
    fromZero = ui->cbJogFromAbsoluteZero->isChecked();
}

void MoveLaserWidget::GetGoToPosition(float& x, float& y) const
{
    const float factor = CurrentDisplayUnits().distanceFactor;
    x = float(ui->sbXCoord->value() / factor);
    y = float(ui->sbYCoord->value() / factor);
}

float MoveLaserWidget::GetJogSpeed() const
{
    return float(ui->sbJogSpeed->value() / CurrentDisplayUnits().speedFactor);
}

// isHidden() asks whether the power box itself was hidden, as LoadFireSettings does for a device
// without firing. isVisible() would also be false when the whole dock is closed or another page is
// in front, and would report a checked fire button as not firing.
bool MoveLaserWidget::IsFiring() const { return !ui->sbFirePower->isHidden() && ui->pbFire->isChecked(); }

float MoveLaserWidget::GetFirePower() const { return float(ui->sbFirePower->value()); }

bool MoveLaserWidget::IsFireChecked() const { return ui->pbFire->isChecked(); }

// setChecked does not emit clicked, so on_pbFire_clicked does not run: the colour must be set
// here, and the controller is not told of the change.
void MoveLaserWidget::SetFireChecked(bool checked)
{
    ui->pbFire->setChecked(checked);
    PaintFireButton(checked);
}

bool MoveLaserWidget::IsContinuousJogChecked() const { return ui->cbJogContinuous->isChecked(); }

// ---- read-out -----------------------------------------------------------------------------

QString MoveLaserWidget::FormatLength(float mm) const
{
    const DisplayUnits& units = CurrentDisplayUnits();
    // Three decimals for unit modes above 1, two otherwise; 12.3456 with a factor of 1 shows as
    // 12.35 in the two-decimal modes.
    return QString::number(double(mm) * units.distanceFactor, 'f', units.mode > 1 ? 3 : 2);
}

void MoveLaserWidget::UpdatePosition(float x, float y, float z, float a, bool copy)
{
    UpdateXYPosition(x, y, copy);
    const DisplayUnits& units = CurrentDisplayUnits();
    ui->lblZPos->setText(QStringLiteral("Z: ") + FormatLength(z));
    // The U value is not multiplied by the distance factor; only its number of decimals follows
    // the unit mode.
    ui->lblUPos->setText(QStringLiteral("U: ") + QString::number(double(a), 'f', units.mode > 1 ? 3 : 2));
    // repaint() draws at once instead of waiting for the event loop, so the read-out keeps up even
    // while the caller is busy.
    ui->lblZPos->repaint();
    ui->lblUPos->repaint();
}

void MoveLaserWidget::UpdateXYPosition(float x, float y, bool copy)
{
    ui->lblXPos->setText(QStringLiteral("X: ") + FormatLength(x));
    ui->lblYPos->setText(QStringLiteral("Y: ") + FormatLength(y));
    if (copy) {
        // The change handlers keep the copied values.
        const float factor = CurrentDisplayUnits().distanceFactor;
        // The updating flag is not set here, unlike in LoadJogSettings, so a changed box passes
        // its value on to gotoX or gotoY after its own rounding and range limit.
        ui->sbXCoord->setValue(double(x) * factor);
        ui->sbYCoord->setValue(double(y) * factor);
    }
    ui->lblXPos->repaint();
    ui->lblYPos->repaint();
}

void MoveLaserWidget::SetGotoPosition(float x, float y)
{
    // Written directly and then loaded with the handlers muted, so the target keeps its full
    // precision instead of the rounded value the box shows.
    gotoX = x;
    gotoY = y;
    LoadJogSettings();
}

// ---- device-dependent state ---------------------------------------------------------------

void MoveLaserWidget::UpdateJogButtons(bool continuous)
{
    Protocol* protocol = PanelProtocol();
    // Without a protocol there is nothing to ask, and the buttons keep their present state.
    if (!protocol)
        return;
    bool xy, z, a;
    if (continuous) {
        xy = protocol->SupportsContinuousJogXY();
        z = protocol->SupportsContinuousJogZ();
        a = protocol->SupportsContinuousJogA();
        // A continuous jog has no set distance, so the box is disabled; in step mode it follows
        // the XY ability.
        ui->sbJogDistance->setEnabled(false);
    } else {
        xy = protocol->SupportsStepJogXY();
        z = protocol->SupportsStepJogZ();
        a = protocol->SupportsStepJogA();
        ui->sbJogDistance->setEnabled(xy);
    }
    for (QPushButton* b : {ui->pbJogXPos, ui->pbJogXNeg, ui->pbJogYPos, ui->pbJogYNeg})
        b->setEnabled(xy);
    ui->pbJogZPos->setEnabled(z);
    ui->pbJogZNeg->setEnabled(z);
    ui->pbJogAPos->setEnabled(a);
    ui->pbJogANeg->setEnabled(a);
}

void MoveLaserWidget::LoadFireSettings(bool enabled, float power)
{
    // Unchecked before the new power is loaded, so a fire button left on does not carry over to
    // the new settings. Hiding sbFirePower below is also what makes IsFiring return false.
    SetFireChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(ui->pbFire), static_cast<QWidget*>(ui->lblPower),
                       static_cast<QWidget*>(ui->sbFirePower)})
        w->setVisible(enabled);
    updating = true;
    // Blocks the box's signals until the method returns; otherwise the loaded power would go
    // through OnFirePowerChanged and be written back to the device profile.
    const QSignalBlocker quiet(ui->sbFirePower);
    ui->sbFirePower->setValue(double(power));
    updating = false;
}

void MoveLaserWidget::SetContinuousJogAvailable(bool available)
{
    const AppState* app = AppState::Current();
    const bool wanted = app && app->preferences && app->preferences->JogContinuous;
    ui->cbJogContinuous->setVisible(available);
    // setChecked does not emit clicked, so the preference is left alone: a device without
    // continuous jogging clears the box, and the user's choice returns with the next device that
    // has it. The jog buttons are not touched here; UpdateJogButtons does that.
    ui->cbJogContinuous->setChecked(available && wanted);
}

// Shares the enabled state of the Z and A jog buttons with UpdateJogButtons, so whichever of the
// two runs last decides it.
void MoveLaserWidget::ApplyAbilities(bool userOrigin, bool finishPosition, bool focusZ, bool zJog, bool aJog)
{
    ui->pbSetOrigin->setVisible(userOrigin);
    ui->pbClearOrigin->setVisible(userOrigin);
    ui->pbSetFinishPos->setVisible(finishPosition);
    ui->pbFocusZ->setVisible(focusZ);
    ui->pbFocusZ->setEnabled(focusZ);
    for (QWidget* w : {static_cast<QWidget*>(ui->pbJogZNeg), static_cast<QWidget*>(ui->pbJogZPos),
                       static_cast<QWidget*>(ui->sbJogZSpeed)})
        w->setEnabled(zJog);
    ui->pbJogANeg->setEnabled(aJog);
    ui->pbJogAPos->setEnabled(aJog);
}

QList<QWidget*> MoveLaserWidget::DeviceControls() const
{
    return {ui->pbSetOrigin, ui->pbClearOrigin, ui->pbFocusZ, ui->cbJogContinuous,
            ui->pbFire,      ui->lblPower,      ui->sbFirePower};
}

void MoveLaserWidget::RefreshSavedPositions()
{
    // The selected entry's name has to be read before clear(), which discards the items together
    // with their data.
    QString remembered;
    if (ui->cbSavedPositions->count() > 0) {
        const QVariant data = ui->cbSavedPositions->currentData();
        if (data.isValid() && data.canConvert<UserCoordinate>())
            remembered = data.value<UserCoordinate>().Name;
    }
    ui->cbSavedPositions->clear();
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    if (!device)
        return;
    // Items are added in the order of UserCoords, one for each entry.
    // on_cbSavedPositions_activated relies on this when it uses the item's index to look up the
    // coordinate, so do not sort or filter here.
    for (const UserCoordinate& c : device->UserCoords) {
        const QString text = c.IncludeZ ? c.Name + QStringLiteral(" {Z}") : c.Name;
        ui->cbSavedPositions->addItem(text, QVariant::fromValue(c));
    }
    if (!remembered.isEmpty()) {
        const int index = ui->cbSavedPositions->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->cbSavedPositions->setCurrentIndex(index);
    }
}

// Moves the laser to the chosen position. Qt emits activated only for a user's choice, so
// refilling the list in RefreshSavedPositions does not start a move.
void MoveLaserWidget::on_cbSavedPositions_activated(int index)
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    Protocol* protocol = PanelProtocol();
    // The index is checked against the profile's present list, which may have changed since the
    // combo box was filled.
    if (!device || !protocol || index < 0 || index >= device->UserCoords.size())
        return;
    const UserCoordinate c = device->UserCoords.at(index);
    if (AppState::DebugLogging) {
        if (c.IncludeZ)
            qDebug() << "Coordinate selected:" << c.XPos << c.YPos << c.ZPos;
        else
            qDebug() << "Coordinate selected:" << c.XPos << c.YPos;
    }
    const float factor = CurrentDisplayUnits().distanceFactor;
    ui->sbXCoord->setValue(double(c.XPos) * factor);
    ui->sbYCoord->setValue(double(c.YPos) * factor);
    float distance = 0, speed = 0, power = 0;
    bool fromZero = false;
    // Called twice to get both the XY and the Z speed. Only the speeds and the first power are
    // used: a saved position is absolute, so the jog distance and fromZero play no part.
    GetJogParams(distance, speed, power, fromZero, false);
    float zDistance = 0, zSpeed = 0, zPower = 0;
    GetJogParams(zDistance, zSpeed, zPower, fromZero, true);
    // Limited to the bed; a non-finite stored value goes to 0.
    auto limit = [](float v, float most) { return std::isfinite(v) ? std::clamp(v, 0.0f, std::max(0.0f, most)) : 0.0f; };
    // With a Width of 400, a stored 450 becomes 400 and -5 becomes 0. NaN would pass through
    // std::clamp unchanged, hence the isfinite test, and the inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    const float x = limit(c.XPos, device->Width);
    const float y = limit(c.YPos, device->Height);
    // Z moves only if the position includes one and the protocol reports both abilities; otherwise
    // the move is in XY alone.
    if (c.IncludeZ && protocol->SupportsZJog() && protocol->SupportsZAxis())
        protocol->MoveToXYZ(x, y, c.ZPos, speed, zSpeed, power, true);
    else
        protocol->MoveTo(x, y, speed, power, true);
    // Shows the target at once rather than a measured position; copy is false, so the coordinate
    // boxes are left as they are.
    UpdateXYPosition(x, y, false);
    if (control)
        control->MoveMarker(x, y);
}

void MoveLaserWidget::on_pbManagePositions_clicked()
{
    AppState* app = AppState::Current();
    DeviceProfile* device = app ? static_cast<DeviceProfile*>(app->deviceProfile) : nullptr;
    float x = 0, y = 0, z = 0, a = 0;
    // Without a controller, or when the query fails, the editor starts at 0, 0, 0 rather than at
    // partly filled values.
    if (!control || !control->QueryLaserPositionIntoMove(x, y, z, a))
        x = y = z = 0;
    Protocol* protocol = PanelProtocol();
    StoredCoordinatesEditor editor(this, device, x, y, z, protocol && protocol->SupportsZJog());
    // exec() blocks until the dialog closes; the list is rebuilt only when it was accepted.
    if (editor.exec() == QDialog::Accepted)
        RefreshSavedPositions();
}

// ---- slots ----------------------------------------------------------------------------------

void MoveLaserWidget::on_pbQueryPos_customContextMenuRequested(const QPoint&)
{
    if (control)
        control->QueryPos_clicked(true);
}

void MoveLaserWidget::on_cbJogContinuous_clicked()
{
    const bool checked = ui->cbJogContinuous->isChecked();
    AppState* app = AppState::Current();
    if (app && app->preferences)
        app->preferences->JogContinuous = checked;
    UpdateJogButtons(checked);
}

void MoveLaserWidget::PaintFireButton(bool checked)
{
    QPalette palette = ui->pbFire->palette();
    const QColor colour = checked ? QColor(255, 96, 96) : fireNormalColour;
    // Set for all three groups so the colour stays the same when the window loses focus or the
    // button is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Button, colour);
    ui->pbFire->setPalette(palette);
}

void MoveLaserWidget::on_pbFire_clicked(bool checked)
{
    PaintFireButton(checked);
    if (control)
        control->Fire_clicked(checked);
}

// Reached from both editingFinished and valueChanged, so one typed value can run it twice with the
// same power.
void MoveLaserWidget::OnFirePowerChanged()
{
    if (updating)
        return;
    AppState* app = AppState::Current();
    if (!app || !app->deviceProfile)
        return;
    app->deviceProfile->SetFloat(QStringLiteral("LaserFire_Power"), float(ui->sbFirePower->value()));
    // The laser keeps firing, at the new power.
    if (ui->pbFire->isChecked())
        on_pbFire_clicked(true);
}

void MoveLaserWidget::on_sbFirePower_editingFinished() { OnFirePowerChanged(); }

void MoveLaserWidget::on_sbFirePower_valueChanged(double) { OnFirePowerChanged(); }

void MoveLaserWidget::ShowPercentages(bool speedToo)
{
    if (speedToo)
        ui->lblSpeedPercent->setText(QStringLiteral("%1%").arg(speedPercent));
    // The power shown is the product of both overrides, truncated: power 110 and speed 115 give
    // 12650 / 100 = 126. That is why a speed change refreshes both labels and a power change only
    // this one.
    ui->lblPowerPercent->setText(QStringLiteral("%1%").arg(powerPercent * speedPercent / 100));
}

void MoveLaserWidget::AdjustSpeed(int code, int delta)
{
    if (Protocol* protocol = PanelProtocol())
        protocol->AdjustFeedOverride(code);
    // The percentage is the panel's own count, not read back from the machine. It is kept within
    // 10 to 200, so 195 + 10 gives 200 and 15 - 10 gives 10; code 0 returns it to 100.
    speedPercent = code == 0 ? 100 : qBound(10, speedPercent + delta, 200);
    ShowPercentages(true);
}

void MoveLaserWidget::AdjustPower(int code, int delta)
{
    if (Protocol* protocol = PanelProtocol())
        protocol->AdjustPowerOverride(code);
    powerPercent = code == 0 ? 100 : qBound(10, powerPercent + delta, 200);
    ShowPercentages(false);
}

// The code goes to the protocol and the delta to the panel's count, so the two must describe the
// same step: 2 goes with 10, 1 with 1, and the negatives likewise.
void MoveLaserWidget::on_pbSpeedAdd10_clicked() { AdjustSpeed(2, 10); }
void MoveLaserWidget::on_pbSpeedAdd1_clicked() { AdjustSpeed(1, 1); }
void MoveLaserWidget::on_pbSpeedReset_clicked() { AdjustSpeed(0, 0); }
void MoveLaserWidget::on_pbSpeedSub1_clicked() { AdjustSpeed(-1, -1); }
void MoveLaserWidget::on_pbSpeedSub10_clicked() { AdjustSpeed(-2, -10); }
void MoveLaserWidget::on_pbPowerAdd10_clicked() { AdjustPower(2, 10); }
void MoveLaserWidget::on_pbPowerAdd1_clicked() { AdjustPower(1, 1); }
void MoveLaserWidget::on_pbPowerReset_clicked() { AdjustPower(0, 0); }
void MoveLaserWidget::on_pbPowerSub1_clicked() { AdjustPower(-1, -1); }
void MoveLaserWidget::on_pbPowerSub10_clicked() { AdjustPower(-2, -10); }

void MoveLaserWidget::on_sbJogDistance_valueChanged(double value)
{
    AppState* app = AppState::Current();
    // The flag matters here: while LoadJogSettings fills the box, storing its rounded display
    // value would gradually alter the preference.
    if (!updating && app && app->preferences)
        app->preferences->MoveJogDistance = float(value / CurrentDisplayUnits().distanceFactor);
}

void MoveLaserWidget::on_sbJogSpeed_valueChanged(double value)
{
    AppState* app = AppState::Current();
    if (!updating && app && app->preferences)
        app->preferences->MoveJogSpeed = float(value / CurrentDisplayUnits().speedFactor);
}

void MoveLaserWidget::on_sbJogZSpeed_valueChanged(double value)
{
    AppState* app = AppState::Current();
    if (!updating && app && app->preferences)
        app->preferences->MoveJogZSpeed = float(value / CurrentDisplayUnits().speedFactor);
}

void MoveLaserWidget::on_sbXCoord_valueChanged(double value)
{
    // Needs no AppState check, since the target is kept in the panel itself.
    if (!updating)
        gotoX = float(value / CurrentDisplayUnits().distanceFactor);
}

void MoveLaserWidget::on_sbYCoord_valueChanged(double value)
{
    if (!updating)
        gotoY = float(value / CurrentDisplayUnits().distanceFactor);
}

// ---- pages -------------------------------------------------------------------------------

void MoveLaserWidget::ShowOverridePage()
{
    // Repeated calls must not get past this point, or they would set the percentages back to 100
    // while the user is adjusting them.
    if (overridePageShown)
        return;
    ui->swPanes->setCurrentIndex(1);
    overridePageShown = true;
    speedPercent = 100;
    powerPercent = 100;
    ShowPercentages(true);
}

void MoveLaserWidget::ShowMovePage()
{
    if (!overridePageShown)
        return;
    ui->swPanes->setCurrentIndex(0);
    overridePageShown = false;
    // The labels are not refreshed here; ShowOverridePage rewrites them when the page is next
    // shown.
    speedPercent = 100;
    powerPercent = 100;
}

// Has no effect while the move page is already in front, because ShowMovePage returns early.
void MoveLaserWidget::ResetAdjustments() { ShowMovePage(); }

// Gives 0 for the move page and 1 for the override page, the indices set by the two methods above.
int MoveLaserWidget::CurrentPage() const { return ui->swPanes->currentIndex(); }
