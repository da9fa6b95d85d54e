#pragma once

#include <utility>
#include <vector>

#include "gcode/flavorsettings.h"
#include "gcode/protocol_gcode_base.h"

#include <QChar>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class GCodeProfiles;
struct CompiledBlock;
class GCodeTemplateEngine;
class GCodeTemplateValues;
class PathShape;
struct Point2;

// The "Custom GCode" device: every machine command and every move of a job
// is the expansion of a named template block. A flavour ("GCodeFlavor")
// gives the default blocks and the controller's streaming thread; the
// device's own texts ("GCodeBlocks") override the defaults.
//
// Split by concern: settings and set-up here, machine commands and frames
// in protocol_gcode_generic_commands.cpp, the job writer in
// protocol_gcode_generic_writer.cpp.
class Protocol_GCode_Generic : public Protocol_GCode_Base
{
    Q_OBJECT
public:
    Protocol_GCode_Generic();
    // Stops the streaming thread before the engine and the values go: the
    // thread expands "on_connect" with them.
    ~Protocol_GCode_Generic() override;

    // ---- set-up -------------------------------------------------------------
    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    void SetDeviceProfile(DeviceProfile* profile) override;
    bool AllowComms() override;
    bool Start() override;
    QString GetName() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool SupportsConsole() override;
    bool SendRawCommand(const QByteArray& command, bool wait) override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    float GetPowerScale() override;
    void SetPowerScale(float scale) override;

    // ---- capabilities ---------------------------------------------------------
    bool IsGrbl() override;
    bool IsCustomGCode() override;
    bool SupportsBaudRate() override;
    bool SupportsFocusZ() override;
    bool UsesPowerScale() override;
    bool SupportsContinuousFrame() override;
    bool SupportsContinuousJogXY() override;
    bool SupportsContinuousJogZ() override;
    bool SupportsContinuousJogA() override;
    bool SupportsCutThrough() override;
    bool SupportsJogCommand() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsTestFire() override;
    bool HandleControllerError(const QString& reply) override;

    // ---- command texts --------------------------------------------------------
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray GetLaserModeWord() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    QByteArray GetPauseCommand() override;
    QByteArray GetResumeCommand() override;
    QByteArray GetReturnCommand(int originMode) override;
    void OnConnected() override;

    // ---- machine commands -----------------------------------------------------
    bool Home() override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool SetUserOriginHere() override;
    bool SetFinishPositionHere() override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool JogA(float distance, float speed, float power, bool absolute) override;
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute) override;
    bool SetOriginHere(int axis) override;
    bool ProbeZ() override;
    bool AutoFocus(float speed) override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;

    // ---- job writer -------------------------------------------------------------
    // False, with the reason in GetLastJobError() and as an error message,
    // when a block the job needs failed to compile or the job grew past the
    // engine's size cap.
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    virtual void WritePreamble(CutBuilder& plan, int originMode, QByteArray& out);
    virtual void AppendReturnCommand(CutBuilder& plan, int originMode, QByteArray& out);
    void GenerateJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out);
    void EmitMove(int kind, const Point2& target, QByteArray& out, bool force);
    void EmitRasterSegment(int kind, const Point2& target, QByteArray& out, bool rapidAllowed, bool isImage);
    // The feed of a step at a speed (mm/s) while the rotary A axis is on:
    // the surface speed taken to the X step, or to degrees for a pure turn.
    float RotaryStepFeed(float speed, float stepX, float stepY) const;
    void EmitZMove(float z, QByteArray& out);
    bool EmitDwell(float milliseconds, QByteArray& out);
    bool EmitPulse(float power, float milliseconds, QByteArray& out);
    QString GetLastJobError() const { return lastJobError; }

    // ---- blocks and flavours ----------------------------------------------------
    QByteArray RenderBlock(const QString& name);
    void LoadProfileSettings();
    // Drops texts equal to a block's default, writes the rest as the device's
    // "GCodeBlocks" and compiles them.
    void StoreBlocks(QMap<QString, QVariant> texts);
    QString GetFlavorKey(int id) const;
    QString GetFlavorDisplayName(int id) const;
    int GetFlavor() const;
    const QMap<QString, QVariant>& GetUserBlocks() const;
    GCodeTemplateEngine& Engine() { return *engine; }
    // The blocks that did not compile, each with its message (line included).
    QMap<QString, QString> GetBlockErrors() const;

    QChar commentOpen = QLatin1Char(';');
    QChar commentClose;
    bool suppressComments = false;
    FlavorSettings flavorConfig;
    bool continuousJogXY = false;
    bool continuousJogZ = false;
    bool continuousJogA = false;
    bool dwellIsMilliseconds = false;
    bool autoToolState = false;

private:
    void SelectFlavor(DeviceProfile* profile);
    // The flavour's rotary set-up for a job or frame; an axis index outside
    // the axis table keeps "Y".
    void SetUpRotary(const JobOutputOptions& options);
    // Expands a job block with the job values; a block that exists but does
    // not fit under the size cap marks the job as failed.
    void ExpandJob(const char* name, QByteArray& out);
    void ExpandJob(const QString& name, QByteArray& out);
    void ExpandJob(const CompiledBlock* block, QByteArray& out);
    // The mode lines of a single command: units, "G54", distance mode and
    // an empty line.
    void BeginCommand(QByteArray& out, bool absolute, bool metricOnly);
    void FinishMoveCommand(QByteArray& out, float power);
    // Expands the rapid or cutting move of the values set, finishes the
    // command and sends it.
    bool SendMoveCommand(QByteArray& out, float speed, float power);
    bool SendManual(const QByteArray& bytes);
    bool CommandGuard();
    bool GrblJogAllowed();
    // A one-byte real-time command without the line feed the engine ends
    // every expansion with.
    QByteArray RealtimeBlock(const QString& name);
    void WriteVectorPass(PathShape& path, int first, float base, float span, bool backward, int& lastVertex,
                         QByteArray& out);
    void WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex, QByteArray& out);
    void WriteRasterPass(PathShape& path, int first, float base, float span, bool isImage, int& lastVertex,
                         QByteArray& out);

    std::unique_ptr<GCodeTemplateEngine> engine;
    std::unique_ptr<GCodeTemplateValues> jobValues;
    std::unique_ptr<GCodeTemplateValues> commandValues;
    std::unique_ptr<GCodeProfiles> profiles;
    bool jobFailed = false;
    // The blocks of the job's names looked up so far in the job being
    // written, by the address of the name's text: a raster writes a block
    // per pixel run, and the lookup by name cost a quarter of the job.
    // -1 outside a job.
    struct KnownBlock
    {
        const char* name = nullptr;
        const CompiledBlock* block = nullptr;
    };
    static constexpr int kKnownBlocks = 8;
    KnownBlock knownBlocks[kKnownBlocks];
    int knownBlockCount = -1;
    bool enableQPulse = false;
    QString lastJobError;
};
