// The job-file byte reader: the 7-bit number groups, and reads that would
// run past the end.

#include <gtest/gtest.h>

#include <QByteArray>

#include "dsp/rdbytereader.h"

namespace {

RDByteReader Over(const QByteArray& bytes)
{
    return RDByteReader(reinterpret_cast<const quint8*>(bytes.constData()), bytes.size());
}

} // namespace

TEST(RDByteReader, NumberGroups)
{
    struct Case {
        QByteArray bytes;
        bool five; // ReadInt35, else ReadInt14
        qint32 value;
        int position; // after the read
    } cases[] = {
        {QByteArray::fromHex("7f7f"), false, -1, 2},
        {QByteArray::fromHex("3f7f"), false, 8191, 2},
        {QByteArray::fromHex("4000"), false, -8192, 2},
        {QByteArray::fromHex("0001"), false, 1, 2},
        {QByteArray::fromHex("01"), false, 128, 1},  // cut short: the missing byte reads 0
        {QByteArray(), false, 0, 0},
        {QByteArray::fromHex("7f7f7f7f7f"), true, -1, 5},
        {QByteArray::fromHex("0f7f7f7f7f"), true, -1, 5},
        {QByteArray::fromHex("080000000000"), true, qint32(0x80000000u), 5},
        {QByteArray::fromHex("000000 4e10"), true, 10000, 5},
        {QByteArray::fromHex("000001"), true, 1 << 14, 3}, // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        RDByteReader r = Over(c.bytes);
        const qint32 v = c.five ? r.ReadInt35() : r.ReadInt14();
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(r.Position(), c.position);
        EXPECT_EQ(r.ReadByte(), c.bytes.size() > c.position ? quint8(c.bytes[c.position]) : 0);
    }
}

TEST(RDByteReader, NeverReadsPastTheEnd)
{
    const QByteArray bytes = QByteArray::fromHex("a855");
    // A reader over the first byte only: the second must stay unread.
    RDByteReader r(reinterpret_cast<const quint8*>(bytes.constData()), 1);
    EXPECT_EQ(r.Peek(0), 0xA8);
    EXPECT_EQ(r.Peek(1), 0);
    EXPECT_EQ(r.Peek(-1), 0);
    EXPECT_EQ(r.Peek(1 << 30), 0);
    EXPECT_EQ(r.ReadByte(), 0xA8);
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadByte(), 0);
    EXPECT_EQ(r.Position(), 1);
    EXPECT_EQ(r.ReadInt35(), 0);
    EXPECT_EQ(r.Position(), 1);
}

TEST(RDByteReader, ReadInt14Table)
{
    const struct
    {
        const char* hex;
        qint16 value;
        int position;
    } cases[] = {
        {"3f7f", 8191, 2}, {"4000", -8192, 2}, {"7f7f", -1, 2}, {"0005", 5, 2},
        {"017f05", 255, 2}, // the third byte stays unread
        {"40", -8192, 1},   // the missing second byte reads 0, the position stops at the end
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        RDByteReader r = Over(bytes);
        EXPECT_EQ(r.ReadInt14(), c.value);
        EXPECT_EQ(r.Position(), c.position);
    }
}

TEST(RDByteReader, AnEmptyReaderGivesZerosWithoutMoving)
{
    RDByteReader r;
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.length, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.ReadByte(), 0);
        EXPECT_EQ(r.Position(), 0);
    }
    EXPECT_EQ(r.ReadInt14(), 0);
    EXPECT_EQ(r.Position(), 0);
    // A null buffer with a length claims nothing.
    RDByteReader none(nullptr, 8);
    EXPECT_EQ(none.ReadByte(), 0);
    EXPECT_EQ(none.Position(), 0);
}
