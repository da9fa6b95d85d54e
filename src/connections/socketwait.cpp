/*
 * Blocks a socket-owning thread in one poll() over the socket and a WakeEvent, and names socket
 * errors for the log.
 */
#include "connections/socketwait.h"

#include "connections/wakeevent.h"

#include <QAbstractSocket>
#include <QMetaEnum>

#include <cerrno>
#include <poll.h>

void WaitForSocketOrWake(QAbstractSocket* socket, WakeEvent& wake, bool wantRead, int timeoutMs)
{
    const int fd = socket ? static_cast<int>(socket->socketDescriptor()) : -1;
    if (fd < 0) {
        wake.Wait(timeoutMs);
        return;
    }
    pollfd fds[2] = {{fd, 0, 0}, {wake.Handle(), short(POLLIN), 0}};
    if (wantRead)
        fds[0].events |= POLLIN;
    // Asked for only while output is pending: a socket with room is writable at once, so an idle
    // wait would never sleep.
    if (socket->bytesToWrite() > 0)
        fds[0].events |= POLLOUT;
    int r;
    do {
        r = ::poll(fds, 2, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (fds[1].revents & POLLIN)
        wake.Clear();
}

const char* SocketErrorName(const QAbstractSocket& socket)
{
    const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socket.error());
    return name ? name : "UnknownSocketError";
}
