/*
 * Lets a test describe a machine by filling a set of names instead of writing a new protocol
 * class. Code under test asks through the Protocol interface, and most capability answers are
 * looked up in that set at the moment of the call, so a change takes effect at the next question.
 * Plain fields supply the answers that are not yes or no, such as the laser count and power scale.
 * Scan offset transfers are also logged, so a test can check what was called and in which order.
 */
#pragma once

// A machine whose capability answers come from a table (query name ->
// answer; a name not in the table answers false) and that records what the
// device settings hand it. It talks to no machine.
#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/scanoffsetentry.h"
#include "planning/simulatorsettings.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class CapabilityProtocol : public Protocol
{
public:
    QString name = QStringLiteral("GRBL");
    // The names are the strings passed to Has below, which often differ from the method names:
    // "FileSend" answers SupportsOverwriteFileOption, for example.
    QSet<QString> caps;   // the queries that answer true
    int laserCount = 1;
    float powerScale = 1000;
    // Scan offset transfers in call order; the other methods leave no entry.
    QStringList calls;
    // What ReadScanOffsets hands out. A write does not change it.
    QVector<ScanOffsetEntry> controllerOffsets;
    bool readAnswer = true;
    bool writeAnswer = true;

    // The match is exact and case-sensitive. A misspelt name raises no error; it just answers
    // false.
    bool Has(const char* query) const { return caps.contains(QLatin1String(query)); }

    void ConfigureConnection(Connection*) override {}
    bool Start() override { return true; }
    QString GetName() override { return name; }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float, float, float, bool) override { return false; }
    QString GetFileTypeName() override { return QStringLiteral("GCode"); }
    QStringList GetFileExtension() override { return {QStringLiteral("gc")}; }
    bool Home() override { return false; }
    // A job never starts here; the caller gets the failure code at once.
    int StartJob(const QByteArray&, bool, bool) override { return TransferFailed; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }

    bool SupportsConsole() override { return Has("Console"); }
    bool IsGrbl() override { return Has("IsGrbl"); }
    bool IsCustomGCode() override { return Has("IsCustomGCode"); }
    bool SupportsZFocusOffset() override { return Has("ZFocusOffset"); }
    float GetDefaultZFocusOffset() override { return 6.0f; }
    bool SupportsZAxis() override { return Has("ZAxis"); }
    // Shares its name with SupportsZAxis, so a machine with a Z axis is also one that moves it
    // relatively only.
    bool UsesRelativeZOnly() override { return Has("ZAxis"); }
    bool SupportsNegativeZ() override { return Has("NegativeZ"); }
    bool SupportsUAxis() override { return Has("UAxis"); }
    bool SupportsContinuousFrame() override { return Has("ContinuousFrame"); }
    bool SupportsOverwriteFileOption() override { return Has("FileSend"); }
    bool SupportsDTR() override { return Has("DTR"); }
    bool SupportsGrblJogCommand() override { return Has("GrblJog"); }
    // One name switches the start and the end delay together.
    bool SupportsJobStartDelay() override { return Has("JobDelays"); }
    bool SupportsJobEndDelay() override { return Has("JobDelays"); }
    int GetLaserCount() override { return laserCount; }
    bool SupportsFrameBoundsCheck() override { return Has("FrameBoundsCheck"); }
    bool SupportsNetworkTimeout() override { return Has("NetworkTimeout"); }
    bool SupportsG0Overscan() override { return Has("G0Overscan"); }
    bool SupportsClustering() override { return Has("Clustering"); }
    // The one inverted answer: with an empty set fast pausing is hidden, and "FastPause" must be
    // present to show it.
    bool HidesFastPausing() override { return !Has("FastPause"); }
    bool SkipsBoundsCheck() override { return Has("SkipsBoundsCheck"); }
    bool UsesPowerScale() override { return Has("PowerScale"); }
    float GetPowerScale() override { return powerScale; }
    // Stores the scale whether or not "PowerScale" is in the set, so a test can see what was
    // handed over.
    void SetPowerScale(float scale) override { powerScale = scale; }
    bool SupportsBaudRate() override { return Has("BaudRate"); }
    int GetBaudRate() override
    {
        // The answer when no profile is set; with one, its "BaudRate" entry is asked for.
        int baud = 115200;
        if (deviceProfile)
            deviceProfile->GetInt(QStringLiteral("BaudRate"), baud);
        return baud;
    }
    bool SupportsAirAssistChoice() override { return Has("AirAssist"); }
    bool SupportsFinishPosition() override { return Has("FinishPosition"); }
    bool SupportsUserOrigin() override { return Has("UserOrigin"); }
    bool SupportsFastWhitespaceScan() override { return Has("FastWhitespace"); }
    bool SupportsTestFire() override { return Has("TestFire"); }
    bool SupportsToolIndex() override { return Has("ToolIndex"); }
    bool SupportsLaserCommandChoice() override { return Has("LaserCommand"); }
    bool SupportsInlinePower() override { return Has("InlinePower"); }
    bool SupportsControllerScanOffsets() override { return Has("ScanOffsetTransfer"); }
    bool CanFillSimulatorSettings() override { return Has("ReadSim"); }
    bool FillSimulatorSettings(SimulatorSettings& s) override
    {
        // The speed is filled in before the answer is looked up, so a caller sees 800 even when
        // the return value is false.
        s.MaxSpeedX = 800;
        return Has("ReadSim");
    }
    bool ReadScanOffsets(QVector<ScanOffsetEntry>& entries) override
    {
        calls << QStringLiteral("ReadScanOffsets");
        // The list is replaced even when readAnswer is false, so a test can check that a failed
        // read is judged by the return value.
        entries = controllerOffsets;
        return readAnswer;
    }
    bool WriteScanOffsets(const QVector<ScanOffsetEntry>& entries) override
    {
        // Logs the number of entries, not their contents: three offsets give "WriteScanOffsets 3".
        calls << QStringLiteral("WriteScanOffsets %1").arg(entries.size());
        return writeAnswer;
    }
};
