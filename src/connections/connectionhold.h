#pragma once

class Connection;

// Keeps a connection open across a sequence of exchanges. Holds nest: the
// outermost one opens the connection and the outermost release closes it.
// Its pauses (the settle time after the open, a short one before the close)
// pass on the link clock. Holds are stack objects of one thread.
class ConnectionHold
{
public:
    // The pause before the outermost release closes the connection (ms).
    static constexpr int ClosePauseMs = 10;

    ConnectionHold(Connection* connection, int openTimeoutMs, int settleMs);
    ~ConnectionHold();

    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

private:
    Connection* connection; // not owned
};
