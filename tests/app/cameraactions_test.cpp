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
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "ui_camerachooser.h"
#include "ui_cameratypechooser.h"
#include "ui_mainwindow.h"

namespace {

class CamActStandIn : public Protocol
{
public:
    void ConfigureConnection(Connection*) override {}
    bool Start() override { return true; }
    QString GetName() override { return QStringLiteral("stand-in"); }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return true; }
    int StartJob(const QByteArray&, bool, bool) override { return 0; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return true; }
    bool JogY(float, float, float, bool) override { return true; }
    bool JogZ(float, float, float, bool) override { return true; }
    bool IsGalvo() override { return galvo; }
    bool galvo = false;
};

class CameraActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        previousBox = SetMessageBoxResponder([](const MessageBoxCall&) { return 0; });
        w = std::make_unique<MainWindow>();
        device.Width = 600;
        device.Height = 400;
        state.deviceProfile = &device;
    }
    void TearDown() override
    {
        w.reset();
        state.deviceProfile = nullptr;
        SetMessageBoxResponder(previousBox);
    }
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
    EXPECT_EQ(seen, QStringList({"(23.6\" x 15.7\") - Aspect ratio: 1.500"}));
}

TEST_F(CameraActions, MountingChoiceLeadsToTheFixedCameraWizard)
{
    UseProtocol();
    QStringList opened;
    int answer = QDialog::Rejected;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        if (auto* chooser = qobject_cast<CameraTypeChooser*>(dialog)) {
            opened << QStringLiteral("mounting");
            // The head-mounted camera is not offered yet, and says why.
            EXPECT_FALSE(chooser->Form()->pbHeadMounted->isEnabled());
            EXPECT_FALSE(chooser->Form()->pbHeadMounted->toolTip().isEmpty());
            if (answer == QDialog::Accepted)
                chooser->Form()->pbOverhead->click();
            return answer;
        }
        if (qobject_cast<CameraAlignmentWizard*>(dialog))
            opened << QStringLiteral("wizard");
        return int(QDialog::Rejected);
    });
    // Closing the mounting chooser does nothing more.
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"mounting"}));
    answer = QDialog::Accepted;
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"mounting", "mounting", "wizard"}));
}

TEST_F(CameraActions, GalvoMachinesSkipTheMountingChooser)
{
    UseProtocol()->galvo = true;
    QStringList opened;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        opened << QString::fromLatin1(dialog->metaObject()->className());
        return int(QDialog::Rejected);
    });
    w->Form()->actionCalibrate_Camera_Alignment->trigger();
    EXPECT_EQ(opened, QStringList({"CameraAlignmentWizard"}));
}
