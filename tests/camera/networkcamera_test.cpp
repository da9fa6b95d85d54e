// Network cameras: announcements, the configuration, the live picture and
// stills over HTTP from a camera on 127.0.0.1, with its misbehaviour.
#include "camera/cameracap.h"
#include "camera/networkcamerareplies.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"

#include "cameracaptestlog.h"
#include "netcamerapeer.h"

#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QUdpSocket>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives an empty array, which then shows up as a failed check in the
// test using it.
QByteArray NcFile(const char* name)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/netcam/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A free UDP port on the loopback for announcements of this test alone.
quint16 NcFreeUdpPort()
{
    // Binding to port 0 makes the system pick a free port. The probe is closed on return, which
    // leaves the port for the capture service to bind.
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// Builds a configuration with one stream for each value. "640x480@15" alone gives
// {"Stream":{"s0":{"resolution":{"value":"640x480@15","other":1}}}}; an empty list gives an empty
// Stream object.
QByteArray NcConfig(std::initializer_list<const char*> values)
{
    QByteArray streams;
    int i = 0;
    for (const char* v : values) {
        if (i)
            streams += ",";
        streams += "\"s" + QByteArray::number(i++) + "\":{\"resolution\":{\"value\":\"" + v + "\",\"other\":1}}";
    }
    return "{\"Stream\":{" + streams + "}}";
}

// A capture service whose network cameras are on the loopback.
struct NcFixture
{
    AppState state;
    DeviceProfile device;
    NetCameraPeer peer;
    // Declared after peer and so destroyed before it. The destructor's Shutdown() runs earlier
    // still, while display and label exist.
    CameraCap cap;
    QStackedWidget display;
    // Owned by display once added to it.
    QLabel* label;

    explicit NcFixture(int configTimeoutMs = 5000)
    {
        state.deviceProfile = &device;
        CameraNetConfig config;
        // Each fixture listens on a port of its own, so announcements meant for another one, or
        // from real cameras, don't reach it.
        config.discoveryPort = NcFreeUdpPort();
        config.cameraPort = peer.Port();
        config.configTimeoutMs = configTimeoutMs;
        config.pictureTimeoutMs = 3000;
        cap.SetNetConfig(config);
        // With the capture library off and an empty system list, Cameras() holds only what the
        // network side adds.
        cap.SetUseCaptureLibrary(false);
        SystemCameraProvider none;
        none.list = [] { return std::vector<SystemCameraProvider::Entry>{}; };
        cap.SetSystemCameraProvider(none);
        // A placeholder at index 0, which puts the label at index 1. The switch to index 1 shows
        // that live pictures are on display.
        display.addWidget(new QWidget);
        label = new QLabel;
        display.addWidget(label);
        // Ports, time limits and the provider are all set before this call.
        cap.Initialize(nullptr);
    }
    ~NcFixture() { cap.Shutdown(); }

    // The camera is known by the address its datagram comes from, so binding the sender to another
    // 127.0.0.x address plays another camera.
    void Announce(const QByteArray& bytes, const QHostAddress& from = QHostAddress::LocalHost)
    {
        QUdpSocket sender;
        ASSERT_TRUE(sender.bind(from, 0));
        sender.writeDatagram(bytes, QHostAddress::LocalHost, cap.NetConfig().discoveryPort);
    }
    bool OpenLoopbackCamera()
    {
        // Puts the camera into the service's own list directly, so a test can open it without
        // announcing it and waiting for a poll.
        const_cast<std::vector<KXCamInfo>&>(cap.Cameras()).push_back(
            {"KX IP Camera @ 127.0.0.1", "KXUDP:127.0.0.1", "KXUDP:127.0.0.1"});
        return cap.OpenCameraById(QStringLiteral("KXUDP:127.0.0.1"), &display);
    }
    QSize Resolution() const
    {
        // Started at -1 so that values left untouched can't pass for the 0 x 0 of a bad
        // configuration.
        int w = -1, h = -1;
        cap.GetResolution(w, h);
        return QSize(w, h);
    }
};

} // namespace

TEST(NetworkCameraReplies, ConfigurationGivesTheLargestWellFormedStream)
{
    // The first two cases hold the same streams in both orders, so the largest must win and not
    // the first. A malformed stream is passed over without spoiling the rest: "1920x1080x3@30"
    // next to "800x600@5" gives 800 x 600.
    const struct
    {
        QByteArray body;
        QSize size;
    } cases[] = {
        {NcConfig({"1920x1080@30", "640x480@15"}), {1920, 1080}},
        {NcConfig({"640x480@15", "1920x1080@30"}), {1920, 1080}},
        {NcConfig({"1920x1080"}), {0, 0}},        // no "@": counts as empty
        {NcConfig({"1920x1080x3@30"}), {0, 0}},   // three parts
        {NcConfig({"1920x1080x3@30", "800x600@5"}), {800, 600}},
        {NcConfig({"abcx480@1"}), {0, 480}},       // not a number reads 0
        {"{\"Other\":{}}", {0, 0}},
        {"{\"Stream\":[1,2]}", {0, 0}},
        {"{\"Stream\":{\"a\":{\"resolution\":{}}}}", {0, 0}},
        {"{\"Stream\":{\"a\":{\"resolution\":{\"value\":1920}}}}", {0, 0}},
        {"{\"Stream\":{\"a\":7}}", {0, 0}},
        {"not json", {0, 0}},
        {"", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(NetworkCameraReplies::ParseConfig(c.body), c.size);
    }
}

TEST(NetworkCameraReplies, PicturesAreMeasuredBeforeTheyAreDecoded)
{
    QString error;
    const QImage still = NetworkCameraReplies::DecodePicture(NcFile("gradient640.jpg"), 64'000'000, &error);
    EXPECT_EQ(still.size(), QSize(640, 480));
    // The limit counts pixels: 640 x 480 is 307200, and one less must already refuse the picture.
    EXPECT_TRUE(NetworkCameraReplies::DecodePicture(NcFile("gradient640.jpg"), 640 * 480 - 1, &error).isNull());
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();

    // A PNG header claiming 10000 x 10000 pixels, without pixel data.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    quint32 side = qToBigEndian<quint32>(10000);
    ihdr.append(reinterpret_cast<const char*>(&side), 4).append(reinterpret_cast<const char*>(&side), 4);
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace 0. The length is
    // given because the bytes contain zeros, which would end a plain string.
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    // The chunk checksum, CRC-32 over type and data. It has to be right, or a reader could turn
    // the header down for its checksum before looking at the size.
    quint32 crc = 0xffffffffu;
    for (char ch : ihdr) {
        crc ^= quint8(ch);
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = qToBigEndian<quint32>(~crc);
    // The length counts the data alone, without the type: 4 + 4 + 5 = 13.
    quint32 length = qToBigEndian<quint32>(13);
    png.append(reinterpret_cast<const char*>(&length), 4).append(ihdr).append(reinterpret_cast<const char*>(&crc), 4);
    error.clear();
    EXPECT_TRUE(NetworkCameraReplies::DecodePicture(png, 64'000'000, &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_TRUE(NetworkCameraReplies::DecodePicture("not a picture at all", 64'000'000, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(NetworkCameraReplies::DecodePicture(QByteArray(), 64'000'000, &error).isNull());
}

TEST(NetworkCamera, AnnouncementsListEachSenderOnceAndTheListIsCapped)
{
    NcFixture f;
    // Four datagrams from one address, empty, short, repeated and very large, must come to a
    // single entry.
    f.Announce(QByteArray());
    f.Announce("KX");
    f.Announce("KX again");
    f.Announce(QByteArray(65000, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(f.cap.DiscoveredCameras().size(), 1, 5000);
    // Runs one more poll by hand; with nothing new waiting, the list must stay as it is.
    f.cap.slot_udp_timer();
    EXPECT_EQ(f.cap.DiscoveredCameras(), QStringList{"KXUDP:127.0.0.1"});
    // Discovered cameras appear in Cameras() once the list is built again; the name is made from
    // the sender's address.
    f.cap.ListCameras();
    ASSERT_FALSE(f.cap.Cameras().empty());
    EXPECT_EQ(f.cap.Cameras()[0].name, "KX IP Camera @ 127.0.0.1");
    EXPECT_EQ(f.cap.Cameras()[0].id, "KXUDP:127.0.0.1");

    // Any host may announce itself: the list stops at 32.
    for (int i = 2; i <= 40; ++i)
        f.Announce("KX", QHostAddress(QStringLiteral("127.0.0.%1").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(f.cap.DiscoveredCameras().size(), 32, 5000);
    // Long enough for a further poll, which must not push the list past its limit.
    QTest::qWait(600);
    EXPECT_EQ(f.cap.DiscoveredCameras().size(), 32);
}

TEST(NetworkCamera, EmptyAnnouncementAddsNothing)
{
    // Unlike in the test above, the empty datagram comes alone here, so nothing else could have
    // added the sender.
    NcFixture f;
    f.Announce(QByteArray());
    // Two polls pass without a camera.
    QTest::qWait(1100);
    EXPECT_TRUE(f.cap.DiscoveredCameras().isEmpty());
}

TEST(NetworkCamera, FixedAddressCameraIsListedOnceWhenTheMachineHoldsItsClientAddress)
{
    NcFixture f;
    f.cap.ListCameras();
    // With the default settings this machine isn't expected to hold the client address, so the
    // camera must be absent.
    for (const KXCamInfo& info : f.cap.Cameras())
        EXPECT_NE(info.id, "KXHTTP: WeCreat Camera");
    CameraNetConfig config = f.cap.NetConfig();
    // Every machine holds the loopback address, which makes the condition true anywhere.
    config.fixedClientAddress = QStringLiteral("127.0.0.1");
    f.cap.SetNetConfig(config);
    // Called twice on purpose: listing must rebuild the entries, not add the camera a second time.
    f.cap.ListCameras();
    f.cap.ListCameras();
    int listed = 0;
    for (const KXCamInfo& info : f.cap.Cameras())
        if (info.id == "KXHTTP: WeCreat Camera" && info.name == "WeCreat Camera")
            ++listed;
    EXPECT_EQ(listed, 1);
}

TEST(NetworkCamera, OpeningReadsTheConfigurationAndBadOnesOpenAtZero)
{
    struct Case
    {
        const char* what;
        NetCameraPeer::Answer answer;
        QSize size;
    };
    NetCameraPeer::Answer good;
    good.body = NcConfig({"1920x1080@30", "640x480@15"});
    NetCameraPeer::Answer missing;
    missing.status = 404;
    NetCameraPeer::Answer garbage;
    garbage.body = "<html>no</html>";
    NetCameraPeer::Answer wrongTypes;
    wrongTypes.body = "{\"Stream\":{\"a\":{\"resolution\":{\"value\":[1,2]}}}}";
    NetCameraPeer::Answer cut;
    cut.body = NcConfig({"1920x1080@30"});
    cut.cutShort = true;
    NetCameraPeer::Answer huge;
    // Well-formed JSON, but the padding of 102400 bytes takes it over the 64 KiB limit (65536).
    huge.body = "{\"Stream\":{},\"pad\":\"" + QByteArray(100 * 1024, 'p') + "\"}";
    const Case cases[] = {
        {"good", good, {1920, 1080}},  {"404", missing, {0, 0}},   {"not json", garbage, {0, 0}},
        {"wrong types", wrongTypes, {0, 0}}, {"cut short", cut, {0, 0}}, {"over 64 KiB", huge, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NcFixture f;
        f.peer.Set("/config", c.answer);
        // Made before opening, because the signal is already counted right after the open call
        // returns.
        QSignalSpy ready(&f.cap, &CameraCap::readyForCapture);
        ASSERT_TRUE(f.OpenLoopbackCamera());
        EXPECT_EQ(f.Resolution(), c.size);
        // One request for each opening: a bad reply isn't asked for again.
        EXPECT_EQ(f.peer.Count("/config"), 1);
        ASSERT_EQ(ready.size(), 1);
        // Even without a usable size the camera opens and reports itself ready.
        EXPECT_TRUE(ready.at(0).at(0).toBool());
    }
}

TEST(NetworkCamera, SilentConfigurationEndsAtItsTimeLimit)
{
    // Cuts the configuration limit to 400 ms. The bound of 4000 below leaves room for a slow
    // machine yet stays under the fixture's usual 5000, so a limit that was ignored would be
    // noticed.
    NcFixture f(400);
    NetCameraPeer::Answer silent;
    silent.silent = true;
    f.peer.Set("/config", silent);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(f.OpenLoopbackCamera());
    EXPECT_EQ(f.Resolution(), QSize(0, 0));
    EXPECT_LT(took.elapsed(), 4000);
}

TEST(NetworkCamera, LivePictureStartsAfter250MsAndFollowsEachReply)
{
    NcFixture f;
    NetCameraPeer::Answer thumb;
    thumb.body = NcFile("thumb160.jpg");
    f.peer.Set("/streamJpg/2", thumb);
    ASSERT_TRUE(f.OpenLoopbackCamera());
    QSignalSpy frames(&f.cap, &CameraCap::liveFrame);
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(f.cap.SetResolution());
    EXPECT_TRUE(f.cap.IsActive());
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.Count("/streamJpg/2") >= 1, 5000);
    // 10 ms less than the 250 ms start delay, since timers may fire slightly early.
    EXPECT_GE(since.elapsed(), 240);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 1, 5000);
    since.restart();
    // The next request comes only after a pause following the shown picture; one sent straight
    // away would fail the 190 ms check.
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.Count("/streamJpg/2") >= 2, 5000);
    EXPECT_GE(since.elapsed(), 190);
    EXPECT_EQ(f.display.currentIndex(), 1);
    EXPECT_EQ(f.label->pixmap(Qt::ReturnByValue).size(), QSize(160, 120));

    // A failed picture shows nothing new and the loop goes on.
    NetCameraPeer::Answer missing;
    missing.status = 404;
    f.peer.Set("/streamJpg/2", missing);
    const int asked = f.peer.Count("/streamJpg/2");
    // Two more requests show that the loop outlives a failed reply; a single one might have been
    // under way already.
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.Count("/streamJpg/2") >= asked + 2, 5000);
}

TEST(NetworkCamera, LateLivePictureAfterStopShowsNothingAndStartsNothing)
{
    NcFixture f;
    NetCameraPeer::Answer thumb;
    thumb.body = NcFile("thumb160.jpg");
    thumb.held = true;
    f.peer.Set("/streamJpg/2", thumb);
    ASSERT_TRUE(f.OpenLoopbackCamera());
    ASSERT_TRUE(f.cap.SetResolution());
    // The request must have reached the peer before Stop(), so that a reply is really outstanding
    // when the picture is stopped.
    QTRY_COMPARE_WITH_TIMEOUT(f.peer.Count("/streamJpg/2"), 1, 5000);
    QSignalSpy frames(&f.cap, &CameraCap::liveFrame);
    f.cap.Stop();
    f.peer.Release();
    // Longer than the start delay and the pause between pictures together, so a loop set going
    // again by the late reply would show up as a second request.
    QTest::qWait(700);
    EXPECT_EQ(frames.size(), 0);
    EXPECT_EQ(f.peer.Count("/streamJpg/2"), 1);
    EXPECT_FALSE(f.cap.IsActive());
}

TEST(NetworkCamera, StillImageIsDeliveredWithTheNextId)
{
    NcFixture f;
    NetCameraPeer::Answer still;
    still.body = NcFile("gradient640.jpg");
    f.peer.Set("/streamJpg/0", still);
    ASSERT_TRUE(f.OpenLoopbackCamera());
    QSignalSpy images(&f.cap, &CameraCap::processCapturedImage);
    QSignalSpy ready(&f.cap, &CameraCap::readyForCapture);
    QSignalSpy errors(&f.cap, &CameraCap::displayCaptureError);
    // Read before the capture, as this is the id the coming picture must carry; afterwards the
    // next one is a single step higher.
    const int id = f.cap.NextImageId();
    ASSERT_TRUE(f.cap.Capture(false));
    ASSERT_GE(ready.size(), 1);
    // Ready turns false while the still is under way and true again with its delivery, which keeps
    // a second capture from starting in between.
    EXPECT_FALSE(ready.at(0).at(0).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(images.size(), 1, 5000);
    EXPECT_EQ(images.at(0).at(0).toInt(), id);
    EXPECT_EQ(images.at(0).at(1).value<QImage>().size(), QSize(640, 480));
    EXPECT_TRUE(ready.last().at(0).toBool());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(f.cap.NextImageId(), id + 1);
}

TEST(NetworkCamera, FailedStillsReportAnErrorAndDeliverNoPicture)
{
    struct Case
    {
        const char* what;
        NetCameraPeer::Answer answer;
    };
    NetCameraPeer::Answer missing;
    missing.status = 404;
    NetCameraPeer::Answer broken;
    // The first 200 bytes of a real picture, sent as a complete reply: the transfer succeeds and
    // only the decoding fails.
    broken.body = NcFile("gradient640.jpg").left(200);
    NetCameraPeer::Answer cut;
    cut.body = NcFile("gradient640.jpg");
    cut.cutShort = true;
    NetCameraPeer::Answer oversized;
    // 300 KiB against the limit of 200 KiB set below.
    oversized.body = QByteArray(300 * 1024, 'j');
    NetCameraPeer::Answer silent;
    silent.silent = true;
    const Case cases[] = {{"404", missing}, {"undecodable", broken}, {"cut short", cut},
                          {"oversized", oversized}, {"no answer", silent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NcFixture f;
        CameraNetConfig config = f.cap.NetConfig();
        config.maxPictureBytes = 200 * 1024;
        // Only the silent case has to wait this out; the others fail as soon as their reply
        // arrives.
        config.pictureTimeoutMs = 500;
        f.cap.SetNetConfig(config);
        f.peer.Set("/streamJpg/0", c.answer);
        ASSERT_TRUE(f.OpenLoopbackCamera());
        QSignalSpy images(&f.cap, &CameraCap::processCapturedImage);
        QSignalSpy errors(&f.cap, &CameraCap::displayCaptureError);
        QSignalSpy ready(&f.cap, &CameraCap::readyForCapture);
        ASSERT_TRUE(f.cap.Capture(false));
        // Each failure must give an error with some text and make the camera ready again, so that
        // another try is possible.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        EXPECT_FALSE(errors.at(0).at(0).toString().isEmpty());
        EXPECT_TRUE(ready.last().at(0).toBool());
        EXPECT_TRUE(images.isEmpty());
    }
}

TEST(NetworkCamera, StillBegunBeforeStopIsNotHandedToTheNextListener)
{
    NcFixture f;
    NetCameraPeer::Answer still;
    still.body = NcFile("gradient640.jpg");
    still.held = true;
    f.peer.Set("/streamJpg/0", still);
    ASSERT_TRUE(f.OpenLoopbackCamera());
    ASSERT_TRUE(f.cap.Capture(false));
    QTRY_COMPARE_WITH_TIMEOUT(f.peer.Count("/streamJpg/0"), 1, 5000);
    f.cap.Stop();
    // These spies stand for the next listener: made after Stop(), they see only what the released
    // reply might still set off.
    QSignalSpy images(&f.cap, &CameraCap::processCapturedImage);
    QSignalSpy errors(&f.cap, &CameraCap::displayCaptureError);
    f.peer.Release();
    QTest::qWait(500);
    EXPECT_TRUE(images.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST(NetworkCamera, PicturesThatAreAllRefusedAreReportedOnceAndAGoodOneClearsIt)
{
    // The picture readers are loaded here, before the camera's threads
    // start: LeakSanitizer's exit scan crashes on the thread-local blocks of
    // a plugin first loaded by a thread that has ended since.
    ASSERT_FALSE(QImage::fromData(NcFile("thumb160.jpg")).isNull());
    NcFixture f;
    NetCameraPeer::Answer bad;
    // Starts with the marker bytes of a JPEG file but holds no picture behind them, so the reply
    // arrives whole and is refused on decoding.
    bad.body = "\xff\xd8\xff\xe0 this is no picture";
    f.peer.Set("/streamJpg/2", bad);
    QSignalSpy problems(&f.cap, &CameraCap::cameraProblem);
    ASSERT_TRUE(f.OpenLoopbackCamera());
    ASSERT_TRUE(f.cap.SetResolution());
    QTRY_VERIFY_WITH_TIMEOUT(f.cap.Problem().startsWith("The camera's pictures were refused: "), 5000);
    // Refused again and again: said once, not for every picture.
    const int asked = f.peer.Count("/streamJpg/2");
    QTRY_VERIFY_WITH_TIMEOUT(f.peer.Count("/streamJpg/2") >= asked + 2, 5000);
    // Counted by the opening words, since the signal may carry other texts too and its plain
    // number would prove nothing.
    int said = 0;
    for (const QList<QVariant>& p : problems)
        said += p.value(0).toString().startsWith("The camera's pictures were refused") ? 1 : 0;
    EXPECT_EQ(said, 1);

    // The camera recovers: the problem is gone.
    NetCameraPeer::Answer thumb;
    thumb.body = NcFile("thumb160.jpg");
    f.peer.Set("/streamJpg/2", thumb);
    QTRY_VERIFY_WITH_TIMEOUT(f.cap.Problem().isEmpty(), 5000);
    // Recovery is announced as well, by the same signal with an empty text, so a listener knows
    // when to take the message away.
    EXPECT_EQ(problems.last().value(0).toString(), QString());
}
