#pragma once

#include "connections/connection.h"
#include "connections/serialportlist.h"

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QSerialPort;

// Base of the two serial transports: the port settings, the device filter and
// the rule by which an opening connection picks its port. The settings are
// changed only while no port search runs (the protocol configures before it
// opens); a change takes effect at the next opening.
class Connection_Serial : public Connection
{
    Q_OBJECT
public:
    Connection_Serial();
    ~Connection_Serial() override;

    int GetTypeKey() const override;
    // True when a usable serial port is listed, or the port the user named exists.
    bool IsDevicePresent() override;

    bool IsOpen() const override = 0;
    bool OpenAndWait(int timeoutMs) override = 0;
    void Open() override = 0;
    void Close() override = 0;
    void CloseGracefully() override = 0;
    void Reconnect() override = 0;
    int Write(const char* data, int length) override = 0;
    void WaitBytesSent(int byteCount) override = 0;
    void ClearInput() override = 0;
    void WaitForPendingWrites(int timeoutMs) override = 0;
    bool Read(QByteArray& buffer) override = 0;
    bool ReadLine(QByteArray& line) override = 0;

    virtual void Shutdown() {}
    virtual bool ReadLineWait(QByteArray& line, int timeoutMs) = 0;

    // A text without ':' is a port name (a device name or a path); otherwise a
    // ','-separated list of "productId:vendorId" pairs in decimal.
    void SetDeviceFilter(const QString& text) override;

    void SetHardwareFlow(bool on) { hardwareFlow = on; }
    void SetDTREnabled(bool on) { dtrEnabled = on; }
    // How long a port opened without DTR rests before it is used: a board
    // may reset on open. A peer on a pseudo-terminal that answers at once
    // may shorten it.
    void SetResetRestMs(int ms) { resetRestMs = ms > 0 ? ms : 0; }
    void SetTextMode(bool on) { textMode = on; }
    void SetBaudRate(int rate) { baudRate = rate; }
    void SetWriteChunk(int bytes) { writeChunk = bytes > 0 ? bytes : 1; }

    bool HardwareFlow() const { return hardwareFlow; }
    bool DTREnabled() const { return dtrEnabled; }
    int ResetRestMs() const { return resetRestMs; }
    bool TextMode() const { return textMode; }
    int BaudRate() const { return baudRate; }
    int WriteChunk() const { return writeChunk; }
    const std::vector<quint32>& FilterList() const { return filterList; }
    QString PortName() const { return portName; }
    QString LastPortName() const;
    // Set when the port the user named was found but did not open, or does
    // not exist.
    bool PortOpenFailed() const { return portOpenFailed.load(); }
    // Why the named port did not open, for the user ("Permission denied: add
    // yourself to the dialout group" and the like); empty while it has not
    // failed.
    QString PortOpenError() const;

    // The reason a port at `path` did not open, from Qt's error code and
    // text: a port the user may not open names the group that may (the
    // port's group, "dialout" on Debian); a port that is there but taken is
    // said to be in use; a missing one is said to be missing.
    static QString OpenFailureText(const QString& path, int serialPortError, const QString& errorText,
                                   bool accessDenied, const QString& group);

    // Trace text of transferred bytes: as text in text mode, else hexadecimal.
    QString TraceData(const char* data, int length) const;

protected:
    enum class SearchResult
    {
        Opened,  // `port` holds the opened, configured port
        Failed,  // no pass opened a port
        Stopped, // the caller asked to stop
    };
    // Runs the port selection. `abortPass` is asked before each pass and
    // `stopNow` before each port (both may be empty). `markNamedFailure` sets
    // the port-open-failed flag when the port the user named did not open.
    SearchResult SearchPort(std::unique_ptr<QSerialPort>& port, SerialPortEntry& opened,
                            const std::function<bool()>& abortPass, const std::function<bool()>& stopNow,
                            bool markNamedFailure);
    // Asserts DTR and RTS as configured and discards what the port already
    // holds. The one-second wait without DTR is the caller's (`sleep`).
    void FinishPort(QSerialPort& port, const std::function<void()>& sleepWithoutDtr);

    std::atomic<bool> portOpenFailed{false};

private:
    std::unique_ptr<QSerialPort> OpenOnePort(const SerialPortEntry& entry, QString* failure);
    void SetPortOpenError(const QString& text);
    bool IsNamedPort(const SerialPortEntry& entry) const;

    bool hardwareFlow = false;
    bool dtrEnabled = false;
    int resetRestMs = 1000;
    bool textMode = false;
    int baudRate = 115200;
    int writeChunk = 3968;
    std::vector<quint32> filterList;
    QString portName;
    mutable QMutex lastPortMutex;
    QString lastPortName;
    QString portOpenError; // guarded by lastPortMutex
};
