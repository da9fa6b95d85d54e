/*
 * Pins down the byte-level rules shared by the DSP senders and readers: scrambling, key search,
 * checksums, number encodings and record decoding. The functions are called directly on byte
 * arrays, with no link or clock. Expected results are mostly literal bytes, so a change to the
 * wire format shows up even where encoder and decoder still agree with each other. DspPeer's own
 * Scramble and Number35 serve as a second implementation to compare against.
 */
#include "dsp/dspkeys.h"
#include "dsp/dsptransform.h"
#include "support/dsppeer.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

TEST(DspTransform, ScrambleThenUnscrambleIsTheIdentityForEveryKeyAndByte)
{
    // The counters are int because a quint8 would wrap before reaching 256 and the loop would
    // never end.
    for (int key = 0; key < 256; ++key) {
        for (int b = 0; b < 256; ++b) {
            const quint8 s = RuidaScrambleByte(static_cast<quint8>(key), static_cast<quint8>(b));
            ASSERT_EQ(RuidaUnscrambleByte(static_cast<quint16>(key), s), b) << key << " " << b;
            // The peer's own transform agrees byte for byte.
            ASSERT_EQ(DspPeer::Scramble(static_cast<quint8>(key), static_cast<quint8>(b)), s);
        }
    }
}

TEST(DspTransform, FindRuidaMagicLandsOnTheOneKeyThatMatches)
{
    for (int s = 0; s < 256; ++s) {
        for (int b = 0; b < 256; b += 17) {
            quint16 magic = 0xAB00;
            FindRuidaMagic(magic, static_cast<quint8>(s), static_cast<quint8>(b));
            // Solves the scramble for its key. The scrambled byte 0xC6 and plain byte 0xCC give
            // 0x88, the pair behind the default magic below. For s = 0 the mask turns -1 into
            // 0xFF.
            const int expected = ((s - 1) & 0xFF) ^ RuidaSwapBits(static_cast<quint8>(b));
            ASSERT_EQ(magic & 0xFF, expected);
            ASSERT_EQ(magic >> 8, 0xAB); // the high byte is not touched
        }
    }
}

TEST(DspTransform, DefaultMagicCarriesTheAcknowledgementUnderItsKey)
{
    quint16 magic = 0;
    GetRuidaDefaultMagic(magic);
    EXPECT_EQ(magic & 0xFF, 0x88);
    EXPECT_EQ(magic >> 8, RuidaScrambleByte(0x88, 0xCC));
    EXPECT_EQ(magic, 0xC688);
    EXPECT_EQ(kRuidaKeys[0], 0x88);
    EXPECT_EQ(kRuidaKeys[1], 0x11);
    EXPECT_GE(RuidaKeyIndex(kRuidaVoccellKey), 0);
}

TEST(DspTransform, PacketChecksums)
{
    // Bytes 0 and 1 are room for the checksum, so this packet has no payload and its sum is 0.
    QByteArray two = Hex("1234");
    RuidaScramblePacket(0x88, two);
    EXPECT_EQ(two, Hex("0000"));

    // The old ffff must not enter the sum: with one payload byte the checksum is that scrambled
    // byte.
    QByteArray three = Hex("ffffda");
    RuidaScramblePacket(0x88, three);
    EXPECT_EQ(static_cast<quint8>(three[0]), 0);
    EXPECT_EQ(static_cast<quint8>(three[2]), RuidaScrambleByte(0x88, 0xDA));
    EXPECT_EQ(three[1], three[2]);

    // 1400 scrambled bytes of 0xFF sum to more than 65535: the checksum wraps.
    QByteArray big(1402, '\0');
    const quint8 plain = RuidaUnscrambleByte(0x88, 0xFF);
    for (int i = 2; i < big.size(); ++i)
        big[i] = static_cast<char>(plain);
    RuidaScramblePacket(0x88, big);
    // 1400 * 255 = 357000 = 0x57288, so the packet keeps 0x72 and 0x88, high byte first.
    const quint32 sum = 1400u * 0xFF;
    EXPECT_GT(sum, 65535u);
    EXPECT_EQ(static_cast<quint8>(big[0]), (sum >> 8) & 0xFF);
    EXPECT_EQ(static_cast<quint8>(big[1]), sum & 0xFF);

    QByteArray top = Hex("aabbd4");
    TopwisdomScramblePacket(0x5C, top);
    EXPECT_EQ(top, Hex("5c5c88")); // the caller's bytes 0 and 1 are overwritten
    QByteArray trocen = Hex("99990001");
    TrocenScramblePacket(0x97, trocen);
    TrocenXorBuffer(0x97, trocen);
    EXPECT_EQ(trocen, Hex("00000001"));
}

TEST(DspTransform, NumberEncodings)
{
    struct Case
    {
        const char* name;
        std::function<void(QByteArray&)> append;
        const char* hex;
    };
    // 35-bit numbers travel as five 7-bit groups, highest first: 1000000 = 61 * 16384 + 4 * 128 +
    // 64 gives 3d 04 40.
    const Case cases[] = {
        {"uint35 max", [](QByteArray& o) { AppendRuidaUInt35(o, 0xFFFFFFFFu); }, "0f7f7f7f7f"},
        {"int35 -1", [](QByteArray& o) { AppendRuidaInt35(o, -1); }, "7f7f7f7f7f"},
        {"int35 -2", [](QByteArray& o) { AppendRuidaInt35(o, -2); }, "7f7f7f7f7e"},
        {"uint35 1000000", [](QByteArray& o) { AppendRuidaUInt35(o, 1000000); }, "00003d0440"},
        {"14 bit", [](QByteArray& o) { AppendRuida14(o, 16383); }, "7f7f"},
        {"14 pair", [](QByteArray& o) { AppendRuida14Pair(o, 1, 128); }, "00010100"},
        {"uint16", [](QByteArray& o) { AppendUInt16BE(o, 0xDA01); }, "da01"},
    };
    for (const Case& c : cases) {
        QByteArray out;
        c.append(out);
        EXPECT_EQ(out.toHex(), QByteArray(c.hex)) << c.name;
    }
    // Both forms decode to -1 because they differ only above bit 31.
    EXPECT_EQ(DecodeRuida35(Hex("0f7f7f7f7f"), 0), -1);
    EXPECT_EQ(DecodeRuida35(Hex("7f7f7f7f7f"), 0), -1);
    EXPECT_EQ(DecodeRuida35(DspPeer::Number35(1000000), 0), 1000000);
    EXPECT_EQ(DecodeRuida14(Hex("7f7f"), 0), 16383u);
}

TEST(DspTransform, RecordsAreDecodedOnlyWhenWhole)
{
    const QByteArray record = Hex("da010400") + DspPeer::Number35(3);
    // A record is a 4-byte tag plus a 5-byte number. Shorter input must leave the value at 77; a
    // tenth byte is ignored.
    for (int length = 0; length <= 10; ++length) {
        qint32 value = 77;
        const QByteArray reply = (record + Hex("00")).left(length);
        EXPECT_EQ(DecodeRecordValue(reply, 0, value), length >= 9) << length;
        EXPECT_EQ(value, length >= 9 ? 3 : 77) << length;
    }
    qint32 value = 0;
    EXPECT_FALSE(DecodeRecordValue(record, 1, value));
    EXPECT_FALSE(DecodeRecordValue(record, -1, value));
}

} // namespace
