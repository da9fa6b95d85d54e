/*
 * Checks how board packets are packed and replies unpacked, on plain byte arrays with no link or
 * thread. Commands are built and then decoded into rows, so one comparison covers opcode and
 * parameters. The numeric helpers are driven past their limits to pin where they clamp, and the
 * reply readers get hand-made bytes that fix offsets, sign form and least length.
 */
#include <gtest/gtest.h>

#include "galvo/jczpacket.h"
#include "support/lmcpackets.h"

namespace {

TEST(JczPacketTest, CommandsAreSixLittleEndianWordsOfTheirLowBits)
{
    struct Case
    {
        uint16_t opcode;
        uint32_t p[5];
        LmcRow expected;
    };
    const Case cases[] = {
        {0x0007, {1, 0, 0, 0, 0}, Row(0x0007, 1)},
        {0x8001, {0x1234, 0xABCD, 0, 0xFFFF, 0}, Row(0x8001, 0x1234, 0xABCD, 0, 0xFFFF)},
        // Wider values keep their low 16 bits only.
        {0x0029, {0x12345, 0x10000, 0x1FFFF, 7, 0x8000}, Row(0x0029, 0x2345, 0, 0xFFFF, 7, 0x8000)},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = JczPacket::Make(c.opcode, c.p[0], c.p[1], c.p[2], c.p[3], c.p[4]);
        ASSERT_EQ(bytes.size(), 12);
        const std::vector<LmcRow> rows = LmcRows(bytes);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.expected);
    }

    QByteArray block;
    JczPacket::Append(block, JczPacket::kListBegin);
    JczPacket::PadBlock(block);
    const std::vector<LmcRow> rows = LmcRows(block);
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows.front(), Row(0x8051));
    EXPECT_EQ(RowsWithOpcode(rows, 0x8002).size(), 255u);
}

TEST(JczPacketTest, DelaysDistancesAndCoordinatesKeepToTheirWords)
{
    // Each step counts ten of the argument's units and holds at most 65000: 2000000 gives 200000,
    // split into three times 65000 and a rest of 5000. An exact multiple leaves no zero step
    // behind, and a remainder below ten is dropped.
    EXPECT_EQ(JczPacket::DelaySteps(2000000), (std::vector<uint16_t>{65000, 65000, 65000, 5000}));
    EXPECT_EQ(JczPacket::DelaySteps(650000), (std::vector<uint16_t>{65000}));
    EXPECT_EQ(JczPacket::DelaySteps(1234), (std::vector<uint16_t>{123}));
    EXPECT_TRUE(JczPacket::DelaySteps(9).empty());
    EXPECT_TRUE(JczPacket::DelaySteps(0).empty());
    EXPECT_TRUE(JczPacket::DelaySteps(-500).empty());

    struct Signed
    {
        long long us;
        uint16_t magnitude;
        uint16_t sign;
    };
    for (const Signed& c : {Signed{-50, 50, 0x8000}, Signed{-40000, 0x7FFF, 0x8000}, Signed{100, 100, 0},
                            Signed{0, 0, 0}, Signed{40000, 0x7FFF, 0}}) {
        // Both start at 1, which no case expects, so an output left unwritten shows even for a
        // zero delay.
        uint16_t magnitude = 1;
        uint16_t sign = 1;
        JczPacket::SignedDelay(c.us, magnitude, sign);
        EXPECT_EQ(magnitude, c.magnitude) << c.us;
        EXPECT_EQ(sign, c.sign) << c.us;
    }

    EXPECT_EQ(JczPacket::Distance(70000.0), 0xFFFF);
    EXPECT_EQ(JczPacket::Distance(65535.0), 0xFFFF);
    EXPECT_EQ(JczPacket::Distance(100.7), 100);
    EXPECT_EQ(JczPacket::Distance(-3.0), 0);

    // Zero maps to 0x8000 and input is held to 32767 either side, so -40000 ends at 0x0001, not at
    // 0.
    EXPECT_EQ(JczPacket::BoardCoordinate(0), 0x8000);
    EXPECT_EQ(JczPacket::BoardCoordinate(-32767), 0x0001);
    EXPECT_EQ(JczPacket::BoardCoordinate(32767), 0xFFFF);
    EXPECT_EQ(JczPacket::BoardCoordinate(-40000), 0x0001);
    EXPECT_EQ(JczPacket::BoardCoordinate(40000), 0xFFFF);
}

TEST(JczPacketTest, RepliesAreReadOnlyWhenLongEnough)
{
    QByteArray reply(8, '\0');
    // Bytes 2 and 3 form the little-endian word 0xFFFE; the reader returns its complement, 0x0001.
    reply[2] = char(0xFE);
    reply[3] = char(0xFF);
    uint16_t input = 0x5555;
    ASSERT_TRUE(JczPacket::InputWord(reply, input));
    EXPECT_EQ(input, 0x0001);

    QByteArray axis(8, '\0');
    // The position is sign and magnitude, not two's complement: byte 2 is the lowest byte and the
    // top bit of byte 5 the sign, so this reads as -16.
    axis[2] = char(0x10);
    axis[5] = char(0x80);
    int32_t position = 0;
    ASSERT_TRUE(JczPacket::AxisPosition(axis, position));
    EXPECT_EQ(position, -16);
    axis[5] = 0;
    axis[4] = 0x01;
    ASSERT_TRUE(JczPacket::AxisPosition(axis, position));
    EXPECT_EQ(position, 65536 + 16);

    uint16_t x = 0;
    uint16_t y = 0;
    ASSERT_TRUE(JczPacket::GalvoPosition(LmcReply(0, 0x8123, 0x7FFE), x, y));
    EXPECT_EQ(x, 0x8123);
    EXPECT_EQ(y, 0x7FFE);

    uint8_t bits = 0;
    // Seven bytes are enough for the status, while the other three readers refuse that length.
    ASSERT_TRUE(JczPacket::StatusBits(LmcReply(0x24).left(7), bits));
    EXPECT_EQ(bits, 0x24);

    // Short replies leave every output as it was.
    const QByteArray seven = LmcReply(0x24, 0x1234, 0x5678).left(7);
    bits = 0x99;
    EXPECT_FALSE(JczPacket::StatusBits(seven.left(6), bits));
    EXPECT_EQ(bits, 0x99);
    input = 0x5555;
    position = 42;
    x = y = 9;
    EXPECT_FALSE(JczPacket::InputWord(seven, input));
    EXPECT_FALSE(JczPacket::AxisPosition(seven, position));
    EXPECT_FALSE(JczPacket::GalvoPosition(seven, x, y));
    EXPECT_EQ(input, 0x5555);
    EXPECT_EQ(position, 42);
    EXPECT_EQ(x, 9);
}

} // namespace
