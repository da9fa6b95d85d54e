// umockdev's header pulls in GLib and GIO, whose structures have members
// named like Qt's keywords: it comes before any Qt header.
#include <umockdev.h>

#include "support/usbfslmcboard.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Bus 1 and device 2 appear again in the node path below and in several lines of DeviceRecord;
// they have to be changed together.
const char* const kSysPath = "/sys/devices/usb1/1-1";
const char* const kNode = "/dev/bus/usb/001/002";

// Device descriptor (USB 2.0, vendor class, 64-byte control pipe, 9588:id,
// no strings, one configuration), then the configuration: one interface of
// the vendor's class with a bulk OUT endpoint 0x02 and a bulk IN 0x88.
QByteArray Descriptors(quint16 productId)
{
    // The product id goes in low byte first: 0x9899 is written as 0x99, 0x98.
    const unsigned char bytes[] = {
        18, 1, 0x00, 0x02, 0xFF, 0, 0, 64, 0x88, 0x95, quint8(productId & 0xFF), quint8(productId >> 8), 0x00, 0x01,
        0, 0, 0, 1,
        9, 2, 32, 0, 1, 1, 0, 0x80, 50,
        9, 4, 0, 0, 2, 0xFF, 0, 0, 0,
        7, 5, 0x02, 2, 0x00, 0x02, 0,
        7, 5, 0x88, 2, 0x00, 0x02, 0};
    // The length is given explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    return QByteArray(reinterpret_cast<const char*>(bytes), int(sizeof bytes));
}

// The device as umockdev's device format writes it: sysfs attributes (A:,
// H: in hex), udev properties (E:) and the node (N:).
QByteArray DeviceRecord(quint16 productId)
{
    QByteArray record;
    record += QByteArray("P: ") + (kSysPath + 4) + "\n"; // without "/sys"
    record += "N: bus/usb/001/002\n";
    record += QByteArray("E: DEVNAME=") + kNode + "\n";
    record += "E: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: BUSNUM=001\nE: DEVNUM=002\n";
    record += "E: PRODUCT=9588/" + QByteArray::number(productId, 16) + "/100\n";
    // Padded to four digits, as sysfs writes it: an id of 0x99 becomes 0099. The PRODUCT line
    // above takes the number without padding.
    record += "A: idVendor=9588\nA: idProduct=" + QByteArray::number(productId, 16).rightJustified(4, '0') + "\n";
    record += "A: busnum=1\nA: devnum=2\nA: speed=480\nA: bConfigurationValue=1\nA: bNumInterfaces= 1\n";
    record += "A: dev=189:1\n";
    // The record is text, so the binary descriptors, zeros included, travel as hex digits.
    record += "H: descriptors=" + Descriptors(productId).toHex().toUpper() + "\n";
    return record;
}

// `result` is what the client's ioctl returns and `code` its errno: -1 with an error code, or 0
// with 0.
void Complete(UMockdevIoctlClient* client, long result, int code)
{
    umockdev_ioctl_client_complete(client, result, code);
}

} // namespace

// The signals are connected before the node is attached, so no request can come in without a
// receiver. A failure leaves the object constructed with the reason in Error(), which a test has
// to check before it uses the board.
UsbfsLmcBoard::UsbfsLmcBoard()
{
    testbed = umockdev_testbed_new();
    handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&UsbfsLmcBoard::OnIoctl), this);
    g_signal_connect(handler, "client-connected", G_CALLBACK(&UsbfsLmcBoard::OnConnected), this);
    if (!Plug())
        return;
    GError* failure = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, kNode, handler, &failure)) {
        error = QStringLiteral("umockdev could not take the requests of %1: %2")
                    .arg(QLatin1String(kNode), QString::fromUtf8(failure ? failure->message : "?"));
        g_clear_error(&failure);
    }
}

// The node is detached before the lists are emptied, since requests fill them from umockdev's
// thread. The handler and the testbed go last because detaching needs both.
UsbfsLmcBoard::~UsbfsLmcBoard()
{
    if (testbed && handler)
        umockdev_testbed_detach_ioctl(testbed, kNode, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Each entry in either list holds one reference, taken when Submit resolved the URB. Reap
        // gives it back for the URBs it hands out; the rest are released here.
        for (UMockdevIoctlData* data : finished)
            g_object_unref(data);
        for (const auto& entry : waiting)
            g_object_unref(entry.second);
        finished.clear();
        waiting.clear();
    }
    if (handler)
        g_object_unref(handler);
    if (testbed)
        g_object_unref(testbed);
}

// Adds the device to the testbed, for the constructor and for Replug. On failure `plugged` stays
// false, so a later Replug tries again.
bool UsbfsLmcBoard::Plug()
{
    GError* failure = nullptr;
    std::vector<UsbBulkPort::Device> present;
    board.ListDevices(present);
    // The id is that of the first device the emulator lists, so sysfs and the emulator agree;
    // 0x9899 stands in when it lists none.
    const QByteArray record = DeviceRecord(present.empty() ? 0x9899 : present.front().productId);
    if (!umockdev_testbed_add_from_string(testbed, record.constData(), &failure)) {
        error = QStringLiteral("umockdev could not add the board: %1")
                    .arg(QString::fromUtf8(failure ? failure->message : "?"));
        g_clear_error(&failure);
        return false;
    }
    plugged = true;
    return true;
}

void UsbfsLmcBoard::Unplug()
{
    // The emulator goes first: from here on its device list is empty, which is how Handle and Reap
    // recognise an unplugged board.
    board.Unplug();
    {
        // A read the board was still to answer ends as the kernel ends it
        // for a device that is gone.
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : waiting) {
            auto* urb = reinterpret_cast<usbdevfs_urb*>(entry.second->data);
            urb->status = -ENODEV;
            urb->actual_length = 0;
            // The reference moves along with the pointer, so nothing is released when `waiting` is
            // cleared. The client can still reap these URBs and see why they ended.
            finished.push_back(entry.second);
        }
        waiting.clear();
    }
    // The check lets Unplug be called twice without removing the device a second time.
    if (plugged)
        umockdev_testbed_remove_device(testbed, kSysPath);
    plugged = false;
}

void UsbfsLmcBoard::Replug()
{
    board.Replug();
    // A board that is still plugged in is not added to sysfs again.
    if (!plugged)
        Plug();
}

int UsbfsLmcBoard::Requests(unsigned long code) const
{
    // The counts are raised in umockdev's thread and read from the test's, hence the lock. A code
    // that never came in answers 0 and leaves no entry behind.
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = requests.find(code);
    return it == requests.end() ? 0 : it->second;
}

int UsbfsLmcBoard::BulkUrbs(int endpoint) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = bulkUrbs.find(endpoint);
    return it == bulkUrbs.end() ? 0 : it->second;
}

void UsbfsLmcBoard::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self)
{
    static_cast<UsbfsLmcBoard*>(self)->board.Open(0);
}

int UsbfsLmcBoard::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<UsbfsLmcBoard*>(self)->Handle(client);
    // TRUE tells umockdev that the request has been dealt with. Every path through Handle
    // therefore has to complete the client, or the ioctl of the code under test would never
    // return.
    return TRUE;
}

// Runs in umockdev's thread, one request at a time.
void UsbfsLmcBoard::Handle(UMockdevIoctlClient* client)
{
    const unsigned long code = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    {
        // Counted before it is answered, so refused and unknown requests count too. The lock ends
        // with this block because Submit, Reap and Discard take the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex);
        ++requests[code];
    }
    std::vector<UsbBulkPort::Device> present;
    board.ListDevices(present);
    const bool gone = present.empty();
    switch (code) {
    case USBDEVFS_GET_CAPABILITIES: {
        GError* failure = nullptr;
        // Follows the pointer in the request's argument to the client's own variable; a pointer
        // that cannot be followed is answered with EFAULT, as the kernel does.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(quint32), &failure);
        if (!caps) {
            g_clear_error(&failure);
            Complete(client, -1, EFAULT);
            return;
        }
        // With the bit for no packet size limit, libusb submits a bulk transfer as one URB instead
        // of cutting it into pieces, so BulkUrbs can be compared with the number of transfers.
        const quint32 bits = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        std::memcpy(caps->data, &bits, sizeof bits);
        g_object_unref(caps);
        Complete(client, 0, 0);
        return;
    }
    case USBDEVFS_SUBMITURB:
        Submit(client, arg);
        return;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        Reap(client, arg);
        return;
    case USBDEVFS_DISCARDURB:
        Discard(client, arg);
        return;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        // No kernel driver holds the interface.
        Complete(client, -1, gone ? ENODEV : ENODATA);
        return;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
        Complete(client, gone ? -1 : 0, gone ? ENODEV : 0);
        return;
    default:
        Complete(client, -1, gone ? ENODEV : ENOTTY);
        return;
    }
}

// Plays one URB through the emulator at once, inside the submit request, and keeps the outcome for
// Reap. The reference to the URB ends up in `waiting` or `finished`, or is released here when the
// submission itself fails.
void UsbfsLmcBoard::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    GError* failure = nullptr;
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &failure);
    if (!urbData) {
        g_clear_error(&failure);
        Complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    const int length = urb->buffer_length;
    // A transfer of length zero has no buffer to resolve; the emulator then gets a null pointer
    // and length 0.
    UMockdevIoctlData* buffer =
        length > 0 ? umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), size_t(length), &failure)
                   : nullptr;
    if (length > 0 && !buffer) {
        g_clear_error(&failure);
        g_object_unref(urbData);
        Complete(client, -1, EFAULT);
        return;
    }
    char* bytes = buffer ? reinterpret_cast<char*>(buffer->data) : nullptr;
    int code = 0;
    int moved = 0;
    // The buffer of a control URB starts with the 8-byte setup packet and the data follows it. A
    // shorter one cannot hold the packet and ends in the pipe error below.
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL && length >= 8) {
        const auto* setup = reinterpret_cast<const unsigned char*>(bytes);
        // The 16-bit fields come low byte first: 0x40, 0x01 is 0x0140, or 320.
        const quint16 value = quint16(setup[2] | (setup[3] << 8));
        const quint16 index = quint16(setup[4] | (setup[5] << 8));
        const quint16 dataLength = quint16(setup[6] | (setup[7] << 8));
        // The length in the setup packet is capped by what the buffer holds: 64 announced bytes in
        // a buffer of 10 leave 2, so the emulator never goes past the end.
        code = board.ControlTransfer(setup[0], setup[1], value, index, bytes + 8,
                                     quint16(std::min(int(dataLength), length - 8)), 0);
        moved = code >= 0 ? code : 0;
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
        code = board.BulkTransfer(urb->endpoint, bytes, length, moved, 0);
        // A transfer to an unplugged board is not counted. A read that gets no answer yet is,
        // because it did reach the board.
        if (code != LmcBoardEmulator::kErrorNoDevice) {
            std::lock_guard<std::mutex> lock(mutex);
            ++bulkUrbs[urb->endpoint];
        }
    } else {
        code = LmcBoardEmulator::kErrorPipe;
    }
    if (buffer)
        g_object_unref(buffer);

    // The submission itself fails here, so the URB enters neither list and there is nothing to
    // reap later.
    if (code == LmcBoardEmulator::kErrorNoDevice) {
        g_object_unref(urbData);
        Complete(client, -1, ENODEV);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (code == LmcBoardEmulator::kErrorTimeout) {
        // Nothing to answer yet: the read stays with the board until
        // libusb gives up on it and cancels it.
        urb->status = -EINPROGRESS;
        // Keyed by the URB's address in the client, which is all that a discard request carries.
        waiting[urbData->client_addr] = urbData;
    } else {
        urb->status = code == 0 ? 0 : -EPIPE;
        urb->actual_length = moved;
        finished.push_back(urbData);
    }
    // Completed only after the URB is in its list, so the client's next reap or discard finds it.
    Complete(client, 0, 0);
}

// Hands out the oldest finished URB. It never blocks, not even for USBDEVFS_REAPURB: with nothing
// finished the client gets EAGAIN at once.
void UsbfsLmcBoard::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    UMockdevIoctlData* urbData = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!finished.empty()) {
            urbData = finished.front();
            finished.erase(finished.begin());
        }
    }
    if (!urbData) {
        // Asked only when no URB is left, so those that Unplug ended are still delivered before
        // the client sees ENODEV.
        std::vector<UsbBulkPort::Device> present;
        board.ListDevices(present);
        Complete(client, -1, present.empty() ? ENODEV : EAGAIN);
        return;
    }
    // The argument is where the client wants the address of its URB.
    GError* failure = nullptr;
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &failure);
    if (!slot) {
        g_clear_error(&failure);
        g_object_unref(urbData);
        Complete(client, -1, EFAULT);
        return;
    }
    // Puts the client's own address of the URB into its slot and ties the URB's data to the
    // answer; only then is the list's reference released.
    umockdev_ioctl_data_set_ptr(slot, 0, urbData);
    g_object_unref(slot);
    g_object_unref(urbData);
    Complete(client, 0, 0);
}

// Cancels a waiting read. The URB is not dropped but moved to `finished`, because the client still
// has to reap it to learn that it ended.
void UsbfsLmcBoard::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
{
    unsigned long address = 0;
    // The argument is the URB's address itself and not a pointer to follow, so its bytes are
    // copied as they are. The copy is limited to the data present, and the rest of `address` stays
    // 0.
    std::memcpy(&address, arg->data, std::min(sizeof address, size_t(arg->data_len)));
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = waiting.find(address);
    if (it == waiting.end()) {
        // Finished already: the client reaps it as it is.
        Complete(client, -1, EINVAL);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(it->second->data);
    // -ENOENT is the status the kernel gives a cancelled URB, and libusb reports the transfer as
    // cancelled on seeing it.
    urb->status = -ENOENT;
    urb->actual_length = 0;
    finished.push_back(it->second);
    waiting.erase(it);
    Complete(client, 0, 0);
}
