// The controller settings of the three DSP families: their tables, the codec
// of their registers, and reads and writes against the scripted controller
// over real loopback sockets (Ruida and Trocen on UDP, Topwisdom on its TCP
// port).

#include "connections/connection_tcp.h"
#include "connections/connection_udp.h"
#include "devicecore/scanoffsetentry.h"
#include "dsp/dspsettingscodec.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsp/registervalue.h"
#include "dsp/ruidasettingstable.h"
#include "dsp/topwisdomsettingstable.h"
#include "dsp/trocensettingstable.h"
#include "dsp/dspkeys.h"
#include "dsptestlink.h"
#include "planning/simulatorsettings.h"
#include "support/dsppeer.h"
#include "support/testtime.h"

#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QTcpSocket>
#include <QUdpSocket>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <limits>

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Binds a socket to port 0 so that the system picks a port, and returns that number. The probe
// closes when it goes out of scope, which leaves the port open for the connection under test to
// bind. A failed bind gives 0.
quint16 FreeUdpPortForSettings()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0)))
        return 0;
    return probe.localPort();
}

// The plain "set setting" commands (DA 01) a Ruida peer received, as
// register numbers in order.
QList<int> RuidaWrites(const DspPeer& peer)
{
    QList<int> regs;
    for (const QByteArray& c : peer.Commands()) {
        // The size test keeps c[2] and c[3] inside the command. The casts matter where char is
        // signed: 0xDA would otherwise compare as a negative number. The register number is sent
        // high byte first, so DA 01 02 07 gives 0x0207, which is 519.
        if (c.size() >= 4 && static_cast<quint8>(c[0]) == 0xDA && c[1] == 1)
            regs.append(static_cast<quint8>(c[2]) << 8 | static_cast<quint8>(c[3]));
    }
    return regs;
}

// Tells whether the peer's log holds exactly the four-byte read command DA 00 for this register. A
// read packed together with other bytes would not match, since whole commands are compared.
bool RuidaAsked(const DspPeer& peer, int reg)
{
    // The length is given because the second byte is zero: without it the literal would end after
    // 0xDA.
    const QByteArray ask = QByteArray("\xDA\x00", 2) + char(reg >> 8) + char(reg & 0xFF);
    return peer.Commands().contains(ask);
}

// A Ruida controller of one hardware id on a UDP port of 127.0.0.1.
struct RuidaUdp
{
    // Brings a protocol up against the peer. The peer must listen before its port can be handed to
    // the connection, and the hardware id must be in the upper half of register 0x057E before
    // Start(). The log is cleared and the message count taken last, so tests see only what they
    // cause themselves.
    explicit RuidaUdp(quint16 hardwareId) : peer(DspPeer::Family::Ruida, 0x88)
    {
        EXPECT_TRUE(peer.ListenUdp(0));
        peer.SetRegister(0x057E, static_cast<quint32>(hardwareId) << 16);
        udp.SetPorts(FreeUdpPortForSettings(), peer.Port());
        udp.SetHostAddress(QStringLiteral("127.0.0.1"));
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&udp);
        EXPECT_TRUE(protocol.Start());
        peer.ClearLog();
        started = log.Messages().size();
    }
    // The messages after the start.
    QStringList Later() { return log.Messages().mid(started); }
    int started = 0;
    // Members are destroyed in reverse order, so the protocol goes first, while the connection and
    // the message log it was given pointers to still exist. Keep it declared last.
    DspPeer peer;
    Connection_UDP udp;
    MessageLog log;
    Protocol_Ruida protocol;
};

// In-range words for every register a Ruida settings read asks for, all
// different, so that a word that went to the wrong register shows.
void FillRuidaSettings(DspPeer& peer)
{
    // The first four rows hold 78 registers and the last row 12 more. These are the counts 78 and
    // 90 that ReadGivesEveryRegisterOfTheModel expects for the base and the extended models, so a
    // register added to a table belongs here too.
    const int regs[] = {5,  522, 515, 513, 521, 514, 538, 540, 539, 16, 4,  548, 564, 549, 565, 14, 11, 567, 526, 512,
                        43, 59,  12,  32,  48,  64,  80,  550, 543, 545, 561, 562, 33, 35, 36, 37, 38, 39, 40,  41,
                        42, 49,  51,  52,  53,  54,  55,  56,  57,  58,  65,  67,  68, 69, 70, 71, 72, 73, 74,  81,
                        83, 84,  85,  86,  87,  88,  89,  90,  18,  19,  17,  26,  27, 24, 25, 23, 28, 29,
                        533, 534, 557, 563, 568, 849, 850, 783, 576, 577, 578, 579};
    int n = 0;
    // The words rise in steps of 7: register 5 gets 100, 522 gets 107, 515 gets 114.
    for (int reg : regs)
        peer.SetRegister(reg, static_cast<quint32>(100 + 7 * n++));
    // These words replace those of the loop, so they must follow it. Register 11 is the 17th in
    // the list and would hold 212, which reads as 21.2 % and lies outside its 50 to 99 % row; a
    // write of the values read would then be refused.
    peer.SetRegister(11, 755);                  // 75.5 %
    peer.SetRegister(512, 2u << 14);            // "Origin"
    peer.SetRegister(43, static_cast<quint32>(-1500)); // backlash -1.5 mm
    peer.SetRegister(33, 6329);                 // step 0.006329 µm: 6329 / 1e6 × 1e6 is 6328.99…
    peer.SetRegister(16, 0x6402);               // tube RF, both lasers, engraving mode special
    peer.SetRegister(4, 0x0263);
    peer.SetRegister(32, 0xA5F0);
    peer.SetRegister(550, 0x0005);
    peer.SetRegister(783, 0x0409);
    peer.SetRegister(27, 505);                  // pre-ignition 50.5 %
    peer.SetRegister(538, 150);
    for (const auto& [reg, value] : {std::pair<int, quint32>{567, 80}, {18, 10}, {19, 90}, {24, 12}, {25, 95}})
        peer.SetRegister(reg, value); // percentages
    // Successful writes end with registers 519 and 523. They are preset to 0 because
    // WriteUnchangedLeavesEveryWordAsItWas compares the whole register map before and after a
    // write, these two included.
    peer.SetRegister(519, 0);
    peer.SetRegister(523, 0);
    peer.SetRegister(0x0400, 0);                // idle
}

// The table counts by family and model.
TEST(RuidaSettings, TableRowsAndTypesByModel)
{
    struct Case
    {
        const char* what;
        const DspSettingsTable& table;
        DspModelScope scope;
        int rows, groups, doubles, bools, ints, enums, returnChoices;
    };
    // The groups and the four kinds of setting add up to the row count, which helps when a table
    // changes: 10 + 56 + 33 + 14 + 5 = 118 for the base model. The extended scope adds 14 rows,
    // and the second flag adds one more enum.
    const Case cases[] = {
        {"Ruida base", RuidaSettingsTable(), {false, false}, 118, 10, 56, 33, 14, 5, 3},
        {"Ruida extended", RuidaSettingsTable(), {true, false}, 132, 10, 67, 35, 14, 6, 4},
        {"Ruida code 18", RuidaSettingsTable(), {true, true}, 133, 10, 67, 35, 14, 7, 4},
        {"Topwisdom", TopwisdomSettingsTable(), {}, 84, 9, 41, 7, 4, 23, 0},
        {"Trocen", TrocenSettingsTable(), {}, 61, 6, 37, 2, 0, 16, 0},
    };
    for (const Case& c : cases) {
        QVector<FirmwareSettingInfo> rows;
        DspSettingsCodec(c.table, c.scope).AppendRows(rows);
        // Indexed by the row's type, so the array needs a slot for every type value a table can
        // use.
        int counts[6] = {};
        int returnChoices = 0;
        for (const FirmwareSettingInfo& row : rows) {
            ++counts[row.Type];
            // A table without this row leaves the count at 0, as expected of Topwisdom and Trocen.
            if (row.Name == QLatin1String("Return Position"))
                returnChoices = row.EnumItems.size();
            // Holds in both directions: an enum row has at least one choice, and a row of another
            // type has none.
            EXPECT_EQ(row.Type == FirmwareSettingEnum, !row.EnumItems.isEmpty()) << c.what << " " << row.Name.toStdString();
        }
        EXPECT_EQ(rows.size(), c.rows) << c.what;
        EXPECT_EQ(counts[FirmwareSettingGroup], c.groups) << c.what;
        EXPECT_EQ(counts[FirmwareSettingDouble], c.doubles) << c.what;
        EXPECT_EQ(counts[FirmwareSettingBool], c.bools) << c.what;
        EXPECT_EQ(counts[FirmwareSettingInt], c.ints) << c.what;
        EXPECT_EQ(counts[FirmwareSettingEnum], c.enums) << c.what;
        EXPECT_EQ(returnChoices, c.returnChoices) << c.what;
    }
    // The protocols empty the list first and ask the identified model.
    Protocol_Ruida ruida;
    // Starts with three stray rows and is filled twice. If the call appended, the size would be 3
    // + 118 + 118 = 239. The same list then goes on to the other two protocols, so each of them
    // has to clear the rows of the one before.
    QVector<FirmwareSettingInfo> list(3);
    ruida.GetFirmwareSettingInfo(list);
    ruida.GetFirmwareSettingInfo(list);
    EXPECT_EQ(list.size(), 118);
    Protocol_Topwisdom topwisdom;
    topwisdom.GetFirmwareSettingInfo(list);
    EXPECT_EQ(list.size(), 84);
    for (const FirmwareSettingInfo& row : list)
        EXPECT_NE(row.Name, QStringLiteral("Pulse time (ms)")); // it only ever changed the idle acceleration
    Protocol_Trocen trocen;
    trocen.GetFirmwareSettingInfo(list);
    EXPECT_EQ(list.size(), 61);
}

// Every register codec: the raw word, the value it reads as, and the word
// that value writes back.
TEST(RuidaSettings, CodecCases)
{
    struct Case
    {
        const char* what;
        const DspSettingsTable& table;
        DspModelScope scope;
        int reg;
        quint32 raw;
        // A plain setting uses its register number as key. A field inside a packed word uses a key
        // above 0xFFFF, with the register in the upper half: 0x2260001 is register 0x226, or 550.
        // The lower half is usually the field's mask, but the Ruida axis words use a small number
        // there instead, so 0x300008 stands for bit 15 of register 48.
        int key;
        QVariant value;
        quint32 writtenBack;
    };
    const DspModelScope base{};
    // The scope with both flags set is needed for rows the base scope leaves out, such as key
    // 0x10000C, the type of the second tube.
    const DspModelScope aeon{true, true};
    // The cases pin down details that are easy to break. Ruida enums are shifted down (0x0008
    // under mask 0x000C reads as 2), while Topwisdom's machine mode and tube stay in place (0x30
    // reads as 48). Register 43 is signed, but Topwisdom's register 11 is unsigned: 0xFFFFFFFF
    // reads as 42.94967295, not as a small negative number. The return position keeps only its top
    // bits, so 0x8123 reads as 2 and is written back as 0x8000.
    const Case cases[] = {
        {"ruida /1000", RuidaSettingsTable(), base, 5, 12345, 5, 12.345, 12345},
        {"ruida negative", RuidaSettingsTable(), base, 43, static_cast<quint32>(-1500), 43, -1.5,
         static_cast<quint32>(-1500)},
        {"ruida /1e6", RuidaSettingsTable(), base, 33, 6329, 33, 0.006329, 6329},
        {"ruida /10", RuidaSettingsTable(), base, 11, 755, 11, 75.5, 755},
        {"ruida /10 int row", RuidaSettingsTable(), base, 27, 505, 27, 50.5, 505},
        {"ruida int", RuidaSettingsTable(), base, 17, 20000, 17, 20000, 20000},
        {"ruida return position", RuidaSettingsTable(), base, 512, 0x8123, 512, 2, 0x8000},
        {"ruida door bit", RuidaSettingsTable(), base, 4, 0x0001, 0x040001, true, 0x0001},
        {"ruida output signal", RuidaSettingsTable(), base, 4, 0x0400, 0x040400, true, 0x0400},
        {"ruida tube type", RuidaSettingsTable(), base, 16, 0x0002, 0x100003, 2, 0x0002},
        {"ruida tube 2 type", RuidaSettingsTable(), aeon, 16, 0x0008, 0x10000C, 2, 0x0008},
        {"ruida engraving mode", RuidaSettingsTable(), base, 16, 0x0400, 0x100400, 1, 0x0400},
        {"ruida axis bit 15", RuidaSettingsTable(), base, 48, 0x8000, 0x300008, true, 0x8000},
        {"ruida air assist", RuidaSettingsTable(), aeon, 783, 0x0200, 0x30F0600, 1, 0x0200},
        {"ruida rotary bit", RuidaSettingsTable(), base, 550, 0x0001, 0x2260001, true, 0x0001},
        {"topwisdom speed rate", TopwisdomSettingsTable(), base, 530, 250, 530, 2.5, 250},
        {"topwisdom reference resolution", TopwisdomSettingsTable(), base, 11, 0xFFFFFFFFu, 11, 42.94967295,
         0xFFFFFFFFu},
        {"topwisdom step", TopwisdomSettingsTable(), base, 33, 123456789, 33, 1.23456789, 123456789},
        {"topwisdom back speed", TopwisdomSettingsTable(), base, 518, 50, 518, 50.0, 50},
        {"topwisdom machine mode", TopwisdomSettingsTable(), base, 1, 0x30, (1 << 16) | 0x70, 48, 0x30},
        {"topwisdom tube", TopwisdomSettingsTable(), base, 16, 0x10, (16 << 16) | 0x18, 16, 0x10},
        {"topwisdom water protect", TopwisdomSettingsTable(), base, 4, 0x4, (4 << 16) | 4, true, 0x4},
        {"topwisdom pulse edge", TopwisdomSettingsTable(), base, 96, 0x4000, (96 << 16) | 0x4000, true, 0x4000},
        {"trocen speed factor", TrocenSettingsTable(), base, 530, 15, 530, 1.5, 15},
        {"trocen step", TrocenSettingsTable(), base, 49, 5000, 49, 0.005, 5000},
        {"trocen keypad direction", TrocenSettingsTable(), base, 48, 0x1000, (48 << 16) | 0x1000, true, 0x1000},
    };
    for (const Case& c : cases) {
        const DspSettingsCodec codec(c.table, c.scope);
        QMap<int, QVariant> read;
        // The list carries signed words, so the raw value is cast to qint32 here and back to
        // quint32 when the result is compared. The bits are the same both ways.
        codec.Decode({RegisterValue{c.reg, static_cast<qint32>(c.raw)}}, read);
        ASSERT_TRUE(read.contains(c.key)) << c.what;
        // Bools and enums are both compared as int, where true counts as 1; only scaled values
        // need the floating-point comparison.
        if (c.value.type() == QVariant::Double)
            EXPECT_DOUBLE_EQ(read.value(c.key).toDouble(), c.value.toDouble()) << c.what;
        else
            EXPECT_EQ(read.value(c.key).toInt(), c.value.toInt()) << c.what;
        // Written back alone (a field with its register's word).
        QMap<int, QVariant> change{{c.key, read.value(c.key)}};
        // Decoding a packed register yields its whole word under the register number besides the
        // fields. Handing that word back with the field lets the encoder keep the other bits, and
        // the two keys must still give a single register write.
        if (c.key != c.reg)
            change.insert(c.reg, read.value(c.reg));
        RegisterValueList out;
        QString error;
        ASSERT_TRUE(codec.Encode(change, read, out, error)) << c.what << error.toStdString();
        ASSERT_EQ(out.size(), 1) << c.what;
        EXPECT_EQ(out[0].Register, c.reg) << c.what;
        EXPECT_EQ(static_cast<quint32>(out[0].Value), c.writtenBack) << c.what;
    }
}

// Values typed in: truncation toward zero with the nudge, and the fields
// merged into the word of the last read when no word comes with them.
TEST(RuidaSettings, EncodingOfTypedValues)
{
    struct Case
    {
        const char* what;
        const DspSettingsTable& table;
        int key;
        QVariant value;
        int reg;
        quint32 word;
    };
    // Traced: 12.3456 × 1000 is 12345.6 and is cut to 12345, and -0.5 is cut to 0, not to -1. The
    // product 1.001 × 1000 can fall just under 1001, so the nudge has to lift it before the cut.
    // For the machine mode, 0xFFCF loses the bits of mask 0x70, leaving 0xFF8F, and 0x30 is put
    // in: 0xFFBF.
    const Case cases[] = {
        {"12.3456 in thousandths", RuidaSettingsTable(), 5, 12.3456, 5, 12345},
        {"-0.0005 in thousandths", RuidaSettingsTable(), 43, -0.0005, 43, 0},
        {"1.001 is not 1000", RuidaSettingsTable(), 5, 1.001, 5, 1001},
        {"-1.001 is not -1000", RuidaSettingsTable(), 43, -1.001, 43, static_cast<quint32>(-1001)},
        {"return position 2", RuidaSettingsTable(), 512, 2, 512, 32768},
        {"field without its word", RuidaSettingsTable(), 0x2260004, false, 550, 0x0001},
        {"speed rate 1.25", TopwisdomSettingsTable(), 530, 1.25, 530, 125},
        {"topwisdom step", TopwisdomSettingsTable(), 33, 0.5, 33, 50000000},
        {"machine mode metal cutting", TopwisdomSettingsTable(), (1 << 16) | 0x70, 48, 1, 0xFFBF},
        {"trocen speed factor 1.5", TrocenSettingsTable(), 530, 1.5, 530, 15},
        {"trocen step in millionths", TrocenSettingsTable(), 33, 0.001234, 33, 1234},
    };
    for (const Case& c : cases) {
        const DspSettingsCodec codec(c.table, DspModelScope{});
        QMap<int, QVariant> lastRead;
        // The key has to be in the last read, or the encoder would leave the value out.
        lastRead.insert(c.key, 0);
        // For a plain setting key and register are the same, so this replaces the 0 above. For a
        // field it supplies the word to merge into: clearing bit 2 of 0x0005 in register 550
        // leaves the expected 0x0001.
        lastRead.insert(c.reg, c.reg == 1 ? 0xFFCF : 0x0005);
        RegisterValueList out;
        QString error;
        ASSERT_TRUE(codec.Encode({{c.key, c.value}}, lastRead, out, error)) << c.what << error.toStdString();
        ASSERT_EQ(out.size(), 1) << c.what;
        EXPECT_EQ(out[0].Register, c.reg) << c.what;
        EXPECT_EQ(static_cast<quint32>(out[0].Value), c.word) << c.what;
    }
    // Value registers ascending, then the words in the family's order.
    const DspSettingsCodec ruida(RuidaSettingsTable(), DspModelScope{});
    QMap<int, QVariant> all;
    // The plain settings 5, 43 and 515 and the two field keys get 1, the packed words get 0.
    // Twelve keys become ten writes, because each field shares the write of its register.
    for (int key : {550, 0x2260004, 16, 0x102000, 4, 32, 48, 80, 64, 515, 5, 43})
        all.insert(key, key < 0x10000 && key != 515 && key != 5 && key != 43 ? QVariant(0) : QVariant(1));
    RegisterValueList out;
    QString error;
    ASSERT_TRUE(ruida.Encode(all, all, out, error));
    QList<int> order;
    for (const RegisterValue& rv : out)
        order.append(rv.Register);
    // The packed words do not follow in numeric order: 4 and 16 come after 550. A change of the
    // encoder's order has to be made here and in WriteUnchangedLeavesEveryWordAsItWas.
    EXPECT_EQ(order, (QList<int>{5, 43, 515, 32, 48, 64, 80, 550, 4, 16}));
}

// What a settings file could carry that the controller must never get.
TEST(RuidaSettings, WriteRefusesValuesOutsideTheirRows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int key;
        QVariant value;
        const char* row;
    };
    // Each value breaks one rule: not finite, below or above the range, a choice the model lacks,
    // text in place of a number, or too large once scaled. For register 543 the product is
    // 99,999,999,000, while a 32-bit word ends at 4,294,967,295.
    const Case cases[] = {
        {33, nan, "Step length (um)"},
        {35, inf, "Max speed (mm/sec)"},
        {35, -1.0, "Max speed (mm/sec)"},
        {35, 1000000.5, "Max speed (mm/sec)"},
        {11, 49.0, "Facula Size (50 - 99%)"},
        {538, 201, "Accel factor % (0 to 200)"},
        {512, 3, "Return Position"},  // "Docking point" is for the extended models
        {0x100003, 3, "Tube Type"},
        {5, QStringLiteral("fast"), "Idle speed (mm/s)"},
        {543, 99999999.0, "Pulses per rotation"}, // in range, but × 1000 does not fit a word
    };
    const DspSettingsCodec codec(RuidaSettingsTable(), DspModelScope{});
    for (const Case& c : cases) {
        // A second, ordinary value rides along to show that one bad value refuses the whole set
        // instead of being dropped from it.
        QMap<int, QVariant> values{{c.key, c.value}, {513, 10.0}};
        // Filled beforehand, so that an empty list afterwards proves the encoder cleared it. The
        // same map also serves as the last read below, so no key is passed over as unknown before
        // its value is checked.
        RegisterValueList out{RegisterValue{1, 1}};
        QString error;
        EXPECT_FALSE(codec.Encode(values, values, out, error)) << c.row;
        EXPECT_TRUE(out.isEmpty()) << c.row;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.row))) << error.toStdString();
    }
    // Keys of another model's table, or that the last read did not return,
    // are left out.
    QList<int> skipped;
    RegisterValueList out;
    QString error;
    // Registers 533 and 0x10000C are in the last read but not in the base model's table; 35 is in
    // the table but was not read. Only 5 meets both conditions. The others are reported in
    // ascending key order, and the call still succeeds.
    const QMap<int, QVariant> values{{533, 10.0}, {0x10000C, 1}, {5, 10.0}, {35, 100.0}};
    ASSERT_TRUE(codec.Encode(values, {{533, 0}, {0x10000C, 0}, {16, 0}, {5, 0}}, out, error, &skipped));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].Register, 5);
    EXPECT_EQ(skipped, (QList<int>{35, 533, 0x10000C}));
}

// Reads through the real protocol for three hardware ids, once as raw registers and once as
// settings. The map has more entries than there are registers because packed words also yield
// their fields: 78 registers give 123 entries on the first model. The last two models read the
// same 90 registers, but the third decodes one field more.
TEST(RuidaSettings, ReadGivesEveryRegisterOfTheModel)
{
    struct Case
    {
        quint16 hardwareId;
        int registers;
        int entries;
    };
    for (const Case& c : {Case{0x6500, 78, 123}, Case{0x7210, 90, 138}, Case{0x7205, 90, 139}}) {
        RuidaUdp r(c.hardwareId);
        FillRuidaSettings(r.peer);
        RegisterValueList list;
        ASSERT_TRUE(r.protocol.ReadRegisters(list)) << std::hex << c.hardwareId;
        EXPECT_EQ(list.size(), c.registers);
        QMap<int, QVariant> values;
        ASSERT_TRUE(r.protocol.ReadFirmwareSettings(values));
        EXPECT_EQ(values.size(), c.entries) << std::hex << c.hardwareId;
        EXPECT_DOUBLE_EQ(values.value(43).toDouble(), -1.5);
        EXPECT_EQ(values.value(512).toInt(), 2);
        EXPECT_EQ(values.value(0x100400).toInt(), 1);
        // In the axis words the lower half of the key is the bit number minus 7: key 0x200001 is
        // bit 8 and 0x200008 is bit 15. The word 0xA5F0 has bits 15 and 8 set and bit 14 clear, so
        // a shifted bit position shows.
        EXPECT_TRUE(values.value(0x200008).toBool());  // bit 15 of 0xA5F0
        EXPECT_FALSE(values.value(0x200007).toBool()); // bit 14
        EXPECT_TRUE(values.value(0x200001).toBool());  // bit 8, a key without a row
        EXPECT_FALSE(r.protocol.Progress().dialog);    // closed again
    }
}

// A read followed by a write of the same map must reproduce each word bit for bit, including bits
// that no row shows. The test then narrows the write to a single field and finally to nothing, to
// show which writes depend on the values and which are always at the end.
TEST(RuidaSettings, WriteUnchangedLeavesEveryWordAsItWas)
{
    RuidaUdp r(0x6500);
    FillRuidaSettings(r.peer);
    // The controller keeps only the bits of the return position.
    r.peer.SetWriteMask(512, 0xFFFFC000u);
    // Taken after the words and the write mask are set, as the state the write has to come back
    // to.
    const QMap<int, quint32> before = r.peer.Registers();
    QMap<int, QVariant> values;
    ASSERT_TRUE(r.protocol.ReadFirmwareSettings(values));
    r.peer.ClearLog();
    ASSERT_TRUE(r.protocol.WriteFirmwareSettings(values));
    EXPECT_EQ(r.peer.Registers(), before);
    const QList<int> writes = RuidaWrites(r.peer);
    // The 78 registers read are 71 plain values and 7 packed words, so each is written once. The
    // two finishing writes make it 80.
    ASSERT_EQ(writes.size(), 71 + 7 + 2); // values, the words of 4, 16, 32-80 and 550, then 519 and 523
    EXPECT_EQ(writes.mid(writes.size() - 9),
              (QList<int>{32, 48, 64, 80, 550, 4, 16, 519, 523}));
    // Strictly ascending, so a plain register written twice would fail here as well.
    for (int i = 1; i < 71; ++i)
        EXPECT_LT(writes[i - 1], writes[i]);
    EXPECT_TRUE(r.Later().isEmpty());

    // Only one field: its register's word with the bit changed, then the
    // two finishing writes.
    r.peer.ClearLog();
    // Register 550 held 0x0005. Clearing bit 2 leaves 0x0001, and no other setting is sent.
    ASSERT_TRUE(r.protocol.WriteFirmwareSettings({{0x2260004, false}, {550, values.value(550)}}));
    EXPECT_EQ(RuidaWrites(r.peer), (QList<int>{550, 519, 523}));
    EXPECT_EQ(r.peer.Register(550), 0x0001u);

    // Nothing to write: the finishing writes alone.
    r.peer.ClearLog();
    ASSERT_TRUE(r.protocol.WriteFirmwareSettings({}));
    EXPECT_EQ(RuidaWrites(r.peer), (QList<int>{519, 523}));
}

// Goes through the ways a transfer can end early: a short reply, a value out of range, a register
// of another model and a busy controller. Each time it checks both the return value and what
// reached the peer, since a false result alone would not show that nothing was set.
TEST(RuidaSettings, FailuresLeaveTheMapAndSendNothingMore)
{
    RuidaUdp r(0x6500);
    FillRuidaSettings(r.peer);
    // A reply of 8 bytes in the middle of the read.
    r.peer.SetFault(DspPeer::Fault::ReplyLength, 8, 40);
    // Key 1 is a marker that must survive: the protocol may fill the caller's map only after the
    // whole read has succeeded.
    QMap<int, QVariant> values{{1, QStringLiteral("kept")}};
    EXPECT_FALSE(r.protocol.ReadFirmwareSettings(values));
    EXPECT_EQ(values, (QMap<int, QVariant>{{1, QStringLiteral("kept")}}));
    // Register 41 follows 40, whose reply was cut short, so it would have been asked next.
    EXPECT_FALSE(RuidaAsked(r.peer, 41)); // the read stopped there
    EXPECT_FALSE(r.protocol.Progress().dialog);
    // The short replies must be switched off here, because the write below needs a complete last
    // read; otherwise key 35 would be skipped as unread instead of refused.
    r.peer.SetFault(DspPeer::Fault::None);

    // A refused value: named, and nothing set in the controller.
    ASSERT_TRUE(r.protocol.ReadFirmwareSettings(values));
    r.peer.ClearLog();
    // The valid value for register 5 must not be sent either. The log stays completely empty, so
    // the values are checked before the controller is asked whether it is idle.
    EXPECT_FALSE(r.protocol.WriteFirmwareSettings({{35, std::nan("")}, {5, 10.0}}));
    EXPECT_TRUE(r.peer.Commands().isEmpty());
    // Counted since the start of the test, so this also shows that the failed read above added no
    // message of its own.
    ASSERT_EQ(r.Later().size(), 1);
    EXPECT_TRUE(r.Later()[0].contains(QStringLiteral("\"Max speed (mm/sec)\"")));

    // A register of the extended models never reaches a 644XG.
    r.peer.ClearLog();
    ASSERT_TRUE(r.protocol.WriteFirmwareSettings({{533, 10.0}}));
    EXPECT_EQ(RuidaWrites(r.peer), (QList<int>{519, 523}));

    // A controller running a job is not written to.
    r.peer.SetRegister(0x0400, 1);
    r.peer.ClearLog();
    EXPECT_FALSE(r.protocol.WriteFirmwareSettings({{5, 10.0}}));
    EXPECT_TRUE(RuidaWrites(r.peer).isEmpty());
}

// A protocol whose settings read returns a prepared map.
template <typename Base>
class CannedSettings : public Base
{
public:
    // Stands in for the transfer, so FillSimulatorSettings can be tested on chosen values, and on
    // missing ones, without a controller answering.
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override
    {
        values = canned;
        return true;
    }
    QMap<int, QVariant> canned;
};

// Checks how speeds and accelerations read from the controller become the simulator's limits, for
// Ruida and then Trocen, and what is left in the structure when a value is missing.
TEST(RuidaSettings, SimulatorLimitsFromTheController)
{
    CannedSettings<Protocol_Ruida> ruida;
    ruida.canned = {{35, 500.0}, {51, 400.0}, {5, 300.0}, {514, 2000.0}, {37, 3000.0},
                    {53, 1500.0}, {538, 50},  {549, 1000.0}, {565, 4000.0}};
    SimulatorSettings s;
    // A marker that no correct path leaves behind, so each check of the factor proves that the
    // call set it.
    s.GlobalFactor = 7;
    ASSERT_TRUE(ruida.FillSimulatorSettings(s));
    EXPECT_FLOAT_EQ(s.MaxSpeedX, 500);
    EXPECT_FLOAT_EQ(s.RapidSpeed, 300);
    EXPECT_FLOAT_EQ(s.MaxAccelX, 1000);  // min(3000, 2000) × 50 %
    // min(1500, 2000) × 50 %: the limit in 514 applies to both axes before the factor from 538.
    EXPECT_FLOAT_EQ(s.MaxAccelY, 750);
    EXPECT_FLOAT_EQ(s.MaxAccelZ, SimulatorSettings().MaxAccelZ * 0.5f);
    EXPECT_FLOAT_EQ(s.ScanAccelX, 1000 * 0.925f);
    // Register 565 holds 4000, but the result starts from the 1500 of register 53. The 50 % of
    // register 538 is not applied to the scan accelerations.
    EXPECT_FLOAT_EQ(s.ScanAccelY, 1500 * 0.925f);
    EXPECT_FLOAT_EQ(s.GlobalFactor, 1.0f);

    ruida.canned.remove(549);
    s = SimulatorSettings();
    s.GlobalFactor = 7;
    // Without 549 the call fails part of the way through: what was worked out before stays, the
    // scan accelerations keep their defaults and the factor ends at 1.
    EXPECT_FALSE(ruida.FillSimulatorSettings(s));
    EXPECT_FLOAT_EQ(s.MaxSpeedY, 400); // set before the missing value
    EXPECT_FLOAT_EQ(s.MaxAccelY, 750);
    EXPECT_FLOAT_EQ(s.ScanAccelX, SimulatorSettings().ScanAccelX);
    EXPECT_FLOAT_EQ(s.GlobalFactor, 1.0f); // the defaults

    CannedSettings<Protocol_Trocen> trocen;
    DspPeer unused(DspPeer::Family::Trocen, kTrocenKeys[0]);
    PeerLink wire(unused, 2);
    trocen.ConfigureConnection(&wire);
    trocen.canned = {{35, 500.0}, {51, 400.0}, {5, 300.0}, {514, 2000.0}, {37, 3000.0}, {53, 1500.0}, {549, 1000.0}};
    ASSERT_TRUE(trocen.FillSimulatorSettings(s));
    // The map has no 565 here, and the Y scan acceleration comes from 549 without Ruida's 0.925.
    EXPECT_FLOAT_EQ(s.ScanAccelY, 1000);
    EXPECT_FLOAT_EQ(s.GlobalFactor, 0.8f);
    trocen.canned.remove(549);
    EXPECT_FALSE(trocen.FillSimulatorSettings(s));
    EXPECT_FLOAT_EQ(s.MaxAccelX, 2000);
    // The successful call had set 0.8, so the failing one has put the factor back to 1.
    EXPECT_FLOAT_EQ(s.GlobalFactor, 1.0f);
}

// A Topwisdom controller on its TCP port of 127.0.0.1.
struct TopwisdomTcp
{
    // The peer works as a stream, matching TCP, where commands may arrive split or joined. Unlike
    // RuidaUdp, this fixture does not call Start().
    TopwisdomTcp() : peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream)
    {
        EXPECT_TRUE(peer.ListenTcp(0));
        tcp.SetPorts(peer.TcpPort(), peer.TcpPort());
        tcp.SetHostAddress(QStringLiteral("127.0.0.1"));
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&tcp);
        // These 59 registers, together with 536 and 4, which EveryRowOfTheTableIsReadAndWritten
        // adds, make up the 61 that one settings read asks for.
        const quint16 regs[] = {521, 522, 535, 529, 530, 531, 518, 1,   10,   11, 12, 32, 33, 35, 36, 37,   38, 40, 1060, 48,
                                49,  51,  52,  53,  54,  56,  1076, 64, 65,   67, 68, 69, 70, 72, 1092, 80, 81, 83, 84,   85,
                                86,  88,  1108, 96, 97,  99,  100,  101, 102, 104, 1124, 16, 17, 18, 19, 22, 512, 532, 23};
        int n = 0;
        for (quint16 reg : regs)
            peer.SetRegister(reg, static_cast<quint32>(1000 + 13 * n++));
        // Chosen words replace those of the loop: 250 reads as a speed rate of 2.5, and 0xFFFFFFFF
        // checks that register 11 is taken as unsigned. Registers 32 and 1 have mixed bits, so a
        // lost neighbour of a changed field shows.
        peer.SetRegister(530, 250);
        peer.SetRegister(11, 0xFFFFFFFFu);
        peer.SetRegister(32, 0x5A5A);
        peer.SetRegister(1, 0xFFCF);
    }
    DspPeer peer;
    Connection_TCP tcp;
    MessageLog log;
    Protocol_Topwisdom protocol;
};

// The peer takes a stream's bytes when they arrive: waits for what they
// did, bounded only against a hang.
bool WaitUntil(const std::function<bool()>& done)
{
    // A write on a stream can return before the peer has decoded it, so tests poll for the effect.
    // The condition is tried first and then about every millisecond; a result that is already
    // there costs no wait, and one that never comes returns false at the bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestBound(20000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int TotalSize(const QList<QByteArray>& commands)
{
    int n = 0;
    for (const QByteArray& c : commands)
        n += c.size();
    return n;
}

// Checks the size of the bulk read, the exact bytes of a single register write and the merging of
// fields into words. Before looking at the peer's registers, the test waits for the written value
// to arrive.
TEST(TopwisdomSettings, BulkReadAndBitExactWritesOverTcp)
{
    TopwisdomTcp t;
    QMap<int, QVariant> values;
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(values));
    // One request of 61 reads (246 bytes, the two reserved ones not sent on
    // a stream), answered by 549 bytes.
    EXPECT_EQ(TotalSize(t.peer.Commands()) + 2, 246);
    // Each read takes 4 bytes, so 61 of them are 244, and the two reserved bytes make 246. Each
    // reply record takes 9 bytes: 61 × 9 = 549.
    EXPECT_DOUBLE_EQ(values.value(530).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(values.value(11).toDouble(), 42.94967295);
    // 0xFFCF under the mask 0x70 leaves 0x40. The value stays at its place in the word and is not
    // shifted down.
    EXPECT_EQ(values.value((1 << 16) | 0x70).toInt(), 0x40);
    EXPECT_FALSE(t.protocol.Progress().dialog);

    // "X Homing Direction" to Positive: register 32 once, bit 10 set.
    t.peer.ClearLog();
    // 0x5A5A has bit 10 clear, and setting it gives 0x5E5A. A Topwisdom write carries the value
    // twice after the register number, as the expected command shows.
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings({{0x200400, 1}, {32, values.value(32)}}));
    ASSERT_TRUE(WaitUntil([&] { return t.peer.Register(32) == 0x5E5Au; }));
    EXPECT_EQ(t.peer.Commands(), QList<QByteArray>{Hex("d4010020") + DspPeer::Number35(0x5E5A) +
                                                   DspPeer::Number35(0x5E5A)});
    EXPECT_EQ(t.peer.Register(32), 0x5E5Au);

    // "Machine Mode" to "Metal cutting" and the speed rate to 1.25.
    t.peer.ClearLog();
    // The word of register 1 is not handed over, so the field is merged into the 0xFFCF of the
    // last read: 0xFFCF becomes 0xFF8F and then 0xFFBF. The speed rate is sent in hundredths, 1.25
    // as 125.
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings({{(1 << 16) | 0x70, 48}, {530, 1.25}}));
    ASSERT_TRUE(WaitUntil([&] { return t.peer.Register(530) == 125u; }));
    EXPECT_EQ(t.peer.Register(1), 0xFFBFu);
    EXPECT_EQ(t.peer.Register(530), 125u);

    // Keys the write does not know: no packet, true.
    t.peer.ClearLog();
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings({{99999, 1}, {(99 << 16) | 1, true}}));
    EXPECT_TRUE(t.peer.Commands().isEmpty());

    // Read back what was written.
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(values));
    EXPECT_DOUBLE_EQ(values.value(530).toDouble(), 1.25);
    EXPECT_TRUE(values.value(0x200400).toBool());
}

// A value of the row other than `now`, inside its range and its register.
QVariant OtherValueOfRow(const FirmwareSettingInfo& row, const QVariant& now)
{
    // A bool is flipped, and an enum takes its first choice that differs. With only one choice the
    // result is an invalid QVariant, which the caller treats as a failure.
    switch (row.Type) {
    case FirmwareSettingBool:
        return !now.toBool();
    case FirmwareSettingEnum:
        for (const FirmwareSettingEnumItem& item : row.EnumItems)
            if (item.Value != now.toInt())
                return item.Value;
        return QVariant();
    case FirmwareSettingInt:
        // One above the minimum, or two above if that is the present value: from a minimum of 0, a
        // 1 becomes 2 and anything else becomes 1.
        return int(row.Minimum) + (now.toInt() == int(row.Minimum) + 1 ? 2 : 1);
    default: {
        // Same idea for doubles: 1.25 above the minimum, or 2.5 if the row already holds that.
        // With a minimum of 0, the registers in thousandths end up at 1250, the word the test
        // below waits for.
        const double v = row.Minimum + 1.25;
        return std::abs(now.toDouble() - v) < 1e-9 ? v + 1.25 : v;
    }
    }
}

TEST(TopwisdomSettings, EveryRowOfTheTableIsReadAndWritten)
{
    TopwisdomTcp t;
    t.peer.SetRegister(536, 250000); // key speed 250 mm/s
    t.peer.SetRegister(531, 120500); // framing speed 120.5 mm/s
    t.peer.SetRegister(4, 0x0101);   // door protection on, water protection off, bit 8 kept
    QVector<FirmwareSettingInfo> rows;
    t.protocol.GetFirmwareSettingInfo(rows);
    QMap<int, QVariant> values;
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(values));
    EXPECT_DOUBLE_EQ(values.value(536).toDouble(), 250.0);
    EXPECT_DOUBLE_EQ(values.value(531).toDouble(), 120.5);
    EXPECT_TRUE(values.value((4 << 16) | 1).toBool());
    EXPECT_FALSE(values.value((4 << 16) | 4).toBool());

    // Every row the editor can show comes back from a read, and a change of
    // every one of them, written in one go as the editor hands it over,
    // reads back as written.
    QMap<int, QVariant> changed;
    // Kept apart from the map that is written, which also contains whole register words. Those
    // words change when the fields are merged, so they cannot be compared afterwards.
    QMap<int, QVariant> expected;
    for (const FirmwareSettingInfo& row : rows) {
        if (row.Type == FirmwareSettingGroup)
            continue;
        ASSERT_TRUE(values.contains(row.Id)) << row.Name.toStdString() << " is never read";
        const QVariant other = OtherValueOfRow(row, values.value(row.Id));
        ASSERT_TRUE(other.isValid()) << row.Name.toStdString();
        changed.insert(row.Id, other);
        expected.insert(row.Id, other);
        // A field travels with the word its register had before the change. Several fields can
        // share that register; each inserts the same old word, and the encoder has to combine all
        // their changes into it.
        if (row.Id > 0xFFFF)
            changed.insert(row.Id >> 16, values.value(row.Id >> 16));
    }
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings(changed)) << t.log.Messages().join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return t.peer.Register(531) == 1250u; }));
    EXPECT_EQ(t.peer.Register(536), 1250u);
    // 0x0101 loses bit 0 for the door, gains bit 2 for the water and keeps bit 8, which no change
    // touched: 0x0104.
    EXPECT_EQ(t.peer.Register(4) & 0x105u, 0x104u) << "door off, water on, the other bits kept";
    QMap<int, QVariant> back;
    // The read request follows the writes on the same stream, so it reaches the controller after
    // them.
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(back));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const FirmwareSettingInfo* row = nullptr;
        for (const FirmwareSettingInfo& r : rows)
            if (r.Id == it.key())
                row = &r;
        // Doubles pass through whole-number registers, so they are compared within a small
        // tolerance; the other types have to match exactly.
        if (row->Type == FirmwareSettingDouble)
            EXPECT_NEAR(back.value(it.key()).toDouble(), it.value().toDouble(), 1e-6) << row->Name.toStdString();
        else if (row->Type == FirmwareSettingBool)
            EXPECT_EQ(back.value(it.key()).toBool(), it.value().toBool()) << row->Name.toStdString();
        else
            EXPECT_EQ(back.value(it.key()).toInt(), it.value().toInt()) << row->Name.toStdString();
    }
}

// A write of many rows leaves the program in pieces (its link sends 256
// bytes at a time), and a busy machine lets the controller read between
// them: the controller still takes every command whole, wherever the stream
// was cut. The cuts fall before, inside and between the records.
TEST(TopwisdomSettings, AWriteCutAnywhereOnTheStreamIsTakenWhole)
{
    const quint8 key = kTopwisdomKeys[0];
    // A record is 14 bytes: 4 for command and register, then twice 5 for the value. So 14 cuts
    // exactly between two records and 15 one byte into the second. 100 falls 2 bytes into the
    // eighth record and 255 falls 3 bytes into the nineteenth, out of 280 bytes in all.
    for (int cut : {1, 2, 5, 14, 15, 100, 255}) {
        DspPeer peer(DspPeer::Family::Topwisdom, key, DspPeer::Link::Stream);
        ASSERT_TRUE(peer.ListenTcp(0));
        QByteArray wire;
        for (int reg = 1; reg <= 20; ++reg) {
            const QByteArray value = DspPeer::Number35(static_cast<quint32>(1000 + reg));
            wire += Hex("d40100") + char(reg) + value + value;
        }
        // This test writes to the socket directly, without the protocol, so it has to apply the
        // key itself. Each byte is changed on its own, and the place of the cut makes no
        // difference to it.
        for (char& c : wire)
            c = static_cast<char>(static_cast<quint8>(c) ^ key);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), peer.TcpPort());
        ASSERT_TRUE(socket.waitForConnected(TestBound(5000))) << cut;
        socket.write(wire.left(cut));
        ASSERT_TRUE(socket.waitForBytesWritten(TestBound(5000))) << cut;
        // Without this wait both parts could reach the peer in a single read, and the cut would
        // not be tested.
        ASSERT_TRUE(WaitUntil([&] { return peer.TcpBytesTaken() >= cut; })) << cut;
        socket.write(wire.mid(cut));
        ASSERT_TRUE(socket.waitForBytesWritten(TestBound(5000))) << cut;
        // Register 20 is in the last record, so its value shows that the stream was taken to the
        // end. The second condition ends the wait early when the peer meets something it cannot
        // decode.
        EXPECT_TRUE(WaitUntil([&] { return peer.Register(20) == 1020u || peer.UndecodedCount() > 0; })) << cut;
        for (int reg = 1; reg <= 20; ++reg)
            EXPECT_EQ(peer.Register(reg), static_cast<quint32>(1000 + reg)) << "cut at " << cut << ", register " << reg;
        EXPECT_EQ(peer.UndecodedCount(), 0) << cut;
    }
}

// Feeds the record parser replies that stop at awkward places, then sends a short reply through
// the protocol. The parser returns the whole records it finds, while a settings read fails as soon
// as the reply is not complete.
TEST(TopwisdomSettings, BrokenRepliesAreNeverReadPast)
{
    // Nine bytes: the tag D4 01, register 0x0210 and a value of five bytes.
    const QByteArray record = Hex("d4010210") + DspPeer::Number35(4321);
    QByteArray flood;
    // Stops at the first size of 4096 or more, which is 456 records or 4104 bytes. Each value is
    // the offset at which its record begins.
    while (flood.size() < 4096)
        flood += Hex("d4010020") + DspPeer::Number35(static_cast<quint32>(flood.size()));
    struct Case
    {
        const char* what;
        QByteArray reply;
        int records;
    };
    // A record counts only if all nine bytes are there, so the tags near the end must not be
    // followed. In the junk case four foreign bytes come first, and the parser reaches the record
    // at offset 4 in one step.
    const Case cases[] = {
        {"whole", record, 1},
        {"ends inside a record", record + record.left(6), 1},
        {"tag in the last 8 bytes", record + Hex("d40102"), 1},
        {"tag as the last byte", record + Hex("00000000d4"), 1},
        {"junk skipped four at a time", Hex("01020304") + record + Hex("aabb"), 1},
        {"4 KB of records", flood, flood.size() / 9},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        // Copied into a buffer of its exact size, so that a read past it
        // is caught by the address sanitizer.
        const QByteArray exact(c.reply.constData(), c.reply.size());
        const RegisterValueList list = ParseRegisterRecords(exact, 0, 0xD4);
        EXPECT_EQ(list.size(), c.records) << c.what;
        // The flood is checked by its count alone, since its records carry a different register
        // and values.
        if (!list.isEmpty() && c.records == 1) {
            EXPECT_EQ(list[0].Register, 0x210) << c.what;
            EXPECT_EQ(list[0].Value, 4321) << c.what;
        }
    }
    // Through the protocol: a short reply fails the read and keeps the map.
    DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream);
    PeerLink wire(peer, 0);
    PeerPacedClock clock(peer);
    // The full reply would be 549 bytes. 530 bytes hold 58 whole records and 8 bytes of the next,
    // so the read has to fail although most values arrived.
    peer.SetFault(DspPeer::Fault::ReplyLength, 530);
    Protocol_Topwisdom p;
    p.ConfigureConnection(&wire);
    QMap<int, QVariant> values{{7, 7}};
    EXPECT_FALSE(p.ReadFirmwareSettings(values));
    EXPECT_EQ(values, (QMap<int, QVariant>{{7, 7}}));
}

// A Trocen controller on UDP, 127.0.0.1.
struct TrocenUdp
{
    TrocenUdp() : peer(DspPeer::Family::Trocen, kTrocenKeys[0])
    {
        EXPECT_TRUE(peer.ListenUdp(0));
        udp.SetPorts(FreeUdpPortForSettings(), peer.Port());
        udp.SetHostAddress(QStringLiteral("127.0.0.1"));
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&udp);
        peer.SetRegister(530, 15);
        peer.SetRegister(48, 0x0201);
        peer.SetRegister(33, 5000);
        // 0 at 0x0651 means idle. The protocol asks for this status before a write and sends no
        // settings while it is 1.
        peer.SetRegister(0x0651, 0);
    }
    DspPeer peer;
    Connection_UDP udp;
    MessageLog log;
    Protocol_Trocen protocol;
};

// Returns whole packets, not single settings: one packet may begin with D7 01 and go on with
// further pairs, as in ReadAndWriteOverUdp.
QList<QByteArray> TrocenWrites(const DspPeer& peer)
{
    QList<QByteArray> writes;
    for (const QByteArray& c : peer.Commands()) {
        if (c.startsWith(Hex("d701")))
            writes.append(c);
    }
    return writes;
}

TEST(TrocenSettings, ReadAndWriteOverUdp)
{
    TrocenUdp t;
    QMap<int, QVariant> values;
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(values));
    ASSERT_EQ(t.peer.Commands().size(), 1);
    EXPECT_EQ(t.peer.Commands()[0].size(), 41 * 4);
    // The 41 registers come back under their own numbers, along with 16 fields taken out of packed
    // words, 57 entries in all.
    EXPECT_EQ(values.size(), 41 + 4 * 4);
    EXPECT_DOUBLE_EQ(values.value(530).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(values.value(33).toDouble(), 0.005);
    EXPECT_FALSE(values.value((48 << 16) | 0x1000).toBool());

    // "Speed factor" 1.5 → 15 and "Y Keypad Direction" set: the status is
    // read twice, then one packet of two pairs.
    t.peer.ClearLog();
    values.insert(530, 1.5);
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings({{530, 1.5}, {(48 << 16) | 0x1000, true}, {48, 0x0201}}));
    const QList<QByteArray> commands = t.peer.Commands();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0], Hex("d7000651"));
    EXPECT_EQ(commands[1], Hex("d7000651"));
    // 0x0212 is register 530 and 0x0030 is register 48, whose 0x0201 gains bit 12 and becomes
    // 0x1201. The plain value comes before the packed word, and each number is sent once, unlike
    // Topwisdom's pairs.
    EXPECT_EQ(commands[2], Hex("d7010212") + DspPeer::Number35(15) + Hex("d7010030") + DspPeer::Number35(0x1201));
    EXPECT_EQ(t.peer.Register(48), 0x1201u);

    // An empty change still asks the status twice and sends the header.
    t.peer.ClearLog();
    ASSERT_TRUE(t.protocol.WriteFirmwareSettings({}));
    EXPECT_EQ(t.peer.Commands().size(), 3);
    // The third packet carries no commands, so the peer logs it as an empty one.
    EXPECT_EQ(t.peer.Commands()[2], QByteArray());
}

TEST(TrocenSettings, BusyControllerGetsNothing)
{
    TrocenUdp t;
    QMap<int, QVariant> values;
    ASSERT_TRUE(t.protocol.ReadFirmwareSettings(values));
    t.peer.SetRegister(0x0651, 1);
    t.peer.ClearLog();
    // Refused because of the status alone: 530 was part of the read above, so the value would
    // otherwise have been sent.
    EXPECT_FALSE(t.protocol.WriteFirmwareSettings({{530, 2.0}}));
    EXPECT_TRUE(TrocenWrites(t.peer).isEmpty());
    EXPECT_EQ(t.peer.Register(530), 15u);
    // A step length beyond its row is refused before the status is asked.
    t.peer.SetRegister(0x0651, 0);
    t.peer.ClearLog();
    EXPECT_FALSE(t.protocol.WriteFirmwareSettings({{33, 1000.5}}));
    // Not even the status was asked, so the range check comes first.
    EXPECT_TRUE(t.peer.Commands().isEmpty());
    EXPECT_TRUE(t.log.Messages().last().contains(QStringLiteral("\"X Step length (um)\"")));
}

TEST(RuidaRotaryScanOffsets, RotaryByModel)
{
    {
        RuidaUdp r(0x3200); // RDLC320: no rotary
        // Starts as true, and the axis as 0, so that the expected false and 1 must have been set
        // by the call.
        bool enabled = true;
        int axis = 0;
        float steps = 0, diameter = 0;
        ASSERT_TRUE(r.protocol.GetRotarySettings(enabled, axis, steps, diameter));
        EXPECT_FALSE(enabled);
        EXPECT_EQ(axis, 1);
        EXPECT_TRUE(r.peer.Commands().isEmpty());
        enabled = true;
        ASSERT_TRUE(r.protocol.IsRotaryEnabled(enabled));
        EXPECT_FALSE(enabled);
        EXPECT_FALSE(RuidaAsked(r.peer, 550));
    }
    struct Case
    {
        quint16 hardwareId;
        int axis;
        bool accepted;
    };
    // Which axis is accepted depends on the hardware id: 0x6500 takes axis 1 but not 2 or 3,
    // 0x6517 takes axis 3, and 0x6528 refuses axis 1. Each case gets a fresh controller.
    for (const Case& c : {Case{0x6500, 2, false}, Case{0x6500, 3, false}, Case{0x6517, 3, true},
                          Case{0x6528, 1, false}, Case{0x6500, 1, true}}) {
        RuidaUdp r(c.hardwareId);
        r.peer.SetRegister(550, 0x0004);
        EXPECT_EQ(r.protocol.SetRotarySettings(true, c.axis, 2000.5f, 80.25f), c.accepted)
            << std::hex << c.hardwareId << " axis " << c.axis;
        if (!c.accepted) {
            // A refused axis is turned down before any command is sent, so the rotary settings in
            // the controller stay as they were.
            EXPECT_TRUE(r.peer.Commands().isEmpty());
            continue;
        }
        EXPECT_EQ(r.peer.Register(550), 0x0005u); // the other bits kept
        // Steps and diameter are sent in thousandths: 2000.5 as 2000500 and 80.25 as 80250.
        EXPECT_EQ(r.peer.Register(543), 2000500u);
        EXPECT_EQ(r.peer.Register(545), 80250u);
        // Three writes come first, for registers 550, 543 and 545, and then the two finishing
        // ones. The axis is not among them: both accepted cases leave the same 0x0005 in register
        // 550.
        EXPECT_EQ(RuidaWrites(r.peer).mid(3), (QList<int>{519, 523}));
        bool enabled = false;
        int axis = 0;
        float steps = 0, diameter = 0;
        ASSERT_TRUE(r.protocol.GetRotarySettings(enabled, axis, steps, diameter));
        EXPECT_TRUE(enabled);
        EXPECT_EQ(axis, c.axis);
        EXPECT_FLOAT_EQ(steps, 2000.5f);
        EXPECT_FLOAT_EQ(diameter, 80.25f);
        ASSERT_TRUE(r.protocol.SetRotaryEnabled(false));
        // Only bit 0 switches the rotary, so bit 2 outlives both switching on and switching off.
        EXPECT_EQ(r.peer.Register(550), 0x0004u);
        ASSERT_TRUE(r.protocol.IsRotaryEnabled(enabled));
        EXPECT_FALSE(enabled);
    }
}

// Covers the layout of the scan offset table in the registers, its limits, and the checks a stored
// table has to pass before it is used. A failed read must leave the caller's list as it was.
TEST(RuidaRotaryScanOffsets, TableWriteAndReadBack)
{
    RuidaUdp r(0x6500);
    const QVector<ScanOffsetEntry> table{{100, -0.25f, 0.1f}, {200, 0.5f, -32.767f}, {300, 32.767f, 0}};
    ASSERT_TRUE(r.protocol.WriteScanOffsets(table));
    // The header goes to 0x544, then each entry takes one register from 0x545 up and one from
    // 0x555 up. The two ranges are 16 apart, so a 17th entry would run into the second half of the
    // first; hence the limit of 16.
    EXPECT_EQ(RuidaWrites(r.peer), (QList<int>{0x544, 0x545, 0x555, 0x546, 0x556, 0x547, 0x557, 519, 523}));
    // The upper three bytes are the marker, and the lowest byte is the number of entries, here 3.
    EXPECT_EQ(r.peer.Register(0x544), 0x77885503u);
    // The line shift is stored in thousandths as a signed 16-bit number: -0.25 becomes -250, or
    // 0xFF06. The values ±32.767 in the table are the largest that fit.
    EXPECT_EQ(r.peer.Register(0x555), (0xFF06u << 16) | 100u); // -250 high, 100 low
    EXPECT_TRUE(r.protocol.SupportsControllerScanOffsets());
    QVector<ScanOffsetEntry> read;
    ASSERT_TRUE(r.protocol.ReadScanOffsets(read));
    ASSERT_EQ(read.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(read[i].Speed, table[i].Speed);
        EXPECT_FLOAT_EQ(read[i].LineShift, table[i].LineShift);
        EXPECT_FLOAT_EQ(read[i].StartAdjust, table[i].StartAdjust);
    }

    // Refused before anything is sent.
    r.peer.ClearLog();
    EXPECT_FALSE(r.protocol.WriteScanOffsets(QVector<ScanOffsetEntry>(17, ScanOffsetEntry{100, 0, 0})));
    // 32.768 would be 32768, one more than a signed 16-bit number can hold.
    EXPECT_FALSE(r.protocol.WriteScanOffsets({{100, 32.768f, 0}}));
    EXPECT_FALSE(r.protocol.WriteScanOffsets({{100, 0, std::nanf("")}}));
    EXPECT_TRUE(r.peer.Commands().isEmpty());
    // One message for each of the three refused tables.
    EXPECT_EQ(r.Later().size(), 3);

    // No table: the header's marker wrong or a count over 16.
    for (quint32 header : {0x77885611u, 0x77885511u, 0x12345603u}) {
        // The first header has a wrong marker and a count of 17, the second the right marker but
        // still 17 entries, and the third a valid count of 3 behind a wrong marker. Each check is
        // thus also needed on its own.
        r.peer.SetRegister(0x544, header);
        QVector<ScanOffsetEntry> kept{{1, 2, 3}};
        EXPECT_FALSE(r.protocol.SupportsControllerScanOffsets());
        EXPECT_FALSE(r.protocol.ReadScanOffsets(kept));
        ASSERT_EQ(kept.size(), 1);
        EXPECT_FLOAT_EQ(kept[0].StartAdjust, 3);
    }

    // While a job runs the header is not asked for.
    r.peer.SetRegister(0x544, 0x77885503u);
    r.peer.SetRegister(0x0400, 1);
    r.peer.ClearLog();
    EXPECT_FALSE(r.protocol.SupportsControllerScanOffsets());
    EXPECT_FALSE(RuidaAsked(r.peer, 0x544));

    // A read that fails half-way keeps the caller's table.
    r.peer.SetRegister(0x0400, 0);
    // 0x556 belongs to the second entry, so the header and part of the table have already been
    // read when the short reply comes.
    r.peer.SetFault(DspPeer::Fault::ReplyLength, 8, 0x556);
    QVector<ScanOffsetEntry> kept{{1, 2, 3}};
    EXPECT_FALSE(r.protocol.ReadScanOffsets(kept));
    EXPECT_EQ(kept.size(), 1);
}

// Trocen and Topwisdom answer false to the scan offset calls and the rotary query. Both share one
// link, so a single look at its writes at the end shows that neither of them sent anything.
TEST(RuidaRotaryScanOffsets, OtherFamiliesKeepTheBaseAnswers)
{
    DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0]);
    PeerLink wire(peer, 2);
    Protocol_Trocen trocen;
    trocen.ConfigureConnection(&wire);
    Protocol_Topwisdom topwisdom;
    topwisdom.ConfigureConnection(&wire);
    for (Protocol* p : {static_cast<Protocol*>(&trocen), static_cast<Protocol*>(&topwisdom)}) {
        QVector<ScanOffsetEntry> list;
        bool enabled = false;
        EXPECT_FALSE(p->SupportsControllerScanOffsets());
        EXPECT_FALSE(p->ReadScanOffsets(list));
        EXPECT_FALSE(p->WriteScanOffsets(list));
        EXPECT_FALSE(p->IsRotaryEnabled(enabled));
    }
    EXPECT_TRUE(wire.writes.isEmpty());
}

} // namespace
