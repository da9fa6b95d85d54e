// Streams a raster job through a pseudo-terminal to the scripted GRBL peer,
// paced like a 115,200-baud line with a 128-byte receive buffer. Character
// counting exists to keep that buffer full, so the achieved rate should stay
// close to the line rate, while the streaming thread sleeps rather than spins.
//
// Reported counters: bytes (on the wire), line_fraction (achieved bytes per
// second / 11,520), job_seconds, stream_cpu (CPU seconds of the streaming
// thread per wall second), serial_cpu (the same for the serial thread),
// line_idle_s and idle_spells (how long, and how often, the line towards the
// controller stood idle during the job: the sender's answer to an "ok" came
// too late to keep the controller's buffer fed).
// BM_ReferenceStreamer streams the same job with a plain character-counting
// loop on the bare pseudo-terminal that strips blanks before sending: the
// job time to beat.

#include "connections/connection_serial_async.h"
#include "connections/serialportlist.h"
#include "gcode/protocol_grbl.h"
#include "controller/protocolmsgcallback.h"
#include "support/grblpeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

constexpr int kLineRate = 11520;

// The job's end is taken the moment the streaming thread reports it, as the
// reference's end is the moment its last "ok" is read: a poll here would add
// its own period to every job time.
class CompletionWatch : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int code) override
    {
        if (code > 0)
            failed.store(true);
        if (code == -1 && text.startsWith(QLatin1String("Stream completed in"))) {
            std::lock_guard<std::mutex> lock(mutex);
            completed = true;
            changed.notify_all();
        }
    }
    // False when the stream did not complete within timeoutMs.
    bool WaitForCompletion(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return completed; });
    }
    std::atomic<bool> failed{false};

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool completed = false; // guarded by mutex
};

// CPU seconds used so far by the threads of this process with that name.
double ThreadCpuSeconds(const QByteArray& name)
{
    double seconds = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(ticks);
    }
    return seconds;
}

// A raster job as the job writer makes it: short power segments along rows.
QByteArray RasterJob(int lines)
{
    QByteArray job = "; raster\nG00 G17 G40 G21 G54\nG90\nM4\nG1 F6000\n";
    int row = 0;
    for (int i = 0; i < lines; ++i) {
        if (i % 100 == 0) {
            job += "G0 X10 Y" + QByteArray::number(10 + row * 0.1, 'f', 1) + "\n";
            ++row;
            continue;
        }
        job += "G1 X" + QByteArray::number(10 + (i % 100) * 0.25, 'f', 2) + " S" + QByteArray::number((i * 37) % 1000)
            + "\n";
    }
    job += "M5\nG0 X0 Y0\nM2\n";
    return job;
}

void BM_StreamRasterToPacedGrbl(benchmark::State& state)
{
    const QByteArray job = RasterJob(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GrblPeer peer(128);
        peer.SetBytesPerSecond(kLineRate);
        if (!peer.Open()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        {
            auto& lists = SerialPortLists();
            QMutexLocker lock(&lists.mutex);
            lists.source = [] { return QList<SerialPortEntry>(); };
        }
        CompletionWatch watch;
        Connection_Serial_Async connection;
        connection.SetDeviceFilter(peer.SlavePath());
        connection.SetDTREnabled(true);
        Protocol_GRBL protocol;
        protocol.SetMsgCallback(&watch);
        protocol.ConfigureConnection(&connection);
        connection.Open();
        protocol.Start();
        QElapsedTimer wait;
        wait.start();
        while (!(protocol.IsConnected() && peer.Lines().contains("$I") && !protocol.IsJobRunning()
                 && protocol.done.load())) {
            if (wait.elapsed() > 10000) {
                state.SkipWithError("the controller did not connect");
                return;
            }
            QThread::msleep(5);
        }
        QThread::msleep(300);

        const double streamCpu = ThreadCpuSeconds("gcode stream");
        const double serialCpu = ThreadCpuSeconds("SerialThread");
        QElapsedTimer clock;
        peer.Pty().ClearReceived(); // the connect's lines are not the job's
        peer.Pty().ResetReadIdle();
        clock.start();
        protocol.StartJob(job, false, false);
        const bool completed = watch.WaitForCompletion(600000);
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        if (!completed || watch.failed.load() || peer.Overflowed())
            state.SkipWithError("the stream failed or overflowed the controller");

        const QByteArray sent = peer.ReceivedText();
        state.counters["bytes"] = sent.size();
        state.counters["job_seconds"] = seconds;
        state.counters["line_fraction"] = sent.size() / seconds / kLineRate;
        state.counters["stream_cpu"] = (ThreadCpuSeconds("gcode stream") - streamCpu) / seconds;
        state.counters["serial_cpu"] = (ThreadCpuSeconds("SerialThread") - serialCpu) / seconds;
        state.counters["max_in_flight"] = peer.MaxUnacknowledged();
        state.counters["line_idle_s"] = peer.Pty().ReadIdleSeconds();
        state.counters["idle_spells"] = peer.Pty().ReadIdleSpells();
    }
}
BENCHMARK(BM_StreamRasterToPacedGrbl)->Arg(20000)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

// The reference: character counting in its plainest form, blanks stripped,
// straight on the pseudo-terminal without rings or threads of ours.
void BM_ReferenceStreamer(benchmark::State& state)
{
    const QByteArray job = RasterJob(static_cast<int>(state.range(0)));
    QList<QByteArray> lines;
    for (const QByteArray& raw : job.split('\n')) {
        QByteArray line = raw;
        line.replace(' ', QByteArray());
        if (!line.isEmpty() && !line.startsWith(';'))
            lines << line + '\n';
    }
    for (auto _ : state) {
        GrblPeer peer(128);
        peer.SetBytesPerSecond(kLineRate);
        if (!peer.Open()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        const int fd = ::open(peer.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        QElapsedTimer clock;
        peer.Pty().ResetReadIdle();
        clock.start();
        std::deque<int> inFlight;
        int bytesInFlight = 0;
        int next = 0;
        QByteArray pending;
        while (next < lines.size() || bytesInFlight > 0) {
            while (next < lines.size() && bytesInFlight + lines[next].size() < 128) {
                const QByteArray& line = lines[next++];
                for (int done = 0; done < line.size();) {
                    const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
                    done += n > 0 ? int(n) : 0;
                }
                inFlight.push_back(line.size());
                bytesInFlight += line.size();
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                pending.append(buffer, int(n));
            for (int end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                if (pending.startsWith("ok") && !inFlight.empty()) {
                    bytesInFlight -= inFlight.front();
                    inFlight.pop_front();
                }
            }
            if (clock.elapsed() > 600000)
                break;
        }
        const double seconds = clock.elapsed() / 1000.0;
        ::close(fd);
        state.SetIterationTime(seconds);
        const QByteArray sent = peer.ReceivedText();
        state.counters["bytes"] = sent.size();
        state.counters["job_seconds"] = seconds;
        state.counters["line_fraction"] = sent.size() / seconds / kLineRate;
        state.counters["max_in_flight"] = peer.MaxUnacknowledged();
        state.counters["line_idle_s"] = peer.Pty().ReadIdleSeconds();
        state.counters["idle_spells"] = peer.Pty().ReadIdleSpells();
    }
}
BENCHMARK(BM_ReferenceStreamer)->Arg(20000)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
