#pragma once

#include <QtGlobal>

class Connection;

// Settle time of every connection hold of the DSP protocols (ms).
constexpr int kDspSettleMs = 150;

// What the transport of a DSP protocol needs of its protocol object: the
// connection, the key, the flags that lengthen the waits, and where a reply's
// payload begins. Each protocol holds one and hands it to the transport.
struct DspLink
{
    Connection* connection = nullptr; // not owned
    // Ruida: low byte the key byte, high byte the acknowledgement byte as it
    // arrives under that key. Topwisdom and Trocen: the key byte in both.
    quint16 magic = 0;
    // Ruida: a job is being transferred (acknowledgement waits are longer).
    bool fileTransfer = false;
    // Topwisdom and Trocen: a file or move is sent (longer waits, two tries).
    bool longWait = false;
    // Open-and-wait time of the holds; acknowledgement wait in a transfer.
    int networkTimeout = 5000;
    // Where a reply's payload begins (Trocen network replies: 4).
    int replyOffset = 0;

    quint8 Key() const { return static_cast<quint8>(magic & 0xFF); }
    quint8 AckByte() const { return static_cast<quint8>(magic >> 8); }
    // UDP or the relay: whole packets, acknowledged.
    bool IsNetwork() const;
    bool IsRelay() const;
    bool IsOpen() const;
};
