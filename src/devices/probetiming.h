#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class Connection_Serial;

// The one way the device probes see time: their fixed waits, the clock their
// time limits run on, and the wait for a reply line (told of each write). The probes block the
// calling thread on purpose (they run inside the discovery wizard), so every
// wait is theirs to make and a test can replace them all at once.
//
// The default, MakeRealClock(), sleeps and reads against the steady clock. A
// test clock may instead advance a clock of its own and answer "nothing
// came" as soon as it knows the peer has nothing more on its way, so that a
// transcript does not sleep through the seconds a real probe waits.
class ProbeTiming
{
public:
    virtual ~ProbeTiming() = default;

    // Milliseconds on a steady clock; only differences count.
    virtual qint64 Now() = 0;
    // A fixed wait (the pause after a command, before a close).
    virtual void Pause(int ms) = 0;
    // One reply line (with its line end), waiting up to timeoutMs for it;
    // false when none came in time. `line` is emptied first.
    virtual bool ReadLine(Connection_Serial& connection, QByteArray& line, int timeoutMs) = 0;
    // Opens the connection, waiting up to timeoutMs; true when it is open.
    virtual bool OpenPort(Connection_Serial& connection, int timeoutMs) = 0;
    // Told when a probe's port has opened, before its banner is awaited.
    virtual void PortOpened(Connection_Serial& connection) { Q_UNUSED(connection); }
    // Told of every write a probe makes, after it was queued: a clock that
    // answers "nothing came" early must first know the other end had the
    // command to answer.
    virtual void Wrote(Connection_Serial& connection, const QByteArray& bytes)
    {
        Q_UNUSED(connection);
        Q_UNUSED(bytes);
    }

    // The real clock (what a probe uses when it is given no other).
    static std::unique_ptr<ProbeTiming> MakeRealClock();
};
