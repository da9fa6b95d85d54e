/*
 * Carries the worker's traffic to the board and holds the work waiting for it. Immediate commands
 * go out through SendCommand, and their replies come back through ReadReply, which refreshes the
 * status flags. List commands take another path: other threads append them to a partial block,
 * full blocks move to a queue under the block mutex, and the worker takes them from there. A
 * single command slot passes requests to the worker. After a failure the link-error flag turns
 * further sends and reads into no-operations until the worker clears it.
 */
#include "galvo/protocol_jczfiber_thread.h"

#include "connections/connection.h"
#include "galvo/jczpacket.h"

#include <QDebug>
#include <QMutexLocker>

Protocol_JCZFiber_Thread::Protocol_JCZFiber_Thread(Connection* connection_) : connection(connection_)
{
    partial.reserve(JczPacket::kBlockSize);
}

Protocol_JCZFiber_Thread::~Protocol_JCZFiber_Thread() = default;

// ---- link operations ----------------------------------------------------------

void Protocol_JCZFiber_Thread::SendCommand(uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                           uint32_t p5)
{
    // Callers can run a long sequence without checking each step, because everything after the
    // first failure is skipped here.
    if (linkError.load())
        return;
    if (!connection) {
        linkError.store(true);
        return;
    }
    const QByteArray packet = JczPacket::Make(opcode, p1, p2, p3, p4, p5);
    int written = connection->Write(packet.constData(), packet.size());
    if (written == 0)
        written = connection->Write(packet.constData(), packet.size());
    if (written != packet.size()) {
        qWarning().noquote() << QStringLiteral("LMC command 0x%1: %2 of %3 bytes went out")
                                    .arg(opcode, 4, 16, QLatin1Char('0'))
                                    .arg(written)
                                    .arg(packet.size());
        linkError.store(true);
    }
}

void Protocol_JCZFiber_Thread::ReadReply()
{
    // Emptied before any early return, so a skipped or failed read leaves a short reply, not the
    // previous one; callers such as Detect test its size.
    reply.clear();
    if (linkError.load() || !connection)
        return;
    // The shut-down sequence runs after the stop flag and still needs its
    // replies; each read ends by the connection's own time-out.
    while (connection->IsOpen() && reply.size() < JczPacket::kReplySize && (!stopFlag.load() || shuttingDown)) {
        // A reply may arrive in pieces and is collected until it is whole. A read that succeeds
        // but adds nothing counts as a failure, since the loop could otherwise go on without end.
        const int before = reply.size();
        if (!connection->Read(reply) || reply.size() == before) {
            linkError.store(true);
            break;
        }
    }
    TakeStatus();
}

void Protocol_JCZFiber_Thread::TakeStatus()
{
    uint8_t bits = 0;
    // Replies to all commands read through ReadReply come here, not just status polls; one without
    // usable status bits leaves the flags as they were.
    if (!JczPacket::StatusBits(reply, bits))
        return;
    busy.store((bits & JczPacket::kStatusBusy) != 0);
    paused.store((bits & JczPacket::kStatusPaused) != 0);
    ready.store((bits & JczPacket::kStatusReady) != 0);
    const bool moving = (bits & JczPacket::kStatusAxisMoving) != 0;
    // The axis-moving bit falling ends a worker command.
    if (axisMoving.exchange(moving) && !moving)
        done.store(true);
}

void Protocol_JCZFiber_Thread::SendAndRead(uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                           uint32_t p5)
{
    SendCommand(opcode, p1, p2, p3, p4, p5);
    ReadReply();
}

bool Protocol_JCZFiber_Thread::WriteBlock(const QByteArray& block, uint16_t written)
{
    if (linkError.load())
        return false;
    if (!connection || block.size() != JczPacket::kBlockSize) {
        linkError.store(true);
        return false;
    }
    const int sent = connection->Write(block.constData(), block.size());
    if (sent != block.size()) {
        qWarning().noquote() << QStringLiteral("LMC list block: %1 of %2 bytes went out").arg(sent).arg(block.size());
        linkError.store(true);
        return false;
    }
    SendAndRead(JczPacket::kBlockWritten, written);
    // The error flag is checked once more because the command after the block, or its reply, can
    // fail even when the block went out whole.
    return !linkError.load();
}

// ---- the block queue ------------------------------------------------------------

void Protocol_JCZFiber_Thread::AppendListCommand(uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                                                 uint32_t p5)
{
    QMutexLocker lock(&blockMutex);
    JczPacket::Append(partial, opcode, p1, p2, p3, p4, p5);
    // A block is full after 3072 / 12 = 256 commands. It is queued at once, before it is known
    // whether more will follow, and so never as the last.
    if (partial.size() >= JczPacket::kBlockSize)
        QueuePartialLocked(false);
}

void Protocol_JCZFiber_Thread::PushBlock(bool last)
{
    QMutexLocker lock(&blockMutex);
    QueuePartialLocked(last);
}

void Protocol_JCZFiber_Thread::QueuePartialLocked(bool last)
{
    // A stop is on its way: what the builder still makes is not run.
    if (pendingCommand.load() == kStopJob) {
        partial.clear();
        return;
    }
    // An empty partial block is still queued when `last` is set: a job of exactly 256 commands has
    // its only block queued as not last, and a block of padding then carries the end mark.
    if (partial.isEmpty() && !last)
        return;
    JczPacket::PadBlock(partial);
    queue.push_back(QueuedBlock{partial, last});
    partial.clear();
    partial.reserve(JczPacket::kBlockSize);
    blocksQueued.fetch_add(1);
}

void Protocol_JCZFiber_Thread::ClearQueue()
{
    QMutexLocker lock(&blockMutex);
    queue.clear();
    partial.clear();
    // The cached parameters may have been in blocks just dropped. Keeping them would make the next
    // list leave out a speed or delay the board never received.
    cache = ListCache();
    // The job's progress counts the blocks of this list only.
    blocksQueued.store(0);
}

bool Protocol_JCZFiber_Thread::TakeBlock(QByteArray& block, bool& last)
{
    QMutexLocker lock(&blockMutex);
    if (queue.empty())
        return false;
    block = queue.front().bytes;
    last = queue.front().last;
    queue.pop_front();
    return true;
}

int Protocol_JCZFiber_Thread::QueuedBlockCount() const
{
    QMutexLocker lock(&blockMutex);
    // Counts whole queued blocks; commands still in the partial block are not included.
    return int(queue.size());
}

// ---- commands ----------------------------------------------------------------------

bool Protocol_JCZFiber_Thread::PostCommand(Command command)
{
    // Only the protocol object posts, so nothing else can fill the slot
    // between the look and the write; the worker only empties it.
    if (pendingCommand.load() != kNoCommand)
        return false;
    // Cleared before the command is written: in the other order the worker could finish the
    // command first and its done flag would be wiped out.
    done.store(false);
    pendingCommand.store(command);
    return true;
}

void Protocol_JCZFiber_Thread::ClearCommand(Command command)
{
    // The slot is emptied only if it still holds this command, so a stop written over it by
    // SetCommand in the meantime stays pending.
    int expected = command;
    pendingCommand.compare_exchange_strong(expected, kNoCommand);
}
