// The iLaser: GRBL with device information, temperatures, camera values
// and a focus probe of its own.

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "gcode/protocol_grbl_ilaser.h"
#include "gcode/protocolfactories.h"
#include "streamrig.h"
#include "support/ilaserpeer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

// Builds "1.5,2.5,...", so the value at index i is i + 1.5. That lets the tests below tell from a
// value which position it was read from. A count of 0 gives an empty text.
QByteArray CameraItems(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "," : "") + QByteArray::number(i) + ".5";
    return text;
}

} // namespace

TEST(ILaser, TemperatureOfASensorReading)
{
    const struct
    {
        int reading;
        float celsius;
    } rows[] = {
        {0, 0.0f},          // 100 ohms
        {4096, 124.515f},   // 3.3 V: (138.6 + 306) / (3060 - 69.3) × 1000 ohms
        {1241, 37.095f},    // 999.8 mV truncated to 999
        {2048, 61.545f},    // 1650 mV
        {5, 0.148f},        // 4 mV
    };
    // The tolerance is tight enough to catch a lost truncation: near reading 1241 one millivolt is
    // worth about 0.037 degrees, so 999.8 mV instead of 999 would be off by about 0.03.
    for (const auto& row : rows)
        EXPECT_NEAR(Protocol_GRBL_iLaser::TemperatureOf(row.reading), row.celsius, 0.01f) << row.reading;
}

TEST(ILaser, RepliesAndTheirFaults)
{
    // One object takes all the replies in turn, so each check also relies on what earlier replies
    // left behind.
    Protocol_GRBL_iLaser ilaser;
    // Every camera number after "CM:" up to the next tagged item.
    ASSERT_TRUE(ilaser.ReadInfoReply("  INFO:NM:iLaser 4,HV:2.0,SV:1.4,CM:" + CameraItems(19) + "\r\n"));
    EXPECT_EQ(ilaser.modelName, QByteArray("iLaser 4"));
    EXPECT_EQ(ilaser.hardwareVersion, QByteArray("2.0"));
    EXPECT_EQ(ilaser.softwareVersion, QByteArray("1.4"));
    ASSERT_EQ(ilaser.cameraValues.size(), 19);
    EXPECT_FLOAT_EQ(ilaser.cameraValues[0], 1.5f);
    EXPECT_FLOAT_EQ(ilaser.cameraValues[18], 19.5f);
    // An entry that is no number becomes 0 and keeps its place, so 3 stays at index 2. SV: ends
    // the list, and the 7 after it does not join the camera values. With no NM: item, the model
    // name from the first reply stays, as the loop below checks.
    ASSERT_TRUE(ilaser.ReadInfoReply("INFO:CM:1,x,3,SV:1.5,7"));
    EXPECT_EQ(ilaser.cameraValues, QList<float>({1.0f, 0.0f, 3.0f}));
    EXPECT_EQ(ilaser.softwareVersion, QByteArray("1.5"));

    // Replies that are not theirs change nothing.
    for (const char* bad : {"", "ok", "NM:x,HV:9", "info:NM:x", "I"}) {
        // "info:NM:x" shows that the marker is matched with its case, and "NM:x,HV:9" that items
        // without the marker are refused.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ilaser.ReadInfoReply(bad));
        EXPECT_EQ(ilaser.modelName, QByteArray("iLaser 4"));
        EXPECT_EQ(ilaser.cameraValues.size(), 3);
    }

    ASSERT_TRUE(ilaser.ReadTemperatureReply("T;ADC:0,5,2048,4096"));
    EXPECT_EQ(ilaser.sensorReadings, QList<int>({0, 5, 2048, 4096}));
    EXPECT_FLOAT_EQ(ilaser.temperatures[0], 0.0f);
    // The temperatures do not follow the order of the readings: the second comes from the fourth
    // reading, 4096, and the third from 2048. The reading 5, about 0.148 degrees, appears in none
    // of them.
    EXPECT_NEAR(ilaser.temperatures[1], 124.515f, 0.01f);
    EXPECT_NEAR(ilaser.temperatures[2], 61.545f, 0.01f);
    // A used sensor without a number leaves the temperatures as they were.
    ASSERT_TRUE(ilaser.ReadTemperatureReply("T;ADC:100,5,x,4096"));
    EXPECT_NEAR(ilaser.temperatures[1], 124.515f, 0.01f);
    EXPECT_NEAR(ilaser.temperatures[2], 61.545f, 0.01f);
    // Fewer than four readings are kept but give no temperatures.
    ASSERT_TRUE(ilaser.ReadTemperatureReply("T;ADC:1,zz"));
    EXPECT_EQ(ilaser.sensorReadings, QList<int>({1, 0}));
    // Still 0 from the first reply. The reading 100 of the reply before, about 80 mV, would have
    // given nearly 3 degrees, so a reply with one bad sensor is not applied in part.
    EXPECT_FLOAT_EQ(ilaser.temperatures[0], 0.0f);
    for (const char* bad : {"", "ADC:1,2,3,4", "T;adc:1,2,3,4", "T"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ilaser.ReadTemperatureReply(bad));
        EXPECT_EQ(ilaser.sensorReadings, QList<int>({1, 0}));
    }
}

TEST(ILaser, FocusProbeAndCameraCommand)
{
    // The factories must be registered before a protocol can be created by name.
    RegisterProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("iLaser"));
    auto* ilaser = dynamic_cast<Protocol_GRBL_iLaser*>(created.get());
    ASSERT_NE(ilaser, nullptr);
    EXPECT_EQ(ilaser->GetName(), "iLaser");
    EXPECT_EQ(ilaser->S_Scale, 1000.0f);
    EXPECT_EQ(ilaser->TargetBufferSize, 250);
    EXPECT_FALSE(ilaser->SupportsBaudRate());
    EXPECT_TRUE(ilaser->SupportsZFocusOffset());

    DeviceProfile profile;
    profile.SetFloat(QStringLiteral("ZFocusOffset"), 7.25f);
    ilaser->SetDeviceProfile(&profile);
    ilaser->LoadZFocusOffset();
    profile.SetFloat(QStringLiteral("ZFocusOffset"), 1.0f);
    ilaser->LoadZFocusOffset();   // read once per protocol
    EXPECT_FLOAT_EQ(ilaser->zFocusOffset, 7.25f);

    // An empty version is treated like 1.0: the probe sits 48 to the side and the fixed height
    // 10.0 is used, although the profile's 7.25 is loaded.
    for (const char* hardware : {"", "1.0"}) {
        ilaser->hardwareVersion = hardware;
        EXPECT_EQ(ilaser->GetFocusProbeCommand(),
                  QByteArray("G21G91G0X48\nG38.2Z-85F300\nG0Z1\nG38.2Z-2F20\nG90G92Z-10.0\nG0Z0\nG91G0X-48\nG90\n"));
    }
    // Version 2.0 moves 40.5 to the side and puts the loaded offset into G92. Calling the touch
    // point Z-7.25 makes the following G0Z0 rise by 7.25.
    ilaser->hardwareVersion = "2.0";
    EXPECT_EQ(ilaser->GetFocusProbeCommand(),
              QByteArray("G21G91G0X40.5\nG38.2Z-85F300\nG0Z1\nG38.2Z-2F20\nG90G92Z-7.25\nG0Z0\nG91G0X-40.5\nG90\n"));

    // A matrix of the wrong length leaves its values at 0.
    QList<double> twelve;
    // Twelve entries instead of nine, none of them 0, so any that slipped into the command would
    // show.
    for (int i = 0; i < 12; ++i)
        twelve << i + 1;
    profile.SetDoubleList(QStringLiteral("cameraMatrix"), twelve);
    profile.SetDoubleList(QStringLiteral("distortionMatrix"), {0.1, 0.2, 0.3, 0.4});
    const QByteArray zero = "0.0000000000";
    // The 17 numbers are four from the camera matrix, four of distortion, eight of inverse
    // perspective and the map scale. The profile lacks the last two, which go out as zeros and 1.
    EXPECT_EQ(ilaser->CameraValueCommand(),
              "SetCameraValue:" + zero + "," + zero + "," + zero + "," + zero
                  + ",0.1000000000,0.2000000000,0.3000000000,0.4000000000," + zero + "," + zero + "," + zero + ","
                  + zero + "," + zero + "," + zero + "," + zero + "," + zero + ",1.0000000000\n");
}

TEST(ILaser, QueriesAndLensDataOverASerialLine)
{
    StreamRig<Protocol_GRBL_iLaser, ILaserPeer> rig;
    DeviceProfile profile;
    rig.protocol.SetDeviceProfile(&profile);
    rig.peer.SetInfoReply("INFO:NM:iLaser 4,HV:2.0,SV:1.4,CM:" + CameraItems(17));
    rig.peer.SetSensorReply("T;ADC:0,0,0,0");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Settle());

    ASSERT_TRUE(rig.protocol.QueryTemperatures());
    EXPECT_EQ(rig.protocol.sensorReadings.size(), 4);
    // Asks for the device information itself, which is why the model name is known afterwards
    // without a separate query.
    ASSERT_TRUE(rig.protocol.RestoreLensData());
    EXPECT_EQ(rig.protocol.modelName, QByteArray("iLaser 4"));
    QList<double> matrix;
    ASSERT_TRUE(profile.GetDoubleList(QStringLiteral("cameraMatrix"), matrix));
    // The first four camera values land at indices 0, 4, 6 and 7 of the nine; the closing 1 is a
    // constant.
    EXPECT_EQ(matrix, QList<double>({1.5, 0, 0, 0, 2.5, 0, 3.5, 4.5, 1}));
    ASSERT_TRUE(profile.GetDoubleList(QStringLiteral("inversePerspective"), matrix));
    EXPECT_EQ(matrix.size(), 8);
    // The eighth entry is camera value 16, so this list covers values 9 to 16 and the map scale
    // follows as 17.5.
    EXPECT_DOUBLE_EQ(matrix[7], 16.5);
    float scale = 0;
    ASSERT_TRUE(profile.GetFloat(QStringLiteral("mapScale"), scale));
    EXPECT_FLOAT_EQ(scale, 17.5f);
    EXPECT_FALSE(profile.Settings.contains(QStringLiteral("cameraSizeX"))) << "17 values carry no camera size";

    ASSERT_TRUE(rig.protocol.WriteLensData());
    // The peer may receive the line after the call has returned, so its lines are polled. The
    // prefix runs into the fifth number, which shows the matrix being taken apart again in the
    // order it was read.
    ASSERT_TRUE(Eventually([&] {
        for (const QByteArray& line : rig.peer.Lines()) {
            if (line.startsWith("SetCameraValue:1.5000000000,2.5000000000,3.5000000000,4.5000000000,5.5"))
                return true;
        }
        return false;
    }));

    // A reply that is not an information line keeps what was read.
    rig.peer.SetInfoReply("garbage");
    EXPECT_FALSE(rig.protocol.QueryDeviceInfo());
    EXPECT_EQ(rig.protocol.modelName, QByteArray("iLaser 4"));
    EXPECT_EQ(rig.protocol.cameraValues.size(), 17);
}
