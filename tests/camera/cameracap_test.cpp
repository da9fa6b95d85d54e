/*
 * Drives CameraCap without hardware, through a scripted capture back-end on one side and a
 * scripted system camera on the other. A fixture installs the fake, initialises the service and
 * fills the camera list; the test then opens a camera, starts delivery with SetResolution and
 * checks signals, log lines and the fake's own counters. Frames, stills and messages of the
 * back-end come from another thread and reach listeners through the UI thread's event queue, so
 * those checks wait with WaitUntil. System camera signals are emitted by the test itself and
 * checked at once.
 */
#include "camera/cameracap.h"
#include "camera/fakecapturebackend.h"
#include "cameracaptestlog.h"
#include "support/testtime.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

namespace {

// Encodes a one-colour picture in memory, so the fake hands out real compressed bytes of a known
// size. The fake's formats say MJPEG, yet PNG bytes serve: a still made from the 32 x 18 picture
// is logged as 32x18.
QByteArray CamPng(int w, int h, QColor colour = Qt::green)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes through the pointer, so it has to be open for writing before
    // save is called.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a device whose formats differ only in size, so the sizes and their order alone decide
// which format is chosen. With the defaults, 1920 x 1080 is 2,073,600 pixels and fits the live
// limit of 2,304,000, while 3840 x 2160 does not; the live picture uses index 0 and the stills use
// 3840 x 2160.
FakeCaptureBackend::Device FakeDevice(const QString& key, const QString& name, const QString& id,
                                      std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}, {640, 480}})
{
    FakeCaptureBackend::Device d;
    d.info = {key, name, id};
    for (auto [w, h] : sizes)
        d.formats.push_back({w, h, 30.0f, V4L2_PIX_FMT_MJPEG});
    d.controls[kBrightnessControl] = {7, 50, 0, 100, 0, 0, 2};
    // ControlRangesComeFromTheOpenDevice reads these back: 300 as the current value, 3 and 2047 as
    // the ends of the range. Change them together.
    d.controls[kExposureControl] = {9, 300, 3, 2047, 0, 0, 1};
    return d;
}

// A capture service on a fake back-end, initialised as the main window does.
struct CamFixture
{
    CameraCap cap;
    // Borrowed: the service owns the back-end after SetBackend, so this pointer is good only as
    // long as the service keeps it.
    FakeCaptureBackend* fake;
    QStackedWidget display;
    // Owned by display once added to it; this is the page on which the live picture is shown.
    QLabel* label;

    // Without an argument the fixture makes two devices and two pictures. A test that passes its
    // own back-end must fill in the devices, and the pictures where it relies on them, before the
    // call.
    explicit CamFixture(std::unique_ptr<FakeCaptureBackend> backend = nullptr)
    {
        if (!backend) {
            backend = std::make_unique<FakeCaptureBackend>();
            backend->devices = {FakeDevice("k0", "Cam A", "id-a"), FakeDevice("k1", "Cam B", "id-b")};
            backend->pictures = {CamPng(32, 18), CamPng(48, 27, Qt::blue)};
        }
        // Taken before the move below, after which backend is null.
        fake = backend.get();
        cap.SetBackend(std::move(backend));
        SystemCameraProvider none;
        // A name that no fake device has, so a list holding it shows that the system cameras were
        // used; it also keeps cameras of the machine out of the tests.
        none.list = [] { return std::vector<SystemCameraProvider::Entry>{{"System Cam", "/dev/video9"}}; };
        cap.SetSystemCameraProvider(none);
        // The empty page takes index 0 and the label index 1, which is the index the tests expect
        // once a picture page is shown.
        display.addWidget(new QWidget);
        label = new QLabel;
        display.addWidget(label);
        // The back-end, the provider and this choice are in place before Initialize, which starts
        // the back-end. ListCameras comes last and fills Cameras(), whose indexes OpenCamera
        // takes.
        cap.SetUseCaptureLibrary(true);
        cap.Shutdown();
        cap.Initialize(nullptr);
        cap.ListCameras();
    }
};

TEST(CameraCap, InitializeLogsTheBackendStartAndListsItsDevices)
{
    // Made before the fixture, because the back-end is started inside the fixture's constructor.
    CameraTestLog log;
    CamFixture f;
    EXPECT_TRUE(log.Has("CAP_Init: true"));
    ASSERT_EQ(f.cap.Cameras().size(), 2u);
    EXPECT_EQ(f.cap.Cameras()[0].name, "Cam A");
    EXPECT_EQ(f.cap.Cameras()[1].id, "id-b");
}

// Which cameras are listed: the back-end's while it is in use and started,
// else the system cameras.
TEST(CameraCap, ListFallsBackToSystemCamerasOnlyWithoutAWorkingBackend)
{
    // The flags loadable, initWorks and emptyDevices shape the fake, while use is the setting on
    // the service. The names are compared as a whole and in order.
    struct Case
    {
        const char* what;
        bool loadable;
        bool initWorks;
        bool use;
        bool emptyDevices;
        QStringList names;
    };
    // The second row is the subtle one: a back-end that started but found no device gives an empty
    // list. The fallback depends on whether the back-end works, not on whether it has cameras.
    const Case cases[] = {
        {"backend in use", true, true, true, false, {"Cam A", "Cam B"}},
        {"backend present but empty", true, true, true, true, {}},
        {"no capture node", false, true, true, false, {"System Cam"}},
        {"start fails", true, false, true, false, {"System Cam"}},
        {"default capture chosen", true, true, false, false, {"System Cam"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraTestLog log;
        auto backend = std::make_unique<FakeCaptureBackend>();
        backend->devices = {FakeDevice("k0", "Cam A", "id-a"), FakeDevice("k1", "Cam B", "id-b")};
        if (c.emptyDevices)
            backend->devices.clear();
        backend->loadable = c.loadable;
        backend->initWorks = c.initWorks;
        CameraCap cap;
        cap.SetBackend(std::move(backend));
        SystemCameraProvider system;
        system.list = [] { return std::vector<SystemCameraProvider::Entry>{{"System Cam", "/dev/video9"}}; };
        cap.SetSystemCameraProvider(system);
        cap.SetUseCaptureLibrary(c.use);
        cap.Initialize(nullptr);
        cap.ListCameras();
        QStringList names;
        for (const KXCamInfo& info : cap.Cameras())
            names << info.name;
        EXPECT_EQ(names, c.names);
        // A failed load is reported only if the back-end was wanted: "no capture node" has use
        // true and loadable false, so the line is expected, while "default capture chosen" must
        // not log it.
        EXPECT_EQ(log.Has("LoadCameraLibrary() failed"), c.use && !c.loadable);
        // A start result is expected only where the back-end is both wanted and loadable; the row
        // whose start fails must log false before the list falls back.
        if (c.use && c.loadable) {
            EXPECT_TRUE(log.Has(c.initWorks ? "CAP_Init: true" : "CAP_Init: false"));
        }
    }
}

TEST(CameraCap, DeviceLeftOutOfTheListDoesNotShiftTheOthers)
{
    auto backend = std::make_unique<FakeCaptureBackend>();
    // The device without a name is left out, so list index 0 belongs to the back-end's second
    // device. Opening has to go by the stored key; going by position would open k0.
    backend->devices = {FakeDevice("k0", "", "id-nameless"), FakeDevice("k1", "Cam B", "id-b")};
    CamFixture f(std::move(backend));
    ASSERT_EQ(f.cap.Cameras().size(), 1u);
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    EXPECT_EQ(f.fake->openedKey, "k1");
}

TEST(CameraCap, OpenByIdOpensTheFirstMatchAndAnUnknownIdChangesNothing)
{
    auto backend = std::make_unique<FakeCaptureBackend>();
    // Both devices share one id, so only the order of the list can decide between them.
    backend->devices = {FakeDevice("k0", "Cam A", "same"), FakeDevice("k1", "Cam B", "same")};
    CamFixture f(std::move(backend));
    ASSERT_TRUE(f.cap.OpenCameraById("same", &f.display));
    EXPECT_EQ(f.fake->openedKey, "k0");
    // Kept to compare after the failed open below, which must leave the photo size as it was.
    int w = 0, h = 0;
    ASSERT_TRUE(f.cap.GetResolution(w, h));

    EXPECT_FALSE(f.cap.OpenCameraById("not listed", &f.display));
    EXPECT_EQ(f.cap.CurrentId(), "same");
    int w2 = 0, h2 = 0;
    EXPECT_TRUE(f.cap.GetResolution(w2, h2));
    EXPECT_EQ(QSize(w2, h2), QSize(w, h));
    // The unknown id has to be rejected before the back-end is touched: still one open, with the
    // first camera's id and size in force.
    EXPECT_EQ(f.fake->openCount, 1);
}

TEST(CameraCap, OpeningAnotherCameraClosesTheOpenOneFirst)
{
    CamFixture f;
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    // Starts delivery, so that the second open meets a camera that is running.
    ASSERT_TRUE(f.cap.SetResolution());
    ASSERT_TRUE(f.cap.OpenCamera(1, &f.display));
    EXPECT_EQ(f.fake->closeCount, 1);
    EXPECT_EQ(f.fake->openedKey, "k1");
    EXPECT_EQ(f.cap.CurrentId(), "id-b");
    // Opening does not start delivery, and the running state of the first camera does not carry
    // over; the second one needs its own SetResolution.
    EXPECT_FALSE(f.cap.IsActive());
}

// The format rule: the sensor's aspect from the largest format, the live
// picture the largest matching one up to 2,304,000 pixels, the stills the
// largest matching one; the first wins a tie.
TEST(CameraCap, FormatRuleChoosesStreamAndPhotoSizes)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
        int stream;   // index, -1 none
        QSize photo;  // invalid: none
    };
    // In the 4:3 row 2592 x 1944 is the largest, so it sets the aspect and the photo size, but its
    // 5,038,848 pixels are over the live limit. 1280 x 720 has the wrong aspect, and 1600 x 1200
    // beats 640 x 480, giving index 3. The 3840 x 2160 row shows that without a live format there
    // is no photo size either, although one matches.
    const Case cases[] = {
        {"16:9 sensor", {{1920, 1080}, {3840, 2160}, {640, 480}}, 0, QSize(3840, 2160)},
        {"4:3 sensor", {{640, 480}, {1280, 720}, {2592, 1944}, {1600, 1200}}, 3, QSize(2592, 1944)},
        {"all square", {{480, 480}, {1024, 1024}}, -1, QSize()},
        {"tie: first wins", {{1280, 720}, {1280, 720}, {640, 360}}, 0, QSize(1280, 720)},
        {"only too large", {{3840, 2160}}, -1, QSize()},
        {"no formats", {}, -1, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraTestLog log;
        auto backend = std::make_unique<FakeCaptureBackend>();
        backend->devices = {FakeDevice("k0", "Cam", "id", c.sizes)};
        CamFixture f(std::move(backend));
        // The open succeeds even if no format fits; the lack shows in a stream index of -1 and in
        // GetResolution returning false.
        ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
        EXPECT_EQ(f.fake->usedFormat, c.stream);
        int w = 0, h = 0;
        EXPECT_EQ(f.cap.GetResolution(w, h), c.photo.isValid());
        // An invalid QSize is -1 x -1, so the refused rows compare with 0 x 0, the value w and h
        // started from.
        EXPECT_EQ(QSize(w, h), c.photo.isValid() ? c.photo : QSize(0, 0));
        if (c.photo.isValid()) {
            EXPECT_EQ(QSize(f.fake->photoWidth, f.fake->photoHeight), c.photo);
            EXPECT_TRUE(log.Has(QStringLiteral("Photo: %1x%2").arg(c.photo.width()).arg(c.photo.height())));
        }
    }
}

TEST(CameraCap, ControlRangesComeFromTheOpenDevice)
{
    auto backend = std::make_unique<FakeCaptureBackend>();
    auto device = FakeDevice("k0", "Cam", "id");
    // An id of -1 marks the control as absent: its range is refused, while exposure on the same
    // device goes on working.
    device.controls[kBrightnessControl].id = -1;
    backend->devices = {device};
    CamFixture f(std::move(backend));
    int mn = 0, mx = 0, v = 0;
    // Starts as true, so the check for false after GetExposureRange shows that the call wrote it.
    bool manual = true;
    EXPECT_FALSE(f.cap.GetExposureRange(mn, mx, v, manual));  // nothing open
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    EXPECT_FALSE(f.cap.GetBrightnessRange(mn, mx, v, manual));
    ASSERT_TRUE(f.cap.GetExposureRange(mn, mx, v, manual));
    EXPECT_EQ(mn, 3);
    EXPECT_EQ(mx, 2047);
    EXPECT_EQ(v, 300);
    EXPECT_FALSE(manual);

    CameraTestLog log;
    // The second argument asks for manual control. It reaches the back-end as mode 2, and the
    // range read afterwards reports 500 and manual.
    ASSERT_TRUE(f.cap.SetExposure(500, true));
    EXPECT_EQ(f.fake->lastSetControl.value, 500);
    EXPECT_EQ(f.fake->lastSetControl.mode, 2);
    EXPECT_TRUE(log.Has("Set Exposure succeeded - min: 3 max: 2047"));
    ASSERT_TRUE(f.cap.GetExposureRange(mn, mx, v, manual));
    EXPECT_EQ(v, 500);
    EXPECT_TRUE(manual);

    f.fake->setControlWorks = false;
    EXPECT_FALSE(f.cap.SetBrightness(10, true));
}

TEST(CameraCap, MessagesAreLoggedExceptTheNoisyOnes)
{
    CamFixture f;
    CameraTestLog log;
    // From a thread of the back-end's own, as a device reports them.
    std::thread sender([&] {
        f.fake->Inject(CaptureEvent::Message, "enumControls: 17 controls");
        f.fake->Inject(CaptureEvent::Message, "No preview index yet");
        f.fake->Inject(CaptureEvent::Message, "Camera warmed up");
    });
    sender.join();
    // The wanted message is sent last, so once it is in the log the two before it have had their
    // turn. Checking for their absence earlier would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return log.Has("Camera warmed up"); }, 5000));
    EXPECT_FALSE(log.Has("enumControls"));
    EXPECT_FALSE(log.Has("No preview index"));
}

// Live frames and stills come from the fake's own thread; listeners on the
// UI thread receive them there, and the picture reaches the label page.
TEST(CameraCap, DeliveryFromTheBackendThreadReachesUiThreadListeners)
{
    CamFixture f;
    std::vector<std::pair<int, QImage>> images;
    std::vector<bool> readiness;
    // Combined with each delivery by and, so a single call on a wrong thread leaves it false for
    // good.
    bool onUiThread = true;
    // Connected without a receiver object, so the lambda runs in whichever thread emits the
    // signal; that is what gives the thread check its meaning.
    QObject::connect(&f.cap, &CameraCap::processCapturedImage, [&](int id, QImage image) {
        onUiThread = onUiThread && QThread::currentThread() == f.cap.thread();
        images.emplace_back(id, image);
    });
    QObject::connect(&f.cap, &CameraCap::readyForCapture, [&](bool ready) {
        onUiThread = onUiThread && QThread::currentThread() == f.cap.thread();
        readiness.push_back(ready);
    });
    int frames = 0;
    QObject::connect(&f.cap, &CameraCap::liveFrame, [&](QImage) { ++frames; });

    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    ASSERT_TRUE(f.cap.SetResolution());
    EXPECT_TRUE(f.cap.IsActive());
    // Two frames show that delivery goes on after the first. The wait handles events, without
    // which no listener would be called.
    ASSERT_TRUE(WaitUntil([&] { return frames >= 2 && !readiness.empty(); }, 10000));
    EXPECT_EQ(f.display.currentIndex(), 1);
    EXPECT_FALSE(f.label->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(readiness.front());

    // Two requests without a wait between them must give two separate pictures, numbered 1 and 2
    // in the order they arrive.
    ASSERT_TRUE(f.cap.Capture(true));
    ASSERT_TRUE(f.cap.Capture(false));
    ASSERT_TRUE(WaitUntil([&] { return images.size() >= 2; }, 10000));
    EXPECT_EQ(images[0].first, 1);
    EXPECT_EQ(images[1].first, 2);
    EXPECT_FALSE(images[0].second.isNull());
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(f.cap.Stop());
    EXPECT_FALSE(f.cap.IsActive());
}

// A UI thread slower than the camera: the frames that arrive while it is
// busy leave one notice between them, so a still asked for meanwhile is not
// queued behind a growing pile of frames.
TEST(CameraCap, FramesWhileTheUiThreadIsBusyLeaveOneNoticeAndAStillGetsThrough)
{
    CamFixture f;
    // One millisecond between frames lets the 50 frames below pile up quickly.
    f.fake->frameIntervalMs = 1;
    int frames = 0;
    QObject::connect(&f.cap, &CameraCap::liveFrame, [&](QImage) { ++frames; });
    std::vector<int> stills;
    QObject::connect(&f.cap, &CameraCap::processCapturedImage, [&](int id, QImage) { stills.push_back(id); });
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    ASSERT_TRUE(f.cap.SetResolution());
    // Delivery must be under way before the busy stretch begins, or the count below would include
    // the start-up.
    ASSERT_TRUE(WaitUntil([&] { return frames >= 1; }, 10000));

    // Busy: no events are handled while the back-end delivers frames.
    const int before = f.fake->FramesDelivered();
    QElapsedTimer busy;
    busy.start();
    // Spinning without handling events is what makes the UI thread busy. The 20 second limit only
    // prevents a hang; the check after the loop turns a timeout into a failure.
    while (f.fake->FramesDelivered() < before + 50 && busy.elapsed() < 20000)
        QThread::yieldCurrentThread();
    ASSERT_GE(f.fake->FramesDelivered(), before + 50);
    // The listener runs on this thread, so frames cannot change while the loop spins; the
    // difference below counts only what the posted events deliver.
    const int shown = frames;
    // Frames that arrive while the queue is being handled may add a notice
    // or two; without the limit there would be one a frame.
    QCoreApplication::sendPostedEvents(&f.cap);
    // At least 50 frames came in, so one notice must be waiting, and the upper bound of 3 is far
    // below one for each frame.
    EXPECT_GE(frames - shown, 1);
    EXPECT_LE(frames - shown, 3);

    // A still asked for now is handled among the next few notices.
    ASSERT_TRUE(f.cap.Capture(false));
    ASSERT_TRUE(WaitUntil([&] { return !stills.empty(); }, 10000));
    EXPECT_TRUE(f.cap.Stop());
}

// A camera whose every frame is refused: the log says so once, not at the
// camera's frame rate.
TEST(CameraCap, RefusedFramesAreLoggedOnceNotEachFrame)
{
    auto backend = std::make_unique<FakeCaptureBackend>();
    backend->devices = {FakeDevice("k0", "Cam A", "id-a")};
    // Begins as a JPEG does, but the text after it is no picture, so decoding fails for every
    // frame.
    backend->pictures = {QByteArrayLiteral("\xff\xd8\xff\xe0 not a picture")};
    backend->frameIntervalMs = 5;
    CamFixture f(std::move(backend));
    CameraTestLog log;
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    ASSERT_TRUE(f.cap.SetResolution());
    // The problem text appears with the first refusal, so the frames counted from here on are
    // repeats that must stay out of the log.
    ASSERT_TRUE(WaitUntil([&] { return !f.cap.Problem().isEmpty(); }, 10000));
    // Many more frames, each one taken by the UI thread.
    const int before = f.fake->FramesDelivered();
    ASSERT_TRUE(WaitUntil([&] { return f.fake->FramesDelivered() >= before + 40; }, 20000));
    // Handles a notice that may still be queued, so that a second log line would be there to be
    // counted.
    QCoreApplication::sendPostedEvents(&f.cap);
    EXPECT_EQ(log.Lines().filter("Camera frame dropped").size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(f.cap.Problem().startsWith("The camera's pictures were refused: ")) << f.cap.Problem().toStdString();
    EXPECT_TRUE(f.cap.Stop());
}

// A photo that cannot be decoded still uses up its number: the broken one is delivered as 1 with a
// null image, the good one as 2, and the next is 3.
TEST(CameraCap, UndecodablePhotoIsDeliveredNullAndTheIdAdvances)
{
    CamFixture f;
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    CameraTestLog log;
    std::vector<std::pair<int, bool>> got;
    QObject::connect(&f.cap, &CameraCap::processCapturedImage, [&](int id, QImage image) { got.emplace_back(id, image.isNull()); });
    CaptureFrame garbage;
    garbage.pixelFormat = V4L2_PIX_FMT_MJPEG;
    garbage.data = QByteArrayLiteral("\xff\xd8\xff\xe0 not a picture");
    // The join ensures that the broken photo is handed over before Capture asks for a good one,
    // which fixes the order of the two results.
    std::thread([&] { f.fake->InjectPhoto(garbage); }).join();
    ASSERT_TRUE(f.cap.Capture(true));
    ASSERT_TRUE(WaitUntil([&] { return got.size() >= 2; }, 10000));
    EXPECT_EQ(got[0], std::make_pair(1, true));
    EXPECT_EQ(got[1], std::make_pair(2, false));
    EXPECT_EQ(f.cap.NextImageId(), 3);
    EXPECT_TRUE(log.Has("Failed to load image sample from sample buffer"));
    EXPECT_TRUE(log.Has("Cap: 32x18"));
}

TEST(CameraCap, LostDeviceIsForgottenAndReportsNotReady)
{
    CamFixture f;
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    ASSERT_TRUE(f.cap.SetResolution());
    std::vector<bool> readiness;
    QObject::connect(&f.cap, &CameraCap::readyForCapture, [&](bool ready) { readiness.push_back(ready); });
    std::thread([&] { f.fake->Inject(CaptureEvent::DeviceLost); }).join();
    // Looks at the last value, not the first, because a ready signal from the start of delivery
    // may still arrive ahead of the loss.
    ASSERT_TRUE(WaitUntil([&] { return !readiness.empty() && !readiness.back(); }, 5000));
    EXPECT_FALSE(f.cap.IsActive());
    EXPECT_FALSE(f.cap.Capture(false));
    int mn, mx, v;
    bool manual;
    EXPECT_FALSE(f.cap.GetBrightnessRange(mn, mx, v, manual));
    // With the device gone, Stop behaves as it does when nothing is open and returns true.
    EXPECT_TRUE(f.cap.Stop());
}

TEST(CameraCap, StopWithNothingOpenReturnsTrueAndChangesNothing)
{
    CamFixture f;
    EXPECT_TRUE(f.cap.Stop());
    // Stop must not pass a close on to the back-end when no camera is open.
    EXPECT_EQ(f.fake->closeCount, 0);
    int w = 0, h = 0;
    EXPECT_TRUE(f.cap.GetResolution(w, h));  // 400 x 300 until a camera opens
    EXPECT_EQ(QSize(w, h), QSize(400, 300));
    EXPECT_FALSE(f.cap.IsActive());
}

TEST(CameraCap, WakeFromSleepRestartsTheLivePicture)
{
    CamFixture f;
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    ASSERT_TRUE(f.cap.SetResolution());
    // The resume message leaves the picture stopped at first and the restart follows later, so the
    // wait below has to handle events. The test does not open the camera again itself.
    f.cap.HandlePowerMessage(CameraCap::kPowerResume, 0);
    EXPECT_FALSE(f.cap.IsActive());
    ASSERT_TRUE(WaitUntil([&] { return f.cap.IsActive(); }, 5000));
}

// ---- system cameras through the thin adapter ---------------------------

class ScriptedSystemCamera : public SystemCamera
{
public:
    QList<QSize> resolutions;
    QSize encoding;
    bool isLoaded = false;
    bool started = false;
    int captures = 0;

    bool IsLoaded() const override { return isLoaded; }
    bool IsActive() const override { return started; }
    // Empty until the camera is loaded, so a service that reads the list too early finds no size
    // to choose.
    QList<QSize> SupportedResolutions() const override { return isLoaded ? resolutions : QList<QSize>(); }
    QSize EncodingResolution() const override { return encoding; }
    // Stored as given, so a test reads the service's choice from encoding.
    void SetEncodingResolution(const QSize& size) override { encoding = size; }
    void SetViewfinder(QWidget*) override {}
    // Starting does not load the camera; the test decides when that happens, and so can put the
    // loaded signal after the start.
    void Start() override { started = true; }
    // Hands out numbers from 1 but emits nothing; the test sends the matching imageCaptured signal
    // itself.
    int Capture() override { return ++captures; }
    void BecomeLoaded()
    {
        // Set before the signal, because the service reads the resolutions while handling it and
        // would otherwise get an empty list.
        isLoaded = true;
        emit loaded();
    }
};

struct SystemFixture
{
    CameraCap cap;
    // Null until the service opens a camera through the provider; the service owns the object.
    ScriptedSystemCamera* camera = nullptr;
    QStackedWidget display;

    // The encoding size is what the camera reports as its default before the service chooses one.
    explicit SystemFixture(QList<QSize> resolutions, QSize encoding)
    {
        SystemCameraProvider provider;
        provider.list = [] { return std::vector<SystemCameraProvider::Entry>{{"Sys", "/dev/video0"}}; };
        provider.open = [this, resolutions, encoding](const QByteArray&) {
            auto c = std::make_unique<ScriptedSystemCamera>();
            c->resolutions = resolutions;
            c->encoding = encoding;
            // The plain pointer is kept before ownership leaves with the return value, so the test
            // can go on scripting the camera.
            camera = c.get();
            return std::unique_ptr<SystemCamera>(std::move(c));
        };
        cap.SetSystemCameraProvider(provider);
        cap.SetUseCaptureLibrary(false);
        cap.Initialize(nullptr);
        cap.ListCameras();
        display.addWidget(new QWidget);
        display.addWidget(new QLabel);
    }
};

TEST(CameraCap, SystemCameraTakesTheLargestStillResolutionOnceLoaded)
{
    CameraTestLog log;
    SystemFixture f({{1280, 720}, {1920, 1080}}, QSize(1280, 720));
    ASSERT_TRUE(f.cap.OpenCameraById("/dev/video0", &f.display));
    int w = 0, h = 0;
    EXPECT_FALSE(f.cap.GetResolution(w, h));  // before delivery starts
    ASSERT_TRUE(f.cap.SetResolution());
    EXPECT_FALSE(log.Has("res:"));  // not loaded yet: no list to read
    // The camera loads only after SetResolution, so the choice has to be made on this signal. The
    // default of 1280 x 720 gives way to 1920 x 1080, the largest size offered.
    f.camera->BecomeLoaded();
    EXPECT_EQ(f.camera->encoding, QSize(1920, 1080));
    ASSERT_TRUE(f.cap.GetResolution(w, h));
    EXPECT_EQ(QSize(w, h), QSize(1920, 1080));
    EXPECT_TRUE(log.Has("res: 1280 x 720"));
    EXPECT_TRUE(log.Has("res: 1920 x 1080"));
    EXPECT_TRUE(log.Has("default: 1280 x 720"));
    EXPECT_TRUE(log.Has("Setting res: 1920 x 1080"));
}

TEST(CameraCap, SystemCameraWithoutStillResolutionsKeepsQtsOne)
{
    struct Case
    {
        QSize encoding;
        bool known;
    };
    // With no still sizes to choose from, the camera's own encoding size counts: 800 x 600 is
    // reported, while an invalid size makes GetResolution return false.
    for (const Case& c : {Case{QSize(800, 600), true}, Case{QSize(), false}}) {
        SystemFixture f({}, c.encoding);
        f.camera = nullptr;
        ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
        // Set without the loaded signal, so SetResolution itself must notice that the camera is
        // ready.
        f.camera->isLoaded = true;
        ASSERT_TRUE(f.cap.SetResolution());
        int w = 0, h = 0;
        EXPECT_EQ(f.cap.GetResolution(w, h), c.known);
    }
}

TEST(CameraCap, SystemCameraStillsAndErrorsAreReEmitted)
{
    SystemFixture f({{640, 480}}, QSize(640, 480));
    ASSERT_TRUE(f.cap.OpenCamera(0, &f.display));
    f.camera->isLoaded = true;
    ASSERT_TRUE(f.cap.SetResolution());
    QSignalSpy images(&f.cap, &CameraCap::processCapturedImage);
    QSignalSpy errors(&f.cap, &CameraCap::displayCaptureError);
    QSignalSpy saved(&f.cap, &CameraCap::imageSaved);
    ASSERT_TRUE(f.cap.Capture(false));
    // Uses the number that Capture returned, here 1, as a real camera would when its picture is
    // ready.
    emit f.camera->imageCaptured(f.camera->captures, QImage(4, 3, QImage::Format_RGB32));
    QTemporaryDir dir;
    const QString file = dir.filePath("capture_1.jpg");
    // Creates an empty file, so that the later check shows a real removal.
    QFile(file).open(QIODevice::WriteOnly);
    emit f.camera->imageSaved(1, file);
    emit f.camera->error(1, QCameraImageCapture::ResourceError, "camera gone");
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0][0].toInt(), 1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_FALSE(QFile::exists(file));  // stills are not left behind
    ASSERT_EQ(errors.size(), 1);
    // The message text is the first argument of the service's signal, although the camera's signal
    // puts the number and error code before it.
    EXPECT_EQ(errors[0][0].toString(), "camera gone");
}

// ---- network identifiers: dispatched only -------------------------------

TEST(CameraCap, NetworkIdentifiersAreDispatchedByTheirPrefix)
{
    CamFixture f;
    // The camera's HTTP port is one that nothing listens on: the open asks
    // for the configuration and goes on without it.
    CameraNetConfig config = f.cap.NetConfig();
    {
        QTcpServer closed;
        // Port 0 lets the system pick a free port. The server closes at the end of this block,
        // which leaves a port number with no listener.
        closed.listen(QHostAddress::LocalHost, 0);
        config.cameraPort = closed.serverPort();
    }
    f.cap.SetNetConfig(config);
    // Network cameras join the list through discovery; the test puts them
    // in as discovery will.
    auto& list = const_cast<std::vector<KXCamInfo>&>(f.cap.Cameras());
    // Key and id both carry the prefix by which OpenCameraById chooses the kind of camera.
    list.push_back({"KX IP Camera @ 127.0.0.1", "KXUDP:127.0.0.1", "KXUDP:127.0.0.1"});
    list.push_back({"WeCreat Camera", "KXHTTP: WeCreat Camera", "KXHTTP: WeCreat Camera"});
    QSignalSpy ready(&f.cap, &CameraCap::readyForCapture);
    CameraTestLog log;

    ASSERT_TRUE(f.cap.OpenCameraById("KXUDP:127.0.0.1", &f.display));
    EXPECT_TRUE(log.Has("Select KXUDP Camera"));
    // The signal is expected during the open call itself, so there is no wait.
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(f.display.currentIndex(), 1);
    EXPECT_EQ(f.fake->openCount, 0);

    ASSERT_TRUE(f.cap.OpenCameraById("KXHTTP: WeCreat Camera", &f.display));
    EXPECT_TRUE(log.Has("Select KXHTTP Camera"));
    int w = 0, h = 0;
    ASSERT_TRUE(f.cap.GetResolution(w, h));
    // A fixed size, known before any picture has come from the camera.
    EXPECT_EQ(QSize(w, h), QSize(4032, 3024));
    EXPECT_FALSE(f.cap.Capture(false));  // no photo yet: nothing pending
    // Active straight after the open, without SetResolution, unlike a device of the capture
    // back-end.
    EXPECT_TRUE(f.cap.IsActive());
    EXPECT_TRUE(f.cap.Stop());
    EXPECT_EQ(f.fake->openCount, 0);
}

} // namespace
