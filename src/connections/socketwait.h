#pragma once

class QAbstractSocket;
class WakeEvent;

// Sleeps until the socket has bytes to read (when `wantRead`), can take the
// output it still holds, `wake` is set, or timeoutMs pass. A thread that owns
// a socket without an event loop waits here instead of polling on a timer,
// so an idle link costs no processor time and an arriving byte is seen at
// once. A null socket waits on `wake` alone.
void WaitForSocketOrWake(QAbstractSocket* socket, WakeEvent& wake, bool wantRead, int timeoutMs);

// The name of the socket's error ("ConnectionRefusedError"), for the log.
const char* SocketErrorName(const QAbstractSocket& socket);
