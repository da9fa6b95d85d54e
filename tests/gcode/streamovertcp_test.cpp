/*
 * Streams G-code jobs through a real TCP link to the scripted GRBL controller, once undisturbed
 * and once with the link cut partway. Bytes go from the protocol's connection to a loopback
 * socket, where the bridge's own thread copies them to the peer's pseudo-terminal, and replies
 * come back the same way. The peer must be open before the bridge, and the bridge listening before
 * the connection gets its port. The test thread steers the running bridge only through atomic
 * flags and a link counter.
 */
#include "connections/connection_tcp.h"
#include "gcode/protocol_grbl.h"
#include "streamrig.h"
#include "support/gcodewire.h"
#include "support/grblpeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// A network bridge to the scripted controller: accepts TCP links on
// 127.0.0.1 and carries their bytes to and from the controller's
// pseudo-terminal, one link at a time. DropLink() cuts the current link as
// a machine that loses its network would.
class TcpToPty
{
public:
    bool Start(const QString& ptyPath)
    {
        pty = ::open(ptyPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (pty < 0)
            return false;
        // Raw mode turns off echo and line-end translation, so bytes cross the terminal unchanged
        // and replies aren't echoed back to the peer.
        termios raw{};
        ::tcgetattr(pty, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(pty, TCSANOW, &raw);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one at bind; getsockname() then reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0)
            return false;
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last: the thread uses both descriptors without a lock, so they must be set
        // before it runs.
        worker = std::thread([this] { Run(); });
        return true;
    }
    ~TcpToPty()
    {
        // The thread must have ended before the descriptors it polls are closed.
        stop.store(true);
        if (worker.joinable())
            worker.join();
        for (int fd : {listener, pty})
            if (fd >= 0)
                ::close(fd);
    }
    // Only raises a flag; the worker closes the socket, so a single thread ever touches the link.
    // Raised while no link is up, the flag waits and cuts the next one.
    void DropLink() { drop.store(true); }
    int Links() const { return links.load(); }
    quint16 port = 0;

private:
    void Run()
    {
        char buffer[4096];
        int link = -1;
        while (!stop.load()) {
            if (link >= 0 && drop.exchange(false)) {
                ::close(link);
                link = -1;
            }
            // Without a link the first slot watches the listener, so a new client is accepted only
            // after the old link has ended. The 20 ms timeout bounds how long a stop or drop
            // request goes unnoticed on a quiet line.
            pollfd fds[2] = {{link >= 0 ? link : listener, POLLIN, 0}, {pty, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            if (link < 0 && (fds[0].revents & POLLIN)) {
                link = ::accept(listener, nullptr, nullptr);
                if (link >= 0)
                    ++links;
                // The first slot's events belong to the listener, not to the new link, so poll
                // again before reading.
                continue;
            }
            if (link >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(link, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(link);
                    link = -1;
                } else {
                    WriteAll(pty, buffer, n);
                }
            }
            // Read even without a link: replies arriving then are discarded instead of being saved
            // for the next link.
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::read(pty, buffer, sizeof buffer);
                if (n > 0 && link >= 0)
                    WriteAll(link, buffer, n);
            }
        }
        if (link >= 0)
            ::close(link);
    }
    static void WriteAll(int fd, const char* data, ssize_t n)
    {
        while (n > 0) {
            const ssize_t w = ::write(fd, data, size_t(n));
            // The terminal is non-blocking: when it is full, wait for room and retry, so no byte
            // of a job is skipped.
            if (w < 0 && errno == EAGAIN) {
                pollfd out{fd, POLLOUT, 0};
                ::poll(&out, 1, 100);
                continue;
            }
            if (w <= 0)
                return;
            data += w;
            n -= w;
        }
    }

    int listener = -1;
    int pty = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> drop{false};
    std::atomic<int> links{0};
    std::thread worker;
};

// The protocol goes first, then the connection, the bridge and the peer.
struct TcpGrblRig
{
    GrblPeer peer;
    TcpToPty bridge;
    MessageLog log;
    Connection_TCP connection;
    Protocol_GRBL protocol;

    bool Start()
    {
        if (!peer.Open() || !bridge.Start(peer.SlavePath()))
            return false;
        connection.SetPorts(bridge.port, bridge.port);
        connection.SetHostAddress(QStringLiteral("127.0.0.1"));
        protocol.SetMsgCallback(&log);
        protocol.ConfigureConnection(&connection);
        connection.Open();
        if (!protocol.Start())
            return false;
        // Each wait starts only once the one before has succeeded. A size of 128 shows that the
        // controller's reported buffer has been taken in.
        return Eventually([this] { return protocol.IsConnected(); }) && peer.WaitForLine("$I", 30000)
            && Eventually([this] {
                   return protocol.GetStreamThread()->targetBufferSize.load() == 128 && !protocol.IsJobRunning();
               });
    }
};

// Gives `lines` moves plus three fixed lines; i = 305 yields "G1 X5.5 Y105 F3000 S305".
QByteArray Moves(int lines)
{
    QByteArray job = "G90\nM4\n";
    for (int i = 0; i < lines; ++i)
        job += "G1 X" + QByteArray::number(i % 300) + "." + QByteArray::number(i % 10) + " Y"
            + QByteArray::number(i % 200) + " F3000 S" + QByteArray::number(i % 1000) + "\n";
    return job + "M5\n";
}

} // namespace

TEST(StreamOverTcp, AGrblJobStreamsThroughTheNetworkAndTheLinkComesBackAfterADrop)
{
    TcpGrblRig rig;
    rig.peer.SetBytesPerSecond(0);
    rig.peer.SetLineRate(3000);
    ASSERT_TRUE(rig.Start()) << rig.log.Dump().toStdString();
    // Lets late greeting traffic arrive before the record is cleared, since the received text is
    // compared exactly below.
    QThread::msleep(50);
    rig.peer.Pty().ClearReceived();

    const QByteArray job = Moves(2000);
    ASSERT_EQ(rig.protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.log.WaitFor("Stream completed in", -1, 120000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.peer.Overflowed()) << "max unacknowledged " << rig.peer.MaxUnacknowledged();
    EXPECT_EQ(rig.peer.ReceivedText(), GrblWire(job));
    EXPECT_FALSE(rig.log.Has("Connection lost"));

    // The machine's network drops mid-job: the stream ends with the loss
    // reported, and the link is made again by itself.
    ASSERT_TRUE(Eventually([&] { return !rig.protocol.IsJobRunning() && rig.protocol.done.load(); }));
    // Slowed from 3000 so that most of the job is still unsent when 20 lines have arrived.
    rig.peer.SetLineRate(100);
    // The first job's "Stream completed in" would otherwise fail the check after the drop.
    rig.log.Clear();
    // Lines of this job only: the drop comes mid-job.
    rig.peer.Pty().ClearReceived();
    ASSERT_EQ(rig.protocol.StartJob(Moves(3000), false, false), Protocol::TransferDone);
    ASSERT_TRUE(rig.peer.WaitForLineCount(20, 30000));
    rig.bridge.DropLink();
    ASSERT_TRUE(rig.log.WaitFor("Connection lost", 2, 60000)) << rig.log.Dump().toStdString();
    EXPECT_FALSE(rig.log.Has("Stream completed in", -1));
    // Two links are the first connection and one reconnection, which the test itself never asks
    // for.
    EXPECT_TRUE(Eventually([&] { return rig.bridge.Links() == 2 && rig.connection.IsOpen(); }, 30000));
}
