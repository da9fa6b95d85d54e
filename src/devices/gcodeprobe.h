#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "devices/discovereddevice.h"
#include "devices/probetiming.h"

class Connection_Serial;
class QProgressDialog;
struct SerialPortEntry;

// The probes that identify G-code controllers on serial ports: GRBL and its
// relatives (GrblHAL, Ortur, DLC32, iLaser, xTool) through their "$"
// commands, and Smoothieware boards through "?" and their configuration
// file. Each probe opens its own connection, talks with fixed waits and time
// limits, closes it again and adds at most one DiscoveredDevice to the
// result list it was given. Probes block the calling thread (the discovery
// wizard runs them on the UI thread, under its progress dialog).
//
// Every wait goes through the ProbeTiming given at construction (the real
// clock by default). What a probe reads is bounded: a line longer than
// kMaxLineBytes or more than kMaxProbeBytes in one probe drops the port with
// a log line, and a dropped port adds no entry.
//
// Probing writes to whatever answers ("M17" powers the stepper drivers,
// "$c" toggles check mode): only USB ports are probed (ProbePorts), and a
// built-in port ("/dev/ttyS*") is refused even when named.
class GCodeProbe
{
public:
    // The family the port scan expects from the USB identity of the port's
    // adapter; it chooses the speed, the DTR and flow-control lines and
    // what runs when the controller sends no banner.
    enum FamilyHint
    {
        HintNone = 0,
        HintCh340 = 1,   // GRBL boards and xTool machines
        HintSmoothie = 2,
        HintStm32 = 3,   // Gerbil
        HintILaser = 4,
        HintXTool = 5,
    };

    static constexpr int kMaxLineBytes = 1024;
    static constexpr int kMaxProbeBytes = 64 * 1024;

    // Entries are appended to `results`, which must outlive the probe.
    explicit GCodeProbe(std::vector<DiscoveredDevice>& results, std::unique_ptr<ProbeTiming> timing = nullptr);
    ~GCodeProbe();

    GCodeProbe(const GCodeProbe&) = delete;
    GCodeProbe& operator=(const GCodeProbe&) = delete;

    // Opens the port for the hinted family (one retry with DTR raised for
    // hints 0 and 1), reads the banner for 2 s and runs the matching
    // deeper probe. Sets `progress` (may be null) to `progressStep` when the
    // banner phase ends. True when an entry was added.
    bool ProbeGCodePort(const QString& port, int hint, QProgressDialog* progress, int progressStep);

    // The GRBL interrogation on an open connection; `major`, `minor` and
    // `letter` come from the banner (0, 0, ' ' without one). Sets `found`
    // when it added an entry.
    void InterrogateGrbl(Connection_Serial& connection, int major, int minor, char letter, const QString& port,
                         int hint, bool dtr, bool& found);
    // The Smoothieware query on an open connection; adds an entry (unless
    // the port was dropped) and sets `found`.
    void QuerySmoothie(Connection_Serial& connection, const QString& port, bool& found);

    // ---- Pieces with no port, for the port scan and for tests ----

    // The ports worth probing: listed ports with a USB vendor id, then the
    // ports handed in (a test's pseudo-terminals, a port the user named);
    // never a built-in port.
    static QStringList ProbePorts(const std::vector<SerialPortEntry>& listed, const QStringList& handedIn);
    static bool IsBuiltInPort(const QString& port);

    // What the first matching banner line starts.
    enum class BannerAction
    {
        None,
        Smoothie,
        Grbl,
    };
    struct Banner
    {
        BannerAction action = BannerAction::None;
        int major = 0;
        int minor = 0;
        char letter = ' ';
        int hint = HintNone;
    };
    // Reads one trimmed banner line.
    static Banner ParseBanner(const QString& line);

    // Reads a "[VER:" line's version (characters 5, 7 and 8); false for a
    // line too short to hold one.
    static bool ParseVersionLine(const QString& line, int& major, int& minor, char& letter);
    // Reads a "$n=value" line of the "$$" reply; the value is cut before a
    // " (" comment. False for any other line.
    static bool ParseSettingLine(const QString& line, int& number, float& value);

    // The xTool profile additions for a model text ("xTool D1" ...).
    static QJsonObject XToolProfile(const QString& model);

private:
    // One reply line through the timing seam, bounded in length and in the
    // bytes of the whole probe. False when none came, or the port was dropped.
    bool ReadLine(Connection_Serial& connection, QByteArray& line, int timeoutMs);
    void Send(Connection_Serial& connection, const QByteArray& bytes);
    void Drop(const QString& why);

    std::vector<DiscoveredDevice>& results;
    std::unique_ptr<ProbeTiming> timing;
    qint64 bytesRead = 0;
    bool dropped = false;
};
