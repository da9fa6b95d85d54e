// The Tarnix tools: the first-run model chooser, the focus calibration card
// and wizard, and the lens-cleaning wizards, over a recording machine link
// that accepts or refuses what it is handed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "devicecore/deviceprofile.h"
#include "devices/tarnix/tarnix2calibratewizard.h"
#include "devices/tarnix/tarnixchooserdialog.h"
#include "devices/tarnix/tarnixfirstrun.h"
#include "devices/tarnix/tarnixlenscleanwizard.h"
#include "devices/tarnix/tarnixlenscleanwizard2.h"
#include "foundation/widgets/messagebox.h"

namespace {

// What the machine was handed, whether it takes it, and whether it is
// connected; the boxes shown meanwhile.
struct RecordingMachine
{
    // SetMessageBoxResponder hands back the responder it replaces, which is kept so that the
    // destructor can put it back. The lambda holds `this`, so the object must stay where it was
    // built. Answering each box with 0 lets a refusal be reported without a box waiting for a
    // click.
    RecordingMachine()
    {
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.text;
            return 0;
        });
    }
    // Without this a later box would call the lambda with a `this` that is gone.
    ~RecordingMachine() { SetMessageBoxResponder(previousBoxes); }

    // Both lambdas read the fields through `this` at the time of the call, so a test can flip
    // `accepts` or `connected` after the wizard has taken its link. The machine therefore has to
    // be declared before the wizard, so that it is destroyed after it.
    TarnixMachineLink Link()
    {
        TarnixMachineLink link;
        // The data is recorded before the answer is chosen, so a refused command appears in `sent`
        // too. 0 counts as taken; the 2 makes the wizard refuse to move on.
        link.send = [this](const QByteArray& data) {
            sent << data;
            return accepts ? 0 : 2;
        };
        link.connected = [this] { return connected; };
        return link;
    }

    QList<QByteArray> sent;
    QStringList boxes;
    bool accepts = true;
    bool connected = true;
    MessageBoxResponder previousBoxes;
};

// Compared as a whole text, so a change of wording in the wizards has to be made here as well.
const QString kRefusal =
    "The machine did not accept the command. Check the connection and press Continue again.";

} // namespace

TEST(TarnixChooser, ButtonsNameDeviceTypesAndCancelNamesNone)
{
    const struct
    {
        // `button` is the object name that findChild looks up, not the text the user sees;
        // renaming the widget in the form ends the test at the null check.
        const char* button;
        const char* caption;
        const char* protocol;
    } table[] = {{"pbTarnix2", "Tarnix 2", "Tarnix 2 / Core"},
                 {"pbTarnixA4", "Tarnix 1 - A4", "Tarnix 1 A4"},
                 {"pbTarnixA3", "Tarnix 1 - A3", "Tarnix 1 A3"}};
    for (const auto& t : table) {
        // A new dialog for each row, because a click closes it and leaves its result and chosen
        // protocol set.
        TarnixChooserDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Tarnix Quick Setup");
        dialog.show();
        auto* button = dialog.findChild<QPushButton*>(t.button);
        ASSERT_NE(button, nullptr) << t.button;
        EXPECT_EQ(button->text(), t.caption);
        button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenProtocol(), t.protocol);
    }
    TarnixChooserDialog cancelled;
    cancelled.show();
    // The key goes straight to the dialog, so the test does not depend on which window has the
    // focus. QDialog turns Escape into a rejection.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&cancelled, &escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_TRUE(cancelled.ChosenProtocol().isEmpty());
}

TEST(TarnixChooser, ChosenModelBecomesASerialDeviceOfItsType)
{
    // These are the same names that ChosenProtocol gives for the three buttons, so the two tests
    // together cover the way from a click to a device.
    for (const char* name : {"Tarnix 2 / Core", "Tarnix 1 A4", "Tarnix 1 A3"}) {
        std::unique_ptr<DeviceProfile> device = MakeTarnixDevice(name);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_EQ(device->Name, name);
        EXPECT_EQ(device->DisplayName, name);
        EXPECT_EQ(device->ConnectionType, 0);
        EXPECT_GT(device->Width, 0);
        EXPECT_GT(device->Height, 0);
    }
    // An unknown name gives a null pointer and no default device, so a caller has to check the
    // result.
    EXPECT_EQ(MakeTarnixDevice("Tarnix 9"), nullptr);
}

TEST(TarnixCalibration, CardRewrite)
{
    const struct
    {
        // The digits after an upper-case "Z" are read as a whole number and 16 is added, while 50
        // stays as it is. So "Z99" gives 99 + 16 = 115, "Z05" gives 5 + 16 = 21 without its
        // leading zero, and in "Z1.5" just the 1 is raised, which leaves "17.5".
        const char* in;
        const char* out;
    } table[] = {
        {"G0 X222 Y155 Z1", "G0 X222 Y155 Z17"},
        {"G0 X218 Y140 Z0\r\n", "G0 X218 Y140 Z16\r\n"},
        {"G0 Z99", "G0 Z115"},
        {"G0 Z50\r\nG0 X0", "G0 Z50\r\nG0 X0"},
        {"G0 Z X1", "G0 Z16 X1"},          // no digits count as 0
        {"G0 z5", "G0 z5"},                 // only the upper-case letter
        {"G1 X282 Z", "G1 X282 Z16"},       // "Z" at the end of the text
        {"G1 Z1.5", "G1 Z17.5"},            // a point ends the number
        {"G1 Z05", "G1 Z21"},
        {"", ""},
    };
    for (const auto& t : table)
        EXPECT_EQ(Tarnix2CalibrateWizard::RewriteCardForTray(t.in), QByteArray(t.out)) << t.in;
}

TEST(TarnixCalibration, ShippedCardLiftsEveryLineButTheParking)
{
    // The argument picks the support: false gives the card for the mats, true the same card lifted
    // for the tray.
    const QByteArray mats = Tarnix2CalibrateWizard::CalibrationCard(false);
    const QByteArray tray = Tarnix2CalibrateWizard::CalibrationCard(true);
    ASSERT_FALSE(mats.isEmpty());
    EXPECT_TRUE(mats.contains("G0 X222 Y155 Z1\r\n"));
    EXPECT_TRUE(tray.contains("G0 X222 Y155 Z17\r\n"));
    // The top line of the lifted card: 16 + 16 = 32. The lowest is 0 + 16 = 16, which gives the
    // range checked in the loop below.
    EXPECT_TRUE(tray.contains("G1 X282 Z32 F1000 S.80\r\n"));
    EXPECT_TRUE(tray.contains("G0 Z50\r\n"));
    // Every height of the card is one of the seventeen lines or the parking.
    for (const QByteArray& line : tray.split('\n')) {
        const int z = line.indexOf('Z');
        if (z < 0)
            continue;
        // The digits are cut out by hand because toInt gives 0 for text with anything else behind
        // the number. In "G0 X222 Y155 Z17\r" the Z is at 13 and `end` stops at 16, on the "\r"
        // that the split leaves, so mid(14, 2) is "17".
        int end = z + 1;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        const int n = line.mid(z + 1, end - z - 1).toInt();
        EXPECT_TRUE(n == 50 || (n >= 16 && n <= 32)) << line.constData();
    }
}

TEST(TarnixCalibration, WizardBurnsTheCardAndStoresTheAverage)
{
    RecordingMachine machine;
    // Starts disconnected so that the first page can be seen holding Next back.
    machine.connected = false;
    DeviceProfile device;
    Tarnix2CalibrateWizard wizard(nullptr, machine.Link());
    wizard.SetDeviceProfile(&device);
    EXPECT_EQ(wizard.windowTitle(), "Tarnix2 Calibration");
    wizard.show();
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(wizard.ConnectStatus()->text(), "Tarnix not detected. Ensure it is turned on and connected via USB.");
    // The watch notices the connection on its own.
    machine.connected = true;
    // The macro runs the event loop while it waits, which lets the wizard's watch do its work. The
    // 20 seconds are an upper limit; the wait ends as soon as the button is enabled.
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 20000);
    EXPECT_EQ(wizard.ConnectStatus()->text(), "Tarnix detected. You are ready to start the calibration process.");
    // Losing the connection has to disable Next again, so the watch must go on after its first
    // success.
    machine.connected = false;
    QTRY_VERIFY_WITH_TIMEOUT(!next->isEnabled(), 20000);
    machine.connected = true;
    QTRY_VERIFY_WITH_TIMEOUT(next->isEnabled(), 20000);

    wizard.next();
    wizard.next();
    // Index 1 is the tray. The choice shows up later, when the sent data is compared with
    // CalibrationCard(true).
    wizard.SupportHeight()->setCurrentIndex(1);
    wizard.next();
    ASSERT_EQ(wizard.currentId(), int(Tarnix2CalibrateWizard::EnablePage));
    // Nothing may reach the machine before the user leaves EnablePage, since that step starts the
    // burning.
    EXPECT_TRUE(machine.sent.isEmpty());

    // Refused: the card is not burned, the user stays and is told.
    machine.accepts = false;
    wizard.next();
    EXPECT_EQ(wizard.currentId(), int(Tarnix2CalibrateWizard::EnablePage));
    EXPECT_EQ(machine.boxes, QStringList{kRefusal});
    machine.accepts = true;
    // The refused card was recorded as well; without the clear the size check below would count
    // two.
    machine.sent.clear();
    wizard.next();
    ASSERT_EQ(wizard.currentId(), int(Tarnix2CalibrateWizard::EnterPage));
    ASSERT_EQ(machine.sent.size(), 1);
    EXPECT_EQ(machine.sent.front(), Tarnix2CalibrateWizard::CalibrationCard(true));
    EXPECT_EQ(wizard.ComputedLabel()->text(), "Computed calibration value:");

    wizard.VerticalBox()->setValue(-10);
    wizard.HorizontalBox()->setValue(15);
    // The average of the two boxes: (-10 + 15) / 2 = 2.5. QLocale writes the number the way the
    // label does, so the check also holds where the decimal sign is a comma.
    EXPECT_EQ(wizard.ComputedLabel()->text(), "Computed calibration value: " + QLocale().toString(2.5) + " mm");
    wizard.next();
    float stored = 0;
    ASSERT_TRUE(device.GetFloat("CalibrationZOffset", stored));
    EXPECT_FLOAT_EQ(stored, 2.5f);

    // Back and forward again: the card again, the boxes from the stored value.
    wizard.back();
    // The first step back leads to EnterPage, the second to EnablePage, so that the next step
    // forward passes the sending again.
    wizard.back();
    machine.sent.clear();
    wizard.next();
    EXPECT_EQ(machine.sent.size(), 1);
    // 2.5 is the stored average, not the -10 typed in before: entering the page fills the box from
    // the profile.
    EXPECT_DOUBLE_EQ(wizard.VerticalBox()->value(), 2.5);
    wizard.VerticalBox()->setValue(1.5);
    wizard.HorizontalBox()->setValue(2.0);
    wizard.next();
    ASSERT_TRUE(device.GetFloat("CalibrationZOffset", stored));
    // (1.5 + 2.0) / 2 = 1.75 replaces the earlier 2.5.
    EXPECT_FLOAT_EQ(stored, 1.75f);
}

TEST(TarnixLensClean, EachMoveIsSentAndARefusalKeepsThePage)
{
    RecordingMachine machine;
    TarnixLensCleanWizard wizard(nullptr, machine.Link());
    EXPECT_EQ(wizard.windowTitle(), "Tarnix 2 Lens Clean Wizard");
    EXPECT_EQ(wizard.pageIds().size(), 12);
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), "Continue");
    wizard.show();
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), 20000);

    const QByteArray lower = "G0Z-10\nG28.3Z0\n";
    const QByteArray raise = "G0Z60\nG28.3Z50\n";
    // Back goes through the real button and forward through QWizard::next(), so both ways of
    // changing the page must send the move that belongs to it.
    const auto back = [&] { wizard.button(QWizard::BackButton)->click(); };
    const auto next = [&] { wizard.next(); };
    const struct
    {
        const char* what;
        // The rows build on each other: each starts on the page the one before it ended on, so
        // they cannot be reordered or removed singly. The row for pages 3 to 8 takes six steps,
        // from 3 to 9; the one after it goes 9, 8, 7, 8, 9 and must send nothing.
        std::function<void()> act;
        int page;               // the page after the step
        QList<QByteArray> sent; // what the step sent
    } steps[] = {
        {"Continue on page 0", next, 1, {"G0X250Y150\n" + lower}},
        {"Continue on page 1", next, 2, {}},
        {"Continue on page 2", next, 3, {raise}},
        {"Back on page 3", back, 2, {lower}},
        {"Continue on page 2 again", next, 3, {raise}},
        {"pages 3 to 8", [&] { for (int i = 3; i < 9; ++i) wizard.next(); }, 9, {}},
        {"Back on page 9 and 8", [&] { back(); back(); next(); next(); }, 9, {}},
        {"Continue on page 9", next, 10, {lower}},
        {"Back on page 10", back, 9, {raise}},
        {"Continue on page 9 again", next, 10, {lower}},
        {"Continue on page 10", next, 11, {}},
    };
    for (const auto& s : steps) {
        // Cleared before each step so that `sent` holds just what this step caused.
        machine.sent.clear();
        s.act();
        EXPECT_EQ(wizard.currentId(), s.page) << s.what;
        EXPECT_EQ(machine.sent, s.sent) << s.what;
    }
    EXPECT_TRUE(machine.boxes.isEmpty());

    // Refused moves keep the page, forwards and backwards.
    machine.accepts = false;
    wizard.accept();
    EXPECT_EQ(wizard.currentId(), 11);
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    // Going from page 11 to 10 needs no move, so it works although the machine refuses everything.
    // The step back from 10 has to raise the head first and therefore stays.
    back();
    EXPECT_EQ(wizard.currentId(), 10);
    back();
    EXPECT_EQ(wizard.currentId(), 10);
    // One box for the refused accept and one for the refused step back; the free step between them
    // adds none.
    EXPECT_EQ(machine.boxes, (QStringList{kRefusal, kRefusal}));
    machine.accepts = true;
    next();
    machine.sent.clear();
    wizard.accept();
    // Raising and parking go out as one block in a single send, so the machine takes or refuses
    // them together.
    EXPECT_EQ(machine.sent, QList<QByteArray>{raise + "G0X0Y300\n"});
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(TarnixLensClean, RefusalOnTheFirstPageAndWatchWithoutMachine)
{
    RecordingMachine machine;
    machine.connected = false;
    TarnixLensCleanWizard wizard(nullptr, machine.Link());
    wizard.show();
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    machine.connected = true;
    QTRY_VERIFY_WITH_TIMEOUT(wizard.button(QWizard::NextButton)->isEnabled(), 20000);
    machine.accepts = false;
    // Leaving page 0 sends the first move, so a refusal has to hold the wizard there even though
    // Next was enabled.
    wizard.next();
    EXPECT_EQ(wizard.currentId(), 0);
    EXPECT_EQ(machine.boxes, QStringList{kRefusal});

    // The second generation has five pages of instructions and no link.
    TarnixLensCleanWizard2 gen2;
    EXPECT_EQ(gen2.windowTitle(), "Tarnix 2 Lens Clean Wizard (Gen 2)");
    EXPECT_EQ(gen2.pageIds().size(), 5);
    gen2.show();
    // Four steps lead from page 0 to page 4, the last of the five; with no link there is no
    // connection to wait for.
    for (int i = 0; i < 4; ++i)
        gen2.next();
    EXPECT_EQ(gen2.currentId(), 4);
}
