#pragma once

#include "gcode/protocol_gcode_base.h"

#include <memory>

class PathShape;
struct Point2;

// The classic G-code protocol that the firmware flavours derive from: it
// reads the family's device settings, names the G-code file type and starts
// the flavour's streaming thread. Each flavour sets its name, controller
// figures and capability answers.
class Protocol_GCode : public Protocol_GCode_Base
{
    Q_OBJECT
public:
    Protocol_GCode();
    ~Protocol_GCode() override;

    void LoadSettings() override;
    bool Start() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool SupportsContinuousFrame() override;
    bool Home() override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool JogA(float distance, float speed, float power, bool absolute) override;
    // A manual X/Y move: rapid at speed 0, else a cut at the speed and power;
    // a non-zero power leaves the laser firing at that power afterwards.
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool MoveToXYZ(float x, float y, float z, float speedXY, float speedZ, float power, bool absolute) override;
    bool SetUserOriginHere() override;
    // Asks before storing a head position outside the work area.
    bool SetFinishPositionHere() override;
    bool AutoFocus(float speed) override;
    // Polls until the head is within `tolerance` of the target; false at the
    // timeout or when the connection drops.
    bool WaitForPosition(float x, float y, float tolerance, int timeoutMs);
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    QByteArray GetHomeCommand() override;

    // The status query whose reply carries the head position.
    virtual QByteArray GetPositionQueryCommand();
    // Whether a job ends with the program-end word.
    virtual bool EndsWithProgramEnd();
    // Whether dwell times are written in milliseconds (else seconds).
    virtual bool DwellIsMilliseconds();

    // ---- job writer: the flavour's single lines ---------------------------
    // Units, coordinate mode, clustering note and laser mode of a new job.
    virtual void WritePreamble(CutBuilder& plan, int originMode, QByteArray& out);
    // The flavour's end-of-job block (GetReturnCommand).
    virtual void AppendReturnCommand(CutBuilder& plan, int originMode, QByteArray& out);
    // mode 0 rapid, 1 cut; the target in plan millimetres. Without force a
    // move to where the head already is writes nothing. Returns the new X.
    virtual float EmitMove(int mode, const Point2& target, QByteArray& out, bool hasZ, float z, bool force);
    // To an absolute plan Z.
    virtual void EmitZMove(float z, QByteArray& out);
    // One relative raster step; mode 1 lit, 0 blank.
    virtual void EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool rapidAllowed);
    // Fires the laser in place for a time (power in percent).
    virtual void EmitPulse(float power, float durationMs, QByteArray& out);
    // The laser command the coming move needs, if any.
    virtual void SetLaserState(bool on, QByteArray& out, bool force);
    QByteArray GetLaserModeWord() override;
    QByteArray GetReturnCommand(int originMode) override;

    // ---- job writer: the plan walk -----------------------------------------
    // Layer comments, Z moves, delays, vector paths, raster lines and
    // overcut of every plan entry, between preamble and return block.
    void GenerateJobBody(CutBuilder& plan, JobOutputOptions& options, QByteArray& out);
    // Takes the stretch from `current` to `next` into a run of equal steps
    // with one power value each; false when it does not fit the run.
    bool AccumulateCluster(int& count, float* values, Point2& step, const Point2& next, const Point2& current,
                           float power) const;
    // One move that carries every value of the run ("S500:520:0").
    void EmitClusteredSegment(int mode, const Point2& target, int count, const float* values, QByteArray& out,
                              bool rapidAllowed);

    static constexpr int kClusterCapacity = 16;
    static constexpr double kSamePosition = 0.0025;   // mm; closer counts as unchanged

    int maxClusterSize = 8;
    double currentX = 0;
    double currentY = 0;
    double currentZ = 100;
    float lastSpeed = 1.0f;
    float lastPower = -1.0f;
    // The display units the job is written in: mode 0..5 (2 and above
    // inch lengths) and the length factor (1, or 1/25.4).
    int unitMode = 0;
    float lengthFactor = 1.0f;

protected:
    // The guard of every machine command: no job running and connected.
    bool CanTakeMachineCommand();
    // "G20 " or "G21 " by the display units, setting the coordinate decimals.
    void AppendUnitWord(QByteArray& out);
    // Units, work offset, distance mode and the X/Y move of a manual move.
    QByteArray XYMoveText(float x, float y, float speed, float power, bool absolute);
    // A manual move's end: back to absolute, the program end where the
    // flavour has one, the test fire when the move asked for power; then the
    // manual hand-over.
    bool FinishManualMove(QByteArray& text, float power);
    // The common beginning of both frames: the preamble into `text`, the
    // writer state reset, and the frame offset and the head position in
    // frame coordinates. False when the controller did not say where its
    // head is: nothing is sent then.
    // A frame the machine cannot take now is refused with the reason (not
    // connected, or busy with something that has not ended); true then.
    bool RefuseFrameNow();
    bool BeginFrame(const JobOutputOptions& options, float speed, float power, QByteArray& text, Point2& offset,
                    Point2& head);
    // The common end: laser off, return, rest state, hand-over and waits.
    bool EndFrame(const JobOutputOptions& options, const Point2& start, bool rapidWritten, float power,
                  bool keepLaserOn, bool wait, QByteArray& text);
    // Takes the display units of the application into unitMode and lengthFactor.
    void UpdateOutputUnits();
    // Whether clustered raster lines are written for this job.
    bool ClusteringActive();
    // A speed in mm/s as the feed word's value, in output units per minute.
    float OutputFeed(float speed) const;
    void AppendFeed(float speed, QByteArray& out) const;
    // A power in percent as the flavour's S value.
    void AppendPower(float power, QByteArray& out) const;
    // "G4 P" and the time in the flavour's dwell unit.
    void AppendDwell(float durationMs, QByteArray& out);
    // The first axis word's number for a plan length; answers the length as
    // written, in plan millimetres.
    double AppendFirstAxisValue(double x, QByteArray& out) const;
    // The second axis (or rotary) word, letter included.
    double AppendSecondAxisWord(double y, QByteArray& out) const;
    // The feed of a move that turns the rotary A axis: along the surface.
    float RotaryFeed(float speed, double xStep, double yStep) const;
    void AppendMotionWord(bool cut, QByteArray& out);
    // The axis words of a relative raster step (each written when at least
    // `minStep` long) and, while cutting, the feed word when it changed by at
    // least `minFeedChange`, with the faster skip speed over unlit runs.
    // `wx` and `wy` receive the lengths as written.
    void AppendRasterStepWords(double dx, double dy, bool lit, double minStep, double minFeedChange,
                               double& wx, double& wy, QByteArray& out);

    // ---- the bookkeeping every flavour's moves share -----------------------
    // The axis words of a move to x, y (made relative by the caller in
    // relative mode): each written when forced or when it moves by at least
    // `minStep` (relative) or `minChange` (absolute). x and y become the
    // values as written, or what an unwritten axis keeps. True when X was
    // written.
    bool AppendMoveWords(bool relative, bool force, double minStep, double minChange, double& x, double& y,
                         QByteArray& out);
    // The X and Y lengths of a move just written, for its feed.
    void CutSteps(bool relative, bool writeX, double x, double y, double& xStep, double& yStep) const;
    // The feed of a cut step: along the surface while the rotary A axis
    // turns, else the current speed.
    float StepFeed(double xStep, double yStep) const;
    // The same at another speed (mm/s), such as the skip speed of a blank run.
    float StepFeedAt(float speed, double xStep, double yStep) const;
    // The F word when the feed changed by more than a hundredth (or forced).
    void AppendChangedFeed(float feed, bool force, QByteArray& out);
    // Ends the move's line and takes its x, y as the new head position.
    // Returns the new X.
    float FinishMove(bool relative, double x, double y, QByteArray& out);
    // A Z move to an absolute plan Z. The laser is switched off first
    // through SetLaserState; `exactSame` skips only a Z equal to the bit,
    // otherwise one closer than kSamePosition.
    void WriteZMove(float z, bool exactSame, QByteArray& out);

    // A new streaming thread of the flavour, owned by the caller; null while
    // the flavour has none, and Start then fails.
    virtual std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread();

private:
    // The SnapMaker header's picture of the plan on the bed, as PNG bytes;
    // empty when there is no bed size to draw into.
    QByteArray RenderThumbnailPng(CutBuilder& plan);
    // A start or end delay: a cut-through pulse where the layer asks for
    // one and the flavour has it, else a dwell with the laser off.
    void WriteDelay(float delayMs, bool cutThrough, float throughPower, QByteArray& out);
    // The passes of one entry; `lastVertex` is the vertex last cut to (-1
    // none), so that chained prims need no rapid between them.
    void WriteVectorPass(PathShape& path, int first, float base, float span, bool backward, int& lastVertex,
                         QByteArray& out);
    void WriteOvercut(PathShape& path, float overcut, float base, float span, int& lastVertex, QByteArray& out);
    void WriteRasterPass(PathShape& path, int first, float base, float span, bool useClusters, int& lastVertex,
                         QByteArray& out);
};
