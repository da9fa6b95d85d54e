/*
 * Moves the feed settings between the device's stored values, the form and the document. The first
 * show runs LoadValues, which fills the controls and ends in UpdateEnabled; the two change slots
 * then keep the enabled states in step with the user's choices. Accepting the dialog reads the
 * form once and writes the same numbers to the device and the document before it sends the change
 * event. Distances are multiplied by distanceFactor for display and divided by it on the way back.
 * Set protocol and device before the first show, because later shows do not read them again.
 */
#include "machine/feederoptions.h"

#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "ui_feederoptions.h"

FeederOptions::FeederOptions(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::FeederOptions>())
{
    ui->setupUi(this);
}

FeederOptions::~FeederOptions() = default;

void FeederOptions::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps what its form held, cancelled edits included.
    // Call LoadValues to drop them.
    if (firstShow)
        LoadValues();
    firstShow = false;
}

void FeederOptions::LoadValues()
{
    bool enabled = false, feedFirst = false, feedPause = false;
    float delay = 0, manual = 0, adjust = 0;
    int type = 0, repeat = 0;
    if (device) {
        device->GetBool(QStringLiteral("Feeder_Enable"), enabled);
        device->GetBool(QStringLiteral("Feeder_FeedFirst"), feedFirst);
        device->GetBool(QStringLiteral("Feeder_FeedPause"), feedPause);
        device->GetFloat(QStringLiteral("Feeder_FeedDelay"), delay);
        device->GetInt(QStringLiteral("Feeder_DistanceType"), type);
        device->GetFloat(QStringLiteral("Feeder_ManualDistance"), manual);
        device->GetFloat(QStringLiteral("Feeder_DistanceAdjust"), adjust);
        device->GetInt(QStringLiteral("Feeder_RepeatCount"), repeat);
    }
    if (protocol) {
        ui->cbFeedFirst->setVisible(protocol->SupportsFeedFirst());
        ui->cbPauseAfterFeed->setVisible(protocol->SupportsFeedPause());
        const bool delayRow = protocol->SupportsFeedDelay();
        ui->lblFeedDelay->setVisible(delayRow);
        ui->sbFeedDelay->setVisible(delayRow);
    }
    const DisplayUnits& units = CurrentDisplayUnits();
    SetupDistanceSpinBox(ui->sbDistance, 0, 5000, 1, 2);
    SetupDistanceSpinBox(ui->sbDistanceAdjust, -1000, 1000, 1, 2);
    for (QDoubleSpinBox* box : {ui->sbDistance, ui->sbDistanceAdjust})
        box->setSuffix(QLatin1Char(' ') + units.distanceLabel);

    // A value from the file that is not a number counts as absent.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    // Both signals stay blocked while the controls are set, so that their slots do not run on a
    // half-filled form. UpdateEnabled at the end does their work once.
    ui->cbEnableFeeding->blockSignals(true);
    ui->cbDistanceType->blockSignals(true);
    ui->cbEnableFeeding->setChecked(enabled);
    ui->cbFeedFirst->setChecked(feedFirst);
    ui->cbPauseAfterFeed->setChecked(feedPause);
    // An index outside the list falls back to the first entry: with three entries, a stored 3 or
    // -1 selects 0.
    ui->cbDistanceType->setCurrentIndex(type >= 0 && type < ui->cbDistanceType->count() ? type : 0);
    ui->cbEnableFeeding->blockSignals(false);
    ui->cbDistanceType->blockSignals(false);
    // setValue clamps to the range of the box, so accepting the dialog replaces a stored value
    // outside the range by the clamped one.
    ui->sbDistance->setValue(double(finite(manual)) * units.distanceFactor);
    ui->sbDistanceAdjust->setValue(double(finite(adjust)) * units.distanceFactor);
    ui->sbRepeatCount->setValue(repeat);
    ui->sbFeedDelay->setValue(double(finite(delay)));
    UpdateEnabled();
}

void FeederOptions::UpdateEnabled()
{
    const bool on = ui->cbEnableFeeding->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->cbFeedFirst), static_cast<QWidget*>(ui->cbPauseAfterFeed),
                       static_cast<QWidget*>(ui->cbDistanceType), static_cast<QWidget*>(ui->sbDistanceAdjust),
                       static_cast<QWidget*>(ui->sbRepeatCount), static_cast<QWidget*>(ui->sbFeedDelay)})
        w->setEnabled(on);
    // The manual distance needs feeding on and the third type chosen. A greyed box keeps its
    // number, and accepting still stores it.
    ui->sbDistance->setEnabled(on && ui->cbDistanceType->currentIndex() == 2);
}

void FeederOptions::on_cbEnableFeeding_stateChanged(int) { UpdateEnabled(); }

void FeederOptions::on_cbDistanceType_currentIndexChanged(int index)
{
    // Repeats the rule of UpdateEnabled for the one control that depends on the type, so a change
    // of the index 2 belongs in both places.
    ui->sbDistance->setEnabled(index == 2 && ui->cbEnableFeeding->isChecked());
}

void FeederOptions::on_FeederOptions_accepted()
{
    const float factor = CurrentDisplayUnits().distanceFactor;
    const bool enabled = ui->cbEnableFeeding->isChecked();
    const bool feedFirst = ui->cbFeedFirst->isChecked();
    const bool feedPause = ui->cbPauseAfterFeed->isChecked();
    const float delay = float(ui->sbFeedDelay->value());
    const int type = ui->cbDistanceType->currentIndex();
    // Reverses the scaling of LoadValues: with a factor of 0.5, a stored 30 is shown as 15, and 15
    // / 0.5 stores 30 again.
    const float manual = float(ui->sbDistance->value() / factor);
    const float adjust = float(ui->sbDistanceAdjust->value() / factor);
    const int repeat = ui->sbRepeatCount->value();
    if (device) {
        device->SetBool(QStringLiteral("Feeder_Enable"), enabled);
        device->SetBool(QStringLiteral("Feeder_FeedFirst"), feedFirst);
        device->SetBool(QStringLiteral("Feeder_FeedPause"), feedPause);
        device->SetFloat(QStringLiteral("Feeder_FeedDelay"), delay);
        device->SetInt(QStringLiteral("Feeder_DistanceType"), type);
        device->SetFloat(QStringLiteral("Feeder_ManualDistance"), manual);
        device->SetFloat(QStringLiteral("Feeder_DistanceAdjust"), adjust);
        device->SetInt(QStringLiteral("Feeder_RepeatCount"), repeat);
    }
    AppState* app = AppState::Current();
    if (app && app->document) {
        AutoFeedSettings& feed = app->document->autoFeed;
        feed.enabled = enabled;
        feed.feedFirst = feedFirst;
        feed.feedPause = feedPause;
        // The document receives just whether there is a delay: 0.5 gives true, 0 gives false.
        feed.feedDelay = delay != 0.0f;
        feed.distanceType = type;
        feed.manualDistance = manual;
        feed.distanceAdjust = adjust;
        feed.repeatCount = repeat;
    }
    // Sent after both stores are written, so that a listener finds the new values there. It goes
    // out even when nothing was changed.
    SendLaserEvent(LaserEventId::FeederChanged);
}
