#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class ConnectionHold;
class WakeEvent;

// The byte transport between a machine protocol and its machine. Protocols
// reach every transport only through these operations, so none of them knows
// which transport carries its bytes. The creator owns the object (no parent).
class Connection : public QObject
{
    Q_OBJECT
public:
    Connection();
    ~Connection() override;

    // The type number of the class, as stored in device profiles.
    virtual int GetTypeKey() const = 0;
    virtual int Reserved() const { return 0; }
    virtual bool IsDevicePresent() { return true; }
    virtual bool IsOpen() const = 0;
    virtual bool OpenAndWait(int timeoutMs) = 0;
    // Starts opening; may return before the link is up.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void CloseGracefully() { Close(); }
    // Failures go to the log; this never reports anything.
    virtual QString GetLastError() const { return QString(); }
    virtual void Reconnect() {}
    // Returns the bytes accepted; fewer than `length` when the transport is full.
    virtual int Write(const char* data, int length) = 0;
    virtual void WaitBytesSent(int /*byteCount*/) {}
    virtual void ClearInput() {}
    virtual void WaitForPendingWrites(int /*timeoutMs*/) {}
    // Bytes written but not yet handed on by a transport that queues them
    // (0 for one that writes at once).
    virtual int PendingWriteBytes() const { return 0; }
    // Appends what has been received; true when something was appended.
    virtual bool Read(QByteArray& buffer) = 0;
    // Takes one text line; true when one was taken.
    virtual bool ReadLine(QByteArray& line) = 0;
    // How many times the link has been lost since the connection was made.
    // A transport that makes a lost link again by itself counts here, so a
    // stream that did not look while the link was down still learns of it.
    virtual quint64 LinkLosses() const { return 0; }
    // Sets `event` whenever received bytes become available (null: stop).
    // Transports without a receive ring ignore it; their readers wait by time.
    virtual void SetReceiveWake(WakeEvent* /*event*/) {}

    // Where the connection reaches its machine, set by the main window before
    // the protocol opens it. Each transport takes the ones that fit it; the
    // others keep these empty defaults.
    // A serial port name or "productId:vendorId" pairs; an FTDI selection;
    // the raw USB device selection.
    virtual void SetDeviceFilter(const QString& /*text*/) {}
    virtual void SetDeviceSelection(const QString& /*text*/) {}
    // The two ports of a UDP, TCP or relay connection.
    virtual void SetPorts(quint16 /*first*/, quint16 /*second*/) {}
    // The host of a TCP, relay or HTTP connection.
    virtual void SetHostAddress(const QString& /*address*/) {}
    // The peer of a UDP connection: a dotted IPv4 address and its port.
    virtual void SetHostAddress(const QString& /*address*/, quint16 /*port*/) {}

    // Number of live ConnectionHold objects on this connection.
    int HoldCount() const { return holdCount; }

private:
    friend class ConnectionHold;
    int holdCount = 0;
};
