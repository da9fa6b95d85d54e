/*
 * Counts holds on the connection itself, so nested ConnectionHold objects open it when the count
 * leaves 0 and close it when the count returns there; with a null connection both ends do nothing.
 */
#include "connections/connectionhold.h"

#include "connections/connection.h"
#include "connections/linkclock.h"
#include "platform/timerresolution.h"

ConnectionHold::ConnectionHold(Connection* held, int openTimeoutMs, int settleMs)
    : connection(held)
{
    if (!connection)
        return;
    if (connection->holdCount == 0) {
        SetHighTimerResolution(true);
        connection->OpenAndWait(openTimeoutMs);
        // The hold does not fail on a closed connection: callers test it.
        if (connection->IsOpen() && settleMs > 0)
            LinkSleepMs(settleMs);
    }
    // Counted even when the open failed, so the destructor's decrement has its match.
    ++connection->holdCount;
}

ConnectionHold::~ConnectionHold()
{
    if (!connection)
        return;
    if (--connection->holdCount > 0)
        return;
    connection->WaitForPendingWrites(2000);
    LinkSleepMs(ClosePauseMs);
    connection->CloseGracefully();
    SetHighTimerResolution(false);
}
