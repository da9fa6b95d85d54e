#pragma once

#include "gcode/protocol_gcode_base.h"

class PathShape;
struct Point2;

// xTool engravers: G-code with vendor M-codes. Motors and fan are switched
// on before every motion ("M17 S1", "M106 S1") and the motors off after it
// ("M18"); homing is "M28" (or "M111 S3" on models whose identification
// ends in "S1"), air assist "M15", abort "M108". The class keeps its own job
// writer (protocol_xtool_writer.cpp) and machine commands; the laser is
// always in constant mode, switched on once per change of the layer's
// forced-constant-power choice.
class Protocol_XTool : public Protocol_GCode_Base
{
    Q_OBJECT
public:
    Protocol_XTool();
    ~Protocol_XTool() override;

    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    bool Start() override;
    QString GetName() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool IsXTool() override;
    bool SupportsAJog() override;
    bool SupportsMaterialHeight() override;
    bool SupportsTestFire() override;
    bool SupportsRotarySetup() override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;

    bool IsJobRunning() override;
    bool Pause() override;
    bool Stop() override;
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
    bool AutoFocus(float speed) override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;

    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray GetLaserModeWord() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    QByteArray GetFocusProbeCommand() override;
    QByteArray GetReturnCommand(int originMode) override;

    // ---- the writer's single lines (protocol_xtool_writer.cpp) --------------
    virtual QByteArray GetPositionQueryCommand();
    virtual void WritePreamble(CutBuilder& plan, int originMode, QByteArray& out);
    virtual void AppendReturnCommand(CutBuilder& plan, int originMode, QByteArray& out);
    // mode 0 rapid, 1 cut; the point in plan millimetres.
    virtual void EmitMove(int mode, const Point2& point, QByteArray& out, bool force);
    virtual void EmitZMove(float z, QByteArray& out);
    // Always relative; mode 1 burn, 0 blank.
    virtual void EmitRasterSegment(int mode, const Point2& point, QByteArray& out, bool force);
    virtual void EmitPulse(float power, float durationMs, QByteArray& out);
    // The laser stays on in constant mode: writes nothing.
    virtual void SetLaserState(bool on, QByteArray& out, bool force);

    // Whether the identification the controller gave ends in "S1".
    bool IsS1Model() const;

    int coordDecimals = 3;
    int powerDecimals = 1;
    double currentX = 0;
    double currentY = 0;
    double currentZ = 100;
    float lastFeed = 1.0f;
    float lastPower = -1.0f;
    bool forcedConstantPower = false;
    int unitMode = 0;
    float lengthFactor = 1.0f;

private:
    bool CanTakeMachineCommand();
    void UpdateOutputUnits();
    // "G20" (4 decimals) or "G21" (3) with a line feed.
    void AppendUnitLine(QByteArray& out);
    float OutputFeed(float speed) const;
    void AppendFeed(float speed, QByteArray& out) const;
    void AppendPower(float power, QByteArray& out) const;
    // A small machine-command job; true when the stream accepted it.
    bool SendMotion(const QByteArray& text);
    // Rotary output from job options: the letter, scale and circumference.
    void SetUpRotary(const JobOutputOptions& options);
    void ResetRotary();
    // The feed of a cut whose second axis is the rotary A: the combined
    // move lasts its surface length at the current speed.
    float RotaryFeed(double dx, double a) const;
    // The same at another speed (mm/s), such as the skip speed.
    float RotaryFeed(double dx, double a, float speed) const;
    Point2 BeginFrame(const JobOutputOptions& options, float speed, float power, QByteArray& text);
    bool EndFrame(QByteArray& text, float power, bool keepLaserOn, bool wait, int originMode);

    void WriteJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out);
    void WriteVectorPass(PathShape& path, int first, float base, float span, bool backward, int& lastVertex,
                         QByteArray& out);
    void WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex, QByteArray& out);
    void WriteRasterPass(PathShape& path, int first, float base, float span, int& lastVertex, QByteArray& out);
    void WriteDelay(float delayMs, QByteArray& out);
};
