// The window's Rotary Setup and Cylinder Correction Setup: which form opens
// for which machine, what it is handed, and what the window does with the
// answer.
#include "app/mainwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/rotarysetupdialog_galvo.h"
#include "machine/projectionsetupdialog.h"
#include "machine/rotarysetupdialog.h"
#include "platform/folders.h"
#include "support/standinprotocol.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

// A machine whose rotary and cylinder correction live in the device.
class RotaryStandIn : public StandInProtocol
{
public:
    RotaryStandIn() : StandInProtocol(QStringLiteral("rotary stand-in")) {}
    bool IsGalvo() override { return galvo; }
    bool SupportsCylinderCorrection() override { return galvo; }
    // The return value says that the read worked; the state itself comes back through the
    // parameter.
    bool IsRotaryEnabled(bool& on) override
    {
        on = rotary;
        return true;
    }
    bool SetRotaryEnabled(bool on) override
    {
        rotary = on;
        return true;
    }
    bool GetRotarySettings(bool& e, int& a, float& s, float& d) override
    {
        // The enabled flag is live, while the other three values are fixed and do not change with
        // what is written.
        e = rotary;
        a = 1;
        s = 360;
        d = 50;
        return true;
    }
    // Just the enabled flag is kept. The other settings are dropped, so a test can't check them by
    // reading them back.
    bool SetRotarySettings(bool e, int, float, float) override
    {
        rotary = e;
        return true;
    }
    bool galvo = false;
    bool rotary = false;
};

class RotarySetupWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // The folder is emptied first, so settings left by an earlier test can't reach this
        // window.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // The inner block closes the file, and so flushes it, before the window is built.
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        // No box waits for a user: the call is noted as "title: text" and answered with its
        // default button. The lambda holds this fixture, so TearDown must put the former responder
        // back.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        machine = new RotaryStandIn;
        state.protocol = Owned<Protocol>(machine, [](Protocol* p) { delete p; });
        // The profile goes to the protocol alone. The state's own device pointer stays unset, so a
        // test that needs a chosen device sets it itself.
        machine->SetDeviceProfile(&device);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so device goes before state. The pointer is
        // cleared here so that state doesn't outlive what it points to.
        state.deviceProfile = nullptr;
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    AppState state;
    DeviceProfile device;
    RotaryStandIn* machine = nullptr;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes;
    MessageBoxResponder previousBox;
};

} // namespace

TEST_F(RotarySetupWindow, RotarySetupOpensTheFormOfTheMachineWithItsProtocolAndDevice)
{
    QStringList opened;
    // The runner takes the place of the blocking dialog loop. It plays the user, then hands back
    // the result that accept or reject left in the dialog.
    w->SetModalDialogRunner([&](QDialog* dialog) {
        dialog->show();
        if (auto* gantry = qobject_cast<RotarySetupDialog*>(dialog)) {
            opened << QStringLiteral("gantry");
            EXPECT_EQ(gantry->protocol, machine);
            EXPECT_EQ(gantry->device, &device);
            dialog->findChild<QCheckBox*>(QStringLiteral("cbEnableRotary"))->setChecked(true);
            dialog->accept();
        } else if (auto* galvo = qobject_cast<RotarySetupDialog_Galvo*>(dialog)) {
            opened << QStringLiteral("galvo");
            EXPECT_TRUE(galvo->SettingsRead());
            dialog->reject();
        }
        return dialog->result();
    });
    // Without a device the user is told, and nothing opens.
    QMetaObject::invokeMethod(w.get(), "on_actionRotary_Setup_triggered");
    // The state has no device yet, although the protocol is already there.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxes, QStringList{"No device configured: You have not selected a device from the devices list"});

    state.deviceProfile = &device;
    QMetaObject::invokeMethod(w.get(), "on_actionRotary_Setup_triggered");
    machine->galvo = true;
    QMetaObject::invokeMethod(w.get(), "on_actionRotary_Setup_triggered");
    // The same command ran twice with a device, and the galvo flag between the runs changed which
    // form came up. The exact list also shows that each form opened once.
    EXPECT_EQ(opened, (QStringList{"gantry", "galvo"}));
    // The window follows the rotary that OK switched on.
    EXPECT_TRUE(machine->rotary);
    // The runner refers to locals of this test, while the window lives on until TearDown, so it is
    // taken out before they go.
    w->SetModalDialogRunner({});
}

TEST_F(RotarySetupWindow, CylinderCorrectionSwitchedOnTakesTheRotaryOff)
{
    state.deviceProfile = &device;
    machine->galvo = true;
    // The rotary starts on, so the test can tell a cancel, which leaves it on, from an OK, which
    // takes it off.
    machine->rotary = true;
    machine->SetCylinderCorrection(false, 0, 70, 120, true);
    int opened = 0;
    // Captured by reference, so the same runner cancels on the first run and accepts on the
    // second.
    bool accept = false;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        auto* cylinder = qobject_cast<ProjectionSetupDialog*>(dialog);
        // An ASSERT would return without a value, which doesn't compile in a lambda that returns
        // int. Hence the check here and the separate return below.
        EXPECT_TRUE(cylinder);
        if (!cylinder)
            return int(QDialog::Rejected);
        ++opened;
        EXPECT_TRUE(cylinder->galvo);
        // 70 and 120 are the values given to the machine above, so the dialog was filled from the
        // device.
        EXPECT_FLOAT_EQ(cylinder->diameter, 70);
        EXPECT_FLOAT_EQ(cylinder->mirrorDistance, 120);
        dialog->show();
        dialog->findChild<QCheckBox*>(QStringLiteral("cbEnable"))->setChecked(true);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return dialog->result();
    });
    // Cancel: nothing changes.
    QMetaObject::invokeMethod(w.get(), "on_actionCylinderProject_triggered");
    // Starts as the opposite of the expected answer, so a read that leaves it untouched fails the
    // check.
    bool on = true;
    ASSERT_TRUE(machine->IsCylinderCorrectionOn(on));
    EXPECT_FALSE(on);
    EXPECT_TRUE(machine->rotary);

    accept = true;
    QMetaObject::invokeMethod(w.get(), "on_actionCylinderProject_triggered");
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(machine->IsCylinderCorrectionOn(on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(machine->rotary) << "the modes exclude each other";
    EXPECT_TRUE(ui->cbCylCorEnabled->isChecked());
    w->SetModalDialogRunner({});
}

TEST_F(RotarySetupWindow, WithoutAMachineBothCommandsSaySoAndOpenNothing)
{
    state.deviceProfile = &device;
    state.protocol = NoOwned<Protocol>();
    machine = nullptr;
    int opened = 0;
    w->SetModalDialogRunner([&](QDialog*) {
        ++opened;
        return int(QDialog::Rejected);
    });
    for (const char* slot : {"on_actionRotary_Setup_triggered", "on_actionCylinderProject_triggered"}) {
        SCOPED_TRACE(slot);
        // The list grows with each box, so it is emptied to show that this command alone gives
        // exactly one message.
        boxes.clear();
        // The slot is looked up by name at run time. A name that isn't found shows no box, and the
        // comparison below then fails.
        QMetaObject::invokeMethod(w.get(), slot);
        EXPECT_EQ(boxes, QStringList{"No device configured: You have not selected a device from the devices list"});
    }
    EXPECT_EQ(opened, 0);
    w->SetModalDialogRunner({});
}
