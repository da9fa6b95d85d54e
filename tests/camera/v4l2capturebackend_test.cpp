#include "camera/cameracap.h"
#include "camera/cameracapimage.h"
#include "camera/v4l2capturebackend.h"
#include "cameracaptestlog.h"
#include "scriptedv4l2io.h"
#include "support/testtime.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Records what the back-end reports, from whichever thread.
class RecordingSink : public CaptureSink
{
public:
    // Empty messages count as events but are not stored, so a wait for a non-empty Messages() ends
    // only once a real text has arrived.
    void OnCaptureEvent(int type, const QString& message) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(type);
        if (!message.isEmpty())
            messages_ << message;
    }
    void OnPhoto(const CaptureFrame& photo) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        photos_.push_back(photo);
    }
    // The total runs from the creation of the sink and is never reset, so a test that expects a
    // second frame waits for 2, not for 1 again.
    int Count(int type) const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return int(std::count(events_.begin(), events_.end(), type));
    }
    QStringList Messages() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }
    // Returns a copy made under the lock, so the caller can read it while another thread goes on
    // appending.
    std::vector<CaptureFrame> Photos() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return photos_;
    }

private:
    // Mutable because the const readers have to lock too.
    mutable std::mutex lock_;
    std::vector<int> events_;
    QStringList messages_;
    std::vector<CaptureFrame> photos_;
};

// Encodes a plain yellow picture as PNG in memory. The still test pushes these bytes as its photo
// and checks only the decoded size, so the colour does not matter.
QByteArray V4lPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the script most tests share: one node with a stable by-id name, three format entries, and
// brightness and exposure as the only controls described.
std::unique_ptr<ScriptedV4l2Io> OneCamera()
{
    auto io = std::make_unique<ScriptedV4l2Io>();
    ScriptedV4l2Io::Node cam;
    cam.path = "/dev/video0";
    cam.byId = "usb-Acme_Cam_123-video-index0";
    io->nodes.push_back(cam);
    // 32x18 is offered in both pixel formats. The format test expects two entries from these
    // three, with MJPEG kept for 32x18 and YUYV left for 16x9.
    io->sizes = {{V4L2_PIX_FMT_YUYV, 16, 9}, {V4L2_PIX_FMT_MJPEG, 32, 18}, {V4L2_PIX_FMT_YUYV, 32, 18}};
    v4l2_queryctrl brightness{};
    brightness.id = V4L2_CID_BRIGHTNESS;
    brightness.minimum = -64;
    brightness.maximum = 64;
    io->controls[V4L2_CID_BRIGHTNESS] = brightness;
    io->values[V4L2_CID_BRIGHTNESS] = 5;
    v4l2_queryctrl exposure{};
    exposure.id = V4L2_CID_EXPOSURE_ABSOLUTE;
    exposure.minimum = 3;
    exposure.maximum = 2047;
    io->controls[V4L2_CID_EXPOSURE_ABSOLUTE] = exposure;
    io->values[V4L2_CID_EXPOSURE_ABSOLUTE] = 156;
    // Aperture priority is one of the V4L2 automatic exposure modes, so the back-end has to report
    // exposure mode 1 until a test changes it.
    io->values[V4L2_CID_EXPOSURE_AUTO] = V4L2_EXPOSURE_APERTURE_PRIORITY;
    return io;
}

// Of six nodes only video0 and video2 may be listed. The others drop out for offering metadata
// only, failing to open, lacking streaming, or having an empty card name.
TEST(V4l2CaptureBackend, ListsCaptureNodesOnlyWithStableIdentifiers)
{
    auto io = std::make_unique<ScriptedV4l2Io>();
    ScriptedV4l2Io::Node byId{"/dev/video0", "usb-Acme_Cam-video-index0"};
    ScriptedV4l2Io::Node metadata{"/dev/video1", "usb-Acme_Cam-video-index1", V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING};
    ScriptedV4l2Io::Node noById{"/dev/video2", ""};
    noById.card = "Built-in";
    noById.bus = "platform:camera";
    ScriptedV4l2Io::Node busy{"/dev/video3", "x"};
    busy.openError = EACCES;
    ScriptedV4l2Io::Node noStreaming{"/dev/video4", "y", V4L2_CAP_VIDEO_CAPTURE};
    ScriptedV4l2Io::Node nameless{"/dev/video5", "z"};
    nameless.card = "";
    io->nodes = {byId, metadata, noById, busy, noStreaming, nameless};
    auto* script = io.get();
    V4l2CaptureBackend backend(std::move(io));
    ASSERT_TRUE(backend.Load());
    const auto devices = backend.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].identifier, "usb-Acme_Cam-video-index0");
    EXPECT_EQ(devices[0].key, "/dev/video0");
    EXPECT_EQ(devices[0].name, "Scripted Cam");
    // Without a by-id name the identifier is made from the bus, here "v4l2:" followed by
    // "platform:camera".
    EXPECT_EQ(devices[1].identifier, "v4l2:platform:camera");
    EXPECT_EQ(devices[1].name, "Built-in");
    // Listing has to open nodes to query them, and each descriptor must be closed again, also for
    // the nodes that were turned down.
    EXPECT_EQ(script->OpenFds(), 0);

    // With no nodes at all Load() answers false, which differs from a list that merely got
    // shorter.
    V4l2CaptureBackend none(std::make_unique<ScriptedV4l2Io>());
    EXPECT_FALSE(none.Load());
}

TEST(V4l2CaptureBackend, FormatsPreferMjpegAndControlsReadTheirModes)
{
    V4l2CaptureBackend backend(OneCamera());
    RecordingSink sink;
    ASSERT_TRUE(backend.Init(&sink));
    ASSERT_TRUE(backend.OpenDevice("/dev/video0"));
    const auto formats = backend.Formats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].pixelFormat, quint32(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(QSize(formats[0].width, formats[0].height), QSize(32, 18));
    EXPECT_EQ(formats[1].pixelFormat, quint32(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(QSize(formats[1].width, formats[1].height), QSize(16, 9));
    EXPECT_FLOAT_EQ(formats[0].frameRate, 30.0f);

    const CaptureControls controls = backend.Controls();
    EXPECT_EQ(controls[kBrightnessControl].id, int(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(controls[kBrightnessControl].minimum, -64);
    EXPECT_EQ(controls[kBrightnessControl].value, 5);
    EXPECT_EQ(controls[kExposureControl].value, 156);
    EXPECT_EQ(controls[kExposureControl].mode, 1);  // automatic
    // Index 0 is brightness, checked above, and exposure is skipped. The script describes no
    // further control, so the rest must keep the id -1 that marks a control as absent.
    for (int i = 1; i < kCaptureControlCount; ++i) {
        if (i != kExposureControl) {
            EXPECT_EQ(controls[size_t(i)].id, -1);
        }
    }
}

TEST(V4l2CaptureBackend, ManualExposureSwitchesAutomaticOffFirst)
{
    auto io = OneCamera();
    auto* script = io.get();
    V4l2CaptureBackend backend(std::move(io));
    RecordingSink sink;
    backend.Init(&sink);
    ASSERT_TRUE(backend.OpenDevice("/dev/video0"));
    CaptureControl exposure = backend.Controls()[kExposureControl];
    // Mode 2 asks for manual exposure, while the script starts in an automatic mode.
    exposure.mode = 2;
    ASSERT_TRUE(backend.SetControl(kExposureControl, exposure, 400));
    const QStringList calls = script->Calls().filter("S_CTRL");
    // The order matters because an absolute exposure time applies only in manual mode: the mode
    // must be written first, then the value 400.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringLiteral("S_CTRL %1=%2").arg(V4L2_CID_EXPOSURE_AUTO).arg(V4L2_EXPOSURE_MANUAL));
    EXPECT_EQ(calls[1], QStringLiteral("S_CTRL %1=400").arg(V4L2_CID_EXPOSURE_ABSOLUTE));

    // A default-made control stands for one the camera lacks, and setting it has to fail.
    CaptureControl missing;
    EXPECT_FALSE(backend.SetControl(kBrightnessControl, missing, 1));
}

TEST(V4l2CaptureBackend, StreamsFramesAndDropsBadOnesWithOneLine)
{
    auto io = OneCamera();
    auto* script = io.get();
    V4l2CaptureBackend backend(std::move(io));
    RecordingSink sink;
    backend.Init(&sink);
    ASSERT_TRUE(backend.OpenDevice("/dev/video0"));
    backend.UseFormat(1);  // YUYV 16x9
    ASSERT_TRUE(backend.StartPreview());
    EXPECT_TRUE(backend.IsPreviewing());
    EXPECT_EQ(script->LastFormat().fmt.pix.pixelformat, quint32(V4L2_PIX_FMT_YUYV));

    // Holds 16 bytes but claims one more than the buffer length, so the back-end must drop it with
    // a message and raise no Frame event.
    ScriptedV4l2Io::Frame tooLong{QByteArray(16, 'x'), long(script->bufferLength) + 1};
    script->PushFrame(tooLong);
    ASSERT_TRUE(WaitUntil([&] { return !sink.Messages().isEmpty(); }, 5000));
    EXPECT_TRUE(sink.Messages().first().startsWith("Camera frame dropped"));
    EXPECT_EQ(sink.Count(CaptureEvent::Frame), 0);

    // YUYV takes two bytes a pixel: 16 x 9 x 2 = 288 bytes, with 32 bytes a line.
    ScriptedV4l2Io::Frame good{QByteArray(16 * 9 * 2, char(0x80))};
    script->PushFrame(good);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count(CaptureEvent::Frame) == 1; }, 5000));
    const CaptureFrame frame = backend.TakeLiveFrame();
    EXPECT_EQ(frame.data.size(), 16 * 9 * 2);
    EXPECT_EQ(frame.bytesPerLine, 32);
    EXPECT_EQ(DecodeCaptureFrame(frame, nullptr).size(), QSize(16, 9));
    // Taking the live frame empties the slot, so a second take without a new frame gives no data.
    EXPECT_TRUE(backend.TakeLiveFrame().data.isEmpty());

    // A frame shorter than its lines is handed on and refused by the decoder.
    script->PushFrame({QByteArray(16 * 9, char(0x80))});
    // The count reaches 2 although only 144 of the 288 bytes came: the back-end passes the frame
    // on and the decoder is the one to refuse it.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count(CaptureEvent::Frame) == 2; }, 5000));
    QString error;
    EXPECT_TRUE(DecodeCaptureFrame(backend.TakeLiveFrame(), &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    backend.StopPreview();
    EXPECT_FALSE(backend.IsPreviewing());
    // Checked before CloseDevice(), so the single STREAMOFF belongs to StopPreview().
    EXPECT_EQ(script->Calls().filter("STREAMOFF").size(), 1);
    backend.CloseDevice();
    EXPECT_EQ(script->OpenFds(), 0);
}

// The live format is 16x9 and the photo format 32x18, so the recorded S_FMT calls show the whole
// sequence: live, photo, live again.
TEST(V4l2CaptureBackend, StillStopsTheStreamTakesThePhotoFormatAndRestores)
{
    auto io = OneCamera();
    auto* script = io.get();
    V4l2CaptureBackend backend(std::move(io));
    RecordingSink sink;
    backend.Init(&sink);
    ASSERT_TRUE(backend.OpenDevice("/dev/video0"));
    backend.UseFormat(1);
    backend.SetPhotoResolution(32, 18);
    ASSERT_TRUE(backend.StartPreview());
    ASSERT_TRUE(backend.TakePhoto());
    // The still's frame is put in once the photo format is set, so that the
    // live stream cannot take it.
    ASSERT_TRUE(WaitUntil([&] { return script->Calls().contains("S_FMT 32x18"); }, 5000));
    script->PushFrame({V4lPng(32, 18)});
    // Waits for two Ready events as well as the photo, because the checks below also need the live
    // format to be set again.
    ASSERT_TRUE(WaitUntil([&] { return sink.Photos().size() == 1 && sink.Count(CaptureEvent::Ready) >= 2; }, 5000));
    EXPECT_EQ(DecodeCaptureFrame(sink.Photos()[0], nullptr).size(), QSize(32, 18));
    const QStringList formats = script->Calls().filter("S_FMT");
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(formats[0], "S_FMT 16x9");
    EXPECT_EQ(formats[1], "S_FMT 32x18");
    EXPECT_EQ(formats[2], "S_FMT 16x9");
    EXPECT_TRUE(backend.IsPreviewing());
    backend.CloseDevice();
}

TEST(V4l2CaptureBackend, DisappearingNodeIsReportedLost)
{
    struct Case
    {
        const char* what;
        ScriptedV4l2Io::Frame frame;
    };
    // The last two fields are the errors for dequeuing and for waiting, in that order. ENODEV in
    // either place must lead to the same DeviceLost report.
    const Case cases[] = {
        {"wait", {QByteArray(), -1, 0, ENODEV}},
        {"dequeue", {QByteArray(), -1, ENODEV, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto io = OneCamera();
        auto* script = io.get();
        V4l2CaptureBackend backend(std::move(io));
        RecordingSink sink;
        backend.Init(&sink);
        ASSERT_TRUE(backend.OpenDevice("/dev/video0"));
        ASSERT_TRUE(backend.StartPreview());
        script->PushFrame(c.frame);
        ASSERT_TRUE(WaitUntil([&] { return sink.Count(CaptureEvent::DeviceLost) == 1; }, 5000));
        // A separate wait, since the event can be seen before the preview state has changed.
        ASSERT_TRUE(WaitUntil([&] { return !backend.IsPreviewing(); }, 5000));
        backend.CloseDevice();
        EXPECT_EQ(script->OpenFds(), 0);
    }
}

// The service above the Linux back-end: a node lost mid-stream reports not
// ready and the device is forgotten.
TEST(V4l2CaptureBackend, ServiceForgetsALostDevice)
{
    auto io = OneCamera();
    auto* script = io.get();
    CameraCap cap;
    cap.SetBackend(std::make_unique<V4l2CaptureBackend>(std::move(io)));
    cap.Initialize(nullptr);
    ASSERT_EQ(cap.ListCameras(), 1);
    EXPECT_EQ(cap.Cameras()[0].id, "usb-Acme_Cam_123-video-index0");
    QStackedWidget display;
    display.addWidget(new QWidget);
    display.addWidget(new QWidget);
    ASSERT_TRUE(cap.OpenCameraById("usb-Acme_Cam_123-video-index0", &display));
    ASSERT_TRUE(cap.SetResolution());
    // The spy is made after the stream has started, so it holds only signals sent from here on.
    QSignalSpy ready(&cap, &CameraCap::readyForCapture);
    script->PushFrame({QByteArray(), -1, ENODEV, 0});
    // Looks at the latest signal, not the first, and also waits for the service to become
    // inactive, since the calls below depend on both.
    ASSERT_TRUE(WaitUntil([&] { return !ready.isEmpty() && !ready.last()[0].toBool() && !cap.IsActive(); }, 5000));
    EXPECT_FALSE(cap.Capture(false));
    EXPECT_EQ(script->OpenFds(), 0);
    // Stop() still succeeds after the device has gone.
    EXPECT_TRUE(cap.Stop());
}

// On a machine with a camera, what the back-end reads is what v4l2-ctl
// lists. Here no capture node exists, so the test is skipped.
TEST(V4l2CaptureBackend, RealDeviceMatchesV4l2Ctl)
{
    V4l2CaptureBackend backend;
    const auto devices = backend.Devices();
    if (devices.empty())
        GTEST_SKIP() << "no video capture node on this machine";
    RecordingSink sink;
    backend.Init(&sink);
    ASSERT_TRUE(backend.OpenDevice(devices[0].key));
    QProcess ctl;
    ctl.start("v4l2-ctl", {"-d", devices[0].key, "--list-formats-ext"});
    // Also false when the program could not be started, so a machine without v4l2-ctl skips
    // instead of failing.
    if (!ctl.waitForFinished(TestBound(10000)))
        GTEST_SKIP() << "v4l2-ctl not available";
    const QString listing = QString::fromLocal8Bit(ctl.readAllStandardOutput());
    // Checks one direction only: each size the back-end reports must be in the listing, but sizes
    // it leaves out are not noticed.
    for (const CaptureFormat& f : backend.Formats())
        EXPECT_TRUE(listing.contains(QStringLiteral("%1x%2").arg(f.width).arg(f.height))) << f.width << "x" << f.height;
    backend.CloseDevice();
}

} // namespace
