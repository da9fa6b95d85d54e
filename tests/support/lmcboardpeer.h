#pragma once

#include "connections/usbbulkport.h"
#include "support/lmcpackets.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

// A scripted LMC marking board behind the USB seam just above libusb, written
// from the board's byte tables: every 12-byte transfer on the OUT endpoint is
// an immediate command, answered by an 8-byte reply on the IN endpoint
// (except the correction-table entries 0x0010); every 3072-byte transfer is a
// block of list commands. It logs every byte and can be told to misbehave:
// take fewer bytes of a transfer, stay silent, answer short or with garbage.
class LmcBoardPeer : public UsbBulkPort
{
public:
    static constexpr int kErrorTimeout = -7; // libusb's time-out code
    static constexpr int kErrorPipe = -9;
    static constexpr int kErrorAccess = -3;

    // What the board says it is.
    quint16 vendorId = 0x9588;
    quint16 productId = 0x9899;
    int openCode = 0;
    // Byte 6 of every reply; 0x20 is "ready".
    int status = 0x20;
    // Whole replies for given opcodes, instead of the status reply.
    std::map<int, QByteArray> replies;
    // The OUT transfer with this number (0-based) takes only `shortBytes`.
    int shortTransfer = -1;
    int shortBytes = 0;
    // No reply is ever sent; reads time out.
    bool silent = false;

    // What came in.
    QByteArray log;
    std::vector<LmcRow> commands;
    std::vector<QByteArray> blocks;
    std::vector<int> outEndpoints;
    std::vector<int> inEndpoints;
    int outTransfers = 0;

    bool Ready() const override { return true; }
    int ListDevices(std::vector<Device>& out) override
    {
        out.push_back(Device{0x1d6b, 0x0002, 1}); // a hub that is not the board
        out.push_back(Device{vendorId, productId, 7});
        return int(out.size());
    }
    QByteArray SerialNumber(int) override { return QByteArray(); }
    int Open(int index) override
    {
        if (openCode < 0)
            return openCode;
        opened = index;
        return 0;
    }
    bool IsOpen() const override { return opened >= 0; }
    bool KernelDriverActive() override { return false; }
    int DetachKernelDriver() override { return 0; }
    int ClaimInterface() override { return 0; }
    void Close() override { opened = -1; }
    int ControlTransfer(quint8, quint8, quint16, quint16, char*, quint16 length, int) override { return length; }

    int BulkTransfer(quint8 endpoint, char* data, int length, int& transferred, int) override
    {
        transferred = 0;
        if (endpoint & 0x80) {
            inEndpoints.push_back(endpoint);
            if (silent || pending.isEmpty())
                return kErrorTimeout;
            transferred = std::min(length, int(pending.size()));
            std::memcpy(data, pending.constData(), size_t(transferred));
            pending.remove(0, transferred);
            return 0;
        }
        outEndpoints.push_back(endpoint);
        const int number = outTransfers++;
        int take = length;
        if (number == shortTransfer)
            take = std::min(length, shortBytes);
        const QByteArray bytes(data, take);
        log.append(bytes);
        transferred = take;
        if (take != length)
            return take == 0 ? kErrorPipe : 0;
        if (length == 3072) {
            blocks.push_back(bytes);
        } else if (length == 12) {
            const std::vector<LmcRow> rows = LmcRows(bytes);
            if (rows.size() == 1) {
                commands.push_back(rows[0]);
                if (rows[0].opcode != 0x0010) {
                    const auto it = replies.find(rows[0].opcode);
                    pending.append(it != replies.end() ? it->second : LmcReply(status));
                }
            }
        }
        return 0;
    }

private:
    int opened = -1;
    QByteArray pending;
};
