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

#include <functional>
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
#include "support/testtime.h"

namespace {

bool Pump(const std::function<bool()>& done, int timeoutMs)
{
    return WaitUntil(done, timeoutMs);
}

class JogRoad : public ::testing::Test
{
public:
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
        // The protocol starts from a timer a moment after its connection.
        ASSERT_TRUE(Pump([this] { return !w->ProtocolStartPending(); }, 10000));
        ASSERT_TRUE(peer.WaitForLine("$I", 30000)) << "the port was not opened";
        ASSERT_TRUE(Pump([this] { return Machine() && Machine()->IsConnected() && Machine()->CanSend(); }, 30000));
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
    // sent after it has come. A raw command goes out as given, so the
    // marker carries its own line end (GRBL's protocol adds none), and it is
    // refused while the streaming thread is busy (the greeting's "$I" right
    // after the connect, a jog still streaming), so it goes once that ends.
    static QByteArray Marker() { return QByteArrayLiteral("G4 P0"); }
    bool SendMarker()
    {
        return Pump([this] { return !Machine()->IsJobRunning() && Machine()->SendRawCommand(Marker() + '\n', true); },
                    5000);
    }
    void Settle()
    {
        peer.ClearRecord();
        ASSERT_TRUE(SendMarker());
        ASSERT_TRUE(peer.WaitForLine(Marker(), 30000));
        // The controller has the marker, but the machine is ready for a
        // command of the user only once its answer is taken: a click before
        // that would be refused as if a job still ran.
        ASSERT_TRUE(Pump([this] { return !Machine()->IsJobRunning(); }, 30000));
        peer.ClearRecord();
    }
    // The lines the controller got since the last Settle, up to the marker.
    QStringList LinesUntilSettled()
    {
        EXPECT_TRUE(SendMarker());
        EXPECT_TRUE(peer.WaitForLine(Marker(), 30000));
        QStringList lines;
        for (const QByteArray& l : peer.Lines()) {
            if (l == Marker())
                break;
            lines << QString::fromLatin1(l);
        }
        settledRealtime = peer.RealtimeBytes();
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
    // The realtime bytes the controller got up to the last settled marker.
    QByteArray settledRealtime;
};

} // namespace

TEST_F(JogRoad, StepJogsReachTheControllerAsJogLines)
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
        // On the wire without its blanks, as GRBL gets every line.
        EXPECT_EQ(jogs.join(';'), QString::fromLatin1(c.wantLine).remove(' '));
        EXPECT_EQ(boxes.join(';'), QString::fromLatin1(c.wantBox));
        if (*c.wantLabel) {
            EXPECT_EQ(MoveChild<QLabel>("lblXPos")->text(), QString::fromLatin1(c.wantLabel));
            // The controller's head went where the read-out says.
            EXPECT_EQ(QStringLiteral("X: %1").arg(double(peer.Position().value(0)), 0, 'f', 2),
                      QString::fromLatin1(c.wantLabel));
        }
        else
            EXPECT_EQ(MoveChild<QLabel>("lblXPos")->text(), "X: ");
    }
    state.preferences->MirrorX = false;
}

TEST_F(JogRoad, AHeldButtonJogsToTheEdgeAndTheReleaseCancels)
{
    MoveChild<QCheckBox>("cbJogContinuous")->setChecked(true);
    ASSERT_TRUE(w->MachineControl()->UseContinuousJog());
    QTest::mousePress(MoveChild<QPushButton>("pbJogXPos"), Qt::LeftButton);
    ASSERT_TRUE(peer.WaitForLine("$J=G21 G90 X400 F6000", 30000));
    QTest::mouseRelease(MoveChild<QPushButton>("pbJogXPos"), Qt::LeftButton);
    EXPECT_TRUE(Pump([this] { return peer.RealtimeBytes().contains('\x85'); }, 30000));
    const QStringList lines = LinesUntilSettled();
    EXPECT_EQ(lines.filter("$J=").size(), 1);
    // The release's position query follows the cancel.
    const QByteArray& rt = settledRealtime;
    ASSERT_EQ(rt.count('\x85'), 1) << rt.toHex().toStdString();
    EXPECT_GT(rt.lastIndexOf('?'), rt.indexOf('\x85'));
}

TEST_F(JogRoad, FireHomeAndOverridesGoOutInOrder)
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

    // The overrides act on a running job (the panel's adjust page is shown
    // only then): a job long enough to be still streaming at the click.
    peer.SetLineRate(200);
    QByteArray job;
    for (int i = 0; i < 400; ++i)
        job += "G1 X" + QByteArray::number(10 + i % 20) + " Y10 F600\n";
    ASSERT_EQ(Machine()->StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(Pump([this] { return Machine()->IsJobRunning(); }, 30000));
    move->ShowOverridePage();
    QTest::mouseClick(MoveChild<QPushButton>("pbSpeedAdd10"), Qt::LeftButton);
    EXPECT_TRUE(Pump([this] { return peer.RealtimeBytes().contains('\x91'); }, 30000));
    EXPECT_TRUE(Machine()->IsJobRunning()) << "the job ended before the override could reach it";
    Machine()->Stop();
    EXPECT_TRUE(Pump([this] { return !Machine()->IsJobRunning(); }, 30000));
}

// The Fire button does not outlive its machine: before the protocol goes
// (another device, no device, the window closes) the laser is switched off
// on the wire and the button is let go, so the next machine inherits nothing.
TEST_F(JogRoad, TheLaserGoesOffBeforeTheMachineGoes)
{
    struct Case {
        const char* name;
        std::function<void(JogRoad&)> end;
    };
    const Case cases[] = {
        {"the device is chosen again", [](JogRoad& t) { t.w->RefreshDeviceList(); }},
        {"no device any more", [](JogRoad& t) { t.w->ActivateDevice(nullptr, QString(), false); }},
        {"the window closes", [](JogRoad& t) { t.w.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Machine()) {
            w->RefreshDeviceList();
            ASSERT_TRUE(Pump([this] { return Machine() && Machine()->CanSend(); }, 30000));
        }
        ASSERT_TRUE(Pump([this] { return Machine()->CanSend(); }, 30000));
        Settle();
        // A slow controller: the fire command still waits for its answer
        // when the machine goes, and the link refuses commands meanwhile.
        // The controller holds its answers until the command is seen
        // running, so a busy machine cannot let the whole command pass
        // between two looks.
        peer.Hold(true);
        auto* fire = MoveChild<QPushButton>("pbFire");
        QTest::mouseClick(fire, Qt::LeftButton);
        ASSERT_TRUE(fire->isChecked());
        ASSERT_TRUE(Pump([this] { return Machine()->IsJobRunning(); }, 30000));
        peer.SetLineRate(10);
        peer.Hold(false);
        c.end(*this);
        EXPECT_TRUE(peer.WaitForLine("M5", 30000)) << peer.ReceivedText().toStdString();
        const QList<QByteArray> lines = peer.Lines();
        EXPECT_LT(lines.indexOf("M3"), lines.lastIndexOf("M5")) << peer.ReceivedText().toStdString();
        EXPECT_GE(lines.indexOf("M3"), 0);
        if (w) {
            EXPECT_FALSE(MoveChild<QPushButton>("pbFire")->isChecked());
        }
        peer.SetLineRate(4000);
    }
}
