#pragma once

#include "support/ptypeer.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A scripted controller behind a pseudo-terminal with a receive buffer of a
// set size. Every completed line enters the buffer; a "planner" thread takes
// the lines out at a set line rate and answers each as the flavour does, and
// only then is its room free again. More unacknowledged bytes than the buffer
// holds is an overflow: a real controller would drop characters and run
// garbled moves. Real-time bytes of the flavour bypass the buffer.
class ControllerPeer
{
public:
    explicit ControllerPeer(int receiveBufferSize);
    virtual ~ControllerPeer();

    ControllerPeer(const ControllerPeer&) = delete;
    ControllerPeer& operator=(const ControllerPeer&) = delete;

    bool Open(QString* error = nullptr);
    // Ends the answering thread; every flavour calls it in its destructor,
    // since the thread calls the flavour's answers.
    void StopAnswering();
    QString SlavePath() const { return pty.SlavePath(); }
    PtyPeer& Pty() { return pty; }

    // Lines taken out of the buffer per second; 0 answers at once.
    void SetLineRate(int linesPerSecond) { lineRate.store(linesPerSecond); }
    void SetBytesPerSecond(int rate) { pty.SetBytesPerSecond(rate); }
    // Stops taking lines (a feed hold), or resumes.
    void Hold(bool on);
    void Unplug() { pty.Unplug(); }

    bool Overflowed() const { return maxUnacknowledged.load() > receiveBufferSize - 1; }
    int MaxUnacknowledged() const { return maxUnacknowledged.load(); }
    // The lines received (without terminators and real-time bytes), in order.
    QList<QByteArray> Lines() const { return pty.ReceivedLines(); }
    QByteArray RealtimeBytes() const;
    // Forgets the lines and real-time bytes received so far.
    void ClearRecord();
    // The received text with its line feeds, without real-time bytes.
    QByteArray ReceivedText() const;
    bool WaitForLine(const QByteArray& line, int timeoutMs) const;
    bool WaitForLineCount(int count, int timeoutMs) const;
    // Answered lines so far (every line the planner took).
    int Answered() const { return answered.load(); }
    // For every received line, how many lines had been answered when it
    // arrived (same order as Lines()).
    QList<int> AnsweredAtArrival() const;
    // Lines are waiting in the buffer or one is being run, or the machine
    // still runs the moves of its planner: as GRBL, it answers a line when
    // the line enters the planner, which holds 16 moves.
    bool InMotion() const;
    // Every line received has been answered, every answer has been read by
    // the code under test, and nothing is on its way in either direction.
    // False while held with lines in the buffer.
    bool Quiet() const;

protected:
    // The answer to one line taken from the buffer (planner thread).
    virtual QList<QByteArray> Answer(const QByteArray& line) = 0;
    virtual bool IsRealtimeByte(char) const { return false; }
    // Sees a real-time byte the moment it arrives (peer thread), before it
    // waits for its turn with the answers.
    virtual void RealtimeArrived(char) {}
    // The answer to a real-time byte; sent ahead of the line answers.
    virtual QList<QByteArray> AnswerRealtime(char) { return {}; }
    // Drops every line still in the buffer (a controller reset).
    void DiscardBuffer();
    void Send(const QByteArray& bytes) { pty.Send(bytes); }

    const int receiveBufferSize;

private:
    void LineArrived(const QByteArray& line);
    void Run();

    PtyPeer pty;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> buffer;
    std::deque<char> realtimeQueue;
    QByteArray realtimeSeen;
    QList<int> answeredAtArrival;
    int unacknowledged = 0;
    std::atomic<int> maxUnacknowledged{0};
    std::atomic<int> lineRate{0};
    std::atomic<bool> held{false};
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<bool> running{false};
    std::atomic<bool> answering{false}; // from taking a line or byte until its answers are sent
    std::atomic<long long> lastAnswerNs{0}; // steady clock
    std::thread planner;
};
