// What the camera panel and the two camera wizards tell the user when the
// camera cannot be used: no camera, a camera that cannot be opened, a
// refused picture format, pictures that cannot be read. The camera is the
// pretend back-end as KX_CAMERA_BACKEND=fake:<folder> makes it.
#include "camera/cameraalignmentwizard.h"
#include "camera/cameracap.h"
#include "camera/cameracontrolwidget.h"
#include "camera/fakecapturebackend.h"
#include "camera/headcameraalignmentwizard.h"
#include "camera/lenscalibrationwizard.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "ui_cameraalignmentwizard.h"
#include "ui_cameracontrolwidget.h"
#include "ui_headcameraalignmentwizard.h"
#include "ui_lenscalibrationwizard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include "fakecamerastart.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class CstCase { MissingFolder, OpenRefused, FormatRefused, PicturesRefused, Working };

struct CstFixture
{
    AppState state;
    DeviceProfile device;
    QTemporaryDir dir;
    FakeCaptureBackend* fake = nullptr;

    explicit CstFixture(CstCase c)
    {
        state.preferences = MakeOwned<Preferences>();
        state.deviceProfile = &device;
        device.Width = 300;
        device.Height = 200;
        QString folder = dir.filePath(QStringLiteral("camera"));
        if (c != CstCase::MissingFolder) {
            QDir().mkpath(folder);
            if (c == CstCase::PicturesRefused) {
                // Named as a picture, holding none.
                QFile bad(folder + QStringLiteral("/frame.jpg"));
                bad.open(QIODevice::WriteOnly);
                bad.write("\xff\xd8\xff\xe0 this is not a JPEG at all");
            } else {
                QImage picture(64, 48, QImage::Format_RGB32);
                picture.fill(Qt::gray);
                picture.save(folder + QStringLiteral("/frame.png"));
            }
        }
        // The back-end the program makes of KX_CAMERA_BACKEND=fake:<folder>.
        std::unique_ptr<FakeCaptureBackend> backend = FakeCaptureBackend::FromFolder(folder);
        backend->openWorks = c != CstCase::OpenRefused;
        backend->formatWorks = c != CstCase::FormatRefused;
        fake = StartFakeCapture(state, std::move(backend));
    }
    ~CstFixture() { state.cameraCap->Shutdown(); }
};

struct CstExpect
{
    CstCase kind;
    const char* name;
    // What the status must say; empty: nothing.
    std::function<bool(const QString&)> says;
};

const std::vector<CstExpect>& CstCases()
{
    static const std::vector<CstExpect> cases = {
        {CstCase::MissingFolder, "no camera", [](const QString& s) { return s == "No camera found"; }},
        {CstCase::OpenRefused, "cannot be opened",
         [](const QString& s) {
             return s == "The camera cannot be opened: Cannot open camera fake:0: Device or resource busy";
         }},
        {CstCase::FormatRefused, "format refused",
         [](const QString& s) {
             return s.startsWith("The camera did not start its picture: Camera format") && s.contains("refused");
         }},
        {CstCase::PicturesRefused, "pictures refused",
         [](const QString& s) { return s.startsWith("The camera's pictures were refused: "); }},
        {CstCase::Working, "working camera", [](const QString& s) { return s.isEmpty(); }},
    };
    return cases;
}

// Waits for events until `label` says what is expected, at most 5 s.
bool CstWaitFor(const QLabel* label, const std::function<bool(const QString&)>& says)
{
    for (int i = 0; i < 500 && !says(label->text()); ++i)
        QTest::qWait(10);
    return says(label->text());
}

// Shows a wizard and picks the first camera of its list, as the user does
// with the arrow key.
template <class Wizard>
void CstShowAndPick(Wizard& wizard)
{
    wizard.show();
    QListWidget* list = wizard.Form()->lvCameras;
    if (list->count() > 1) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), 1);
    }
}

} // namespace

TEST(CameraStatus, PanelSaysWhyTheCameraGivesNoPicture)
{
    for (const CstExpect& c : CstCases()) {
        SCOPED_TRACE(c.name);
        CstFixture f(c.kind);
        CameraControlWidget dock;
        dock.show();
        dock.on_cbCamera_popupShown();  // as the window fills the list
        QComboBox* box = dock.Form()->cbCamera;
        if (c.kind == CstCase::MissingFolder) {
            EXPECT_EQ(box->count(), 1);
        } else {
            ASSERT_EQ(box->count(), 2);
            // The user picks the camera from the list.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            ASSERT_EQ(box->currentIndex(), 1);
        }
        EXPECT_TRUE(CstWaitFor(dock.Form()->lblStatus, c.says)) << dock.Form()->lblStatus->text().toStdString();
        if (c.kind == CstCase::Working) {
            // Pictures arrive and nothing is said.
            for (int i = 0; i < 500 && f.fake->FramesDelivered() < 3; ++i)
                QTest::qWait(10);
            EXPECT_GE(f.fake->FramesDelivered(), 3);
            QTest::qWait(50);
            EXPECT_TRUE(dock.Form()->lblStatus->text().isEmpty()) << dock.Form()->lblStatus->text().toStdString();
        }
        // Every control stays usable: the user can go back to "None".
        if (box->count() > 1) {
            QTest::keyClick(box, Qt::Key_Up);
            EXPECT_EQ(box->currentIndex(), 0);
            EXPECT_TRUE(dock.Form()->lblStatus->text().isEmpty()) << dock.Form()->lblStatus->text().toStdString();
        }
    }
}

TEST(CameraStatus, WizardsSayWhyTheyCannotStart)
{
    for (const CstExpect& c : CstCases()) {
        SCOPED_TRACE(c.name);
        CstFixture f(c.kind);
        // Calibrated, so that the alignment wizard opens at its camera page.
        f.device.Settings["cameraMatrix"] = QJsonArray{1000, 0, 0, 0, 1000, 0, 960, 540, 1};
        f.device.Settings["distortionMatrix"] = QJsonArray{0, 0, 0, 0, 0};
        {
            LensCalibrationWizard lens;
            lens.profile = &f.device;
            CstShowAndPick(lens);
            EXPECT_TRUE(CstWaitFor(lens.Form()->lblCameraProblem, c.says))
                << "lens wizard: " << lens.Form()->lblCameraProblem->text().toStdString();
            if (c.kind != CstCase::Working && c.kind != CstCase::PicturesRefused) {
                EXPECT_FALSE(lens.Form()->pbNext->isEnabled());
            }
        }

        {
            CameraAlignmentWizard align;
            align.SetDeviceProfile(&f.device);
            CstShowAndPick(align);
            EXPECT_TRUE(CstWaitFor(align.Form()->lblCameraProblem, c.says))
                << "alignment wizard: " << align.Form()->lblCameraProblem->text().toStdString();
        }

        // The head camera's alignment: its camera list is on its second page.
        HeadCameraAlignmentWizard head;
        head.SetDeviceProfile(&f.device);
        head.show();
        QTest::mouseClick(head.Form()->pbNext, Qt::LeftButton);
        QComboBox* box = head.Form()->cbCameras;
        if (box->count() > 1) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            EXPECT_EQ(box->currentIndex(), 1);
        }
        EXPECT_TRUE(CstWaitFor(head.Form()->lblCameraProblem, c.says))
            << "head camera wizard: " << head.Form()->lblCameraProblem->text().toStdString();
    }
}
