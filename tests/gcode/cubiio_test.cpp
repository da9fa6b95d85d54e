// The Cubiio: jobs and commands over HTTP, against a scripted device on
// the loopback address.

#include "connections/connection_http_sync.h"
#include "connections/connection_tcp.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_cubiio.h"
#include "gcode/protocolcubiioworker.h"
#include "gcode/protocolfactories.h"
#include "streamrig.h"
#include "support/cubiiopeer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace {

// Ready, busy and not paused: the tests take this status as connected, with a job running.
const QByteArray kWorking = R"({"success": true, "value": {"isReady": true, "isBusy": true, "isPause": false}})";
const QByteArray kPaused = R"({"success": true, "value": {"isReady": true, "isBusy": true, "isPause": true}})";

// A started Cubiio on a 300 × 220 mm bed, talking to the peer (or to the
// address given). The protocol goes first, as the main window deletes it
// before the connection.
struct CubiioRig
{
    // Members are destroyed in reverse order, so the protocol, declared last, goes while the
    // connection and profile it was given still exist. A new member that the protocol uses belongs
    // above it.
    CubiioPeer peer;
    Connection_HTTP_Sync http;
    DeviceProfile profile;
    std::unique_ptr<Protocol_Cubiio> protocol = std::make_unique<Protocol_Cubiio>();

    // An empty address means the scripted peer. A true result does not mean that a device answers:
    // UnreachableDevice starts on a closed port and still gets true, which is why the tests wait
    // for Connected() as a separate step.
    bool Start(const QByteArray& address = QByteArray())
    {
        http.SetAddress(QString::fromLatin1(address.isEmpty() ? peer.Address() : address));
        profile.Width = 300;
        profile.Height = 220;
        protocol->SetDeviceProfile(&profile);
        protocol->ConfigureConnection(&http);
        return protocol->Start();
    }
    bool Connected() { return Eventually([this] { return protocol->IsConnected(); }); }
};

// NamesJson(2) gives {"value": ["f0","f1"]}; the comma goes before each name but the first, so a
// count of 0 still closes as a valid empty list.
QByteArray NamesJson(int count)
{
    QByteArray text = "{\"value\": [";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"f" : "\"f") + QByteArray::number(i) + '"';
    return text + "]}";
}

} // namespace

TEST(Cubiio, WithoutTheHttpConnectionNothingStarts)
{
    RegisterProtocolFactories();
    std::unique_ptr<Protocol> created = CreateProtocol(QStringLiteral("Cubiio 2"));
    // The cast gives null both for a name that created nothing and for a protocol of another
    // class, and the assert stops the test before the pointer is used.
    auto* cubiio = dynamic_cast<Protocol_Cubiio*>(created.get());
    ASSERT_NE(cubiio, nullptr);
    EXPECT_FALSE(cubiio->Start());
    EXPECT_FALSE(cubiio->IsConnected());
    // -1 means that no progress is known, which keeps it apart from the 0 of a job that has just
    // begun.
    EXPECT_EQ(cubiio->GetJobProgress(), -1.0f);
    QVector<StoredFileEntry> files;
    EXPECT_FALSE(cubiio->ListFiles(files, false));

    Connection_TCP tcp;
    cubiio->ConfigureConnection(&tcp);
    EXPECT_FALSE(cubiio->Start()) << "only HTTP reaches the device";
    EXPECT_EQ(cubiio->Worker(), nullptr);

    // What would need a G-code stream is not offered.
    EXPECT_FALSE(cubiio->SupportsConsole());
    EXPECT_FALSE(cubiio->SendRawCommand("G0 X1", true));
    EXPECT_FALSE(cubiio->SupportsContinuousFrame());
    EXPECT_FALSE(cubiio->SupportsAnyContinuousJog());
    EXPECT_FALSE(cubiio->StartContinuousJog('X', 1, 10.0f));
    EXPECT_FALSE(cubiio->ShowFrame(Rect2(), JobOutputOptions(), 10.0f, 0.0f, false, false));
    EXPECT_TRUE(cubiio->SupportsControllerFiles());
    EXPECT_FALSE(cubiio->SupportsUserOrigin());
    EXPECT_EQ(cubiio->GetFileExtension(), QStringList({"cub", "txt"}));
    EXPECT_EQ(cubiio->S_Scale, 255.0f);
    // The port starts at 0, so the 80 compared below must come from the call.
    quint16 port = 0;
    EXPECT_TRUE(cubiio->GetTCPPort(port));
    EXPECT_EQ(port, 80);
}

TEST(Cubiio, StatusProgressPositionAndMoves)
{
    CubiioRig rig;
    // The replies are set before Start(), so the first status request already finds a working
    // device.
    rig.peer.SetReply("status", kWorking);
    rig.peer.SetReply("progress", R"({"success": true, "value": {"isWorking": true, "progress": 42.5}})");
    rig.peer.SetReply("pos", R"({"success": true, "value": {"x": 100, "y": 20}})");
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Connected());
    EXPECT_TRUE(rig.protocol->IsJobRunning());
    EXPECT_TRUE(rig.protocol->CanSend());
    // 42.5 can only be percent.
    ASSERT_TRUE(Eventually([&] { return rig.protocol->GetJobProgress() > 0.0f; }));
    // Progress is handed on as a fraction: 42.5 / 100 = 0.425.
    EXPECT_FLOAT_EQ(rig.protocol->GetJobProgress(), 0.425f);

    // z starts at 7 as a marker: the device reports just x and y, and the query must not overwrite
    // what it has no value for.
    float x = 0, y = 0, z = 7, a = 0;
    ASSERT_TRUE(rig.protocol->QueryPosition(x, y, z, a));
    // The device counts both axes from the opposite corner, so its position is mirrored on the
    // bed: X is 300 - 100 = 200 and Y is 220 - 20 = 200.
    EXPECT_EQ(x, 200.0f);
    EXPECT_EQ(y, 200.0f);
    EXPECT_EQ(z, 7.0f) << "left as it was";
    ASSERT_TRUE(rig.protocol->SetUserOriginHere());
    float stored = 0;
    ASSERT_TRUE(rig.profile.GetFloat(QStringLiteral("UserOriginX"), stored));
    EXPECT_EQ(stored, 200.0f);

    // A relative move needs the mirrored direction but not the bed size, so 10.5 goes out as
    // -10.50 and -3 as 3.00. The target is compared as text: parameter order and decimals count.
    ASSERT_TRUE(rig.protocol->MoveTo(10.5f, -3.0f, 20.0f, 30.0f, false));
    EXPECT_TRUE(rig.peer.WaitFor("/motor-move?p=30.0&s=20.0&x=-10.50&y=3.00"));
    ASSERT_TRUE(rig.protocol->Home());
    EXPECT_TRUE(rig.peer.WaitFor("/motor-init"));

    // A position the device does not vouch for is not taken.
    rig.peer.SetReply("pos", R"({"success": false, "value": {"x": 1, "y": 2}})");
    EXPECT_FALSE(rig.protocol->QueryPosition(x, y, z, a));
    // The refused reply holds 1 and 2, which would mirror to 299 and 218. Reading the profile
    // again shows that a failed query leaves the stored origin at 200.
    EXPECT_FALSE(rig.protocol->SetUserOriginHere());
    ASSERT_TRUE(rig.profile.GetFloat(QStringLiteral("UserOriginX"), stored));
    EXPECT_EQ(stored, 200.0f);

    // Pause answers the device's "success"; resume needs the device paused.
    EXPECT_FALSE(rig.protocol->Resume());
    rig.peer.SetReply("pause", R"({"success": false})");
    EXPECT_FALSE(rig.protocol->Pause());
    rig.peer.SetReply("status", kPaused);
    ASSERT_TRUE(Eventually([&] { return rig.protocol->IsPaused(); }));
    EXPECT_FALSE(rig.protocol->Pause()) << "already paused";
    EXPECT_TRUE(rig.protocol->Resume());
    EXPECT_TRUE(rig.peer.Received("/resume"));
}

TEST(Cubiio, JobStartUploadAndStoredFiles)
{
    CubiioRig rig;
    rig.peer.SetReply("status", kWorking);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Connected());

    // StartJob uploads the text under a fixed file name and then asks the device to run that name,
    // so both requests are checked, and so is the job text inside the upload.
    EXPECT_EQ(rig.protocol->StartJob("G0 X1\n", false, false), Protocol::TransferDone);
    EXPECT_TRUE(rig.peer.Received("/upload"));
    EXPECT_TRUE(rig.peer.LastUpload().contains("kestrelux.txt"));
    EXPECT_TRUE(rig.peer.LastUpload().contains("G0 X1\n"));
    EXPECT_TRUE(rig.peer.Received("/g-v?dz=0&height=0&name=kestrelux.txt&offset_x=0&offset_y=0&ref_x=0&ref_y=0"
                                  "&repeat=1&rotate=0&rp=100&rs=100&scale=1"));

    // The device's refusal is the job's failure.
    rig.peer.SetReply("g-v", R"({"success": false})");
    // The upload still succeeds here; the refused run request alone must turn the result into a
    // failure.
    EXPECT_EQ(rig.protocol->StartJob("G0 X1\n", false, false), Protocol::TransferFailed);
    rig.peer.SetReply("upload", "<html>busy</html>");
    // The two StartJob calls above already sent this very target, so its presence proves nothing.
    // The count before and after the failed upload shows whether another run was requested.
    const int runs = rig.peer.Targets().count("/g-v?dz=0&height=0&name=kestrelux.txt&offset_x=0&offset_y=0&ref_x=0"
                                              "&ref_y=0&repeat=1&rotate=0&rp=100&rs=100&scale=1");
    EXPECT_EQ(rig.protocol->UploadFile("G0\n", false, true), Protocol::TransferFailed);
    EXPECT_EQ(rig.peer.Targets().count("/g-v?dz=0&height=0&name=kestrelux.txt&offset_x=0&offset_y=0&ref_x=0"
                                       "&ref_y=0&repeat=1&rotate=0&rp=100&rs=100&scale=1"),
              runs)
        << "a failed upload is not run";

    const struct
    {
        // Three forms of listing are valid: a closed ul list, an object with a "value" array, and
        // a "msgCode" of 0, which reads as no files. The last row, nearly 10 MB of names, is
        // well-formed but too large to be accepted.
        QByteArray body;
        bool valid;
        QStringList names;
    } listings[] = {
        {"<ul><li>a.txt</li><li>b.txt</li></ul>", true, {"a.txt", "b.txt"}},
        {R"({"value": ["one.cub"]})", true, {"one.cub"}},
        {R"({"msgCode": 0})", true, {}},
        {R"({"msgCode": 3})", false, {}},
        {"{}", false, {}},
        {"<ol><li>a</li></ol>", false, {}},
        {"<ul><li>a</li>", false, {}},
        {"not json", false, {}},
        {"[1, 2]", false, {}},
        {NamesJson(1000000), false, {}},
    };
    for (const auto& row : listings) {
        // The trace keeps 60 bytes of the body, or the row with a million names would flood the
        // log.
        SCOPED_TRACE(row.body.left(60).toStdString());
        rig.peer.SetReply("list-uploads", row.body);
        QVector<StoredFileEntry> files;
        EXPECT_EQ(rig.protocol->ListFiles(files, false), row.valid);
        QStringList names;
        for (const StoredFileEntry& f : files)
            names << f.name;
        // Names are compared for refused rows too: a listing that fails must not leave some of its
        // entries behind.
        EXPECT_EQ(names, row.names);
    }

    EXPECT_TRUE(rig.protocol->DeleteFileNamed(QStringLiteral("a.txt")));
    EXPECT_TRUE(rig.peer.Received("/delete-uploads?file=a.txt"));
    rig.peer.SetReply("delete-uploads", R"({"success": false})");
    EXPECT_FALSE(rig.protocol->DeleteFileNamed(QStringLiteral("b.txt")));
    // The scripted device now refuses the listing, left over from the last row, as well as the
    // delete, so success cannot be reported.
    EXPECT_FALSE(rig.protocol->DeleteAllFiles());
    // Names that are not one path element never reach the device.
    auto commands = [&] {
        int n = 0;
        for (const QByteArray& target : rig.peer.Targets())
            n += target.startsWith("/delete-uploads") || target.startsWith("/g-v") ? 1 : 0;
        return n;
    };
    const int before = commands();
    // The slashes would lead out of the upload folder, and the line break in the next name would
    // end the request line and begin a header. Both calls must fail before a request is made, so
    // the count stays the same.
    EXPECT_FALSE(rig.protocol->DeleteFileNamed(QStringLiteral("../../etc")));
    EXPECT_FALSE(rig.protocol->RunStoredFile(QStringLiteral("a\r\nX-Evil: 1")));
    EXPECT_EQ(commands(), before);
}

TEST(Cubiio, UnreachableDevice)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Port 0 lets the system pick a free port. The number has to be read before close(), after
    // which nothing listens there and connections are refused.
    const QByteArray nowhere = "127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close();
    CubiioRig rig;
    ASSERT_TRUE(rig.Start(nowhere));
    EXPECT_EQ(rig.protocol->StartJob("G0\n", false, false), Protocol::TransferFailed);
    EXPECT_EQ(rig.protocol->UploadFile("G0\n", false, false), Protocol::TransferFailed);
    EXPECT_FALSE(rig.protocol->IsConnected());
    QVector<StoredFileEntry> files;
    EXPECT_FALSE(rig.protocol->ListFiles(files, false));
    // The peer in the rig runs all the while; no request at it shows that the address given to
    // Start() replaced its own.
    EXPECT_TRUE(rig.peer.Targets().isEmpty());
}

TEST(Cubiio, LateAndMissingAnswers)
{
    CubiioRig rig;
    rig.peer.SetReply("status", kWorking);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.Connected());

    // A pause answered after the protocol stopped waiting fails; its late
    // answer is not taken for the next command.
    rig.peer.Hold("pause");
    EXPECT_FALSE(rig.protocol->Pause());
    // The stop is refused, so a Stop() that returned true would have read the late pause answer as
    // its own.
    rig.peer.SetReply("stop", R"({"success": false})");
    rig.peer.Release();
    EXPECT_FALSE(rig.protocol->Stop());

    // A status that is not JSON reads as a device that is not there.
    rig.peer.SetReply("status", "<html>");
    ASSERT_TRUE(Eventually([&] { return !rig.protocol->IsConnected(); }));
    EXPECT_EQ(rig.protocol->GetJobProgress(), -1.0f);
    EXPECT_FALSE(rig.protocol->Stop());
    // Losing the device is not final: one good status brings the connection back without another
    // Start().
    rig.peer.SetReply("status", kWorking);
    ASSERT_TRUE(rig.Connected());

    // Destroyed while a request waits: the request is ended, not awaited.
    rig.peer.Hold("status");
    // Without this wait the protocol could be destroyed between two status requests, and the test
    // would pass without a request being open.
    ASSERT_TRUE(Eventually([&] { return rig.peer.Holding(); }));
    // The held answer is released after the reset, so a destructor that waited for it would hang
    // here.
    rig.protocol.reset();
    rig.peer.Release();
}
