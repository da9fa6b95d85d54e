#pragma once

#include "connections/connection.h"

#include <QHostAddress>

#include <memory>

class QUdpSocket;

// Datagrams to and from a controller listening on a UDP port. No thread and
// no buffer of its own: the socket, bound to a fixed local port, is used in
// the caller's thread, one datagram per Write and per Read. Only datagrams
// from the configured host are taken; anything else on the port is dropped,
// so no other host on the network can answer in the controller's name.
class Connection_UDP : public Connection
{
    Q_OBJECT
public:
    Connection_UDP();
    ~Connection_UDP() override;

    // Local port first, then the port every datagram goes to.
    void SetPorts(quint16 local, quint16 remote) override;
    // Closes the connection and takes the controller's dotted address, with
    // leading zeros of each part dropped (never read as octal).
    void SetHostAddress(const QString& address) override;
    // The same, with the port datagrams go to.
    void SetHostAddress(const QString& address, quint16 remotePort) override;

    int GetTypeKey() const override;
    bool IsOpen() const override;
    bool OpenAndWait(int timeoutMs) override;
    void Open() override;
    void Close() override;
    int Write(const char* data, int length) override;
    bool Read(QByteArray& buffer) override;
    bool ReadLine(QByteArray& line) override;

    QHostAddress HostAddress() const { return hostAddress; }
    quint16 LocalPort() const { return localPort; }
    quint16 RemotePort() const { return remotePort; }

    // "192.168.001.010" -> "192.168.1.10": leading zeros go from each part.
    static QString NormaliseAddressText(const QString& text);
    // The largest payload one datagram carries.
    static constexpr int MaxDatagram = 65507;

private:
    QHostAddress hostAddress;
    std::unique_ptr<QUdpSocket> socket;
    quint16 remotePort = 0;
    quint16 localPort = 0;
};
