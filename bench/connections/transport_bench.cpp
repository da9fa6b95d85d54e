// The network transports on loopback.
//
// BM_RelayRoundTrip: one 9-byte request through the relay connection to a
// bridge on 127.0.0.1 that answers at once with a 9-byte frame, read back as
// a packet; the time per exchange is the transport's share of every DSP
// command sent through a network bridge. The caller polls without sleeping,
// so the figure is the relay thread's and the network's.
//
// BM_IdleThreadCpu: CPU seconds per wall second of each connection thread
// while its link is up and nothing moves: the TCP and relay threads
// connected to a silent peer, and the HTTP connection's network thread.
// The threads wait on their sockets instead of polling on a timer.

#include "connections/connection_http_sync.h"
#include "connections/connection_tcp.h"
#include "connections/connection_tcp_relay.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// CPU seconds used so far by the threads of this process whose name starts
// with `name`, from the scheduler's nanosecond count.
double ThreadCpuSeconds(const QByteArray& name)
{
    double total = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().trimmed().startsWith(name))
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        total += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// A bridge on 127.0.0.1: accepts one link and, in echo mode, answers every
// frame with a frame of the same payload; otherwise stays silent.
class LoopbackBridge
{
public:
    explicit LoopbackBridge(bool echo_) : echo(echo_)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        worker = std::thread([this] { Run(); });
    }
    ~LoopbackBridge()
    {
        stop.store(true);
        ::shutdown(listener, SHUT_RDWR);
        if (link >= 0)
            ::shutdown(link, SHUT_RDWR);
        worker.join();
        ::close(listener);
        if (link >= 0)
            ::close(link);
    }
    quint16 port = 0;

private:
    bool ReadFull(char* to, int n)
    {
        while (n > 0) {
            const ssize_t got = ::recv(link, to, size_t(n), 0);
            if (got <= 0)
                return false;
            to += got;
            n -= int(got);
        }
        return true;
    }
    void Run()
    {
        link = ::accept(listener, nullptr, nullptr);
        if (link < 0)
            return;
        const int one = 1;
        ::setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char frame[3 + 65535];
        while (!stop.load()) {
            if (!ReadFull(frame, 3))
                return;
            const int length = quint8(frame[1]) * 256 + quint8(frame[2]);
            if (!ReadFull(frame + 3, length))
                return;
            if (echo)
                ::send(link, frame, size_t(3 + length), 0);
        }
    }

    const bool echo;
    int listener = -1;
    int link = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

void BM_RelayRoundTrip(benchmark::State& state)
{
    LoopbackBridge bridge(true);
    Connection_TCP_Relay relay;
    relay.SetPorts(bridge.port, bridge.port);
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));
    if (!relay.OpenAndWait(5000)) {
        state.SkipWithError("the relay did not connect");
        return;
    }
    const char request[9] = {'\xD4', '\x89', 0, 0, 0, 0, 0, 0, '\x01'};
    QByteArray answer;
    for (auto _ : state) {
        relay.Write(request, 9);
        answer.clear();
        QElapsedTimer bound;
        bound.start();
        while (!relay.Read(answer)) {
            if (bound.elapsed() > 5000) {
                state.SkipWithError("no answer within 5 s");
                return;
            }
            std::this_thread::yield();
        }
        benchmark::DoNotOptimize(answer);
    }
    state.counters["exchanges_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_IdleThreadCpu(benchmark::State& state)
{
    LoopbackBridge tcpPeer(false);
    LoopbackBridge relayPeer(false);
    Connection_TCP tcp;
    tcp.SetPorts(tcpPeer.port, tcpPeer.port);
    tcp.SetHostAddress(QStringLiteral("127.0.0.1"));
    Connection_TCP_Relay relay;
    relay.SetPorts(relayPeer.port, relayPeer.port);
    relay.SetHostAddress(QStringLiteral("127.0.0.1"));
    Connection_HTTP_Sync http;
    if (!tcp.OpenAndWait(5000) || !relay.OpenAndWait(5000)) {
        state.SkipWithError("a link did not connect");
        return;
    }
    for (auto _ : state) {
        const double tcp0 = ThreadCpuSeconds("NetworkThread") - ThreadCpuSeconds("NetworkThread_");
        const double relay0 = ThreadCpuSeconds("NetworkThread_");
        const double http0 = ThreadCpuSeconds("Cubiio HTTP");
        QElapsedTimer wall;
        wall.start();
        QThread::sleep(5);
        const double seconds = wall.elapsed() / 1000.0;
        state.counters["tcp_thread_cpu"] =
            (ThreadCpuSeconds("NetworkThread") - ThreadCpuSeconds("NetworkThread_") - tcp0) / seconds;
        state.counters["relay_thread_cpu"] = (ThreadCpuSeconds("NetworkThread_") - relay0) / seconds;
        state.counters["http_thread_cpu"] = (ThreadCpuSeconds("Cubiio HTTP") - http0) / seconds;
    }
}
BENCHMARK(BM_IdleThreadCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
