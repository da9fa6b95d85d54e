// The vision capture layer: pixel format names, mode lists, and a device
// running a scripted worker on its own thread.
#include "camera/visiondevice.h"
#include "camera/visionmodelist.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A worker that starts with two modes, sends one frame per mode asked and
// notes what came back.
class VdScriptedWorker : public VisionWorker
{
public:
    // A member rather than a local in start(), because the started signal carries only its address
    // and the receiver reads the list later.
    ModeList modes;
    // Atomic because the worker's thread writes these while the test's thread polls them.
    std::atomic<int> acceptedCount{0};
    std::atomic<void*> lastRef{nullptr};
    // cv::Mat takes rows first, so 4 by 6 matches the QImage of width 6 and height 4.
    cv::Mat luma = cv::Mat(4, 6, CV_8UC1, cv::Scalar(7));

    // Clears the list first so that a second start does not add the same modes again. Sorting puts
    // 1920x1080 ahead of 640x480, although it was added second.
    void start() override
    {
        modes.Clear();
        modes.AddMode(0, QSize(640, 480), "YUYV", 30, false);
        modes.AddMode(1, QSize(1920, 1080), "JPEG", 15, true);
        modes.SortByArea();
        emit started(&modes);
    }
    void stop() override { emit finished(); }
    void startMode(int index) override
    {
        QImage image(6, 4, QImage::Format_Grayscale8);
        image.fill(7);
        // Handed over: the worker writes its next frame elsewhere.
        emit imageReady(index, image, luma.clone(), reinterpret_cast<void*>(quintptr(0x100 + index)));
        // Overwrites the worker's own picture after sending. The first frame must still read 7 at
        // the consumer; without the clone it would share these pixels and could read 99.
        luma.setTo(cv::Scalar(99));
    }
    void accepted(void* ref) override
    {
        // Stored before the count goes up, so a thread that sees the new count also sees the
        // reference belonging to it.
        lastRef = ref;
        ++acceptedCount;
    }
    void requestSettings() override
    {
        VisionCameraSettings s;
        s["Exposure"]["value"] = 12;
        emit cameraSettings(s);
    }
};

} // namespace

TEST(VisionCapture, PixelFormatNamesFollowQtsList)
{
    const struct
    {
        int format;
        const char* name;
    } cases[] = {{0, "Invalid"}, {1, "ARGB32"}, {14, "BGRA5658_Premultiplied"}, {21, "YUYV"}, {30, "JPEG"},
                 {33, "ABGR32"}, {34, "YUV422P"}, {35, "NPixel"}, {36, "none"}, {-1, "none"}, {999, "none"},
                 {1000, "User"}};
    // The names end at 35 and only 1000 follows, so 36, -1 and 999 test the values just outside
    // the list and in the gap.
    for (const auto& c : cases)
        EXPECT_EQ(PixelFormatName(c.format), c.name) << c.format;
}

// Five entries become three modes: indices 0, 2 and 3 share size and format and differ only in
// frame rate. Index 2 has the highest rate, 60, and so becomes the best index.
TEST(VisionCapture, ModesAreKeyedBySizeAndFormatLargestFirst)
{
    ModeList list;
    list.AddMode(0, QSize(640, 480), "YUYV", 30, false);
    list.AddMode(1, QSize(1920, 1080), "JPEG", 15, false);
    list.AddMode(2, QSize(640, 480), "YUYV", 60, true);
    list.AddMode(3, QSize(640, 480), "YUYV", 5, false);
    list.AddMode(4, QSize(640, 480), "JPEG", 30, false);
    list.SortByArea();
    ASSERT_EQ(list.Modes().size(), 3u);
    EXPECT_EQ(list.Modes()[0]->key, "1920x1080 JPEG");
    EXPECT_EQ(list.Modes()[1]->key, "640x480 YUYV");
    // Both 640x480 modes have the same area; the expected order is the one they were added in.
    EXPECT_EQ(list.Modes()[2]->key, "640x480 JPEG");
    const VisionMode* yuyv = list.Find("640x480 YUYV");
    ASSERT_NE(yuyv, nullptr);
    EXPECT_EQ(yuyv->bestIndex, 2);
    EXPECT_EQ(yuyv->highestFrameRate, 60.0f);
    // Rates stay in the order they were added, not sorted.
    EXPECT_EQ(yuyv->frameRates, (QList<float>{30, 60, 5}));
    EXPECT_EQ(yuyv->indexByFrameRate.value(5.0f), 3);
    EXPECT_EQ(list.Current(), yuyv);
    // 30 comes from both indices 0 and 4 but is listed once, at its first place.
    EXPECT_EQ(list.AllFrameRates(), (QList<float>{30, 15, 60, 5}));
}

TEST(VisionCapture, DeviceStartsDeliversByModeAndStops)
{
    auto owned = std::make_unique<VdScriptedWorker>();
    VdScriptedWorker* worker = owned.get();
    VisionDevice device(std::move(owned));

    int startCalls = 0;
    ModeList* got = nullptr;
    device.Start([&](ModeList* m) {
        ++startCalls;
        got = m;
    });
    device.Start([&](ModeList*) { ++startCalls; });  // while starting: kept
    EXPECT_EQ(device.CurrentState(), VisionDevice::Starting);
    // The waiting macro runs this thread's event loop, which the worker's queued signals need in
    // order to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(device.CurrentState(), int(VisionDevice::Running), 5000);
    EXPECT_EQ(startCalls, 2);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Modes()[0]->key, "1920x1080 JPEG");
    device.Start([&](ModeList*) { ++startCalls; });  // running: at once
    EXPECT_EQ(startCalls, 3);

    QList<int> seen;
    // Registered for mode 1 only, so the frame of mode 0 must not reach it.
    device.AddConsumer(1, [&](const QImage& image, const cv::Mat& luma) {
        EXPECT_EQ(image.size(), QSize(6, 4));
        seen << int(luma.at<uchar>(0, 0));
    });
    // Queued so that startMode() runs on the worker's thread, in the order posted: mode 1 sends
    // luma 7, then mode 0 sends 99.
    QMetaObject::invokeMethod(worker, "startMode", Qt::QueuedConnection, Q_ARG(int, 1));
    QMetaObject::invokeMethod(worker, "startMode", Qt::QueuedConnection, Q_ARG(int, 0));
    // Both frames must be given back, including the one without a consumer. The last reference is
    // therefore 0x100, from mode 0, while the consumer has seen only 7.
    QTRY_COMPARE_WITH_TIMEOUT(worker->acceptedCount.load(), 2, 5000);
    EXPECT_EQ(seen, QList<int>{7});
    EXPECT_EQ(worker->lastRef.load(), reinterpret_cast<void*>(quintptr(0x100)));

    VisionCameraSettings settings;
    device.RequestSettings([&](const VisionCameraSettings& s) { settings = s; });
    QTRY_VERIFY_WITH_TIMEOUT(!settings.isEmpty(), 5000);
    EXPECT_EQ(settings["Exposure"]["value"].toInt(), 12);

    bool stopped = false;
    device.Stop([&] { stopped = true; });
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 5000);
    EXPECT_EQ(device.CurrentState(), VisionDevice::Stopped);
    bool again = false;
    // Nothing is left to wait for, so the callback has to run before Stop() returns; the check
    // below does not run the event loop.
    device.Stop([&] { again = true; });  // stopped: at once
    EXPECT_TRUE(again);
}
