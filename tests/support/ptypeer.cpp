#include "support/ptypeer.h"
#include "support/testtime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

PtyPeer::PtyPeer() = default;

void PtyPeer::ResetReadIdle()
{
    readIdleNs.store(0);
    readIdleSpells.store(0);
    long long since = idleSinceNs.load();
    // A spell under way counts from now on.
    while (since >= 0 && !idleSinceNs.compare_exchange_weak(since, SteadyNs())) {
    }
}

PtyPeer::~PtyPeer()
{
    stop.store(true);
    if (thread.joinable())
        thread.join();
    Unplug();
    if (slaveFd >= 0)
        ::close(slaveFd);
}

bool PtyPeer::Open(QString* error)
{
    int master = -1;
    char name[256] = {};
    if (::openpty(&master, &slaveFd, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QStringLiteral("openpty failed: %1").arg(errno);
        return false;
    }
    // Raw on both sides: no echo, no line editing, no CR/LF translation.
    termios tio{};
    ::tcgetattr(slaveFd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveFd, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slavePath = QString::fromLocal8Bit(name);
    masterFd.store(master);
    thread = std::thread([this] { Run(); });
    return true;
}

void PtyPeer::SetResponder(Responder r)
{
    std::lock_guard<std::mutex> lock(mutex);
    responder = std::move(r);
}

void PtyPeer::SetByteFilter(ByteFilter f)
{
    std::lock_guard<std::mutex> lock(mutex);
    byteFilter = std::move(f);
}

void PtyPeer::Pace(Budget& budget, int bytes, bool continuing)
{
    const int rate = bytesPerSecond.load();
    if (rate <= 0 || bytes <= 0) {
        budget.active = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!continuing || !budget.active) {
        budget.start = now;
        budget.bytes = 0;
        budget.active = true;
    }
    budget.bytes += bytes;
    const auto due = budget.start + std::chrono::microseconds(1000000LL * budget.bytes / rate);
    if (due > now)
        std::this_thread::sleep_until(due);
}

void PtyPeer::SendNow(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(writeMutex);
    int done = 0;
    while (done < bytes.size()) {
        const int fd = masterFd.load();
        if (fd < 0)
            return;
        const int piece = std::min(64, int(bytes.size()) - done);
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(piece));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                if (abandonSends.load() || stop.load())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            return;
        }
        // The line is still busy with earlier answers when they are due no
        // sooner than now: keep their budget running.
        const bool continuing = writeBudget.active
            && std::chrono::steady_clock::now()
                < writeBudget.start + std::chrono::microseconds(1000000LL * writeBudget.bytes / std::max(1, bytesPerSecond.load()))
                    + std::chrono::milliseconds(1);
        Pace(writeBudget, static_cast<int>(n), continuing);
        done += static_cast<int>(n);
    }
}

void PtyPeer::Send(const QByteArray& bytes)
{
    SendNow(bytes);
}

void PtyPeer::Run()
{
    // Wake-ups on time: the default slack of 50 us per sleep adds up over a
    // job's thousands of paced pieces and would be measured as the sender's.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    char buffer[256];
    while (!stop.load()) {
        const int fd = masterFd.load();
        if (fd < 0)
            return;
        pollfd p{fd, POLLIN, 0};
        // Bytes already waiting mean the sender kept the line busy while the
        // peer slept: the running budget goes on. Otherwise the line was idle.
        const bool waiting = ::poll(&p, 1, 0) > 0;
        if (!waiting) {
            long long none = -1;
            idleSinceNs.compare_exchange_strong(none, SteadyNs());
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const long long since = idleSinceNs.exchange(-1);
            if (since >= 0) {
                readIdleNs += SteadyNs() - since;
                ++readIdleSpells;
            }
        }
        // Set before the read takes the bytes off the line, so that Quiet()
        // never sees them neither waiting nor being handled.
        handling.store(true);
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            handling.store(false);
            // EIO while no one has the slave open; wait for the next opener.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // A real controller sees each line when its last byte has come down
        // the line, not when a whole read has: each piece up to a line end
        // (or a byte that may be taken out of band) is handed on when the
        // line has carried it, so that answers flow back while later bytes
        // are still on their way.
        bool continuing = waiting;
        for (ssize_t from = 0; from < n;) {
            ssize_t end = from;
            while (end < n && !EndsPiece(buffer[end]))
                ++end;
            end = std::min<ssize_t>(end + 1, n);
            Pace(readBudget, static_cast<int>(end - from), continuing);
            continuing = true;
            Deliver(buffer + from, static_cast<int>(end - from));
            from = end;
        }
        handling.store(false);
    }
}

bool PtyPeer::EndsPiece(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7f || c == '?' || c == '!' || c == '~';
}

void PtyPeer::Deliver(const char* bytes, int n)
{
    QList<QByteArray> answers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.append(bytes, n);
        for (int i = 0; i < n; ++i) {
            const char c = bytes[i];
            if (byteFilter && byteFilter(c))
                continue;
            if (c == '\n' || c == '\r') {
                if (c == '\n' || !partial.isEmpty()) {
                    lines.append(partial);
                    if (responder)
                        answers += responder(partial);
                }
                partial.clear();
                continue;
            }
            partial.append(c);
        }
    }
    changed.notify_all();
    for (const QByteArray& answer : answers)
        SendNow(answer);
}

QByteArray PtyPeer::Received() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

QList<QByteArray> PtyPeer::ReceivedLines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

void PtyPeer::ClearReceived()
{
    std::lock_guard<std::mutex> lock(mutex);
    received.clear();
    lines.clear();
    partial.clear();
}

bool PtyPeer::WaitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(TestBound(timeoutMs)), [&] { return done(received); });
}

bool PtyPeer::WaitForBytes(int count, int timeoutMs) const
{
    return WaitFor([count](const QByteArray& bytes) { return bytes.size() >= count; }, timeoutMs);
}

void PtyPeer::Unplug()
{
    // The peer thread polls the master: end it before the descriptor goes.
    stop.store(true);
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    std::lock_guard<std::mutex> lock(writeMutex);
    const int fd = masterFd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool PtyPeer::Quiet() const
{
    const int fd = masterFd.load();
    if (fd < 0)
        return true;
    // Towards the peer: the bytes are taken off the line only after
    // `handling` is set, so looking at the line first and the flag second
    // never misses bytes on their way.
    int towardsPeer = 0;
    if (::ioctl(fd, FIONREAD, &towardsPeer) != 0 || towardsPeer != 0 || handling.load())
        return false;
    // Towards the code under test: no send under way, and nothing unread.
    std::lock_guard<std::mutex> sending(writeMutex);
    int towardsCode = 0;
    return ::ioctl(slaveFd, FIONREAD, &towardsCode) == 0 && towardsCode == 0;
}
