/*
 * Plays a laser controller for tests on a thread of its own: it takes request bytes from memory,
 * UDP, TCP or a relay connection, decodes them under the current key and queues answers with a due
 * time. Run gathers the input, Handle picks the Ruida or the plain-XOR decoder, and Queue puts
 * answers into an outbox that Run later empties through SendOut. Registers, stored files, the
 * chosen fault and the logs are shared with the test thread under one non-recursive mutex, so the
 * handlers run unlocked and lock in short sections. Tests set up a listener or a sink, send
 * requests, call WaitSettled and then read the logs.
 */
#include "support/dsppeer.h"

#include <utility>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Bit 7 and bit 0 trade places.
quint8 MirrorEnds(quint8 b)
{
    // Both end bits are read before either is placed, so the swap is its own inverse and
    // Unscramble can use the same function. 0xD8 has bit 7 set and bit 0 clear, and becomes 0x59.
    const bool top = b & 0x80;
    const bool bottom = b & 0x01;
    quint8 middle = b & 0x7E;
    if (top)
        middle |= 0x01;
    if (bottom)
        middle |= 0x80;
    return middle;
}

quint8 U8(const QByteArray& bytes, int i) { return static_cast<quint8>(bytes.at(i)); }

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The order is swap, XOR, add one, with the sum wrapping at 8 bits. With key 0x88, 0xD8 becomes
// 0x59, then 0xD1, then 0xD2.
quint8 DspPeer::Scramble(quint8 key, quint8 plain) { return static_cast<quint8>((MirrorEnds(plain) ^ key) + 1); }

quint8 DspPeer::Unscramble(quint8 key, quint8 scrambled)
{
    // Undoes Scramble in reverse order. The inner cast keeps the subtraction within a byte, so a
    // scrambled 0x00 goes on as 0xFF.
    return MirrorEnds(static_cast<quint8>(static_cast<quint8>(scrambled - 1) ^ key));
}

QByteArray DspPeer::Number35(quint32 value)
{
    // Filled from the last byte backwards, seven bits at a time, which leaves bit 7 of each byte
    // clear. 300 becomes 00 00 00 02 2C (2 * 128 + 44). A 32-bit value leaves at most 0x0F in the
    // first byte.
    QByteArray out(5, '\0');
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0x7F);
        value >>= 7;
    }
    return out;
}

DspPeer::DspPeer(Family family, quint8 key, Link link) : family(family), link(link), key(key)
{
    // The clock must be set before the thread starts, because Run calls it on each pass.
    clock = SteadyMs;
    thread = std::thread([this] { Run(); });
}

DspPeer::~DspPeer()
{
    {
        // The thread is stopped and joined before any descriptor is closed, because Run and
        // SendOut use them without further checks. The flag is set under the mutex so that the
        // waiting thread cannot miss it.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    thread.join();
    if (udpFd >= 0)
        ::close(udpFd);
    if (otherFd >= 0)
        ::close(otherFd);
    if (relayFd >= 0)
        ::close(relayFd);
    if (relayListenFd >= 0)
        ::close(relayListenFd);
    if (tcpFd >= 0)
        ::close(tcpFd);
    if (tcpListenFd >= 0)
        ::close(tcpListenFd);
}

bool DspPeer::ListenTcp(quint16 port)
{
    // Non-blocking, because the peer thread polls this socket between its other inputs and must
    // not get stuck in accept.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return false;
    }
    // With port 0 the system picks a free port, so the number is read back from the socket instead
    // of being taken from the argument.
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    std::lock_guard<std::mutex> lock(mutex);
    tcpListenFd = fd;
    tcpPort = ntohs(bound.sin_port);
    return true;
}

// Returns how many leading bytes form complete commands; the caller keeps the rest until more
// arrives. A 4-byte read followed by 10 bytes of a 14-byte write gives 4, and once the last four
// bytes are in, the write is returned whole. A byte other than D4 where a command should begin
// releases the whole buffer.
int DspPeer::WholeTopwisdomCommands(const QByteArray& bytes, quint8 key)
{
    // A read asks with D4 00 and two register bytes, a write sets with
    // D4 01, two register bytes and the word twice in five groups. The
    // stream carries them under the key: a sender may split them anywhere
    // (a long write comes in pieces), so the tags are looked at in plain.
    int at = 0;
    while (at < bytes.size()) {
        if ((U8(bytes, at) ^ key) != 0xD4)
            return bytes.size(); // another command: taken as it came
        // The second byte decides the length, so a lone D4 has to wait for it.
        if (at + 2 > bytes.size())
            break;
        const int length = (U8(bytes, at + 1) ^ key) == 1 ? 14 : 4;
        if (at + length > bytes.size())
            break;
        at += length;
    }
    return at;
}

void DspPeer::PollTcp(std::vector<QByteArray>& work)
{
    if (tcpListenFd < 0)
        return;
    // One client is served at a time. Another is accepted after the current one has closed.
    if (tcpFd < 0) {
        tcpFd = ::accept4(tcpListenFd, nullptr, nullptr, SOCK_NONBLOCK);
        if (tcpFd < 0)
            return;
        const int yes = 1;
        ::setsockopt(tcpFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    char buffer[4096];
    const ssize_t n = ::recv(tcpFd, buffer, sizeof buffer, 0);
    if (n > 0) {
        tcpBuffer.append(buffer, static_cast<int>(n));
        tcpBytesTaken.fetch_add(n);
    } else if (n == 0) {
        ::close(tcpFd);
        tcpFd = -1;
        // A half-received command must not be joined to the first bytes of the next client.
        tcpBuffer.clear();
        return;
    }
    // This also runs when recv had nothing to give. For other families the bytes are passed on as
    // they came, without looking for command borders.
    const int whole = family == Family::Topwisdom ? WholeTopwisdomCommands(tcpBuffer, key.load()) : tcpBuffer.size();
    if (whole > 0) {
        work.push_back(tcpBuffer.left(whole));
        tcpBuffer.remove(0, whole);
    }
}

bool DspPeer::ListenRelay(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    std::lock_guard<std::mutex> lock(mutex);
    relayListenFd = fd;
    relayPort = ntohs(bound.sin_port);
    return true;
}

// Takes a framed stream apart: a type byte, a 16-bit length with the high byte first, then the
// payload. 'L' 00 04 and four bytes make one request of four bytes and take seven from the buffer.
// An incomplete frame stays for a later pass, and frames of other types are dropped whole so that
// the next header is found.
void DspPeer::PollRelay(std::vector<QByteArray>& work)
{
    if (relayListenFd < 0)
        return;
    if (relayFd < 0) {
        relayFd = ::accept4(relayListenFd, nullptr, nullptr, SOCK_NONBLOCK);
        if (relayFd < 0)
            return;
    }
    char buffer[4096];
    const ssize_t n = ::recv(relayFd, buffer, sizeof buffer, 0);
    if (n > 0) {
        relayBuffer.append(buffer, static_cast<int>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // The bridge's client went away (or was reset); the next one may connect.
        ::close(relayFd);
        relayFd = -1;
        relayBuffer.clear();
        return;
    }
    while (relayBuffer.size() >= 3) {
        const int length = U8(relayBuffer, 1) << 8 | U8(relayBuffer, 2);
        if (relayBuffer.size() < 3 + length)
            break;
        // Only data packets ("L") carry controller bytes.
        if (relayBuffer.at(0) == 'L')
            work.push_back(relayBuffer.mid(3, length));
        relayBuffer.remove(0, 3 + length);
    }
}

void DspPeer::SetFirmwareText(const QByteArray& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    firmwareText = text;
}

// Makes a register look busy after a move. Nothing changes until a move arrives, which copies
// busyReads into busyLeft; with reads = 3 the next three reads give busyValue and the fourth gives
// the stored register. A negative count keeps it busy until this is called again, since ReadValue
// counts down positive numbers alone.
void DspPeer::SetBusyAfterMove(int reg, quint32 value, int reads)
{
    std::lock_guard<std::mutex> lock(mutex);
    busyRegister = reg;
    busyValue = value;
    busyReads = reads;
    busyLeft = 0;
}

// Called with the mutex held.
quint32 DspPeer::ReadValue(int reg)
{
    if (reg == busyRegister && busyLeft != 0) {
        if (busyLeft > 0)
            --busyLeft;
        return busyValue;
    }
    // A register that was not set or written reads as 0.
    return registers.value(reg, 0);
}

// Sets the value as given; the write mask applies to writes that come in as commands.
void DspPeer::SetRegister(int reg, quint32 value)
{
    std::lock_guard<std::mutex> lock(mutex);
    registers[reg] = value;
}

quint32 DspPeer::Register(int reg) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return registers.value(reg, 0);
}

QMap<int, quint32> DspPeer::Registers() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return registers;
}

void DspPeer::SetWriteMask(int reg, quint32 mask)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeMasks[reg] = mask;
}

void DspPeer::StoreWritten(int reg, quint32 value)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Without a mask all 32 bits are kept. With mask 0xFF a written 0x1234 is stored as 0x34, so
    // the sender reads back something other than what it wrote.
    registers[reg] = value & writeMasks.value(reg, 0xFFFFFFFFu);
}

void DspPeer::SetKey(quint8 newKey) { key.store(newKey); }

// What `value` means depends on the fault: a delay on the peer's clock for DelayAck, a byte count
// for ReplyLength, the one-based number of a data packet for DataNakOnce and DataAckMissing, a
// length of silence for SilentAfterDelete. A negative `onlyRegister` lets the fault apply to all
// registers.
void DspPeer::SetFault(Fault newFault, int value, int onlyRegister)
{
    std::lock_guard<std::mutex> lock(mutex);
    fault = newFault;
    faultValue = value;
    faultRegister = onlyRegister;
}

// The sink receives answers when no socket can take them. It is called on the peer thread, with
// the mutex released.
void DspPeer::SetSink(std::function<void(const QByteArray&)> newSink)
{
    std::lock_guard<std::mutex> lock(mutex);
    sink = std::move(newSink);
}

// Due times, packet times and silences follow this clock. It is also called with the mutex held,
// so the function must not call a method of the peer that locks, or it would deadlock.
void DspPeer::SetClock(std::function<qint64()> now)
{
    std::lock_guard<std::mutex> lock(mutex);
    clock = std::move(now);
}

qint64 DspPeer::Now() { return clock(); }

// Queues the bytes and returns; they are decoded later on the peer thread. Each call counts as one
// packet.
void DspPeer::Deliver(const QByteArray& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        inbox.push_back(bytes);
    }
    wake.notify_all();
}

bool DspPeer::ListenUdp(quint16 port)
{
    auto open = [](const char* address, quint16 p) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(p);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const int fd = open("127.0.0.1", port);
    if (fd < 0)
        return false;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    // A second local address, from which the OtherAddress fault sends its answers. If it cannot be
    // bound, otherFd stays -1 and SendOut uses the main socket, so listening still succeeds.
    const int other = open("127.0.0.2", 0);
    std::lock_guard<std::mutex> lock(mutex);
    udpFd = fd;
    otherFd = other;
    udpPort = ntohs(bound.sin_port);
    return true;
}

// True when no delivered bytes wait, none are being handled and no answer is due by now. Answers
// due later do not count, so a test with its own clock can settle, move the clock on and settle
// again. Bytes still lying in a socket are not seen here.
bool DspPeer::Settled()
{
    wake.notify_all();
    std::lock_guard<std::mutex> lock(mutex);
    if (!inbox.empty() || handling)
        return false;
    const qint64 now = clock();
    for (const Outgoing& out : outbox) {
        if (out.dueMs <= now)
            return false;
    }
    return true;
}

bool DspPeer::WaitSettled(int boundMs)
{
    // The bound is measured on the steady clock, so a test clock that stands still cannot make
    // this wait forever.
    const qint64 until = SteadyMs() + boundMs;
    while (!Settled()) {
        if (SteadyMs() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

qint64 DspPeer::NextDueMs()
{
    std::lock_guard<std::mutex> lock(mutex);
    // -1 stands for an empty outbox. Otherwise the result is the earliest due time, to which a
    // caller can move its own clock.
    qint64 next = -1;
    for (const Outgoing& out : outbox) {
        if (next < 0 || out.dueMs < next)
            next = out.dueMs;
    }
    return next;
}

QList<QByteArray> DspPeer::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return commands;
}

int DspPeer::UndecodedCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return undecoded;
}

// Clears the command log and the undecoded count. Registers, files, job data and run requests
// stay.
void DspPeer::ClearLog()
{
    std::lock_guard<std::mutex> lock(mutex);
    commands.clear();
    undecoded = 0;
}

void DspPeer::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
        // Sockets do not signal `wake`, so the wait ends after a millisecond at the latest and
        // they get polled.
        wake.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop || !inbox.empty(); });
        if (stop)
            break;
        // Set in the same locked section that empties the inbox. Otherwise Settled could find the
        // inbox empty while its packets had not been handled yet.
        handling = true;
        std::vector<QByteArray> work;
        work.swap(inbox);
        const int fd = udpFd;
        // The handlers lock the mutex themselves, so it has to be free here.
        lock.unlock();
        PollRelay(work);
        PollTcp(work);
        if (fd >= 0) {
            char buffer[65536];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n >= 0) {
                // Kept in network byte order and used unchanged as the target in SendOut. Answers
                // go to whoever sent the latest datagram.
                senderAddress = from.sin_addr.s_addr;
                senderPort = from.sin_port;
                work.push_back(QByteArray(buffer, static_cast<int>(n)));
            }
        }
        for (const QByteArray& bytes : work)
            Handle(bytes);
        lock.lock();
        const qint64 now = clock();
        // Due answers are moved out in the order they were queued, so an acknowledgement and a
        // record with the same due time keep their order. One that is not due yet stays without
        // holding up those behind it.
        std::vector<Outgoing> due;
        for (auto it = outbox.begin(); it != outbox.end();) {
            if (it->dueMs <= now) {
                due.push_back(*it);
                it = outbox.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        for (const Outgoing& out : due)
            SendOut(out);
        lock.lock();
        // Cleared after the sending, so that once Settled returns true the answers due have been
        // handed over.
        handling = false;
    }
}

void DspPeer::SendOut(const Outgoing& out)
{
    // The first open route wins: TCP client, relay client, UDP, then the sink. MSG_NOSIGNAL keeps
    // a client that has closed its end from killing the process with SIGPIPE.
    if (tcpFd >= 0) {
        ::send(tcpFd, out.bytes.constData(), static_cast<size_t>(out.bytes.size()), MSG_NOSIGNAL);
        return;
    }
    if (relayFd >= 0) {
        QByteArray frame;
        frame.append('L');
        frame.append(static_cast<char>((out.bytes.size() >> 8) & 0xFF));
        frame.append(static_cast<char>(out.bytes.size() & 0xFF));
        frame.append(out.bytes);
        ::send(relayFd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL);
        return;
    }
    if (udpFd >= 0) {
        // Nobody has sent a datagram yet, so there is no address to answer.
        if (senderPort == 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = senderPort;
        to.sin_addr.s_addr = senderAddress;
        const int fd = out.fromOther && otherFd >= 0 ? otherFd : udpFd;
        ::sendto(fd, out.bytes.constData(), static_cast<size_t>(out.bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        return;
    }
    // The sink is copied under the lock and called outside it, so it may call Deliver or other
    // locking methods.
    std::function<void(const QByteArray&)> target;
    {
        std::lock_guard<std::mutex> lock(mutex);
        target = sink;
    }
    if (target)
        target(out.bytes);
}

bool DspPeer::FaultApplies(Fault which, int reg) const
{
    return fault == which && (faultRegister < 0 || faultRegister == reg);
}

void DspPeer::Queue(const QByteArray& bytes, qint64 delay)
{
    // Called by Handle (peer thread, unlocked).
    std::lock_guard<std::mutex> lock(mutex);
    // The source address is fixed when the answer is queued, so a later change of fault does not
    // alter answers already waiting.
    const bool other = fault == Fault::OtherAddress;
    outbox.push_back(Outgoing{clock() + delay, bytes, other});
}

void DspPeer::Handle(const QByteArray& bytes)
{
    if (family == Family::Ruida)
        HandleRuida(bytes);
    else
        HandleKeyed(bytes);
}

// Cuts or zero-pads an answer to the length set by ReplyLength. A nine-byte record becomes its
// first four bytes for 4 and gains three zeros for 12. Ruida and Trocen encode the answer
// afterwards, so there the padding is encoded too.
QByteArray DspPeer::Shape(const QByteArray& reply, int reg)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fault == Fault::ReplyLength && (faultRegister < 0 || faultRegister == reg)) {
        QByteArray shaped = reply.left(faultValue);
        while (shaped.size() < faultValue)
            shaped.append('\0');
        return shaped;
    }
    return reply;
}

// Checks the packet sum, unscrambles, offers the bytes to HandleRuidaFiles and treats what that
// refuses as register requests or machine commands. Acknowledgements exist on the packet link
// alone; on a stream just the records are sent.
void DspPeer::HandleRuida(const QByteArray& bytes)
{
    const quint8 k = key.load();
    QByteArray body = bytes;
    if (link == Link::Packets) {
        if (bytes.size() < 3)
            return;
        // The sum covers the bytes as sent, still scrambled, and is compared as 16 bits with the
        // high byte first. A body of D2 01 needs the header 00 D3. A wrong sum is counted and gets
        // no answer.
        quint32 sum = 0;
        for (int i = 2; i < bytes.size(); ++i)
            sum += U8(bytes, i);
        if ((sum & 0xFFFF) != (static_cast<quint32>(U8(bytes, 0)) << 8 | U8(bytes, 1))) {
            std::lock_guard<std::mutex> lock(mutex);
            ++undecoded;
            return;
        }
        body = bytes.mid(2);
    }
    QByteArray plain;
    for (char c : body)
        plain.append(static_cast<char>(Unscramble(k, static_cast<quint8>(c))));

    // During the silence after a deletion packets are dropped without being logged.
    if (Now() < SilentUntil())
        return;
    {
        QByteArray fileReply;
        bool ack = true;
        if (HandleRuidaFiles(plain, fileReply, ack)) {
            const QByteArray ackByte(1, static_cast<char>(Scramble(k, 0xCC)));
            bool nak = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Takes the request for a NAK and clears it in one step, so it serves one packet.
                // HandleRuidaFiles has set `ack` to false for that packet, so CF goes out alone.
                nak = std::exchange(nakNext, false);
            }
            if (link == Link::Packets && nak)
                Queue(QByteArray(1, static_cast<char>(Scramble(k, 0xCF))), 0);
            if (link == Link::Packets && ack)
                Queue(ackByte, 0);
            if (!fileReply.isEmpty()) {
                for (char& c : fileReply)
                    c = static_cast<char>(Scramble(k, static_cast<quint8>(c)));
                Queue(fileReply, 0);
            }
            return;
        }
    }

    // Unless the fault is Silent or SilentOnWrongKey, most other packets have already been taken
    // as job data. Under those two faults nothing is, so such packets arrive here as unknown.
    const quint8 first = plain.isEmpty() ? 0 : U8(plain, 0);
    const bool setting = IsMachineSetting(plain);
    const bool known = (first == 0xDA && plain.size() >= 4 && (plain.at(1) == 0 || plain.at(1) == 1)) ||
                       ((first == 0xD8 || first == 0xD9) && plain.size() >= 2) || setting;
    const QByteArray ack(1, static_cast<char>(Scramble(k, 0xCC)));
    Fault current;
    int delay;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = fault;
        delay = fault == Fault::DelayAck ? faultValue : 0;
        if (!known)
            ++undecoded;
        else
            commands.append(plain);
        // A move: D9 with the X, Y or both-axes byte.
        if (known && first == 0xD9 && (plain.at(1) == 0x00 || plain.at(1) == 0x01 || plain.at(1) == 0x10))
            busyLeft = busyReads;
    }
    // The packet has been logged by now, so a test can see that it arrived. A write is not stored.
    if (current == Fault::Silent)
        return;
    if (!known) {
        // A controller answers a packet under another key with its own
        // acknowledgement byte, which gives its key away.
        if (link == Link::Packets && current != Fault::SilentOnWrongKey)
            Queue(ack, 0);
        return;
    }

    // Stays -1 for commands without a register, so a fault limited to one register passes them by.
    int reg = -1;
    QByteArray reply;
    // A read is answered with DA 01, the two register bytes and five groups. With two stored files
    // and register 0x0405 not set, the answer is DA 01 04 05 00 00 00 00 02. Register 0x057F gives
    // text in place of the groups.
    if (first == 0xDA && plain.at(1) == 0) {
        reg = U8(plain, 2) << 8 | U8(plain, 3);
        QByteArray record = plain.left(4);
        record[1] = 1;
        if (reg == 0x057F) {
            std::lock_guard<std::mutex> lock(mutex);
            record.append(firmwareText);
        } else {
            quint32 value;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Without a count of its own the controller counts its files.
                value = reg == 0x0405 && !registers.contains(reg) ? static_cast<quint32>(files.size())
                                                                   : ReadValue(reg);
            }
            record.append(Number35(value));
        }
        reply = Shape(record, reg);
        for (char& c : reply)
            c = static_cast<char>(Scramble(k, static_cast<quint8>(c)));
    } else if (first == 0xDA && plain.size() >= 9) {
        // Five groups hold 35 bits, and the top three fall out of the 32-bit value. 00 00 00 02 2C
        // gives 2 * 128 + 44 = 300. A write with fewer than five groups is logged and acknowledged
        // but stores nothing.
        reg = U8(plain, 2) << 8 | U8(plain, 3);
        quint32 value = 0;
        for (int i = 4; i < 9; ++i)
            value = value << 7 | (U8(plain, i) & 0x7F);
        StoreWritten(reg, value);
    }
    bool applies;
    {
        std::lock_guard<std::mutex> lock(mutex);
        applies = faultRegister < 0 || faultRegister == reg;
    }
    const int useDelay = applies ? delay : 0;
    // All of these share one due time and leave in the order queued here: stray bytes,
    // acknowledgement, its duplicate, then the record. NoReply drops the record and leaves the
    // acknowledgement.
    if (link == Link::Packets) {
        if (applies && current == Fault::StrayFirst)
            Queue(QByteArray("\x01\x02\x03", 3), useDelay);
        Queue(ack, useDelay);
        if (applies && current == Fault::DuplicateAck)
            Queue(ack, useDelay);
    }
    if (!reply.isEmpty() && !(applies && current == Fault::NoReply))
        Queue(reply, useDelay);
}

// Builds the nine-byte answer to one read. Each call uses up one busy read of the busy register.
QByteArray DspPeer::RecordFor(quint8 readCode, int reg)
{
    QByteArray record;
    record.append(static_cast<char>(readCode));
    record.append('\x01');
    record.append(static_cast<char>((reg >> 8) & 0xFF));
    record.append(static_cast<char>(reg & 0xFF));
    quint32 value;
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = ReadValue(reg);
    }
    record.append(Number35(value));
    return record;
}

// Decodes Trocen and Topwisdom requests, which are XORed with the key over their whole length. A
// frame that does not fit under the key is counted and left unanswered. All reads and writes of a
// frame are carried out in order, so a read sees a write placed before it, and the results are
// gathered into one answer.
void DspPeer::HandleKeyed(const QByteArray& bytes)
{
    const quint8 k = key.load();
    QByteArray plain = bytes;
    for (char& c : plain)
        c = static_cast<char>(static_cast<quint8>(c) ^ k);
    const bool trocen = family == Family::Trocen;
    const quint8 readCode = trocen ? 0xD7 : 0xD4;
    // Where the commands begin, and whether the frame holds under our key.
    int start = 0;
    bool valid = false;
    quint16 word = 0;
    // A packet starts with two zeros and a word. On Trocen the commands follow the word; on
    // Topwisdom the word's two bytes are themselves the first command bytes, so they belong to the
    // logged command.
    if (link == Link::Packets) {
        valid = plain.size() >= 4 && plain.at(0) == 0 && plain.at(1) == 0;
        if (valid)
            word = static_cast<quint16>(U8(plain, 2) << 8 | U8(plain, 3));
        start = trocen ? 4 : 2;
    } else if (trocen) {
        valid = plain.size() >= 2 && plain.at(0) == 0 && plain.at(1) == 1;
        start = 2;
    } else {
        const quint8 first = plain.isEmpty() ? 0 : U8(plain, 0);
        // A Topwisdom stream has no header, so a known first byte is the sole sign that the key is
        // right.
        valid = first == 0xD4 || first == 0xCE || first == 0xD1 || first == 0x85 || first == 0xC5;
    }
    Fault current;
    int delay;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!valid) {
            ++undecoded;
            return;
        }
        commands.append(plain.mid(start));
        const QByteArray command = plain.mid(start);
        const bool move = trocen ? command.startsWith(QByteArray("\xD8\x72", 2)) : command.contains('\x85');
        if (move)
            busyLeft = busyReads;
        current = fault;
        delay = fault == Fault::DelayAck ? faultValue : 0;
    }
    if (current == Fault::Silent)
        return;

    QByteArray records;
    int firstReg = -1;
    // Reads (code 00) and writes (code 01: the word in five groups, twice on
    // a Topwisdom controller), in any mix.
    const int writeLength = trocen ? 9 : 14;
    for (int i = start; i + 4 <= plain.size() && U8(plain, i) == readCode;) {
        const int reg = U8(plain, i + 2) << 8 | U8(plain, i + 3);
        if (plain.at(i + 1) == 0) {
            // Writes leave firstReg alone, so a fault limited to one register is matched against
            // the first register read.
            if (firstReg < 0)
                firstReg = reg;
            records.append(RecordFor(readCode, reg));
            i += 4;
        } else if (plain.at(i + 1) == 1 && i + writeLength <= plain.size()) {
            quint32 value = 0;
            for (int g = i + 4; g < i + 9; ++g)
                value = value << 7 | (U8(plain, g) & 0x7F);
            StoreWritten(reg, value);
            i += writeLength;
        } else {
            break;
        }
    }
    bool applies;
    {
        std::lock_guard<std::mutex> lock(mutex);
        applies = faultRegister < 0 || faultRegister == firstReg;
    }
    if (applies && current == Fault::NoReply)
        records.clear();
    QByteArray reply;
    if (link == Link::Packets) {
        // The acknowledgement carries the received word plus one, wrapping from FFFF to 0000. A
        // Topwisdom read starting D4 00 is answered with 00 00 D4 01 and no records. A Trocen
        // packet with two reads gets 4 + 2 * 9 = 22 bytes.
        const quint16 next = static_cast<quint16>(word + 1);
        reply = QByteArray(2, '\0');
        reply.append(static_cast<char>(next >> 8));
        reply.append(static_cast<char>(next & 0xFF));
        // Trocen sends the records after the acknowledgement header.
        if (trocen)
            reply.append(records);
    } else {
        reply = records;
        // A Topwisdom controller answers a move with 11 bytes: 85 and the
        // target it took.
        const int at = plain.indexOf('\x85', start);
        if (!trocen && at >= 0 && plain.size() >= at + 11)
            reply = plain.mid(at, 11);
    }
    reply = Shape(reply, firstReg);
    // Trocen answers go out under the key, Topwisdom answers in plain.
    if (trocen) {
        for (char& c : reply)
            c = static_cast<char>(static_cast<quint8>(c) ^ k);
    }
    // On a stream a plain write produces no bytes, so nothing is queued.
    if (reply.isEmpty())
        return;
    const int useDelay = applies ? delay : 0;
    if (applies && current == Fault::StrayFirst)
        Queue(QByteArray("\x01\x02\x03", 3), useDelay);
    Queue(reply, useDelay);
    if (applies && current == Fault::DuplicateAck)
        Queue(reply, useDelay);
}

// The exact sizes matter: the same commands with more bytes behind them are not settings and are
// taken as job data.
bool DspPeer::IsMachineSetting(const QByteArray& plain)
{
    // Speed (C9 02, five groups) and power (C6 01/02/21/22, two groups) as
    // the machine-control commands send them, alone in their packet.
    for (int i = 2; i < plain.size(); ++i) {
        if (U8(plain, i) & 0x80)
            return false;
    }
    const quint8 first = plain.isEmpty() ? 0 : U8(plain, 0);
    const quint8 second = plain.size() >= 2 ? U8(plain, 1) : 0;
    return (first == 0xC9 && plain.size() == 7 && second == 0x02) ||
           (first == 0xC6 && plain.size() == 4 &&
            (second == 0x01 || second == 0x02 || second == 0x21 || second == 0x22));
}

qint64 DspPeer::SilentUntil()
{
    std::lock_guard<std::mutex> lock(mutex);
    return silentUntil;
}

// Handles stored files and job data. False leaves the packet to HandleRuida; true means it was
// consumed, with `ack` telling whether to acknowledge it. While a file is being received, two-byte
// D8 packets and machine settings count as its contents rather than as commands.
bool DspPeer::HandleRuidaFiles(const QByteArray& plain, QByteArray& reply, bool& ack)
{
    const qint64 now = Now();
    std::lock_guard<std::mutex> lock(mutex);
    // A silent controller and one silent to other keys answer as before.
    if (fault == Fault::Silent || fault == Fault::SilentOnWrongKey)
        return false;
    // Two seven-bit groups, high one first: 01 05 gives 133.
    auto number14 = [&plain](int at) { return (U8(plain, at) & 0x7F) << 7 | (U8(plain, at + 1) & 0x7F); };
    if (plain.size() >= 2 && U8(plain, 0) == 0xE8) {
        const quint8 sub = U8(plain, 1);
        if (sub == 0x01 && plain.size() == 4) {
            // Files are numbered from 1. For a number outside the list the answer holds the
            // request and the closing zero, without a name.
            const int n = number14(2);
            reply = plain.left(4);
            if (n >= 1 && n <= files.size())
                reply.append(files[n - 1].name);
            reply.append('\0');
        } else if (sub == 0x00 && plain.size() == 6) {
            const int from = number14(2);
            const int to = number14(4);
            if (from == 0 && to == 0) {
                files.clear();
            } else {
                // Runs from the highest number down, because each removal shifts the files behind
                // it. Deleting 2 to 3 of four files removes the third, then the second, and leaves
                // the old first and fourth.
                for (int n = qMin(to, files.size()); n >= from && n >= 1; --n)
                    files.removeAt(n - 1);
            }
            // HandleRuida tested the silence before this call, so the deletion itself is still
            // acknowledged.
            if (fault == Fault::SilentAfterDelete)
                silentUntil = now + faultValue;
        } else if (sub == 0x02 && plain.size() >= 5 && U8(plain, 2) == 0xE7 && U8(plain, 3) == 0x01) {
            QByteArray name = plain.mid(4);
            if (name.endsWith('\0'))
                name.chop(1);
            files.append(StoredJob{name, QByteArray()});
            // Job data that follows goes into this file until E7 00 D7 arrives as a packet of its
            // own.
            receivingFile = files.size() - 1;
        } else if (sub == 0x03 && plain.size() == 4) {
            runRequests.append(number14(2));
        } else if (sub != 0x04) {
            return false;
        }
        commands.append(plain);
        return true;
    }
    if (plain == QByteArray("\xE7\x00\xD7", 3)) {
        receivingFile = -1;
        commands.append(plain);
        return true;
    }
    // Register requests and machine commands are the peer's other business.
    if (plain.isEmpty() || U8(plain, 0) == 0xDA || U8(plain, 0) == 0xD9 ||
        (U8(plain, 0) == 0xD8 && plain.size() == 2 && receivingFile < 0) ||
        (IsMachineSetting(plain) && receivingFile < 0))
        return false;
    // A packet rejected with a NAK was not acted on: nothing of it is kept.
    if (fault == Fault::DataNakOnce && !nakSent && dataPackets.size() + 1 == faultValue) {
        // With faultValue 3 and two packets kept, the third is refused. It is not counted, so its
        // repeat becomes the third and passes because nakSent is set.
        nakSent = true;
        nakNext = true;
        ++rejectedPackets;
        ack = false;
        return true;
    }
    // Job data: the packet's length as sent, checksum bytes included. It
    // is no command of the table, so it counts among the undecoded packets.
    ++undecoded;
    dataPackets.append(qMakePair(now, plain.size() + (link == Link::Packets ? 2 : 0)));
    if (receivingFile >= 0)
        files[receivingFile].bytes.append(plain);
    else
        jobBytes.append(plain);
    // The packet has been kept although its acknowledgement is withheld, so a repeat is stored a
    // second time and counted as the next packet.
    ack = !(fault == Fault::DataAckMissing && dataPackets.size() == faultValue);
    return true;
}

int DspPeer::RejectedPackets() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rejectedPackets;
}

void DspPeer::SetStoredFiles(const QList<QByteArray>& names)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces the whole list; the new files have names but no contents.
    files.clear();
    for (const QByteArray& name : names)
        files.append(StoredJob{name, QByteArray()});
}

QList<QByteArray> DspPeer::StoredFileNames() const
{
    std::lock_guard<std::mutex> lock(mutex);
    QList<QByteArray> names;
    for (const StoredJob& f : files)
        names.append(f.name);
    return names;
}

QByteArray DspPeer::StoredFile(const QByteArray& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const StoredJob& f : files) {
        // The first match wins if names repeat. A missing file and one without contents both give
        // an empty array.
        if (f.name == name)
            return f.bytes;
    }
    return QByteArray();
}

QByteArray DspPeer::JobBytes() const
{
    // Unscrambled data received while no file was open, joined in order of arrival.
    std::lock_guard<std::mutex> lock(mutex);
    return jobBytes;
}

QList<QPair<qint64, int>> DspPeer::DataPackets() const
{
    // Arrival time on the peer's clock and length for each accepted data packet; refused ones are
    // not in the list.
    std::lock_guard<std::mutex> lock(mutex);
    return dataPackets;
}

QList<int> DspPeer::RunRequests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return runRequests;
}
