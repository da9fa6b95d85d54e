/*
 * Emulates a USB marking board in memory: bulk writes of 12 bytes are commands, writes of 3072
 * bytes are list blocks, and replies wait in pending until they are read. BulkTransfer sorts the
 * traffic and hands it to CommandLocked, ReplyLocked or BlockLocked. No thread runs the list; it
 * advances when a reply needs the status, from the Clock time passed since then. Breaches of the
 * protocol are collected in errors, mostly without failing the transfer. One mutex guards the
 * state, and the methods ending in Locked, like BurnLine, expect it to be held.
 */
#include "support/lmcboardemulator.h"

#include "foundation/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

namespace {

QByteArray Reply8(uint8_t status, int word23 = 0, int word45 = 0)
{
    return LmcReply(status, word23, word45);
}

} // namespace

void LmcBoardEmulator::SetSignature(int byte2, int byte3, int startupByte4)
{
    std::lock_guard<std::mutex> lock(mutex);
    sig2 = byte2;
    sig3 = byte3;
    startup4 = startupByte4;
}

void LmcBoardEmulator::SetProductId(quint16 id)
{
    std::lock_guard<std::mutex> lock(mutex);
    productId = id;
}

void LmcBoardEmulator::SetBlockMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    blockMs = ms;
}

void LmcBoardEmulator::SetInputs(uint16_t word)
{
    std::lock_guard<std::mutex> lock(mutex);
    inputs = word;
}

void LmcBoardEmulator::SetStuckBusy(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    stuckBusy = on;
}

// Such a reply is returned as it is, before the status is worked out, so asking with this opcode
// does not advance the list either.
void LmcBoardEmulator::SetReply(int opcode, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    replies[opcode] = bytes;
}

void LmcBoardEmulator::SetSilent(int opcode)
{
    std::lock_guard<std::mutex> lock(mutex);
    silent.insert(opcode);
}

// Counts bulk writes only, not reads: with 2, two writes go through and the third finds the board
// gone.
void LmcBoardEmulator::UnplugAfter(int transfers)
{
    std::lock_guard<std::mutex> lock(mutex);
    unplugAfter = transfers;
}

void LmcBoardEmulator::Unplug()
{
    std::lock_guard<std::mutex> lock(mutex);
    unplugged = true;
}

void LmcBoardEmulator::Replug()
{
    std::lock_guard<std::mutex> lock(mutex);
    unplugged = false;
    // Disarms a countdown that had not run out yet, which would otherwise unplug the board again.
    unplugAfter = -1;
    fifo.clear();
    executing = listEnded = paused = false;
    newList = true;
}

void LmcBoardEmulator::ShortWriteAfter(int transfers, int bytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    shortAfter = transfers;
    shortBytes = bytes;
}

void LmcBoardEmulator::SetTransferDelayMs(int ms)
{
    transferDelayMs.store(ms);
}

void LmcBoardEmulator::FailControl(int number)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Compared with controlCount, which runs on across Open and Close, so the number is not
    // relative to the latest opening.
    failControl = number;
}

std::vector<LmcRow> LmcBoardEmulator::Transcript() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return transcript;
}

QString LmcBoardEmulator::TranscriptText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QString text;
    for (const LmcRow& row : transcript)
        text += (row.opcode == kBlockRow ? QStringLiteral("block") : row.Text()) + QLatin1Char('\n');
    return text;
}

void LmcBoardEmulator::ClearTranscript()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Errors and blockCount stay, so block numbers in later error texts go on from the old count.
    transcript.clear();
    blocks.clear();
}

std::vector<QByteArray> LmcBoardEmulator::Blocks() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
}

std::vector<QString> LmcBoardEmulator::Errors() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

std::vector<LmcBoardEmulator::ControlWrite> LmcBoardEmulator::ControlWrites() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return controlWrites;
}

int LmcBoardEmulator::Opens() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return opens;
}

int LmcBoardEmulator::EmptyRuns() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return emptyRuns;
}

bool LmcBoardEmulator::Executing() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Gives the flag as last updated: a list whose time has run out still reads as executing until
    // the next reply that works out the status.
    return executing;
}

int LmcBoardEmulator::ListDevices(std::vector<Device>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!unplugged)
        out.push_back(Device{0x9588, productId, 5});
    return int(out.size());
}

int LmcBoardEmulator::Open(int)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (unplugged)
        return kErrorNoDevice;
    opened = true;
    ++opens;
    // Replies left from an earlier session would be taken for answers to the new one. Forgetting
    // the talker lets another thread use the board after reopening.
    pending.clear();
    talkerKnown = false;
    return 0;
}

bool LmcBoardEmulator::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return opened;
}

void LmcBoardEmulator::Close()
{
    std::lock_guard<std::mutex> lock(mutex);
    opened = false;
    // A released controller starts its program and comes back as a ready
    // board.
    if (releasedDriver) {
        productId = 0x9899;
        releasedDriver = false;
    }
}

// Runs the list on Clock time: a block every blockMs while executing and
// not paused.
void LmcBoardEmulator::RunLocked()
{
    if (!executing || paused)
        return;
    const long long now = Clock::SteadyMs();
    while (!fifo.empty() && (blockMs <= 0 || now - lastRunMs >= blockMs)) {
        fifo.pop_front();
        // Advances by whole blocks so that the remainder is not lost: with blockMs 10, lastRunMs
        // 100 and now 125, two blocks run, lastRunMs becomes 120 and 5 ms count towards the next.
        lastRunMs = blockMs <= 0 ? now : lastRunMs + blockMs;
        // Only a list that takes time can be starved; at 0 ms every block
        // runs at once.
        if (fifo.empty() && !listEnded && blockMs > 0)
            ++emptyRuns;
    }
    if (fifo.empty()) {
        // Time spent with an empty queue must not be credited to the block that comes next.
        lastRunMs = now;
        if (listEnded && !stuckBusy)
            executing = false;
    }
}

uint8_t LmcBoardEmulator::StatusLocked()
{
    RunLocked();
    uint8_t bits = 0;
    // With stuckBusy the busy bit stays on after the list was ended, even when a stop command has
    // cleared executing.
    if (executing || (stuckBusy && listEnded))
        bits |= 0x04;
    if (paused)
        bits |= 0x08;
    // Tells that there is room for a block; BlockLocked notes an error when one arrives with two
    // already queued.
    if (fifo.size() < 2)
        bits |= 0x20;
    // The axis arrives only when a status is worked out after axisMoveMs; until then AxisPosition
    // gives the starting point.
    if (axisMoving && Clock::SteadyMs() - axisMoveStart >= axisMoveMs) {
        axisMoving = false;
        axisPosition = axisTarget;
    }
    if (axisMoving)
        bits |= 0x40;
    return bits;
}

QByteArray LmcBoardEmulator::ReplyLocked(const LmcRow& row)
{
    const auto it = replies.find(row.opcode);
    if (it != replies.end())
        return it->second;
    const uint8_t status = StatusLocked();
    switch (row.opcode) {
    case 0x0007:
        if (row.p[0] == 1)
            return Reply8(status, sig2 | (sig3 << 8));
        break;
    case 0x0009: {
        QByteArray reply = Reply8(status);
        reply[4] = char(startup4);
        return reply;
    }
    case 0x000C:
        return Reply8(status, galvoX, galvoY);
    case 0x0025:
        // The inputs go out inverted, and the cast keeps the low 16 bits: 0x0001 is sent as
        // 0xFFFE.
        return Reply8(status, uint16_t(~inputs));
    case 0x002A: {
        QByteArray reply = Reply8(status);
        // Sent as magnitude and sign, not two's complement: -300 gives the bytes 0x2C, 0x01, 0x00
        // and then 0x80.
        const int magnitude = std::abs(axisPosition) & 0xFFFFFF;
        reply[2] = char(magnitude & 0xFF);
        reply[3] = char((magnitude >> 8) & 0xFF);
        reply[4] = char((magnitude >> 16) & 0xFF);
        reply[5] = char(axisPosition < 0 ? 0x80 : 0);
        return reply;
    }
    default:
        break;
    }
    return Reply8(status);
}

void LmcBoardEmulator::CommandLocked(const LmcRow& row)
{
    switch (row.opcode) {
    case 0x0005:
        // A repeated start must not reset lastRunMs, or the running block would begin its time
        // anew.
        if (!executing) {
            executing = true;
            lastRunMs = Clock::SteadyMs();
        }
        break;
    case 0x000D:
        galvoX = uint16_t(row.p[0]);
        galvoY = uint16_t(row.p[1]);
        break;
    case 0x0016:
        if (row.p[0] == 1) {
            listEnded = true;
            // The next block opens a new list and is checked for its first opcode in BlockLocked.
            newList = true;
        } else {
            listEnded = false;
        }
        break;
    case 0x0012:
        listEnded = false;
        break;
    case 0x001F:
        fifo.clear();
        executing = false;
        paused = false;
        break;
    case 0x0020:
        paused = true;
        break;
    case 0x0029: {
        // The top bit of the second word is the sign and the rest the high part: words 0x0002 and
        // 0x8001 give a move of -65538 from the current position.
        const int magnitude = row.p[0] | ((row.p[1] & 0x7FFF) << 16);
        axisTarget = axisPosition + ((row.p[1] & 0x8000) ? -magnitude : magnitude);
        axisMoving = true;
        axisMoveStart = Clock::SteadyMs();
        break;
    }
    case 0x0013:
        paused = false;
        // Restarts the time of the current block, so the pause does not count as run time.
        lastRunMs = Clock::SteadyMs();
        break;
    default:
        break;
    }
}

void LmcBoardEmulator::BlockLocked(const QByteArray& block)
{
    ++blockCount;
    if (keepBlocks) {
        blocks.push_back(block);
        transcript.push_back(Row(kBlockRow));
    }
    const std::vector<LmcRow> rows = LmcRows(block);
    // 256 packets of 12 bytes make up the 3072 bytes. A block that fails here is not queued or
    // burned, and newList keeps its value.
    if (rows.size() != 256) {
        errors.push_back(QStringLiteral("block %1 is not 256 whole packets").arg(blockCount));
        return;
    }
    if (newList && rows[0].opcode != 0x8051)
        errors.push_back(QStringLiteral("block %1 starts a list without 0x8051").arg(blockCount));
    if (std::any_of(rows.begin(), rows.end(), [](const LmcRow& r) { return r.opcode < 0x8000; }))
        errors.push_back(QStringLiteral("block %1 holds an immediate command").arg(blockCount));
    // Only noted: the block is still queued and burned.
    if (fifo.size() >= 2)
        errors.push_back(QStringLiteral("block %1 written into a full FIFO").arg(blockCount));
    if (newList) {
        // A new list starts drawing from where the last 0x000D command put the mirrors; later
        // blocks of the list go on from the end of the one before.
        burnX = galvoX;
        burnY = galvoY;
    }
    newList = false;
    BurnLocked(rows);
    // The list had run dry, so this block's time starts at its arrival.
    if (executing && fifo.empty())
        lastRunMs = Clock::SteadyMs();
    fifo.push_back(block);
}

void LmcBoardEmulator::BurnLine(int x0, int y0, int x1, int y1)
{
    const int n = burn.width();
    // Scales 0..65535 to 0..n-1, so 32768 falls on pixel 128 of 256. The product is taken in long
    // long because it can exceed an int for large pictures.
    auto px = [n](int u) { return int((long long)u * n / 65536); };
    int ax = px(x0), ay = px(y0);
    const int bx = px(x1), by = px(y1);
    const int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
    const int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
    // Bresenham's line in integers: dy is kept negative, and err decides at each step whether to
    // move in x, in y or in both.
    int err = dx + dy;
    for (;;) {
        if (ax >= 0 && ay >= 0 && ax < n && ay < n)
            burn.scanLine(ay)[ax] = 0;
        // Tested after drawing, so a line of no length still marks its one pixel; the 0x8003 case
        // relies on that.
        if (ax == bx && ay == by)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

void LmcBoardEmulator::BurnLocked(const std::vector<LmcRow>& rows)
{
    // Nothing is drawn until SetBurnSize has made a picture.
    if (burn.isNull())
        return;
    for (const LmcRow& r : rows) {
        switch (r.opcode) {
        // 0x8001 moves without marking, 0x8005 marks on its way to the new point, and 0x8003 marks
        // the point where the beam stands.
        case 0x8001:
            burnX = r.p[0];
            burnY = r.p[1];
            break;
        case 0x8005:
            BurnLine(burnX, burnY, r.p[0], r.p[1]);
            burnX = r.p[0];
            burnY = r.p[1];
            break;
        case 0x8003:
            BurnLine(burnX, burnY, burnX, burnY);
            break;
        default:
            break;
        }
    }
}

void LmcBoardEmulator::SetBurnSize(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    burn = QImage(n, n, QImage::Format_Grayscale8);
    burn.fill(255);
}

QImage LmcBoardEmulator::Burn() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return burn.copy();
}

void LmcBoardEmulator::SetKeepBlocks(bool keep)
{
    std::lock_guard<std::mutex> lock(mutex);
    keepBlocks = keep;
}

int LmcBoardEmulator::BlockCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return blockCount;
}

void LmcBoardEmulator::SetAxisMoveMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    axisMoveMs = ms;
}

int LmcBoardEmulator::AxisPosition() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return axisPosition;
}

int LmcBoardEmulator::BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int)
{
    // Sleeps before taking the mutex, so the setters and getters are not held up by the delay.
    if (const int delay = transferDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::mutex> lock(mutex);
    transferred = 0;
    if (unplugged || !opened)
        return kErrorNoDevice;
    // Packets and replies of two threads on one pipe would interleave.
    if (!talkerKnown) {
        talker = std::this_thread::get_id();
        talkerKnown = true;
    } else if (talker != std::this_thread::get_id()) {
        errors.push_back(QStringLiteral("a second thread talks to the board"));
    }
    if (endpoint == 0x88) {
        // Does not wait for the given time: an opcode made silent shows up here as an immediate
        // timeout.
        if (pending.isEmpty())
            return kErrorTimeout;
        // A short read leaves the rest in pending for the next one.
        transferred = std::min(length, int(pending.size()));
        std::memcpy(data, pending.constData(), size_t(transferred));
        pending.remove(0, transferred);
        return 0;
    }
    if (endpoint != 0x02) {
        errors.push_back(QStringLiteral("transfer on endpoint 0x%1").arg(endpoint, 0, 16));
        return kErrorPipe;
    }
    // Counts down only while armed; the write that finds 0 fails and leaves -1, which is off.
    if (unplugAfter >= 0 && unplugAfter-- == 0) {
        unplugged = true;
        return kErrorNoDevice;
    }
    int take = length;
    if (shortAfter >= 0 && shortAfter-- == 0)
        take = std::min(length, shortBytes);
    transferred = take;
    // A cut write is not carried out: the caller sees success with fewer bytes transferred, or a
    // pipe error when none were.
    if (take != length)
        return take == 0 ? kErrorPipe : 0;
    const QByteArray bytes(data, length);
    if (length == 3072) {
        BlockLocked(bytes);
        return 0;
    }
    if (length != 12) {
        errors.push_back(QStringLiteral("a transfer of %1 bytes").arg(length));
        return 0;
    }
    const LmcRow row = LmcRows(bytes).at(0);
    if (keepBlocks)
        transcript.push_back(row);
    // Carried out before the reply is built, so the status in the reply already shows its effect;
    // a silent opcode takes effect as well.
    CommandLocked(row);
    if (row.opcode != 0x0010 && !silent.count(row.opcode))
        pending.append(ReplyLocked(row));
    return 0;
}

int LmcBoardEmulator::ControlTransfer(quint8 requestType, quint8 request, quint16 value, quint16, char* data,
                                      quint16 length, int)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (unplugged || !opened)
        return kErrorNoDevice;
    // Counted before the checks, so refused transfers use up a number too.
    const int number = controlCount++;
    if (number == failControl)
        return kErrorPipe;
    if (productId != 0x9980 || requestType != 0x40 || request != 0xA0) {
        errors.push_back(QStringLiteral("an unexpected control transfer"));
        return kErrorPipe;
    }
    controlWrites.push_back(ControlWrite{value, QByteArray(data, length)});
    // A single zero byte written to 0xE600 releases the controller; the new product id appears
    // only at Close.
    if (value == 0xE600 && length == 1 && data[0] == 0)
        releasedDriver = true;
    return length;
}
