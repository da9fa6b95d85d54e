#pragma once

class Connection;

// Keeps a connection open across a sequence of exchanges. Holds nest: the
// outermost one opens the connection and the outermost release closes it.
// Holds are stack objects of one thread.
class ConnectionHold
{
public:
    ConnectionHold(Connection* connection, int openTimeoutMs, int settleMs);
    ~ConnectionHold();

    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

private:
    Connection* connection; // not owned
};
