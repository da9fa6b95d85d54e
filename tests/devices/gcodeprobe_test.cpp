// The G-code serial probes, played against scripted controllers on a
// pseudo-terminal through the real asynchronous serial connection. The
// probes' waits run on a transcript clock: a read answers "nothing came" as
// soon as the peer has nothing more on its way, and the clock then jumps by
// the read's time limit, so no case sleeps through the probe's seconds.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "connections/connection_serial_async.h"
#include "connections/serialportlist.h"
#include "devices/gcodeprobe.h"
#include "support/ptypeer.h"

namespace gcodeprobe_test {

// A controller that answers each line by a script: the replies of the n-th
// occurrence of a line (the last entry repeats), a reply to the real-time
// "?" byte, and a banner sent when the port opens. It counts every byte it
// sends, so that the clock knows when all of it has arrived.
class ScriptedController
{
public:
    using Replies = QList<QByteArray>;

    ScriptedController()
    {
        pty.SetResponder([this](const QByteArray& line) {
            std::lock_guard<std::mutex> lock(mutex);
            QList<Replies> script = lines.value(line);
            const int seen = occurrences[line]++;
            if (script.isEmpty())
                return Replies();
            const Replies answer = script.at(std::min(seen, int(script.size()) - 1));
            for (const QByteArray& a : answer)
                sent += a.size();
            return answer;
        });
        pty.SetByteFilter([this](char c) {
            if (c == '\x18' || c == '?') {
                std::lock_guard<std::mutex> lock(mutex);
                realtime.append(c);
                if (c == '?' && !query.isEmpty()) {
                    sent += query.size();
                    pty.Send(query);
                }
                return true;
            }
            return false;
        });
    }
    ~ScriptedController()
    {
        pty.AbandonSends();
        if (bannerThread.joinable())
            bannerThread.join();
    }

    bool Open() { return pty.Open(); }
    QString Path() const { return pty.SlavePath(); }
    PtyPeer& Pty() { return pty; }

    void Opened()
    {
        if (banner.isEmpty())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent += banner.size();
        }
        // From a thread of its own: a flood larger than the line holds would
        // otherwise block the probe's thread until the probe read it.
        bannerThread = std::thread([this] { pty.Send(banner); });
    }
    qint64 Sent() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }
    QByteArray Realtime() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return realtime;
    }

    QByteArray banner;
    QMap<QByteArray, QList<Replies>> lines;
    QByteArray query;

private:
    mutable std::mutex mutex;
    QMap<QByteArray, int> occurrences;
    QByteArray realtime;
    qint64 sent = 0;
    std::thread bannerThread;
    // Last, so that its thread (which runs the script) ends first.
    PtyPeer pty;
};

class TranscriptClock : public ProbeTiming
{
public:
    explicit TranscriptClock(ScriptedController* peer_) : peer(peer_) {}

    qint64 Now() override { return now; }
    void Pause(int ms) override { now += ms; }
    void Wrote(Connection_Serial&, const QByteArray& bytes) override { written += bytes.size(); }
    // A port that opens does so however long the loaded machine takes; the
    // bound only ends a hang. One that cannot open says so at once. The
    // scripted peer answers from the first byte, so a port without DTR
    // needs no rest for a board's reset: the clock stands for it.
    bool OpenPort(Connection_Serial& c, int timeoutMs) override
    {
        now += timeoutMs;
        c.SetResetRestMs(0);
        return c.OpenAndWait(60000);
    }
    void PortOpened(Connection_Serial&) override
    {
        taken = 0;
        written = 0;
        if (peer)
            peer->Opened();
    }
    bool ReadLine(Connection_Serial& c, QByteArray& line, int timeoutMs) override
    {
        auto* async = dynamic_cast<Connection_Serial_Async*>(&c);
        QElapsedTimer hang;
        hang.start();
        for (;;) {
            // Nothing more can come once the peer has had every byte the
            // probe wrote, has answered all of it, and all it sent is in the
            // ring. That is looked at before the ring is read: bytes that
            // complete a line may come in between, and must be read.
            const bool heardAll = peer && peer->Pty().Received().size() >= written;
            const bool quiet = heardAll && peer->Pty().Quiet();
            const qint64 sent = peer ? peer->Sent() : 0;
            const qint64 arrived = taken + (async ? async->ReceiveRing().Count() : 0);
            const bool allHere = !peer || (quiet && arrived >= sent);
            if (c.ReadLine(line)) {
                taken += line.size();
                now += 1;
                return true;
            }
            if (allHere) {
                now += timeoutMs;
                return false;
            }
            // Bytes are on their way; only a hang ends here.
            if (hang.elapsed() > 60000) {
                ADD_FAILURE() << "the peer's bytes never arrived";
                now += timeoutMs;
                return false;
            }
            QThread::msleep(1);
        }
    }

private:
    ScriptedController* peer;
    qint64 now = 0;
    qint64 taken = 0;
    qint64 written = 0;
};

using Script = QMap<QByteArray, QList<QList<QByteArray>>>;

// The replies of a GRBL 1.1h on a CH340 board with a 128-byte buffer.
Script Grbl11h()
{
    return Script{
        {"", {{"ok\r\n"}}},
        {"$i", {{"[VER:1.1h.20190825:]\r\n", "[OPT:V,15,128]\r\n", "ok\r\n"}}},
        {"$c", {{"[MSG:Enabled]\r\n", "ok\r\n"}, {"[MSG:Disabled]\r\n", "ok\r\n"}}},
        {"$$",
         {{"$0=10 (step pulse, usec)\r\n", "$10=1\r\n", "$22=0\r\n", "$30=1000\r\n", "$32=1\r\n",
           "$110=6000.000\r\n", "$111=24000\r\n", "$112=600\r\n", "$120=1000\r\n", "$121=800\r\n",
           "$130=400.000\r\n", "$131=300\r\n", "ok\r\n"}}},
    };
}

struct Expected
{
    QString protocol; // empty: no entry
    int baud = 115200;
    float width = 0;
    float height = 0;
    QString display;
};

struct Transcript
{
    const char* name;
    int hint;
    QByteArray banner;
    Script script;
    QByteArray query;
    Expected expected;
    std::function<void(const DiscoveredDevice&)> more = {};
    bool floodUnpaced = false;
};

} // namespace gcodeprobe_test

using namespace gcodeprobe_test;

TEST(GCodeProbe, TranscriptTable)
{
    const QByteArray grblBanner = "\r\nGrbl 1.1h ['$' for help]\r\n";
    Script opt512 = Grbl11h();
    opt512["$i"] = {{"[VER:1.1f.20170801:]\r\n", "[OPT:VL,35,512]\r\n", "ok\r\n"}};
    Script old09 = Grbl11h();
    old09["$i"] = {{"ok\r\n"}};
    Script ver11f = Grbl11h();
    ver11f["$i"] = {{"[VER:1.1f.20170801:]\r\n", "ok\r\n"}};
    Script shortVer = Grbl11h();
    shortVer["$i"] = {{"[VER:1.1\r\n", "ok\r\n"}};
    Script fewOpt = Grbl11h();
    fewOpt["$i"] = {{"[VER:1.1h.20190825:]\r\n", "[OPT:V,15]\r\n", "ok\r\n"}};
    Script wordOpt = Grbl11h();
    wordOpt["$i"] = {{"[VER:1.1h.20190825:]\r\n", "[OPT:V,many,lots]\r\n", "ok\r\n"}};
    Script noEquals = Grbl11h();
    noEquals["$$"] = {{"$130 400\r\n", "$=\r\n", "$131=1=2\r\n", "$x=5\r\n", "ok\r\n"}};
    Script ortur = Grbl11h();
    ortur["$i"] = {{"[VER:1.1f.20210101:]\r\n", "[MODEL:Ortur Laser Master 2 Pro S2]\r\n", "[OPT:V,15,128]\r\n",
                    "ok\r\n"}};
    Script iLaser = Grbl11h();
    iLaser["$i"] = {{"[VER:1.1f.20200101:]\r\n", "[OPT:V,15,128]\r\n", "Grbl-iLaser 1.0\r\n", "ok\r\n"}};
    Script xtool{
        {"M17", {{"ok\r\n"}}},
        {"M100", {{"M100 xTool D1\r\n", "ok\r\n"}}},
        {"$i", {{"[VER:V40.31]\r\n", "ok\r\n"}}},
        {"$$", {{"$110=6000\r\n", "ok\r\n", "$111=6000\r\n", "ok\r\n"}}},
    };
    Script smoothieConfig{
        {"cat sd/config.txt",
         {{"# Smoothieboard configuration\r\n", "alpha_max\t\t300   # X size\r\n", "beta_max 200 # Y size\r\n",
           "gamma_max 1 2\r\n"}}},
    };
    Script smoothieTwoValues{
        {"cat sd/config.txt", {{"alpha_max 300 400\r\n", "beta_max 250#comment\r\n"}}},
    };
    QByteArray flood(100 * 1024, 'x');
    QByteArray garbage;
    for (int i = 0; i < 64; ++i)
        garbage += QByteArray("\x01\xfe\xff\x80 \x7f\r\n", 8);
    QByteArray manyLines;
    for (int i = 0; i < 800; ++i)
        manyLines += QByteArray(98, 'a') + "\r\n";

    const Transcript table[] = {
        {"GRBL 1.1h", 0, grblBanner, Grbl11h(), {}, {"GRBL", 115200, 400, 300, "GRBL"},
         [](const DiscoveredDevice& d) {
             EXPECT_EQ(d.maxPowerValue, 1000);
             EXPECT_EQ(d.statusReportMask, 1);
             EXPECT_EQ(d.laserMode, 1);
             EXPECT_FALSE(d.homingEnabled);
             EXPECT_FALSE(d.dtrEnabled);
             EXPECT_TRUE(d.lowMaxRate);
             EXPECT_FLOAT_EQ(d.kinematics.MaxSpeedX, 100);
             EXPECT_FLOAT_EQ(d.kinematics.MaxSpeedY, 400);
             EXPECT_FLOAT_EQ(d.kinematics.MaxSpeedZ, 10);
             // A rapid moves each axis at its own rate: 100 and 400 mm/s
             // allow at most hypot(100, 400) in any direction.
             EXPECT_FLOAT_EQ(d.kinematics.RapidSpeed, 412.31056f);
             EXPECT_FLOAT_EQ(d.kinematics.MaxAccelX, 1000);
             EXPECT_FLOAT_EQ(d.kinematics.ScanAccelY, 800);
             EXPECT_FLOAT_EQ(d.kinematics.MaxAccelZ, 0);
             EXPECT_TRUE(d.profileJson.isEmpty());
         }},
        {"GrblHAL banner", 0, "GrblHAL 1.1f ['$' or '$HELP' for help]\r\n", Grbl11h(), {},
         {"GRBL", 115200, 400, 300, "GRBL"}},
        {"receive buffer of 512", 1, grblBanner, opt512, {}, {"GRBL-LPC", 0, 400, 300, "GRBL-LPC"}},
        {"0.9 without [VER:", 1, "Grbl 0.9j ['$' for help]\r\n", old09, {},
         {"GRBL-M3 (1.1e or earlier)", 115200, 400, 300, "GRBL-M3 (1.1e or earlier)"}},
        {"0.9 banner, [VER:1.1f without [OPT:", 1, "Grbl 0.9j ['$' for help]\r\n", ver11f, {}, {}},
        {"[VER: too short to read", 1, "Grbl 0.9j ['$' for help]\r\n", shortVer, {},
         {"GRBL-M3 (1.1e or earlier)", 115200, 400, 300, "GRBL-M3 (1.1e or earlier)"}},
        {"[OPT: with two parts", 0, grblBanner, fewOpt, {}, {}},
        {"[OPT: not numeric", 0, grblBanner, wordOpt, {}, {}},
        {"$$ lines without a value", 0, grblBanner, noEquals, {}, {"GRBL", 115200, 10, 10, "GRBL"},
         [](const DiscoveredDevice& d) {
             EXPECT_EQ(d.maxPowerValue, 255);
             EXPECT_EQ(d.laserMode, -1);
             EXPECT_TRUE(d.homingEnabled);
             EXPECT_FLOAT_EQ(d.kinematics.MaxSpeedX, 200);
             EXPECT_FLOAT_EQ(d.kinematics.MaxAccelX, SimulatorSettings().MaxAccelX);
         }},
        {"Ortur model", 0, grblBanner, ortur, {}, {"GRBL", 115200, 400, 300, "Ortur LM2 Pro"},
         [](const DiscoveredDevice& d) {
             EXPECT_TRUE(d.homingEnabled);
             EXPECT_EQ(d.profileJson["Settings"].toObject()["LaserFire_Power"].toInt(), 2);
         }},
        {"xTool D1", 5, {}, xtool, {}, {"GRBL", 230400, 432, 406, "xTool D1"},
         [](const DiscoveredDevice& d) {
             const QJsonArray rows = d.profileJson["ReverseIntervals"].toArray();
             ASSERT_EQ(rows.size(), 2);
             EXPECT_DOUBLE_EQ(rows[0].toObject()["LineShift"].toDouble(), 0.08);
             EXPECT_DOUBLE_EQ(rows[1].toObject()["Speed"].toDouble(), 100);
             EXPECT_TRUE(d.profileJson["MirrorY"].toBool());
             EXPECT_EQ(d.profileJson["Settings"].toObject()["StartGCode"].toString(), "M106 S0");
             EXPECT_TRUE(d.dtrEnabled);
             EXPECT_TRUE(d.lowMaxRate);
         }},
        {"iLaser banner", 4, "iLaser 2.0\r\n", iLaser, {}, {"iLaser", 0, 400, 300, "iLaser"}},
        {"silent Smoothie", 2, {}, {}, {}, {"Smoothieware", 0, 10, 10, "Smoothieware"},
         [](const DiscoveredDevice& d) {
             EXPECT_EQ(d.connectionType, 0);
             EXPECT_TRUE(d.dtrEnabled);
         }},
        {"Smoothie configuration", 0, "Smoothie\r\n", smoothieConfig, "<Idle|MPos:0,0,0|MTYP:C3D>\r\n",
         {"Smoothieware", 0, 300, 200, "Smoothieware"}},
        {"Smoothie two values, comment", 2, {}, smoothieTwoValues, {}, {"Smoothieware", 0, 10, 250, "Smoothieware"}},
        {"Tarnix Pro", 2, "Smoothie\r\n", smoothieConfig, "<Idle|MPos:0,0,0|MTYP:TPRO>\r\n",
         {"Tarnix Pro", 0, 510, 320, "Tarnix Pro"}},
        {"silent port", 0, {}, {}, {}, {}},
        {"binary garbage", 1, garbage, {}, {}, {}},
        {"a line without end", 0, flood, {}, {}, {}, {}, true},
        {"too many bytes", 2, manyLines, {}, {}, {}, {}, true},
    };
    for (const Transcript& t : table) {
        SCOPED_TRACE(t.name);
        ScriptedController peer;
        ASSERT_TRUE(peer.Open());
        if (t.floodUnpaced)
            peer.Pty().SetBytesPerSecond(0);
        peer.banner = t.banner;
        peer.lines = t.script;
        peer.query = t.query;
        std::vector<DiscoveredDevice> found;
        GCodeProbe probe(found, std::make_unique<TranscriptClock>(&peer));
        const bool added = probe.ProbeGCodePort(peer.Path(), t.hint, nullptr, 0);
        EXPECT_EQ(added, !t.expected.protocol.isEmpty());
        ASSERT_EQ(found.size(), added ? 1u : 0u);
        if (!added)
            continue;
        const DiscoveredDevice& d = found[0];
        EXPECT_EQ(d.protocolName, t.expected.protocol);
        EXPECT_EQ(d.baudRate, t.expected.baud);
        EXPECT_FLOAT_EQ(d.width, t.expected.width);
        EXPECT_FLOAT_EQ(d.height, t.expected.height);
        EXPECT_EQ(d.displayText, t.expected.display);
        EXPECT_EQ(d.port, peer.Path());
        if (t.more)
            t.more(d);
    }
}

TEST(GCodeProbe, LostCheckModeReplyEndsInSoftReset)
{
    Script lost = Grbl11h();
    lost["$c"] = {{"[MSG:Enabled]\r\n", "ok\r\n"}, {}};
    for (const bool replyLost : {false, true}) {
        SCOPED_TRACE(replyLost);
        ScriptedController peer;
        ASSERT_TRUE(peer.Open());
        peer.banner = "Grbl 1.1h ['$' for help]\r\n";
        peer.lines = replyLost ? lost : Grbl11h();
        std::vector<DiscoveredDevice> found;
        GCodeProbe probe(found, std::make_unique<TranscriptClock>(&peer));
        EXPECT_TRUE(probe.ProbeGCodePort(peer.Path(), 0, nullptr, 0));
        // The probe drains its writes before it closes: the reset has been sent.
        ASSERT_TRUE(peer.Pty().WaitFor([](const QByteArray& b) { return b.contains("$$\n"); }, 60000));
        EXPECT_EQ(peer.Realtime().contains('\x18'), replyLost);
        const QList<QByteArray> lines = peer.Pty().ReceivedLines();
        EXPECT_EQ(lines, (QList<QByteArray>{"", "$i", "$c", "$c", "$$"}));
    }
}

TEST(GCodeProbe, PortsThatAreNotProbed)
{
    std::vector<DiscoveredDevice> found;
    GCodeProbe probe(found, std::make_unique<TranscriptClock>(nullptr));
    // A built-in port is never written to, even when named.
    EXPECT_FALSE(probe.ProbeGCodePort("/dev/ttyS0", 0, nullptr, 0));
    // A port that never opens (one retry) gives nothing.
    EXPECT_FALSE(probe.ProbeGCodePort("/nonexistent/ttyUSB9", 1, nullptr, 0));
    EXPECT_TRUE(found.empty());

    auto entry = [](const char* path, quint16 vendor) {
        SerialPortEntry e;
        e.systemLocation = path;
        e.name = QString(path).section('/', -1);
        e.vendorId = vendor;
        return e;
    };
    const std::vector<SerialPortEntry> listed{entry("/dev/ttyS0", 0), entry("/dev/ttyUSB0", 0x1a86),
                                              entry("/dev/ttyACM0", 0), entry("/dev/ttyS4", 0x0403),
                                              entry("/dev/ttyACM1", 0x2341)};
    EXPECT_EQ(GCodeProbe::ProbePorts(listed, {"/dev/pts/7", "/dev/ttyS1", "/dev/ttyUSB0"}),
              (QStringList{"/dev/ttyUSB0", "/dev/ttyACM1", "/dev/pts/7"}));
}

TEST(GCodeProbe, BannerAndReplyLines)
{
    struct BannerCase
    {
        const char* line;
        GCodeProbe::BannerAction action;
        int major, minor;
        char letter;
        int hint;
    };
    using A = GCodeProbe::BannerAction;
    const BannerCase banners[] = {
        {"Grbl 1.1h ['$' for help]", A::Grbl, 1, 1, 'h', 1},
        {"GrblHAL 1.1f ['$' or '$HELP' for help]", A::Grbl, 1, 1, 'f', 1},
        {"Grbl 0.9j", A::Grbl, 0, 9, 'j', 1},
        {"Grbl 1", A::Grbl, 1, ' ' - '0', ' ', 1}, // short: blanks, no read past the end
        {"iLaser v3", A::Grbl, 1, 1, 'f', 4},
        {"xTool ok:512", A::Grbl, 1, 1, 'f', 5},
        {"Smoothie", A::Smoothie, 0, 0, ' ', 0},
        {"Smoothieware", A::None, 0, 0, ' ', 0},
        {"Grbl", A::None, 0, 0, ' ', 0},
    };
    for (const BannerCase& b : banners) {
        SCOPED_TRACE(b.line);
        const GCodeProbe::Banner got = GCodeProbe::ParseBanner(b.line);
        EXPECT_EQ(got.action, b.action);
        if (got.action != A::Grbl)
            continue;
        EXPECT_EQ(got.major, b.major);
        EXPECT_EQ(got.minor, b.minor);
        EXPECT_EQ(got.letter, b.letter);
        EXPECT_EQ(got.hint, b.hint);
    }

    int major = 7, minor = 7;
    char letter = 'z';
    EXPECT_TRUE(GCodeProbe::ParseVersionLine("[VER:1.1f.20170801:]", major, minor, letter));
    EXPECT_EQ(QString("%1.%2%3").arg(major).arg(minor).arg(letter), "1.1f");
    for (const char* shortLine : {"[VER:", "[VER:1.1", "[VER:1.1h"}) {
        const bool read = GCodeProbe::ParseVersionLine(shortLine, major, minor, letter);
        EXPECT_EQ(read, QString(shortLine).size() >= 9) << shortLine;
    }

    struct SettingCase
    {
        const char* line;
        bool read;
        int number;
        float value;
    };
    const SettingCase settings[] = {
        {"$0=10 (step pulse, usec)", true, 0, 10},   {"$130=400.500", true, 130, 400.5f},
        {"$1=(x)", false, 0, 0},                     {"$22", false, 0, 0},
        {"$3=1=2", false, 0, 0},                     {"$x=1", false, 0, 0},
        {"0=10", false, 0, 0},                       {"$32=1 (laser mode, boolean)", true, 32, 1},
    };
    for (const SettingCase& s : settings) {
        SCOPED_TRACE(s.line);
        int number = -1;
        float value = -1;
        EXPECT_EQ(GCodeProbe::ParseSettingLine(s.line, number, value), s.read);
        if (s.read) {
            EXPECT_EQ(number, s.number);
            EXPECT_FLOAT_EQ(value, s.value);
        }
    }

    EXPECT_EQ(GCodeProbe::XToolProfile("xTool D1Pro")["ReverseIntervals"].toArray().size(), 5);
    EXPECT_EQ(GCodeProbe::XToolProfile("xTool S1")["ReverseIntervals"].toArray().size(), 0);
}
