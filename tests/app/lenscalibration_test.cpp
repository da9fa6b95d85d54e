// The main window's camera lens calibration action: the wizard gets the
// dock's camera and the device, the dock's camera is closed around it, and
// Align Camera hands the chosen camera to the alignment.
#include "app/mainwindow.h"

#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "camera/lenscalibrationwizard.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "support/recordingprotocol.h"

namespace {

// Gives each test a MainWindow over an emptied settings folder. Every message box is answered with
// its escape button, so none can leave a test waiting for a click.
class LensCalibrationAction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
        w = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window goes first, so a box raised while it is destroyed still meets the test's
        // responder; the earlier one is put back after that.
        w.reset();
        SetMessageBoxResponder(previousBox);
    }
    // Runs the slot by name. invokeMethod answers false when no such slot exists, so a renamed
    // slot fails here instead of quietly doing nothing.
    void Trigger() { ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), "on_actionCalibrate_Camera_triggered")); }

    AppState state;
    std::unique_ptr<MainWindow> w;
    MessageBoxResponder previousBox;
};

} // namespace

TEST_F(LensCalibrationAction, AlignCameraRunsTheAlignmentWithTheChosenCamera)
{
    QStringList aligned;
    w->runCameraAlignment = [&](const QString& id) { aligned << id; };
    int runs = 0;
    w->lensWizardRunner = [&](LensCalibrationWizard& wizard) {
        // The runner stands in for showing the wizard: it gets the prepared wizard, sets the
        // results a user would leave, and returns to the window.
        ++runs;
        EXPECT_EQ(wizard.profile, static_cast<DeviceProfile*>(state.deviceProfile));
        EXPECT_TRUE(wizard.findChild<QPushButton*>("pbAlignCamera")->isEnabled());
        wizard.chosenCameraId = QStringLiteral("KXUDP:127.0.0.1");
        wizard.alignRequested = true;
    };
    Trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(aligned, QStringList{"KXUDP:127.0.0.1"});

    // Finish without Align Camera: no alignment.
    w->lensWizardRunner = [&](LensCalibrationWizard& wizard) { wizard.chosenCameraId = QStringLiteral("x"); };
    Trigger();
    // The list still holds the first run's entry alone: a chosen camera without alignRequested
    // starts nothing.
    EXPECT_EQ(aligned.size(), 1);
}

TEST_F(LensCalibrationAction, WithoutAnAlignmentTheAlignButtonIsDisabled)
{
    // The window runs the overhead alignment unless told otherwise.
    EXPECT_TRUE(bool(w->runCameraAlignment));
    w->runCameraAlignment = nullptr;
    bool ran = false;
    w->lensWizardRunner = [&](LensCalibrationWizard& wizard) {
        ran = true;
        EXPECT_FALSE(wizard.findChild<QPushButton*>("pbAlignCamera")->isEnabled());
        // Asks for the alignment despite the disabled button, so Trigger must also get through a
        // request that has no hook to serve it.
        wizard.alignRequested = true;
    };
    Trigger();
    EXPECT_TRUE(ran);
}

namespace {
// Notes the raw commands it is sent.
class LcaProtocol : public RecordingProtocol
{
public:
    QList<QPair<QByteArray, bool>> raw;
    bool SendRawCommand(const QByteArray& command, bool wait) override
    {
        raw << qMakePair(command, wait);
        return true;
    }
};
} // namespace

TEST_F(LensCalibrationAction, OnlyTheTarnixHeadCamerasAreMovedToThePatternFirst)
{
    const struct {
        const char* name;
        bool moved;
    } cases[] = {{"Tarnix 2 / Core", true}, {"Tarnix Pro", true}, {"Tarnix", false}, {"GRBL", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* protocol = new LcaProtocol;
        protocol->name = QString::fromLatin1(c.name);
        // state.protocol owns the object through the given deleter; the raw pointer stays usable
        // until the reset at the end of the loop.
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
        int sentBeforeTheWizard = -1;
        // Notes how many commands had gone out when the wizard opened: 1 for the moved heads, 0
        // for the others. A runner that was not called leaves -1, which matches neither.
        w->lensWizardRunner = [&](LensCalibrationWizard&) { sentBeforeTheWizard = protocol->raw.size(); };
        Trigger();
        const QList<QPair<QByteArray, bool>> expected =
            c.moved ? QList<QPair<QByteArray, bool>>{qMakePair(QByteArray("G0 X500 Y100 Z50 F3000"), false)}
                    : QList<QPair<QByteArray, bool>>{};
        EXPECT_EQ(protocol->raw, expected);
        EXPECT_EQ(sentBeforeTheWizard, expected.size());
        state.protocol = NoOwned<Protocol>();
    }
}
