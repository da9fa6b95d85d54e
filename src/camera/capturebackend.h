#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

// One frame as a device delivered it: the pixel format as a four-character
// code, the size the driver reported and the bytes it said it filled.
struct CaptureFrame
{
    quint32 pixelFormat = 0;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    QByteArray data;
};

// One camera a back-end offers. The key is the back-end's own name for the
// device and is what opening uses, so a device skipped while listing never
// shifts another; the identifier is what the user's settings keep.
struct CaptureDeviceInfo
{
    QString key;
    QString name;
    QString identifier;
};

// One stream format of a device.
struct CaptureFormat
{
    int width = 0;
    int height = 0;
    float frameRate = 0.0f;
    quint32 pixelFormat = 0;  // back-end data, passed back unchanged
};

// One adjustable control of the open device.
struct CaptureControl
{
    int id = -1;    // -1: the device lacks this control
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int data0 = 0;  // back-end data, passed back unchanged
    int data1 = 0;
    int mode = 1;   // 1 automatic, 2 manual
};

constexpr int kCaptureControlCount = 17;
constexpr int kBrightnessControl = 0;
constexpr int kExposureControl = 14;
using CaptureControls = std::array<CaptureControl, kCaptureControlCount>;

// Notifications of a back-end, which may come on any thread.
namespace CaptureEvent {
enum : int {
    Ready = 1,
    Busy = 2,
    Frame = 3,
    Message = 4,
    DeviceLost = 5,
    // A failure the user must hear of (the device cannot be opened, its
    // format or buffers were refused); the text says what and why.
    Error = 6,
};
} // namespace CaptureEvent

// Receives what a back-end reports. Every call may come on a thread of the
// back-end's own; the receiver hands the work to its own thread.
class CaptureSink
{
public:
    virtual ~CaptureSink();
    // Ready, busy and device lost; a live frame (the latest one is waiting
    // in the back-end's TakeLiveFrame); a message text for the log; an
    // error text for the user.
    virtual void OnCaptureEvent(int type, const QString& message) = 0;
    // A still image that TakePhoto asked for: an encoded picture (a JPEG, a
    // PNG ...) or a raw frame.
    virtual void OnPhoto(const CaptureFrame& photo) = 0;
};

// The camera devices of the machine as the capture service sees them: only
// the operations the service calls. Called on the UI thread only.
class CaptureBackend
{
public:
    virtual ~CaptureBackend();

    // Whether the back-end can serve at all (on Linux: at least one capture
    // node exists).
    virtual bool Load() = 0;
    // Starts the back-end with the receiver of its notifications; false
    // when it cannot run.
    virtual bool Init(CaptureSink* sink) = 0;
    virtual void Deinit() = 0;

    // The devices in the back-end's order; devices whose name or
    // identifier cannot be read are left out.
    virtual std::vector<CaptureDeviceInfo> Devices() = 0;

    // The open device: opened by its key, closed again by CloseDevice.
    virtual bool OpenDevice(const QString& key) = 0;
    virtual void CloseDevice() = 0;
    virtual std::vector<CaptureFormat> Formats() = 0;
    virtual void UseFormat(int index) = 0;
    virtual void SetPhotoResolution(int width, int height) = 0;
    virtual CaptureControls Controls() = 0;
    virtual bool SetControl(int record, const CaptureControl& control, int value) = 0;

    virtual bool StartPreview() = 0;
    virtual void StopPreview() = 0;
    virtual bool IsPreviewing() = 0;
    // Asks for one still image, delivered through OnPhoto; false when none
    // was asked for.
    virtual bool TakePhoto() = 0;
    // The machine woke from sleep: true when the live picture must be
    // started again.
    virtual bool HandleWake() = 0;
    // The latest live frame since the last call; empty when none waits.
    virtual CaptureFrame TakeLiveFrame() = 0;
};
