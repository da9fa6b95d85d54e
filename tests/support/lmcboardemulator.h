#pragma once

#include "connections/usbbulkport.h"
#include "support/lmcpackets.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// An LMC marking board that runs, behind the USB seam just above libusb (so
// the program's own USB connection talks to it): it decodes every 12-byte
// command with the independent packet reader, answers immediate commands
// with 8-byte replies (status byte 6: 0x04 busy, 0x08 paused, 0x20 ready,
// 0x40 axis moving), keeps a two-block FIFO and runs it on Clock time, and
// checks every list block it is given. As a board without its program
// (product 0x9980) it takes control transfers and comes back as 0x9899 once
// released. It can time out, take part of a transfer or be unplugged.
// Thread-safe: the worker talks to it while a test reads it.
class LmcBoardEmulator : public UsbBulkPort
{
public:
    static constexpr int kErrorNoDevice = -4;
    static constexpr int kErrorTimeout = -7;
    static constexpr int kErrorPipe = -9;
    // The transcript row that stands for a list block written.
    static constexpr int kBlockRow = 0x10000;

    struct ControlWrite
    {
        int value = 0;
        QByteArray bytes;
    };

    // The board's signature (bytes 2 and 3 of the reply to 0x0007 with 1)
    // and byte 4 of the reply to 0x0009.
    void SetSignature(int byte2, int byte3, int startupByte4 = 0);
    void SetProductId(quint16 id);
    // Each block runs this long on Clock time once the list executes; 0
    // runs it at the next look.
    void SetBlockMs(int ms);
    // Raw input-port word (the board sends its complement).
    void SetInputs(uint16_t word);
    // Never leaves busy once a list runs.
    void SetStuckBusy(bool on);
    // Answers this opcode with these bytes instead (short, long, garbage).
    void SetReply(int opcode, const QByteArray& bytes);
    // No reply to this opcode: the read times out.
    void SetSilent(int opcode);
    // After this many more OUT transfers the board is gone until Replug.
    void UnplugAfter(int transfers);
    void Unplug();
    void Replug();
    // The OUT transfer that many from now takes only `bytes`.
    void ShortWriteAfter(int transfers, int bytes);
    // Every bulk transfer takes this long more, as a real bus does.
    void SetTransferDelayMs(int ms);
    // The control transfer with this number fails.
    void FailControl(int number);

    // Draws every mark of the lists it is given into an n x n image over
    // the board's 65536 x 65536 units (x to the right, y down the rows):
    // laser-on moves as lines, dots as points, in black on white.
    void SetBurnSize(int n);
    QImage Burn() const;
    // Keeps no copy of the blocks and no transcript (a long job would hold
    // them all); blocks are still checked, counted and burnt.
    void SetKeepBlocks(bool keep);
    int BlockCount() const;
    // How long an axis move keeps the axis-moving bit up.
    void SetAxisMoveMs(int ms);
    int AxisPosition() const;

    std::vector<LmcRow> Transcript() const;
    // "0x0009 0 0 0 0 0" lines, a block as "block".
    QString TranscriptText() const;
    void ClearTranscript();
    std::vector<QByteArray> Blocks() const;
    std::vector<QString> Errors() const;
    std::vector<ControlWrite> ControlWrites() const;
    int Opens() const;
    // Times the FIFO ran empty while a running list still had blocks to come.
    int EmptyRuns() const;
    bool Executing() const;

    // ---- UsbBulkPort ----
    bool Ready() const override { return true; }
    int ListDevices(std::vector<Device>& out) override;
    QByteArray SerialNumber(int) override { return QByteArray(); }
    int Open(int index) override;
    bool IsOpen() const override;
    bool KernelDriverActive() override { return false; }
    int DetachKernelDriver() override { return 0; }
    int ClaimInterface() override { return 0; }
    void Close() override;
    int BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int timeoutMs) override;
    int ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16 index, char* data, quint16 length,
                        int timeoutMs) override;

private:
    void RunLocked();
    uint8_t StatusLocked();
    QByteArray ReplyLocked(const LmcRow& row);
    void CommandLocked(const LmcRow& row);
    void BlockLocked(const QByteArray& block);
    void BurnLocked(const std::vector<LmcRow>& rows);
    void BurnLine(int x0, int y0, int x1, int y1);

    mutable std::mutex mutex;
    quint16 productId = 0x9899;
    int sig2 = 0x02, sig3 = 0x23, startup4 = 0;
    int blockMs = 0;
    std::atomic<int> transferDelayMs{0};
    uint16_t inputs = 0;
    bool stuckBusy = false;
    std::map<int, QByteArray> replies;
    std::set<int> silent;
    int unplugAfter = -1;
    bool unplugged = false;
    int shortAfter = -1, shortBytes = 0;
    int failControl = -1, controlCount = 0;
    bool releasedDriver = false;
    bool opened = false;
    int opens = 0;

    QByteArray pending;
    std::vector<LmcRow> transcript;
    std::vector<QByteArray> blocks;
    std::vector<QString> errors;
    std::vector<ControlWrite> controlWrites;

    // The list being run.
    std::deque<QByteArray> fifo;
    bool executing = false;
    bool listEnded = false;
    bool paused = false;
    bool newList = true;
    long long lastRunMs = 0;
    int emptyRuns = 0;
    uint16_t galvoX = 0x8000, galvoY = 0x8000;

    // The one thread that talks to the board since it was opened.
    std::thread::id talker;
    bool talkerKnown = false;

    QImage burn;
    int burnX = 0x8000, burnY = 0x8000;
    bool keepBlocks = true;
    int blockCount = 0;

    int axisPosition = 0;
    int axisTarget = 0;
    bool axisMoving = false;
    int axisMoveMs = 0;
    long long axisMoveStart = 0;
};
