/*
 * Drives the auto-feed dialog through its widgets and checks what it reads from and writes to a
 * device profile, the open document and the main widget. The fixture puts a fresh document and a
 * recording main widget into the application state, and Open then builds the dialog, hands it a
 * protocol and a device, and shows it. Tests set device keys and protocol answers before Open,
 * change child widgets found by object name, then press OK or Cancel. Results are read back from
 * the same device object, from the document's feed settings and from the event ids the main widget
 * recorded.
 */
#include "machine/feederoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "support/recordingmainwidget.h"
#include "support/recordingprotocol.h"

namespace {

// A feed-table controller whose abilities come from the answer table.
class FeederRecorder : public RecordingProtocol
{
public:
    // An ability with no entry in `answers` counts as absent; the hidden-rows test relies on this
    // by leaving the table empty.
    bool SupportsFeedFirst() override { return Answer("SupportsFeedFirst", false); }
    bool SupportsFeedPause() override { return Answer("SupportsFeedPause", false); }
    bool SupportsFeedDelay() override { return Answer("SupportsFeedDelay", false); }
};

class FeederDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.document = MakeOwned<Document>();
        state.MainWidget = &mainWidget;
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so `state` outlives `mainWidget`; the pointer is
        // cleared before it can dangle.
        state.MainWidget = nullptr;
        // The display unit is set through a free function, not held by the fixture, so the inch
        // test's choice would carry over into later tests without this reset.
        SetDisplayUnits(0);
    }

    template <class T>
    T* Child(const char* name) const
    {
        // A wrong name and a wrong widget type both give null. The failure is recorded, but the
        // null is still returned, so a caller that dereferences it crashes right after.
        T* w = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void Open(bool withDevice = true)
    {
        // A second Open in one test replaces the dialog: the new one is built first, then the
        // assignment destroys the old one.
        dialog = std::make_unique<FeederOptions>();
        dialog->protocol = &machine;
        dialog->device = withDevice ? &device : nullptr;
        dialog->show();
    }
    // click() runs the connected slots before it returns, so results can be checked on the next
    // line.
    void Ok() { Child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click(); }

    AppState state;
    DeviceProfile device;
    FeederRecorder machine;
    RecordingMainWidget mainWidget;
    // Declared last and so destroyed first, while the machine and device it points to still exist.
    std::unique_ptr<FeederOptions> dialog;
};

TEST_F(FeederDialog, ADeviceWithoutFeederKeysOpensWithFeedingOff)
{
    // With all three abilities on, the optional rows are shown, and their disabled state below can
    // only come from feeding being off.
    machine.answers = {{"SupportsFeedFirst", true}, {"SupportsFeedPause", true}, {"SupportsFeedDelay", true}};
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Auto-feed settings");
    EXPECT_FALSE(Child<QCheckBox>("cbEnableFeeding")->isChecked());
    EXPECT_EQ(Child<QComboBox>("cbDistanceType")->currentIndex(), 0);
    EXPECT_EQ(Child<QDoubleSpinBox>("sbDistance")->value(), 0.0);
    EXPECT_EQ(Child<QSpinBox>("sbRepeatCount")->value(), 0);
    EXPECT_TRUE(Child<QCheckBox>("cbEnableFeeding")->isEnabled());
    for (const char* name : {"cbFeedFirst", "cbPauseAfterFeed", "lblFeedDelay", "sbFeedDelay"})
        EXPECT_FALSE(Child<QWidget>(name)->isHidden()) << name;
    for (const char* name : {"cbFeedFirst", "cbPauseAfterFeed", "cbDistanceType", "sbDistance", "sbDistanceAdjust",
                             "sbRepeatCount", "sbFeedDelay"})
        EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;

    // Manual stays disabled until feeding is on; Y length keeps it disabled.
    Child<QComboBox>("cbDistanceType")->setCurrentIndex(2);
    EXPECT_FALSE(Child<QDoubleSpinBox>("sbDistance")->isEnabled());
    // The distance field needs both feeding on and type 2: off with 2 is disabled, on with 2 is
    // enabled, on with 1 is disabled again. The repeat count needs feeding only.
    Child<QCheckBox>("cbEnableFeeding")->setChecked(true);
    EXPECT_TRUE(Child<QDoubleSpinBox>("sbDistance")->isEnabled());
    Child<QComboBox>("cbDistanceType")->setCurrentIndex(1);
    EXPECT_FALSE(Child<QDoubleSpinBox>("sbDistance")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("sbRepeatCount")->isEnabled());
}

TEST_F(FeederDialog, OkWritesTheDeviceAndTheDocument)
{
    machine.answers = {{"SupportsFeedDelay", true}};
    Open();
    Child<QCheckBox>("cbEnableFeeding")->setChecked(true);
    Child<QComboBox>("cbDistanceType")->setCurrentIndex(2);
    Child<QDoubleSpinBox>("sbDistance")->setValue(70);
    Child<QDoubleSpinBox>("sbDistanceAdjust")->setValue(-2.5);
    Child<QSpinBox>("sbRepeatCount")->setValue(4);
    Child<QDoubleSpinBox>("sbFeedDelay")->setValue(0.5);
    Ok();

    // Each variable starts at a value other than the one expected below, so a getter that leaves
    // its argument untouched is noticed.
    float delay = -1, manual = -1, adjust = 0;
    int type = -1, repeat = -1;
    bool enabled = false, first = true, pause = true;
    struct Key
    {
        // The getters run while this array is being built, which fills the variables above before
        // they are compared.
        const char* key;
        bool found;
    } keys[] = {{"Feeder_Enable", device.GetBool("Feeder_Enable", enabled)},
                {"Feeder_FeedFirst", device.GetBool("Feeder_FeedFirst", first)},
                {"Feeder_FeedPause", device.GetBool("Feeder_FeedPause", pause)},
                {"Feeder_FeedDelay", device.GetFloat("Feeder_FeedDelay", delay)},
                {"Feeder_DistanceType", device.GetInt("Feeder_DistanceType", type)},
                {"Feeder_ManualDistance", device.GetFloat("Feeder_ManualDistance", manual)},
                {"Feeder_DistanceAdjust", device.GetFloat("Feeder_DistanceAdjust", adjust)},
                {"Feeder_RepeatCount", device.GetInt("Feeder_RepeatCount", repeat)}};
    for (const Key& k : keys)
        EXPECT_TRUE(k.found) << k.key;
    EXPECT_TRUE(enabled);
    // Feed first and pause are unsupported here, yet their keys are still written, as false.
    EXPECT_FALSE(first);
    EXPECT_FALSE(pause);
    EXPECT_FLOAT_EQ(delay, 0.5f);
    EXPECT_EQ(type, 2);
    EXPECT_FLOAT_EQ(manual, 70.0f);
    EXPECT_FLOAT_EQ(adjust, -2.5f);
    EXPECT_EQ(repeat, 4);

    const AutoFeedSettings& feed = state.document->autoFeed;
    EXPECT_TRUE(feed.enabled);
    EXPECT_TRUE(feed.feedDelay);   // the document keeps only whether there is a delay
    EXPECT_EQ(feed.distanceType, 2);
    EXPECT_FLOAT_EQ(feed.manualDistance, 70.0f);
    EXPECT_FLOAT_EQ(feed.distanceAdjust, -2.5f);
    EXPECT_EQ(feed.repeatCount, 4);
    // Comparing the whole list also catches a second notification.
    EXPECT_EQ(mainWidget.Ids(), std::vector<int>{int(LaserEventId::FeederChanged)});
}

TEST_F(FeederDialog, UnsupportedRowsAreHiddenAndWrittenBackUnchanged)
{
    // Both values differ from what an empty device would show, so a hidden row that lost its value
    // would be seen after OK.
    device.SetFloat("Feeder_FeedDelay", 1.25f);
    device.SetBool("Feeder_FeedFirst", true);
    Open();
    EXPECT_TRUE(Child<QCheckBox>("cbFeedFirst")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>("cbPauseAfterFeed")->isHidden());
    EXPECT_TRUE(Child<QLabel>("lblFeedDelay")->isHidden());
    EXPECT_TRUE(Child<QDoubleSpinBox>("sbFeedDelay")->isHidden());
    EXPECT_FALSE(Child<QCheckBox>("cbEnableFeeding")->isHidden());
    EXPECT_FALSE(Child<QDoubleSpinBox>("sbDistance")->isHidden());
    Ok();
    float delay = 0;
    bool first = false;
    EXPECT_TRUE(device.GetFloat("Feeder_FeedDelay", delay));
    EXPECT_TRUE(device.GetBool("Feeder_FeedFirst", first));
    EXPECT_FLOAT_EQ(delay, 1.25f);
    EXPECT_TRUE(first);
}

TEST_F(FeederDialog, InchesShowAndWriteBackMillimetres)
{
    // Must precede Open, since the suffix and the converted value are checked as soon as the
    // dialog is up: 25.4 mm reads as 1.0 in.
    SetDisplayUnits(2);
    device.SetBool("Feeder_Enable", true);
    device.SetInt("Feeder_DistanceType", 2);
    device.SetFloat("Feeder_ManualDistance", 25.4f);
    Open();
    auto* distance = Child<QDoubleSpinBox>("sbDistance");
    EXPECT_NEAR(distance->value(), 1.0, 1e-6);
    EXPECT_TRUE(distance->suffix().contains("in"));
    EXPECT_TRUE(distance->isEnabled());
    Ok();
    float manual = 0;
    EXPECT_TRUE(device.GetFloat("Feeder_ManualDistance", manual));
    // A whole inch survives the spin box's rounding to its decimals, so the millimetres come back
    // within the tolerance.
    EXPECT_NEAR(manual, 25.4f, 1e-4);
}

TEST_F(FeederDialog, CancelChangesNothingAndNoDeviceStillFillsTheDocument)
{
    Open();
    Child<QCheckBox>("cbEnableFeeding")->setChecked(true);
    Child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    bool enabled = false;
    // False here means the key was not found at all, not that it holds false.
    EXPECT_FALSE(device.GetBool("Feeder_Enable", enabled));
    EXPECT_FALSE(state.document->autoFeed.enabled);
    EXPECT_TRUE(mainWidget.Ids().empty());

    Open(false);
    Child<QCheckBox>("cbEnableFeeding")->setChecked(true);
    Ok();
    EXPECT_TRUE(state.document->autoFeed.enabled);
    // Also confirms that the cancelled dialog, which did have this device, left no key behind.
    EXPECT_TRUE(device.Settings.isEmpty());
}

// The look, for a person to check: KX_FORM_SHOTS names a folder to keep it.
TEST_F(FeederDialog, Picture)
{
    machine.answers = {{"SupportsFeedFirst", true}, {"SupportsFeedPause", true}, {"SupportsFeedDelay", true}};
    device.SetBool("Feeder_Enable", true);
    device.SetInt("Feeder_DistanceType", 2);
    device.SetFloat("Feeder_ManualDistance", 120);
    device.SetFloat("Feeder_FeedDelay", 0.5f);
    device.SetInt("Feeder_RepeatCount", 3);
    Open();
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    // Unset and empty are treated alike; the picture then goes to the temporary folder, which is
    // deleted when `scratch` goes out of scope.
    if (folder.isEmpty())
        folder = scratch.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Lets pending layout and show events run before the dialog is grabbed.
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QStringLiteral("feederoptions.png"));
    EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
}

} // namespace
