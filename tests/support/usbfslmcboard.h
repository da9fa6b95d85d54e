#pragma once

#include "support/lmcboardemulator.h"

#include <QString>

#include <map>
#include <mutex>
#include <vector>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

// An LMC board plugged into the kernel's USB file interface, as umockdev
// mocks it: device 9588:9899 (or the emulator's product id) in the mocked
// sysfs, one vendor interface with bulk endpoints 0x02 and 0x88, and a node
// /dev/bus/usb/001/002 whose usbdevfs requests (claim, submitted URBs,
// reaping, cancelling) are answered from an LmcBoardEmulator. libusb in this
// process finds, opens and drives it as it does a real board; only the
// kernel is replaced. The process must run with umockdev's preload library
// (umockdev-wrapper), and the board must exist before libusb is started.
// umockdev tells when the node is opened, not when it is closed: the board
// is opened with every open of the node and never closed.
class UsbfsLmcBoard
{
public:
    UsbfsLmcBoard();
    ~UsbfsLmcBoard();
    UsbfsLmcBoard(const UsbfsLmcBoard&) = delete;
    UsbfsLmcBoard& operator=(const UsbfsLmcBoard&) = delete;

    // Why the board could not be presented; empty when it is.
    QString Error() const { return error; }
    LmcBoardEmulator& Board() { return board; }

    // Pulled out: every request on an open node fails with ENODEV and the
    // device leaves sysfs. Plugged in again: it is listed and opens anew.
    void Unplug();
    void Replug();

    // How many usbdevfs requests of this code came in, and how many bulk
    // URBs on each endpoint reached the board.
    int Requests(unsigned long code) const;
    int BulkUrbs(int endpoint) const;

private:
    static int OnIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void OnConnected(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool Plug();
    void Handle(_UMockdevIoctlClient* client);
    void Submit(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void Reap(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void Discard(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);

    LmcBoardEmulator board;
    _UMockdevTestbed* testbed = nullptr;
    _UMockdevIoctlBase* handler = nullptr;
    QString error;
    bool plugged = false;

    mutable std::mutex mutex;
    std::map<unsigned long, int> requests;
    std::map<int, int> bulkUrbs;
    // Finished URBs in the order they are reaped, and the reads still
    // waiting for an answer (libusb cancels them at its time-out), by the
    // client's address of the URB.
    std::vector<_UMockdevIoctlData*> finished;
    std::map<unsigned long, _UMockdevIoctlData*> waiting;
};
