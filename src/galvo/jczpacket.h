#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The LMC board's unit of talk: a 12-byte command of six 16-bit
// little-endian words (opcode, p1..p5), the 8-byte reply to an immediate
// command, and the 3072-byte blocks of list commands the board runs by
// itself. Immediate commands are below 0x8000, list commands from 0x8000.
class JczPacket
{
public:
    static constexpr int kPacketSize = 12;
    static constexpr int kReplySize = 8;
    static constexpr int kPacketsPerBlock = 256;
    static constexpr int kBlockSize = kPacketSize * kPacketsPerBlock; // 3072

    // Board coordinates: the field centre is 0x8000.
    static constexpr int kCentre = 0x8000;
    static constexpr int kMaxOffset = 32767;

    // The status bits of reply byte 6.
    static constexpr uint8_t kStatusBusy = 0x04;
    static constexpr uint8_t kStatusPaused = 0x08;
    static constexpr uint8_t kStatusReady = 0x20;
    static constexpr uint8_t kStatusAxisMoving = 0x40;

    // Immediate commands.
    enum Immediate : uint16_t {
        kParamsDone = 0x0003,
        kEndCorrectionTable = 0x0004,
        kExecuteList = 0x0005,
        kBasePeriod = 0x0006,
        kStatus = 0x0007,
        kStartupPoll = 0x0009,
        kGalvoPosition = 0x000C,
        kMoveGalvos = 0x000D,
        kCorrectionEntry = 0x0010,
        kBeforeList = 0x0012,
        kResume = 0x0013,
        kBeginCorrectionTable = 0x0015,
        kListEnd = 0x0016,
        kSharedParam17 = 0x0017,
        kBlockWritten = 0x0019,
        kSharedParam1A = 0x001A,
        kLaserMode = 0x001B,
        kSharedParam1C = 0x001C,
        kStandbyPulses = 0x001D,
        kMaxFreqPeriod = 0x001E,
        kStopList = 0x001F,
        kPause = 0x0020,
        kWriteOutputs = 0x0021,
        kAnalogOutput = 0x0022,
        kUvParams = 0x0023,
        kReadInputs = 0x0025,
        kAxisSpeeds = 0x0026,
        kAxisAcceleration = 0x0027,
        kAxisMove = 0x0029,
        kAxisPosition = 0x002A,
        kBoardParams2E = 0x002E,
        kMopaParams2F = 0x002F,
        kMopaParams30 = 0x0030,
        kLiteParams31 = 0x0031,
        kFieldParams = 0x0032,
        kMasterOscillator = 0x0033,
        kMopaStart = 0x0034,
        kBoardParams3A = 0x003A,
        kSimmer = 0x003C,
        kLiteStart = 0x0040,
        kAfterJob = 0x0041,
        kLiteDigitalStart = 0x0066,
        kReadBoardWord = 0x0069,
    };

    // List commands.
    enum List : uint16_t {
        kListJump = 0x8001,
        kListNop = 0x8002,
        kListFire = 0x8003,
        kListDelay = 0x8004,
        kListMark = 0x8005,
        kListJumpSpeed = 0x8006,
        kListLaserOnDelay = 0x8007,
        kListLaserOffDelay = 0x8008,
        kListPeriod = 0x800A,
        kListPulseWidthPower = 0x800B,
        kListMarkSpeed = 0x800C,
        kListJumpDelay = 0x800D,
        kListPolygonDelay = 0x800F,
        kListWriteOutputs = 0x8011,
        kListFiberPower = 0x8012,
        kListFiberPeriod = 0x801B,
        kListVaryingPower = 0x801C,
        kListFirstPulseKiller = 0x801E,
        kListMasterOscillator = 0x8021,
        kListMopaPulseWidth = 0x8026,
        kListBegin = 0x8051,
    };

    // The 12 bytes of one command; each parameter keeps its low 16 bits.
    static QByteArray Make(uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0, uint32_t p4 = 0,
                           uint32_t p5 = 0);
    static void Append(QByteArray& out, uint16_t opcode, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0,
                       uint32_t p4 = 0, uint32_t p5 = 0);
    // Fills `block` up to a whole block with the no-operation command.
    static void PadBlock(QByteArray& block);

    // A signed offset from the centre, kept within ±32767, as a coordinate.
    static uint16_t BoardCoordinate(long long offset);
    // A jump or mark length in board units, at most 0xFFFF.
    static uint16_t Distance(double length);
    // A signed delay in µs: its magnitude (at most 0x7FFF) and 0x8000 when
    // it is negative.
    static void SignedDelay(long long us, uint16_t& magnitude, uint16_t& sign);
    // A delay in µs as the 10 µs counts of the delay commands, at most 65000
    // each; nothing for a negative delay.
    static std::vector<uint16_t> DelaySteps(long long us);

    // Reply readers; each is false when the reply is too short, leaving its
    // outputs as they were.
    static bool StatusBits(const QByteArray& reply, uint8_t& bits);          // more than 6 bytes
    static bool InputWord(const QByteArray& reply, uint16_t& word);          // 8 bytes
    static bool AxisPosition(const QByteArray& reply, int32_t& position);    // 8 bytes
    static bool GalvoPosition(const QByteArray& reply, uint16_t& x, uint16_t& y); // 8 bytes
    static bool Word(const QByteArray& reply, int offset, uint16_t& word);   // 8 bytes
};
