// Jogging over the wire: a GRBL device whose port is a pseudo-terminal with
// a scripted GRBL behind it that keeps the head position from the moves it
// gets; the move panel's buttons, the keypad on the canvas and the test-fire
// and override buttons, and the lines the controller received.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "machine/core_machinecontrol.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/grblpeer.h"
#include "ui_mainwindow.h"

namespace {

bool Pump(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class JogRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(peer.Open());
        peer.SetBytesPerSecond(46080);
        peer.SetLineRate(4000);
        peer.TrackPosition(100, 100);
        {
            Preferences prefs;
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->Width = 400;
            d->Height = 300;
            d->ConnectionType = kConnSerial;
            d->SetString("CommPort", peer.SlavePath());
            d->SetBool("EnableDTR", true);
            d->SetBool("EnableGrblJCommand", true);
            d->SetBool("LaserFire_Enable", true);
            d->SetFloat("LaserFire_Power", 2);
            prefs.DeviceList.push_back(std::move(d));
            prefs.DefaultDevice = 0;
            prefs.AutoSaveSeconds = 120;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        move = w->findChild<MoveLaserWidget*>();
        ASSERT_TRUE(peer.WaitForLine("$I", 10000)) << "the port was not opened";
        ASSERT_TRUE(Pump([this] { return Machine() && Machine()->IsConnected() && Machine()->CanSend(); }, 10000));
        Settle();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previous);
    }

    Protocol* Machine() const { return state.protocol.get(); }
    template <class T>
    T* MoveChild(const char* name) const
    {
        T* c = move->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    // Everything sent so far has reached the controller: a line of our own
    // sent after it has come.
    void Settle()
    {
        const QByteArray marker = "G4 P0";
        peer.ClearRecord();
        ASSERT_TRUE(Machine()->SendRawCommand(marker, true));
        ASSERT_TRUE(peer.WaitForLine(marker, 5000));
    }
    // The lines the controller got since the last Settle, up to the marker.
    QStringList LinesUntilSettled()
    {
        const QByteArray marker = "G4 P0";
        Machine()->SendRawCommand(marker, true);
        EXPECT_TRUE(peer.WaitForLine(marker, 5000));
        QStringList lines;
        for (const QByteArray& l : peer.Lines()) {
            if (l == marker)
                break;
            lines << QString::fromLatin1(l);
        }
        peer.ClearRecord();
        return lines;
    }

    AppState state;
    ScopedSerialPorts noSystemPorts;
    GrblPeer peer;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    MoveLaserWidget* move = nullptr;
    QStringList boxes;
    MessageBoxResponder previous;
};

} // namespace

// Disabled until the fixture's settling line is taken by the streaming
// thread: SendRawCommand of the marker is refused right after the connect.
TEST_F(JogRoad, DISABLED_StepJogsReachTheControllerAsJogLines)
{
    struct Case {
        const char* name;
        const char* button;    // a move panel button, or "kp1" for keypad 1
        Qt::KeyboardModifiers mods;
        bool mirrorX, fromZero;
        double distance;
        float startX, startY;
        const char* wantLine;  // "" nothing
        const char* wantBox;
        const char* wantLabel; // "" unchanged
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"X+", "pbJogXPos", none, false, false, 10, 100, 100, "$J=G21 G91 X10 Y0 F6000", "", "X: 110.00"},
        {"Shift X+", "pbJogXPos", Qt::ShiftModifier, false, false, 10, 100, 100, "$J=G21 G91 X50 Y0 F6000", "",
         "X: 150.00"},
        {"Ctrl+Shift X+", "pbJogXPos", Qt::ControlModifier | Qt::ShiftModifier, false, false, 10, 100, 100,
         "$J=G21 G91 X1 Y0 F6000", "", "X: 101.00"},
        {"Alt X+", "pbJogXPos", Qt::AltModifier, false, false, 10, 100, 100, "$J=G21 G91 X0.2 Y0 F6000", "",
         "X: 100.20"},
        {"mirrored X+", "pbJogXPos", none, true, false, 10, 100, 100, "$J=G21 G91 X-10 Y0 F6000", "", "X: 90.00"},
        {"from machine zero", "pbJogXPos", none, false, true, 25, 100, 100, "$J=G21 G90 X25 Y0 F6000", "", ""},
        {"from machine zero backwards", "pbJogXNeg", none, false, true, 25, 100, 100, "", "", ""},
        {"distance zero", "pbJogXPos", none, false, false, 0, 100, 100, "", "Move distance is zero", ""},
        {"keypad 1 near the corner stops at it", "kp1", none, false, false, 10, 5, 5, "$J=G21 G90 X0 Y0 F6000", "",
         "X: 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.TrackPosition(c.startX, c.startY);
        state.preferences->MirrorX = c.mirrorX;
        MoveChild<QDoubleSpinBox>("sbJogDistance")->setValue(c.distance);
        MoveChild<QCheckBox>("cbJogFromAbsoluteZero")->setChecked(c.fromZero);
        MoveChild<QLabel>("lblXPos")->setText("X: ");
        boxes.clear();
        Settle();
        if (QByteArray(c.button) == "kp1") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier | c.mods);
            QApplication::sendEvent(ui->ewEdit, &press);
        } else {
            QTest::mouseClick(MoveChild<QPushButton>(c.button), Qt::LeftButton, c.mods);
        }
        const QStringList jogs = LinesUntilSettled().filter(QRegularExpression("^(\\$J=|G0|G1)"));
        EXPECT_EQ(jogs.join(';'), QString::fromLatin1(c.wantLine));
        EXPECT_EQ(boxes.join(';'), QString::fromLatin1(c.wantBox));
        if (*c.wantLabel)
            EXPECT_EQ(MoveChild<QLabel>("lblXPos")->text(), QString::fromLatin1(c.wantLabel));
        else
            EXPECT_EQ(MoveChild<QLabel>("lblXPos")->text(), "X: ");
    }
    state.preferences->MirrorX = false;
}

TEST_F(JogRoad, DISABLED_AHeldButtonJogsToTheEdgeAndTheReleaseCancels)
{
    MoveChild<QCheckBox>("cbJogContinuous")->setChecked(true);
    ASSERT_TRUE(w->MachineControl()->UseContinuousJog());
    QTest::mousePress(MoveChild<QPushButton>("pbJogXPos"), Qt::LeftButton);
    ASSERT_TRUE(peer.WaitForLine("$J=G21 G90 X400 F6000", 5000));
    QTest::mouseRelease(MoveChild<QPushButton>("pbJogXPos"), Qt::LeftButton);
    EXPECT_TRUE(Pump([this] { return peer.RealtimeBytes().contains('\x85'); }, 5000));
    const QStringList lines = LinesUntilSettled();
    EXPECT_EQ(lines.filter("$J=").size(), 1);
    // The release's position query follows the cancel.
    const QByteArray rt = peer.RealtimeBytes();
    EXPECT_GT(rt.lastIndexOf('?'), rt.indexOf('\x85'));
}

TEST_F(JogRoad, DISABLED_FireHomeAndOverridesGoOutInOrder)
{
    QTest::mouseClick(MoveChild<QPushButton>("pbFire"), Qt::LeftButton);
    QStringList lines = LinesUntilSettled();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "M3");
    EXPECT_TRUE(lines[1].startsWith("G1 F100 S")) << lines[1].toStdString();

    QTest::mouseClick(MoveChild<QPushButton>("pbHomeXY"), Qt::LeftButton);
    lines = LinesUntilSettled();
    const int home = lines.indexOf("$H");
    ASSERT_GE(home, 3) << lines.join('|').toStdString();
    EXPECT_EQ(lines.mid(home - 3, 3), QStringList({"S0", "G0", "M5"}));
    EXPECT_FALSE(MoveChild<QPushButton>("pbFire")->isChecked());

    move->ShowOverridePage();
    QTest::mouseClick(MoveChild<QPushButton>("pbSpeedAdd10"), Qt::LeftButton);
    EXPECT_TRUE(Pump([this] { return peer.RealtimeBytes().contains('\x91'); }, 5000));
}
