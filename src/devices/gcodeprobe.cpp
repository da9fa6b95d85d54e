/*
 * Identifies the G-code controller behind a serial port by its greeting and its answers to a few
 * commands. ProbeGCodePort resets the byte count and the dropped flag, opens the port and lets
 * ParseBanner choose between InterrogateGrbl and QuerySmoothie, with the caller's hint deciding
 * when no banner matched. The chosen query appends the entry to the caller's list. Replies come
 * through ReadLine, which refuses to read once the port is dropped, so each query must test that
 * flag before it adds an entry.
 */
#include "devices/gcodeprobe.h"

#include <QJsonArray>
#include <QMap>
#include <QProgressDialog>
#include <QtDebug>

#include <algorithm>
#include <cmath>

#include "connections/connection_serial.h"
#include "connections/connectionfactories.h"
#include "connections/serialportlist.h"

namespace {

constexpr int kSerialTypeKey = 0;
constexpr int kOpenTimeoutMs = 1500;
constexpr int kBannerMs = 2000;
// In most reply loops a silence of this length ends the reply; the loop's own limit is for a
// controller that keeps talking.
constexpr int kGrblReadMs = 200;

// The character at `i`, or a blank past the end: a short line must not be
// read past its end, and a blank reads as no digit.
QChar At(const QString& s, int i)
{
    return i >= 0 && i < s.size() ? s.at(i) : QChar(' ');
}

// Does not check for a digit: '1' gives 1, while a blank or a place past the end gives 32 - 48 =
// -16, which compares as older than any real version.
int Digit(const QString& s, int i)
{
    return At(s, i).unicode() - '0';
}

// A character outside ASCII becomes a blank, which sorts before the letters, so a version without
// a letter compares as older than the same one with a letter.
char Letter(const QString& s, int i)
{
    const ushort u = At(s, i).unicode();
    return u < 128 ? char(u) : ' ';
}

// Text as it came, byte for byte (replies may hold any byte).
QString Text(const QByteArray& line)
{
    return QString::fromLatin1(line).trimmed();
}

// A reply that a working controller could have sent: not empty, and only
// printable characters and line ends.
bool IsAnswer(const QByteArray& line)
{
    // The raw line is tested, so line ends are allowed, but a tab or a byte from 0x7f up makes it
    // no answer.
    if (line.isEmpty())
        return false;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 || u > 0x7e) && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// The model text of a "[MODEL:" or "[BUILD:" line: after the first seven
// characters, trimmed, without the closing bracket.
QString BracketText(const QString& line)
{
    // Both tags are seven characters long: "[MODEL:Ortur]" leaves "Ortur]" and then "Ortur". The
    // last character goes whatever it is, and the max keeps the length from reaching -1 on an
    // empty rest.
    const QString inner = line.mid(7).trimmed();
    return inner.left(std::max(0, int(inner.size()) - 1));
}

// Longer names must be tested first: "Ortur Laser Master 2 Pro" also starts with "Ortur Laser
// Master 2", and plain "Ortur" matches them all. An empty result means another make.
QString OrturModel(const QString& model)
{
    if (model.startsWith(QLatin1String("Ortur Laser Master 3")))
        return QStringLiteral("Ortur LM3");
    if (model.startsWith(QLatin1String("Ortur Laser Master 2 Pro")))
        return QStringLiteral("Ortur LM2 Pro");
    if (model.startsWith(QLatin1String("Ortur Laser Master 2")))
        return QStringLiteral("Ortur LM2");
    if (model.startsWith(QLatin1String("Ortur Aufero")))
        return QStringLiteral("Ortur Aufero");
    if (model.startsWith(QLatin1String("Ortur")))
        return QStringLiteral("Ortur");
    return QString();
}

// Replaces the homing and rate flags taken from the settings, so it has to run after those are
// filled in.
void AddOrturProfile(DiscoveredDevice& d)
{
    d.homingEnabled = true;
    d.lowMaxRate = true;
    d.profileJson = QJsonObject{
        {"Settings", QJsonObject{{"LaserFire_Enable", true}, {"LaserFrame_Enable", true}, {"LaserFire_Power", 2}}},
        {"MirrorX", false},
        {"MirrorY", false}};
}

// A setting's value as an integer, truncated; a value no int holds is
// clamped rather than left to overflow.
int Truncated(float v)
{
    // The bound is 2^31 - 128, the largest float below 2^31; the next float up would no longer fit
    // an int. NaN must be kept out before, which ParseSettingLine does.
    return int(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// Strictly newer, comparing major, then minor, then letter: against 1.1e, 1.1f is newer, while
// 1.1e itself and 1.1 with a blank letter are not.
bool Newer(int major, int minor, char letter, int refMajor, int refMinor, char refLetter)
{
    if (major != refMajor)
        return major > refMajor;
    if (minor != refMinor)
        return minor > refMinor;
    return letter > refLetter;
}

} // namespace

GCodeProbe::GCodeProbe(std::vector<DiscoveredDevice>& results_, std::unique_ptr<ProbeTiming> timing_)
    : results(results_), timing(timing_ ? std::move(timing_) : ProbeTiming::MakeRealClock())
{
}

GCodeProbe::~GCodeProbe() = default;

// Looks at the last path part only, so "/dev/ttyS0" and "ttyS0" both match. The digit test lets
// names such as "ttySAC0" through, where character 4 is 'A'.
bool GCodeProbe::IsBuiltInPort(const QString& port)
{
    const QString name = port.section(QLatin1Char('/'), -1);
    return name.startsWith(QLatin1String("ttyS")) && name.size() > 4 && name.at(4).isDigit();
}

// Keeps the order, listed ports first, and holds each path once. A port handed in needs no vendor
// id, but the built-in test applies to it as well.
QStringList GCodeProbe::ProbePorts(const std::vector<SerialPortEntry>& listed, const QStringList& handedIn)
{
    QStringList ports;
    for (const SerialPortEntry& e : listed) {
        const QString path = e.systemLocation.isEmpty() ? e.name : e.systemLocation;
        if (e.vendorId != 0 && !IsBuiltInPort(path) && !ports.contains(path))
            ports << path;
    }
    for (const QString& path : handedIn)
        if (!path.isEmpty() && !IsBuiltInPort(path) && !ports.contains(path))
            ports << path;
    return ports;
}

GCodeProbe::Banner GCodeProbe::ParseBanner(const QString& line)
{
    Banner b;
    if (line == QLatin1String("Smoothie")) {
        b.action = BannerAction::Smoothie;
    } else if (line.startsWith(QLatin1String("Grbl "))) {
        // Fixed places with one digit each: "Grbl 1.1f" has '1' at 5, '1' at 7 and 'f' at 8. The
        // blank in the prefix keeps "GrblHAL" for the next branch, where the places are three
        // further on.
        b = {BannerAction::Grbl, Digit(line, 5), Digit(line, 7), Letter(line, 8), HintCh340};
    } else if (line.startsWith(QLatin1String("GrblHAL "))) {
        b = {BannerAction::Grbl, Digit(line, 8), Digit(line, 10), Letter(line, 11), HintCh340};
    } else if (line.startsWith(QLatin1String("iLaser"))) {
        // No version is read from this line or the next kind; 1.1f is assumed, so InterrogateGrbl
        // does not start out treating the firmware as old.
        b = {BannerAction::Grbl, 1, 1, 'f', HintILaser};
    } else if (line.endsWith(QLatin1String("ok:512"))) {
        b = {BannerAction::Grbl, 1, 1, 'f', HintXTool};
    }
    return b;
}

bool GCodeProbe::ParseVersionLine(const QString& line, int& major, int& minor, char& letter)
{
    // Nine characters reach index 8, the letter. "[VER:1.1f:]" gives 1, 1 and 'f'; "[VER:1.1]"
    // gives ']' as its letter, which sorts below 'e'. The outputs stay untouched on false.
    if (!line.startsWith(QLatin1String("[VER:")) || line.size() < 9)
        return false;
    major = Digit(line, 5);
    minor = Digit(line, 7);
    letter = Letter(line, 8);
    return true;
}

// "$130=400.000 (x max)" gives 130 and 400. The outputs are written only after every check has
// passed, so a caller's values survive a line that fails.
bool GCodeProbe::ParseSettingLine(const QString& line, int& number, float& value)
{
    if (!line.startsWith(QLatin1Char('$')) || !line.contains(QLatin1Char('=')))
        return false;
    const QStringList parts = line.mid(1).split(QLatin1Char('='));
    // The split comes before the comment is cut, so a second '=' anywhere, even inside the
    // comment, rejects the line.
    if (parts.size() != 2)
        return false;
    bool numberOk = false;
    const int n = parts[0].toInt(&numberOk);
    QString text = parts[1];
    const int comment = text.indexOf(QLatin1String(" ("));
    if (comment > 0)
        text = text.left(comment);
    bool valueOk = false;
    const float v = text.toFloat(&valueOk); // the C locale's digits
    // toFloat also accepts "inf" and "nan"; these must not get into the sizes, the speeds or
    // Truncated.
    if (!numberOk || !valueOk || !std::isfinite(v))
        return false;
    number = n;
    value = v;
    return true;
}

// The model must match exactly. Any other text still gets the whole profile, but with an empty
// interval list.
QJsonObject GCodeProbe::XToolProfile(const QString& model)
{
    struct Row
    {
        double lineShift;
        double speed;
    };
    std::vector<Row> rows;
    if (model == QLatin1String("xTool D1"))
        rows = {{0.08, 50}, {0.15, 100}};
    else if (model == QLatin1String("xTool D1Pro"))
        rows = {{0.06, 50}, {0.10, 100}, {0.08, 200}, {0.08, 300}, {0.10, 400}};
    QJsonArray intervals;
    for (const Row& r : rows)
        intervals.append(QJsonObject{{"LineShift", r.lineShift}, {"Speed", r.speed}});
    return QJsonObject{
        {"EnableProcessOffset", true},
        {"ProcessOffsetX", -16},
        {"ProcessOffsetY", 0},
        {"MirrorX", false},
        {"MirrorY", true},
        {"ReverseIntervals", intervals},
        {"ReverseIntervalCompensation", true},
        {"Settings", QJsonObject{{"StartGCode", "M106 S0"},
                                 {"LaserFire_Enable", true},
                                 {"LaserFrame_Enable", false},
                                 {"LaserFire_Power", 10}}}};
}

// Only the first reason is logged. The flag then holds until ProbeGCodePort starts the next probe.
void GCodeProbe::Drop(const QString& why)
{
    if (!dropped)
        qWarning().noquote() << "Port dropped:" << why;
    dropped = true;
}

bool GCodeProbe::ReadLine(Connection_Serial& connection, QByteArray& line, int timeoutMs)
{
    line.clear();
    if (dropped)
        return false;
    if (!timing->ReadLine(connection, line, timeoutMs))
        return false;
    // Counted before the checks, over the whole probe and not per command, so many short lines
    // reach the limit as surely as a few long ones.
    bytesRead += line.size();
    // The connection hands out a line without an end once it has held
    // kMaxLineBytes of it: no controller talks like that.
    const bool ended = line.endsWith('\n') || line.endsWith('\r');
    // A shorter line without an end is passed on as it is; only one that has reached the limit
    // drops the port.
    if (!ended && line.size() >= kMaxLineBytes) {
        Drop(QStringLiteral("%1 bytes without a line end").arg(line.size()));
        line.clear();
        return false;
    }
    if (bytesRead > kMaxProbeBytes) {
        Drop(QStringLiteral("more than %1 bytes in one probe").arg(kMaxProbeBytes));
        line.clear();
        return false;
    }
    return true;
}

// Commands go out through here so that the timing object learns of each write after it was made.
void GCodeProbe::Send(Connection_Serial& connection, const QByteArray& bytes)
{
    connection.Write(bytes.constData(), bytes.size());
    timing->Wrote(connection, bytes);
}

bool GCodeProbe::ProbeGCodePort(const QString& port, int hint, QProgressDialog* progress, int progressStep)
{
    // Both are per probe, so one object can go through several ports and a dropped one does not
    // spoil the next.
    bytesRead = 0;
    dropped = false;
    if (IsBuiltInPort(port)) {
        qWarning().noquote() << "Not probing the built-in port" << port;
        return false;
    }
    RegisterConnectionFactories();

    // Smoothie gets DTR and flow control at 115200, Stm32 gets DTR at 230400, XTool 230400 without
    // DTR, and the other hints 115200 with neither.
    bool dtr = hint == HintSmoothie || hint == HintStm32;
    const bool flow = hint == HintSmoothie;
    const int baud = (hint == HintStm32 || hint == HintXTool) ? 230400 : 115200;
    if (baud == 115200)
        qDebug().noquote() << "attempting connection... 115200, DTR setting:" << dtr;
    else
        qDebug().noquote() << "attempting connection... 230400," << (hint == HintXTool ? "XTool" : "Gerbil")
                           << "DTR setting:" << dtr;

    auto open = [&](bool dtrOn, bool flowOn, int rate) -> std::unique_ptr<Connection_Serial> {
        std::unique_ptr<Connection> made = CreateConnection(kSerialTypeKey, true);
        auto* serial = dynamic_cast<Connection_Serial*>(made.get());
        if (!serial) {
            qWarning() << "No serial transport to probe with";
            return nullptr;
        }
        // Both pointers name the same object, so ownership has to leave `made` before the typed
        // pointer takes over; otherwise it would be deleted twice. When the cast fails, `made`
        // still deletes it.
        made.release();
        std::unique_ptr<Connection_Serial> c(serial);
        c->SetDeviceFilter(port);
        c->SetHardwareFlow(flowOn);
        c->SetDTREnabled(dtrOn);
        c->SetBaudRate(rate);
        timing->OpenPort(*c, kOpenTimeoutMs);
        // Handed back even when the port did not open, so callers must test IsOpen as well as
        // null.
        return c;
    };
    auto close = [&](std::unique_ptr<Connection_Serial>& c) {
        if (!c)
            return;
        c->Shutdown();
        c.reset();
        timing->Pause(50);
    };

    std::unique_ptr<Connection_Serial> c = open(dtr, flow, baud);
    // The first try for these two hints had DTR low. The failed connection is closed, with its 50
    // ms pause, before the port is tried again with DTR raised.
    if ((!c || !c->IsOpen()) && (hint == HintNone || hint == HintCh340)) {
        close(c);
        qDebug().noquote() << "attempting connection... 115200, DTR setting:" << true;
        c = open(true, false, 115200);
        // Remembered because the entry stores the DTR state that worked.
        dtr = true;
    }
    bool found = false;
    if (c && c->IsOpen()) {
        qDebug().noquote() << "opener";
        timing->PortOpened(*c);
        const qint64 start = timing->Now();
        Banner banner;
        QByteArray raw;
        // Lines that match no banner are skipped, and silence ends the loop. The limit is tested
        // only between reads, so a read begun late can run past the two seconds.
        while (timing->Now() - start < kBannerMs) {
            if (!ReadLine(*c, raw, kBannerMs))
                break;
            const QString line = Text(raw);
            if (line.isEmpty())
                continue;
            qDebug().noquote() << line;
            banner = ParseBanner(line);
            if (banner.action != BannerAction::None)
                break;
        }
        if (progress)
            progress->setValue(progressStep);
        // A recognised banner outranks the caller's hint and brings its own. Without one the hint
        // chooses, and the last case starts at version 0.0, which counts as old until the
        // controller says otherwise.
        if (!dropped) {
            if (banner.action == BannerAction::Smoothie)
                QuerySmoothie(*c, port, found);
            else if (banner.action == BannerAction::Grbl)
                InterrogateGrbl(*c, banner.major, banner.minor, banner.letter, port, banner.hint, dtr, found);
            else if (hint == HintSmoothie)
                QuerySmoothie(*c, port, found);
            else if (hint == HintILaser || hint == HintXTool)
                InterrogateGrbl(*c, 1, 1, 'f', port, hint, dtr, found);
            else
                InterrogateGrbl(*c, 0, 0, ' ', port, hint, dtr, found);
        }
        QByteArray rest;
        c->Read(rest);
        c->CloseGracefully();
    } else {
        qDebug().noquote() << "Port did not open:" << port;
    }
    close(c);
    return found;
}

// Works in stages: identify the controller with "$i" (or "M100" for xTool), toggle check mode
// unless the model is known, read the settings with "$$", then build the entry. Each return before
// the end leaves `found` and the results untouched.
void GCodeProbe::InterrogateGrbl(Connection_Serial& c, int major, int minor, char letter, const QString& port,
                                 int hint, bool dtr, bool& found)
{
    // Only a version newer than 1.1e or a DLC32 machine line clears this later; nothing sets it
    // again.
    bool oldFirmware = major < 1;
    int blocks = 0;
    int receiveBuffer = 0;
    bool dlc32 = false;
    bool iLaser = false;
    bool answered = false;
    bool xToolModel = false;
    QString model;
    QByteArray raw;

    auto runDollarC = [&] {
        // Check mode goes on with the first "$c" and off with the second; a
        // lost reply would leave the controller checking every later job
        // without moving, so anything but a confirmed "Disabled" ends in a
        // soft reset, which always leaves check mode.
        Send(c, "$c\n");
        timing->Pause(50);
        Send(c, "$c\n");
        timing->Pause(50);
        QString lastMessage;
        const qint64 start = timing->Now();
        while (timing->Now() - start < 1500) {
            if (!ReadLine(c, raw, kGrblReadMs))
                break;
            const QString line = Text(raw);
            if (line.isEmpty())
                continue;
            qDebug().noquote() << line;
            // The lambda captures by reference, so a family name that shows up only now still
            // shapes the entry.
            if (line.startsWith(QLatin1String("Grbl-iLaser"))) {
                hint = HintILaser;
                iLaser = true;
            }
            // The last message decides. If check mode was already on, the first "$c" turns it off
            // and the second on again, so the last message is not "Disabled" and the reset
            // follows.
            if (line.startsWith(QLatin1String("[MSG:")))
                lastMessage = line;
        }
        if (lastMessage != QLatin1String("[MSG:Disabled]") && !dropped) {
            qDebug().noquote() << "Check mode not confirmed off (" << lastMessage << "); soft reset";
            Send(c, QByteArray(1, '\x18'));
        }
    };

    bool skipDollarC = false;
    if (hint == HintXTool) {
        qDebug().noquote() << "XTool M100 response";
        Send(c, "M17\nM100\n");
        timing->Pause(50);
        const qint64 start = timing->Now();
        // A failed read continues here, and ReadLine fails at once on a dropped port, so without
        // the dropped test the loop would spin until its time is up.
        while (timing->Now() - start < 699 && !dropped) {
            if (!ReadLine(c, raw, kGrblReadMs))
                continue; // the machine may be slow to wake; keep listening
            const QString line = Text(raw);
            if (line.isEmpty())
                continue;
            qDebug().noquote() << line;
            answered = answered || IsAnswer(raw);
            if (line.startsWith(QLatin1String("M100 xTool"))) {
                // "M100 xTool D1" becomes "xTool D1", the form XToolProfile compares with.
                model = line.mid(5).trimmed();
                blocks = 32;
                receiveBuffer = 512;
                answered = true;
                xToolModel = true;
            }
        }
        Send(c, "$i\r\n");
        timing->Pause(50);
        // The reply is only logged, but it must be drained so its lines do not mix with the "$$"
        // reply. No time limit applies; silence or the byte limit ends it.
        while (ReadLine(c, raw, kGrblReadMs)) {
            const QString line = Text(raw);
            if (!line.isEmpty())
                qDebug().noquote() << line;
        }
        if (!answered || dropped)
            return;
        skipDollarC = true;
    } else {
        Send(c, "\n");
        qDebug().noquote() << "Wait for initial response...";
        qint64 start = timing->Now();
        while (timing->Now() - start < 1000) {
            if (!ReadLine(c, raw, kGrblReadMs))
                break;
            const QString line = Text(raw);
            if (line.isEmpty())
                continue;
            qDebug().noquote() << line;
            if (line == QLatin1String("ok")) {
                // Drains whatever follows the "ok", so that the "$i" reply starts clean. Nothing
                // read in this phase counts as an answer.
                while (ReadLine(c, raw, kGrblReadMs))
                    if (!Text(raw).isEmpty())
                        qDebug().noquote() << Text(raw);
                break;
            }
        }

        qDebug().noquote() << "$i response";
        Send(c, "$i\n");
        timing->Pause(50);
        start = timing->Now();
        while (timing->Now() - start < 1000) {
            if (!ReadLine(c, raw, kGrblReadMs))
                break;
            const QString line = Text(raw);
            if (line.isEmpty())
                continue;
            qDebug().noquote() << line;
            answered = answered || IsAnswer(raw);
            if (line.startsWith(QLatin1String("[OPT:"))) {
                answered = true;
                // "[OPT:V,15,128]" is cut to "V,15,128", giving 15 blocks and a 128-byte buffer.
                // Text that is no number gives 0, which fails the test before the entry is built.
                const QStringList parts =
                    line.mid(5, std::max(0, int(line.size()) - 6)).split(QLatin1Char(','));
                if (parts.size() > 2) {
                    blocks = parts[1].trimmed().toInt();
                    receiveBuffer = parts[2].trimmed().toInt();
                }
            } else if (line.startsWith(QLatin1String("[VER:"))) {
                answered = true;
                if (ParseVersionLine(line, major, minor, letter)) {
                    hint = HintCh340;
                    if (Newer(major, minor, letter, 1, 1, 'e'))
                        oldFirmware = false;
                }
            } else if (line.startsWith(QLatin1String("[MODEL:"))) {
                const QString ortur = OrturModel(BracketText(line));
                if (!ortur.isEmpty())
                    model = ortur;
            } else if (line.startsWith(QLatin1String("[BUILD:"))) {
                if (BracketText(line).startsWith(QLatin1String("Ortur")))
                    model = QStringLiteral("Ortur");
            } else if (line.startsWith(QLatin1String("[MSG:Using machine:"))) {
                // The prefix is 19 characters long, so the name must come after it; -1 for not
                // found fails too.
                if (line.indexOf(QLatin1String("MKS DLC32")) > 18) {
                    dlc32 = true;
                    oldFirmware = false;
                }
            } else if (line.startsWith(QLatin1String("Grbl-iLaser"))) {
                hint = HintILaser;
                iLaser = true;
            }
        }
        if (!answered || dropped)
            return;
        skipDollarC = !model.isEmpty() || iLaser || dlc32;
    }
    if (!skipDollarC)
        runDollarC();
    // A "[VER:" line read after the iLaser line has set the hint to HintCh340; the flag brings it
    // back.
    if (iLaser)
        hint = HintILaser;
    // These fixed sizes replace whatever "[OPT:" gave, but only once the version is known to be
    // 1.1.
    if (major == 1 && minor == 1 && dlc32) {
        blocks = 32;
        receiveBuffer = 128;
    }

    timing->Pause(100);
    qDebug().noquote() << "$$ response";
    Send(c, "$$\n");
    timing->Pause(50);
    // Both limits count from here: reading starts about 1000 ms later and stops at 2000 ms.
    const qint64 sent = timing->Now();
    // The reply collects in the connection's buffer meanwhile.
    timing->Pause(int(std::max<qint64>(0, 1000 - (timing->Now() - sent))));
    QMap<int, float> values;
    while (timing->Now() - sent < 2000) {
        if (!ReadLine(c, raw, kGrblReadMs))
            break;
        const QString line = Text(raw);
        if (line.isEmpty())
            continue;
        qDebug().noquote() << line;
        int number = 0;
        float value = 0;
        // A setting reported twice keeps its last value.
        if (ParseSettingLine(line, number, value))
            values[number] = value;
        if (!xToolModel && line == QLatin1String("ok"))
            break;
    }
    if (dropped)
        return;

    // A setting that was not reported takes the default given here: homing counts as on, the laser
    // mode is -1, and the bed is 10 x 10, or 432 x 406 for an identified xTool.
    const int statusMask = Truncated(values.value(10, 0));
    const bool homing = values.value(22, 1) != 0;
    const int maxPower = Truncated(values.value(30, 255));
    const int laserMode = Truncated(values.value(32, -1));
    const float rateX = values.value(110, 12000);
    const float rateY = values.value(111, 12000);
    const float rateZ = values.value(112, 6000);
    const float width = values.value(130, xToolModel ? 432 : 10);
    const float height = values.value(131, xToolModel ? 406 : 10);

    // Newer firmware must have given both buffer sizes, for example 15 and 128; old firmware and
    // an identified xTool pass without them.
    if (!answered || !(oldFirmware || (blocks > 0 && receiveBuffer > 0) || xToolModel))
        return;
    DiscoveredDevice d;
    d.port = port;
    d.width = width;
    d.height = height;
    d.maxPowerValue = maxPower;
    d.statusReportMask = statusMask;
    d.laserMode = laserMode;
    d.connectionType = 0;
    d.baudRate = 115200;
    d.homingEnabled = homing;
    d.dtrEnabled = dtr;
    // Exactly 12000 counts as low, so a missing rate, which defaults to 12000, sets the flag too.
    d.lowMaxRate = rateX <= 12000 || rateY <= 12000;
    // Tested first, so old firmware gets this protocol whatever the hint says.
    if (oldFirmware) {
        d.protocolName = QStringLiteral("GRBL-M3 (1.1e or earlier)");
    } else if (hint == HintXTool) {
        d.protocolName = QStringLiteral("GRBL");
        d.displayText = model;
        d.homingEnabled = true;
        d.dtrEnabled = true;
        d.lowMaxRate = true;
        d.baudRate = 230400;
        d.profileJson = XToolProfile(model);
    } else if (hint == HintStm32) {
        d.protocolName = QStringLiteral("Gerbil-STM");
        d.baudRate = 0;
    } else if (hint == HintILaser) {
        d.protocolName = QStringLiteral("iLaser");
        d.homingEnabled = true;
        d.baudRate = 0;
    } else {
        // A 128-byte buffer gives "GRBL"; 512 bytes or more gives "GRBL-LPC".
        if (receiveBuffer < 512) {
            d.protocolName = QStringLiteral("GRBL");
        } else {
            d.protocolName = QStringLiteral("GRBL-LPC");
            d.baudRate = 0;
        }
        if (!model.isEmpty())
            d.displayText = model;
        if (model.startsWith(QLatin1String("Ortur")))
            AddOrturProfile(d);
    }

    SimulatorSettings& k = d.kinematics;
    // GRBL reports rates per minute and these fields take them per second: 12000 becomes 200.
    k.MaxSpeedX = rateX / 60;
    k.MaxSpeedY = rateY / 60;
    k.MaxSpeedZ = rateZ / 60;
    k.SetPerAxisRapids();
    // X and Y must both be reported, or all the accelerations keep their defaults; a missing Z
    // alone becomes 0.
    if (values.contains(120) && values.contains(121)) {
        k.MaxAccelX = k.ScanAccelX = values.value(120);
        k.MaxAccelY = k.ScanAccelY = values.value(121);
        k.MaxAccelZ = k.ScanAccelZ = values.value(122, 0);
    }
    if (d.displayText.isEmpty())
        d.displayText = d.protocolName;
    results.push_back(d);
    found = true;
}

// Asks for the status, then lists the configuration file for the bed size. A board that stays
// silent still gets an entry, named Smoothieware and 10 x 10 in size.
void GCodeProbe::QuerySmoothie(Connection_Serial& c, const QString& port, bool& found)
{
    QByteArray raw;
    timing->Pause(50);
    qDebug().noquote() << "? response";
    Send(c, "?");
    timing->Pause(50);
    QString modelCode;
    qint64 start = timing->Now();
    while (timing->Now() - start < 1000 && !dropped) {
        if (!ReadLine(c, raw, kGrblReadMs))
            continue;
        QString line = Text(raw);
        if (line.isEmpty())
            continue;
        qDebug().noquote() << line;
        // "<Idle|MTYP:TPRO>" loses its brackets first, since the closing one would otherwise stick
        // to the last field; the split then gives "TPRO" as the model code.
        if (line.startsWith(QLatin1Char('<')))
            line.remove(0, 1);
        if (line.endsWith(QLatin1Char('>')))
            line.chop(1);
        for (const QString& field : line.split(QLatin1Char('|')))
            if (field.startsWith(QLatin1String("MTYP:")))
                modelCode = field.mid(5);
    }

    timing->Pause(50);
    qDebug().noquote() << "cat sd/config.txt response";
    Send(c, "cat sd/config.txt");
    Send(c, "\n");
    timing->Pause(50);
    float width = 10;
    float height = 10;
    start = timing->Now();
    // Silence does not end this loop, so it takes the full three seconds unless the port is
    // dropped.
    while (timing->Now() - start < 3000 && !dropped) {
        if (!ReadLine(c, raw, 100))
            continue; // a card can be slow; the limit ends the listing
        QString line = QString::fromLatin1(raw);
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Tabs become blanks so that the key tests below match either separator. "alpha_max 300 #
        // mm" arrives here as "alpha_max 300 " and sets the width to 300.
        line = line.trimmed().replace(QLatin1Char('\t'), QLatin1Char(' '));
        const bool alpha = line.startsWith(QLatin1String("alpha_max "));
        if (!alpha && !line.startsWith(QLatin1String("beta_max ")))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const float v = parts.size() == 2 ? parts[1].toFloat(&ok) : 0;
        // A value that cannot be read leaves the size as it was; when a key comes twice, the later
        // line wins.
        if (ok && std::isfinite(v))
            (alpha ? width : height) = v;
    }
    if (dropped)
        return;

    DiscoveredDevice d;
    // This model has a fixed bed size, so what the configuration file said is ignored.
    if (modelCode == QLatin1String("TPRO")) {
        d.protocolName = d.displayText = QStringLiteral("Tarnix Pro");
        d.width = 510;
        d.height = 320;
    } else {
        d.protocolName = d.displayText = QStringLiteral("Smoothieware");
        d.width = width;
        d.height = height;
    }
    d.port = port;
    d.connectionType = 0;
    d.baudRate = 0;
    results.push_back(d);
    found = true;
}
