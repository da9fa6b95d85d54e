/*
 * Tests Protocol_JCZFiber and its worker thread without a board. A test that needs a device builds
 * a profile from JSON and hands it over with SetDeviceProfile; where a worker is wanted,
 * ConfigureConnection and Start follow in that order. The fake connection is kept closed, so the
 * thread runs but leaves its state flags and the posted command alone, and the tests set those
 * flags by hand and read the command back. Start leaves kSendParameters pending, which has to be
 * cleared before other commands can be checked. Connection and profile are declared before the
 * protocol so that they outlive it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QJsonObject>
#include <QPointer>

#include "controller/galvoexternalaxissettings.h"
#include "devicecore/protocolregistry.h"
#include "galvo/galvoprotocolfactories.h"
#include "galvo/protocol_jczfiber.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "gcode/galvorotarysettings.h"
#include "galvotestsupport.h"
#include "support/fakeusbconnection.h"

namespace {

using Worker = Protocol_JCZFiber_Thread;

TEST(JczFiberTest, AnswersWhatAGalvoMarkerIs)
{
    RegisterGalvoProtocolFactories();
    RegisterGalvoProtocolFactories(); // a second call changes nothing
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("JCZFiber"));
    ASSERT_TRUE(created);
    Protocol& p = *created;
    EXPECT_EQ(p.GetName(), QStringLiteral("JCZFiber"));
    EXPECT_TRUE(p.IsGalvo());
    EXPECT_TRUE(p.UsesRedLightFrame());
    EXPECT_TRUE(p.SupportsRubberBandFrame());
    EXPECT_TRUE(p.SupportsFrequency());
    EXPECT_TRUE(p.SupportsCylinderCorrection());
    EXPECT_TRUE(p.CanSend());
    EXPECT_TRUE(p.GetFileTypeName().isEmpty());
    // The expected list holds one empty string, which is not the same as an empty list: its size
    // is 1.
    EXPECT_EQ(p.GetFileExtension(), QStringList{QString()});
    float x = 1, y = 2, z = 3, a = 4;
    EXPECT_FALSE(p.QueryPosition(x, y, z, a));
    EXPECT_EQ(p.StartJob(QByteArray("anything"), true, true), 0);
    // Axes 0 and 1 are supported and 2 to 4 are not, yet the unit queries answer the same for all
    // five, so their answer says nothing about support.
    for (int axis = 0; axis <= 4; ++axis) {
        EXPECT_EQ(p.GetRotaryAxisUnits(axis), 2);
        EXPECT_FALSE(p.IsRotaryAxisInDegrees(axis));
        EXPECT_EQ(p.SupportsRotaryAxis(axis), axis < 2);
    }

    // The list starts with an unrelated entry to show that GetUsbIds appends its two ids and keeps
    // what the caller already had.
    QVector<quint32> ids{0x12345678};
    EXPECT_TRUE(p.GetUsbIds(ids));
    EXPECT_EQ(ids, (QVector<quint32>{0x12345678, 0x95889899, 0x95889980}));

    // Without a connection there is no worker and nothing is connected.
    EXPECT_FALSE(p.Start());
    EXPECT_FALSE(p.IsConnected());
    EXPECT_FALSE(p.IsJobRunning());
    EXPECT_EQ(p.GetInputPortBits(), 0);
    // With no worker Pause answers false. An idle worker makes it answer true, as the job control
    // test below expects.
    EXPECT_FALSE(p.Pause());
    EXPECT_FALSE(p.Stop());
}

TEST(JczFiberTest, SettingsAreReadByTypeAndKeepTheirValueOtherwise)
{
    const JczSettings defaults;
    EXPECT_FLOAT_EQ(defaults.frameSpeed, 4000);
    EXPECT_EQ(defaults.maxJumpDelay, 400);
    EXPECT_TRUE(defaults.galvo1IsX);

    // Every keyed field: absent, of another type, and present.
    for (const JczSettings::Field& f : JczSettings::Fields()) {
        ASSERT_NE(f.key, nullptr);
        SCOPED_TRACE(f.key);
        const QString key = QString::fromLatin1(f.key);
        // The wrong type is a number for a text field and the string "12" for the others, so a
        // string that looks like a number must not be converted.
        const QJsonValue wrongType = f.asText ? QJsonValue(12) : QJsonValue(QStringLiteral("12"));
        QJsonValue right;
        // Which member pointer is set tells the type of the field, with text as the last resort,
        // and the checks after Read follow the same order. A bool gets the opposite of its
        // default, because the default itself could not show whether the key was read.
        if (f.asFloat)
            right = 12.5;
        else if (f.asInt)
            right = 12;
        else if (f.asBool)
            right = !(defaults.*f.asBool);
        else
            right = QStringLiteral("/nowhere/lens.cor");

        for (int round = 0; round < 3; ++round) {
            // A fresh object in each round, so that a value taken in one round cannot be mistaken
            // for a default in another.
            JczSettings s;
            QJsonObject json;
            if (round == 1)
                json.insert(key, wrongType);
            if (round == 2)
                json.insert(key, right);
            s.Read(GalvoDevice(json));
            const bool taken = round == 2;
            if (f.asFloat)
                EXPECT_FLOAT_EQ(s.*f.asFloat, taken ? 12.5f : defaults.*f.asFloat);
            else if (f.asInt)
                EXPECT_EQ(s.*f.asInt, taken ? 12 : defaults.*f.asInt);
            else if (f.asBool)
                EXPECT_EQ(s.*f.asBool, taken ? !(defaults.*f.asBool) : defaults.*f.asBool);
            else
                EXPECT_EQ(s.*f.asText, taken ? QStringLiteral("/nowhere/lens.cor") : QString());
        }
    }
}

TEST(JczFiberTest, TheWorkAreaGivesTheFieldAndTheSpeedFactor)
{
    struct Case
    {
        const char* name;
        float width, height;
        QJsonObject settings;
        float field;
        double scale; // the galvo scale in the speed factor
        // True when the work area yields no field: the load then falls back to a field of 100 and
        // logs the message exactly once.
        bool refused;
    };
    // The scale that counts is the one of the galvo driving X. With a field of 200 and galvo 1 as
    // X, the factor is 65535 / 200 * 1.278 * 1.5 / 1000, about 0.628. With galvo 1 as Y the 0.5 of
    // galvo 2 is used instead, and the factor drops to about 0.209.
    const Case cases[] = {
        {"larger side", 110, 150, {}, 150, 1, false},
        {"galvo 1 scale", 200, 80, {{"Galvo_1_Scale", 1.5}, {"Galvo_2_Scale", 0.5}}, 200, 1.5, false},
        {"galvo 2 scale when galvo 1 is Y",
         200, 80, {{"Galvo_1_is_X", false}, {"Galvo_1_Scale", 1.5}, {"Galvo_2_Scale", 0.5}}, 200, 0.5, false},
        // Nothing to divide by: the field stays usable.
        {"no work area", 0, 0, {}, 100, 1, true},
        {"below a millimetre", 0.5, 0.2, {}, 100, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile profile = GalvoDevice(c.settings, c.width, c.height);
        Protocol_JCZFiber p;
        p.SetDeviceProfile(&profile);
        // The capture has to exist before LoadSettings runs, or the message about the missing
        // field would not be counted.
        GalvoLogCapture log;
        p.LoadSettings();
        EXPECT_FLOAT_EQ(p.GetFieldSize(), c.field);
        EXPECT_NEAR(p.SpeedFactor(), 65535.0 / c.field * 1.278 * c.scale / 1000.0, 1e-9);
        EXPECT_EQ(log.Count(QStringLiteral("gives no field")), c.refused ? 1 : 0);
        EXPECT_TRUE(std::isfinite(p.FieldTransform().m11) || std::isfinite(p.FieldTransform().m12));
    }
}

TEST(JczFiberTest, TheLaserTypeDecidesPwmPowerAndPulseWidth)
{
    struct Case
    {
        QJsonObject settings;
        bool pwm, power, finePulse, qPulse;
    };
    // Type 1 forces PWM on even when the setting says false, while type 0 follows the setting.
    // Type 2 gives up the power setting and has both pulse width features without enabling
    // anything. For type 1 the Q pulse width needs two things: the enabling flag and a fiber type
    // of 1 or 3. Fiber type 2 with the flag, or fiber type 1 without it, gives false.
    const Case cases[] = {
        {{{"Laser_Type", 1}, {"Laser_PWMEnabled", false}}, true, true, false, false},
        {{{"Laser_Type", 0}, {"Laser_PWMEnabled", false}}, false, true, false, false},
        {{{"Laser_Type", 2}}, true, false, true, true},
        {{{"Laser_Type", 1}, {"Laser_FiberType", 1}, {"Laser_QPulseWidthEnabled", true}}, true, true, false, true},
        {{{"Laser_Type", 1}, {"Laser_FiberType", 3}, {"Laser_QPulseWidthEnabled", true}}, true, true, false, true},
        {{{"Laser_Type", 1}, {"Laser_FiberType", 2}, {"Laser_QPulseWidthEnabled", true}}, true, true, false, false},
        {{{"Laser_Type", 1}, {"Laser_FiberType", 1}}, true, true, false, false},
    };
    for (const Case& c : cases) {
        DeviceProfile profile = GalvoDevice(c.settings);
        Protocol_JCZFiber p;
        p.SetDeviceProfile(&profile);
        p.LoadSettings();
        EXPECT_EQ(p.Settings().pwmEnabled, c.pwm);
        EXPECT_EQ(p.SupportsPowerSetting(), c.power);
        EXPECT_EQ(p.UsesFinePulseWidth(), c.finePulse);
        EXPECT_EQ(p.SupportsQPulseWidth(), c.qPulse);
    }
}

TEST(JczFiberTest, StartingHandsTheSettingsToTheWorkerAndStopsItWhenDeleted)
{
    FakeUsbConnection link;
    link.open = false; // no board: nothing is read
    DeviceProfile profile = GalvoDevice(QJsonObject{{"ReadyPortBit", 3},
                                                    {"RedLightAlways", true},
                                                    {"Laser_TickleFreq", 0.2},
                                                    {"Laser_UV_MaxPulse", 19.9},
                                                    {"Laser_SPI_Simmer", 0.25},
                                                    {"RedDotRestX", 10},
                                                    {"RedDotRestY", -5},
                                                    {"Galvo_1_Scale", 2}},
                                        200, 200);
    // Held by pointer so that the test can destroy the protocol while the connection and the
    // profile still exist.
    auto p = std::make_unique<Protocol_JCZFiber>();
    p->SetDeviceProfile(&profile);
    p->ConfigureConnection(&link);
    ASSERT_TRUE(p->Start());
    Worker* worker = p->Worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->isRunning());
    const JczWorkerSettings& w = worker->settings;
    EXPECT_EQ(w.readyPortBit.load(), 3);
    EXPECT_TRUE(w.redLightAlways.load());
    EXPECT_FLOAT_EQ(w.tickleFrequency.load(), 0.2f);
    // The fraction is cut off, not rounded: 19.9 becomes 19.
    EXPECT_EQ(w.uvMaxPulse.load(), 19);
    // A simmer value of 0.25 already counts as on. Cutting it to an integer first, as is done with
    // the pulse above, would leave 0.
    EXPECT_TRUE(w.simmerOn.load());
    EXPECT_FLOAT_EQ(w.fieldSize.load(), 200.0f);
    EXPECT_NEAR(w.speedFactor.load(), 65535.0 / 200 * 1.278 * 2 / 1000, 1e-9);
    // The rest position through the field transform, in board units.
    const double g = 65535.0 / 200;
    EXPECT_EQ(w.restX.load(), int(std::lround(10 * 2 * g)));
    // -5 * 327.675 is -1638.375, which rounds to -1638. X is doubled and Y is not, because only
    // galvo 1 has a scale set and it drives X by default.
    EXPECT_EQ(w.restY.load(), int(std::lround(-5 * g)));
    // Applying the settings asks the worker to send the parameters.
    EXPECT_EQ(worker->PendingCommand(), Worker::kSendParameters);

    p->SetRedLightAlways(false);
    EXPECT_FALSE(w.redLightAlways.load());
    // Starts as true, so the false checked below can only come from the profile: the setter has to
    // change the worker and the stored device alike.
    bool stored = true;
    ASSERT_TRUE(profile.GetBool(QStringLiteral("RedLightAlways"), stored));
    EXPECT_FALSE(stored);

    // The neutral calibration leaves the device as it was.
    p->ResetFieldCalibration();
    EXPECT_FLOAT_EQ(p->GetFieldSize(), 100.0f);
    // Field 100 with scale 1 gives about 0.8375, the same factor as field 200 with scale 2 before
    // the reset. The field size above is therefore the value that shows the change.
    EXPECT_NEAR(w.speedFactor.load(), 65535.0 / 100 * 1.278 / 1000, 1e-9);
    float scale = 0;
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("Galvo_1_Scale"), scale));
    EXPECT_FLOAT_EQ(scale, 2.0f);

    // Deleting the protocol ends the worker through its stop flag.
    QPointer<Worker> watched(worker);
    // A QPointer turns null when its QObject is destroyed, so the check below shows that the
    // worker object is gone, not merely that it was told to stop.
    p.reset();
    EXPECT_TRUE(watched.isNull());
}

TEST(JczFiberTest, JobControlPostsACommandOnlyWhenItMeansSomething)
{
    FakeUsbConnection link;
    link.open = false;
    DeviceProfile profile = GalvoDevice(QJsonObject{});
    Protocol_JCZFiber p;
    p.SetDeviceProfile(&profile);
    p.ConfigureConnection(&link);
    ASSERT_TRUE(p.Start());
    Worker* worker = p.Worker();
    // Start left this command pending, and the checks for kNoCommand below would fail while it is
    // there.
    worker->ClearCommand(Worker::kSendParameters);

    // Idle: stop has nothing to stop, pause says yes and does nothing.
    EXPECT_FALSE(p.Stop());
    EXPECT_EQ(worker->PendingCommand(), Worker::kNoCommand);
    EXPECT_TRUE(p.Pause());
    EXPECT_EQ(worker->PendingCommand(), Worker::kNoCommand);
    EXPECT_FALSE(p.Resume());
    // With no job both queries answer -1, which keeps an idle machine apart from a job that stands
    // at 0.
    EXPECT_EQ(p.GetJobProgress(), -1.0f);
    EXPECT_EQ(p.GetElapsedSeconds(), -1.0f);

    // Busy: pause; paused: resume or stop.
    worker->busy.store(true);
    EXPECT_TRUE(p.Pause());
    EXPECT_EQ(worker->PendingCommand(), Worker::kPause);
    // Nothing takes the command while the link is closed, so the test removes it by hand before
    // the next step posts its own.
    worker->ClearCommand(Worker::kPause);
    worker->paused.store(true);
    EXPECT_TRUE(p.IsPaused());
    EXPECT_FALSE(p.Pause());
    EXPECT_TRUE(p.Resume());
    EXPECT_EQ(worker->PendingCommand(), Worker::kResume);
    worker->ClearCommand(Worker::kResume);
    EXPECT_TRUE(p.Stop());
    EXPECT_EQ(worker->PendingCommand(), Worker::kStopJob);
    // Stop only posts its command. The job still counts as running because the worker's flags have
    // not changed.
    EXPECT_TRUE(p.IsJobRunning());

    // Progress is the written blocks over the queued ones: 1 / 4 = 0.25.
    worker->blocksQueued.store(4);
    worker->blocksWritten.store(1);
    EXPECT_FLOAT_EQ(p.GetJobProgress(), 0.25f);
    worker->busy.store(false);
    worker->paused.store(false);
}

TEST(JczFiberTest, FinishRunOwesTheEndStepOnlyWhenOneWasSkipped)
{
    FakeUsbConnection link;
    link.open = false;
    DeviceProfile profile = GalvoDevice(QJsonObject{});
    Protocol_JCZFiber p;
    p.SetDeviceProfile(&profile);
    p.ConfigureConnection(&link);
    ASSERT_TRUE(p.Start());
    Worker* worker = p.Worker();
    worker->ClearCommand(Worker::kSendParameters);
    QList<unsigned> events;
    // The hook fills a local list that is read right after each FinishRun, so the event has to be
    // raised before that call returns.
    worker->eventHook = [&](unsigned id) { events << id; };

    // Nothing was skipped: nothing to do.
    p.FinishRun();
    EXPECT_EQ(worker->PendingCommand(), Worker::kNoCommand);
    EXPECT_TRUE(events.isEmpty());

    // A run's last job ended while the flag was still set: the done signal
    // and the job-completed event are given once.
    worker->endStepSkipped.store(true);
    p.FinishRun();
    EXPECT_EQ(events, QList<unsigned>{1026});
    EXPECT_FALSE(worker->endStepSkipped.load());
    // With the command cleared, a second call must still add no event, since the first one has
    // already used up the flag.
    worker->ClearCommand(Worker::kSignalDone);
    p.FinishRun();
    EXPECT_EQ(events.size(), 1);

    // While the board is busy the step waits for the board's own end.
    worker->endStepSkipped.store(true);
    worker->busy.store(true);
    p.FinishRun();
    EXPECT_EQ(events.size(), 1);
    // The call made while busy must leave the flag set, or the skipped end step would be lost.
    EXPECT_TRUE(worker->endStepSkipped.load());
    worker->busy.store(false);
    // The hook refers to the events list, which is declared after the protocol and so destroyed
    // before it. Without this reset the worker could still hold a hook into a dead list while the
    // protocol shuts down.
    worker->eventHook = nullptr;
}

TEST(JczFiberTest, RotaryAndExternalAxisRecordsLiveInTheDevice)
{
    DeviceProfile profile = GalvoDevice(QJsonObject{{"rotarySteps", 7200},
                                                    {"rotaryIsChuck", false},
                                                    {"rotaryMinSpeed", "fast"},
                                                    {"external1_MaxSpeed", 900},
                                                    {"external1_Reverse", true}});
    Protocol_JCZFiber p;
    GalvoRotarySettings rotary;
    GalvoExternalAxisSettings external;
    EXPECT_FALSE(p.GetGalvoRotarySettings(rotary)) << "no device";
    EXPECT_FALSE(p.GetExternalAxisSettings(external, 0));
    p.SetDeviceProfile(&profile);

    ASSERT_TRUE(p.GetGalvoRotarySettings(rotary));
    EXPECT_FLOAT_EQ(rotary.steps, 7200);
    EXPECT_FALSE(rotary.isChuck);
    EXPECT_EQ(rotary.minSpeed, 500) << "a key of another type leaves the field";
    EXPECT_EQ(rotary.reserved1, 500);
    EXPECT_EQ(rotary.reserved2, 10);

    external.maxSpeed = 1;
    external.homeSpeed = 77; // the caller's default
    // The axis number is part of the key, as in external1_MaxSpeed. The stored 900 replaces the
    // caller's 1, while homeSpeed has no key in the device and keeps 77.
    ASSERT_TRUE(p.GetExternalAxisSettings(external, 1));
    EXPECT_EQ(external.maxSpeed, 900);
    EXPECT_TRUE(external.reverse);
    EXPECT_EQ(external.homeSpeed, 77);

    GalvoExternalAxisSettings untouched;
    // External axes are numbered 0 and 1. Reading axis 2 and writing axis -1 are both refused, and
    // the refused read must not touch the caller's record.
    untouched.axis = 5;
    EXPECT_FALSE(p.GetExternalAxisSettings(untouched, 2));
    EXPECT_FALSE(p.SetExternalAxisSettings(untouched, -1));
    EXPECT_EQ(untouched.axis, 5);

    // What is stored reads back the same.
    rotary.returnSpeed = 1234;
    rotary.outputCenter = 12.5f;
    ASSERT_TRUE(p.SetGalvoRotarySettings(rotary));
    external.homeTimeout = 4321;
    // The record read from axis 1 is written to axis 0. That is why maxSpeed comes back as 900
    // although the device began without a single external0 key.
    ASSERT_TRUE(p.SetExternalAxisSettings(external, 0));
    GalvoRotarySettings rotaryBack;
    GalvoExternalAxisSettings externalBack;
    ASSERT_TRUE(p.GetGalvoRotarySettings(rotaryBack));
    ASSERT_TRUE(p.GetExternalAxisSettings(externalBack, 0));
    EXPECT_EQ(rotaryBack.returnSpeed, 1234);
    EXPECT_FLOAT_EQ(rotaryBack.outputCenter, 12.5f);
    EXPECT_FLOAT_EQ(rotaryBack.steps, 7200);
    EXPECT_EQ(externalBack.homeTimeout, 4321);
    EXPECT_EQ(externalBack.maxSpeed, 900);
    // Looks into the profile itself, to show that the value was stored there as an integer under
    // the key of axis 0.
    int stored = 0;
    EXPECT_TRUE(profile.GetInt(QStringLiteral("external0_HomeTimeout"), stored));
}

// An imported device can carry any number: huge, tiny or negative values
// give a usable worker and tables, without a conversion out of range (the
// sanitizer tree reports those).
TEST(JczFiberTest, AbsurdSettingsAreTakenWithoutHarm)
{
    // 3.0e38 still fits a float but lies far beyond an int, where a plain cast is undefined
    // behaviour. 1.0e-30 is positive but useless as a divisor, and -1.0 is an ordinary number with
    // the wrong sign.
    for (double value : {3.0e38, -3.0e38, 1.0e-30, -1.0}) {
        SCOPED_TRACE(value);
        QJsonObject settings;
        // Every numeric field gets the same extreme value at once, and the work area below gets it
        // too. Bool and text fields keep their defaults.
        for (const JczSettings::Field& f : JczSettings::Fields()) {
            if (f.asFloat || f.asInt)
                settings.insert(QLatin1String(f.key), value);
        }
        FakeUsbConnection link;
        link.open = false;
        DeviceProfile profile = GalvoDevice(settings, float(value), float(value));
        Protocol_JCZFiber p;
        p.SetDeviceProfile(&profile);
        p.ConfigureConnection(&link);
        ASSERT_TRUE(p.Start());
        EXPECT_GE(p.GetFieldSize(), Protocol_JCZFiber::kMinFieldSize);
        const std::vector<uint16_t>& x = p.XTable();
        EXPECT_TRUE(x.empty() || x.size() == 4225u);
        // The top bit is masked off before the comparison, so 0x8FFF passes with 4095 and 0x9000
        // would fail with 4096.
        for (uint16_t entry : x)
            EXPECT_LE(entry & 0x7FFF, 4095);
        // The rest position is a signed offset from the centre and must stay within 32767 either
        // way, however far out the setting lies.
        const int rest = p.Worker()->settings.restX.load();
        EXPECT_LE(std::abs(rest), 32767);
    }
}

} // namespace
