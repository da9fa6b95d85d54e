// The iLaser's device information over a scripted iLaser on a
// pseudo-terminal: the form, the answers shown, replies it cannot use and a
// machine that stops answering.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/testtime.h"

#include "gcode/protocol_grbl_ilaser.h"
#include "gcode/streamrig.h"
#include "machine/ilaserdeviceinfo.h"
#include "support/ilaserpeer.h"

namespace {

QString ILaserLabel(ILaserDeviceInfo& d, const char* name)
{
    auto* label = d.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(missing)");
}

QString ILaserTemperature(int reading)
{
    return QString::number(double(Protocol_GRBL_iLaser::TemperatureOf(reading)), 'g', 6);
}

const char* const kILaserValueLabels[] = {"lblName",     "lblSoftwareVersion", "lblHardwareVersion",
                                          "lblRoomTemp", "lblOutletTemp",      "lblTankTemp"};

} // namespace

TEST(ILaserDeviceInfo, FormShowsZerosUntilAMachineAnswers)
{
    Protocol_GRBL_iLaser unconnected;
    ILaserDeviceInfo dialog;
    EXPECT_EQ(dialog.windowTitle(), "iLaser");
    EXPECT_EQ(dialog.size(), QSize(264, 281));
    dialog.SetProtocol(&unconnected);
    dialog.show();
    dialog.Refresh(); // as the first query: no machine answers
    for (const char* name : kILaserValueLabels)
        EXPECT_EQ(ILaserLabel(dialog, name), "0") << name;
}

TEST(ILaserDeviceInfo, ShowsTheAnswersAndKeepsTextsItGetsNoValueFor)
{
    StreamRig<Protocol_GRBL_iLaser, ILaserPeer> rig;
    rig.peer.SetInfoReply("INFO:NM:iLaser 4,HV:2.0,SV:1.4");
    rig.peer.SetSensorReply("T;ADC:2048,5,1000,3000");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    ILaserDeviceInfo dialog;
    dialog.SetProtocol(&rig.protocol);
    dialog.show();
    ASSERT_TRUE(WaitUntil([&] { return ILaserLabel(dialog, "lblTankTemp") == ILaserTemperature(1000); }, 15000));
    EXPECT_EQ(ILaserLabel(dialog, "lblName"), "iLaser 4");
    EXPECT_EQ(ILaserLabel(dialog, "lblHardwareVersion"), "2.0");
    EXPECT_EQ(ILaserLabel(dialog, "lblSoftwareVersion"), "1.4");
    EXPECT_EQ(ILaserLabel(dialog, "lblRoomTemp"), ILaserTemperature(2048));
    EXPECT_EQ(ILaserLabel(dialog, "lblOutletTemp"), ILaserTemperature(3000));

    // No name in the reply, and sensors that sent no numbers: the name and
    // the temperatures stay; the version that came is shown.
    rig.peer.SetInfoReply("INFO:HV:3.1");
    rig.peer.SetSensorReply("T;ADC:x,1,y,z");
    dialog.findChild<QPushButton*>("pbRefresh")->click();
    EXPECT_EQ(ILaserLabel(dialog, "lblHardwareVersion"), "3.1");
    EXPECT_EQ(ILaserLabel(dialog, "lblName"), "iLaser 4");
    EXPECT_EQ(ILaserLabel(dialog, "lblRoomTemp"), ILaserTemperature(2048));
    EXPECT_EQ(ILaserLabel(dialog, "lblTankTemp"), ILaserTemperature(1000));

    // A short sensor reply changes no temperature either.
    rig.peer.SetSensorReply("T;ADC:10");
    dialog.findChild<QPushButton*>("pbRefresh")->click();
    EXPECT_EQ(ILaserLabel(dialog, "lblOutletTemp"), ILaserTemperature(3000));

    // A machine that falls silent: each question gives up after its wait and
    // every text stays.
    rig.peer.SetInfoReply("INFO:NM:Other,HV:9,SV:9");
    rig.peer.SetSensorReply("T;ADC:1,1,1,1");
    rig.peer.SetSilent(true);
    dialog.findChild<QPushButton*>("pbRefresh")->click();
    EXPECT_EQ(ILaserLabel(dialog, "lblName"), "iLaser 4");
    EXPECT_EQ(ILaserLabel(dialog, "lblHardwareVersion"), "3.1");
    EXPECT_EQ(ILaserLabel(dialog, "lblRoomTemp"), ILaserTemperature(2048));
    rig.peer.SetSilent(false);
}
