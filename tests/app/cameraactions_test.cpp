// The window's camera alignment and camera chooser actions: which dialog
// opens, what it is handed, and that rejecting the mounting chooser ends
// the action.
#include "app/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "camera/cameraalignmentwizard.h"
#include "camera/camerachooser.h"
#include "camera/cameratypechooser.h"
#include "camera/headcameraalignmentwizard.h"
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "support/standinprotocol.h"
#include "ui_camerachooser.h"
#include "ui_cameratypechooser.h"
#include "ui_mainwindow.h"

namespace {

// Protocol double whose galvo answer is a plain field, so a test can change it after the protocol
// is installed. The default, false, leads the alignment action to the mounting chooser.
class CamActStandIn : public StandInProtocol
{
public:
    CamActStandIn() : StandInProtocol(QStringLiteral("stand-in")) {}
    bool IsGalvo() override { return galvo; }
    bool galvo = false;
};

// Runs the actions on a real MainWindow. The window is destroyed in TearDown, before the state and
// device it works with, which are plain members of the fixture.
class CameraActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // The settings folder is emptied before the window is built, so settings left by an
        // earlier test can't shape it.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Message boxes are answered with button 0 at once, since nobody is there to press one.
        previousBox = SetMessageBoxResponder([](const MessageBoxCall&) { return 0; });
        w = std::make_unique<MainWindow>();
        device.Width = 600;
        device.Height = 400;
        state.deviceProfile = &device;
    }
    void TearDown() override
    {
        // The window goes first, while the state and the responder are still in place. The device
        // pointer is then cleared because `device`, declared after `state`, is destroyed before
        // it.
        w.reset();
        state.deviceProfile = nullptr;
        SetMessageBoxResponder(previousBox);
    }
    // The state owns the protocol and frees it through the deleter given here. The returned
    // pointer is borrowed, for setting `galvo` before an action is triggered.
    CamActStandIn* UseProtocol()
    {
        auto* protocol = new CamActStandIn;
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
        return protocol;
    }

    AppState state;
    DeviceProfile device;
    std::unique_ptr<MainWindow> w;
    MessageBoxResponder previousBox;
};

} // namespace

TEST_F(CameraActions, ActionsAreLive)
{
    Ui::MainWindow* ui = w->Form();
    // The alignment follows the device's communication; neither waits for
    // later work.
    EXPECT_FALSE(ui->actionCalibrate_Camera_Alignment->toolTip().contains("Not available"));
    EXPECT_FALSE(ui->actionCamera_Chooser->toolTip().contains("Not available"));
    EXPECT_TRUE(ui->actionCamera_Chooser->isEnabled());
}

TEST_F(CameraActions, ChooserShowsTheCurrentDevicesSize)
{
    QStringList seen;
    // The runner takes the place of a modal loop: it is handed the dialog, and its return value
    // serves as the dialog's result.
    w->SetModalDialogRunner([&](QDialog* dialog) {
        auto* chooser = qobject_cast<CameraChooser*>(dialog);
        EXPECT_TRUE(chooser);
        if (chooser) {
            chooser->show();
            seen << chooser->Form()->lblPageSize->text();
        }
        return int(QDialog::Accepted);
    });
    w->Form()->actionCamera_Chooser->trigger();
    // 600 / 25.4 = 23.6 and 400 / 25.4 = 15.7 inches, and 600 / 400 = 1.500. The single entry also
    // shows that the chooser opened once.
    EXPECT_EQ(seen, QStringList({"(23.6\" x 15.7\") - Aspect ratio: 1.500"}));
}

TEST_F(CameraActions, MountingChoiceLeadsToItsWizard)
{
    UseProtocol();
    QStringList opened;
    // Captured by reference, so one runner serves all three triggers below.
    enum { Close, Fixed, Head } answer = Close;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        if (auto* chooser = qobject_cast<CameraTypeChooser*>(dialog)) {
            opened << QStringLiteral("mounting");
            EXPECT_TRUE(chooser->Form()->pbHeadMounted->isEnabled());
            // Both mountings return Accepted, so only the click tells them apart.
            if (answer == Fixed)
                chooser->Form()->pbOverhead->click();
            else if (answer == Head)
                chooser->Form()->pbHeadMounted->click();
            return answer == Close ? int(QDialog::Rejected) : int(QDialog::Accepted);
        }
        if (qobject_cast<CameraAlignmentWizard*>(dialog))
            opened << QStringLiteral("fixed");
        else if (qobject_cast<HeadCameraAlignmentWizard*>(dialog))
            opened << QStringLiteral("head");
        return int(QDialog::Rejected);
    });
    // Closing the mounting chooser does nothing more.
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"mounting"}));
    answer = Fixed;
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"mounting", "mounting", "fixed"}));
    answer = Head;
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"mounting", "mounting", "fixed", "mounting", "head"}));
}

TEST_F(CameraActions, GalvoMachinesSkipTheMountingChooser)
{
    UseProtocol()->galvo = true;
    QStringList opened;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        // Recording the class of whatever dialog opens makes an unexpected mounting chooser show
        // up as an extra entry.
        opened << QString::fromLatin1(dialog->metaObject()->className());
        return int(QDialog::Rejected);
    });
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"CameraAlignmentWizard"}));
}
