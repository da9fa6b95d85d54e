#pragma once

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"
#include "galvo/jczsettings.h"
#include "galvo/protocol_galvo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class JczListBuilder;
class Protocol_JCZFiber_Thread;

// The galvo marker on an LMC board over USB. It lives on the UI thread,
// keeps the device's galvo settings, the field transform from millimetres
// to board units and the two lens-correction tables, and owns the worker
// thread that alone talks to the board.
class Protocol_JCZFiber : public Protocol_Galvo
{
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = 0x9588;
    static constexpr quint16 kProductReady = 0x9899;
    static constexpr quint16 kProductNeedsDriver = 0x9980;
    static constexpr quint8 kOutEndpoint = 0x02;
    static constexpr quint8 kInEndpoint = 0x88;

    Protocol_JCZFiber();
    ~Protocol_JCZFiber() override;

    bool GetUsbIds(QVector<quint32>& vidPidList) override;
    void ConfigureConnection(Connection* connection) override;
    void LoadSettings() override;
    bool Start() override;
    QString GetName() override;

    bool IsBusy() override;
    bool IsConnected() override;
    bool IsJobRunning() override;
    bool CanSend() override { return true; }
    float GetJobProgress() override;
    float GetElapsedSeconds() override;
    bool IsPaused() override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool SupportsQPulseWidth() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    void SetRedLightAlways(bool on) override;
    quint16 GetInputPortBits() override;
    bool IsExternalFrameTriggered() override;
    bool IsExternalStartTriggered() override;
    bool IsExternalStopTriggered() override;
    // Takes the door trigger when a door input is wired.
    bool IsDoorOpen() override;

    bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra, float centreX,
                       float centreY) override;
    void ResetFieldCalibration() override;

    // ---- red-light framing (protocol_jczfiber_frame.cpp) ---------------------
    void ResetFramePath() override;
    void SetFramePath(const QVector<Point2>& path, float offsetX, float offsetY) override;
    void RunFrame() override;
    void StopFrame() override;
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override;
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override;
    bool IsFrameRunning() const { return frameRunning; }
    // How long the outline frame runs.
    static constexpr int kTightFrameMs = 2000;

    // ---- the board's stepper axis (protocol_jczfiber_axis.cpp) ----------------
    bool MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative) override;
    bool ReadAxisPosition(int axis, int timeoutMs, int& position) override;
    bool IsAxisMoving() override;
    void SignalMarkDone() override;
    void FinishRun() override;
    float GetFieldSize() const override { return settings.fieldSize; }
    int GetLaserType() const override { return settings.laserType; }

    // Which LMC board answered (0 until one did, or without a worker).
    int GetBoardKind() const;

    // ---- what the settings made (read by the worker and the job builder) ---
    const JczSettings& Settings() const { return settings; }
    // Millimetres from the field centre to board units from the centre.
    const Matrix2x3& FieldTransform() const { return fieldTransform; }
    // Board speed units per mm/s.
    double SpeedFactor() const;
    // Board units per millimetre along X (field factor times the scale).
    double UnitsPerMm() const;
    // The two 65 x 65 correction tables, both empty when the board gets the
    // null table.
    const std::vector<uint16_t>& XTable() const { return xTable; }
    const std::vector<uint16_t>& YTable() const { return yTable; }
    bool CorrectionFileInUse() const { return correctionInUse; }
    bool CorrectionFileHasTables() const { return correctionHasTables; }
    // Set by every rebuild of the tables, cleared once they were uploaded.
    bool TableChanged() const { return tableChanged.load(); }
    void ClearTableChanged() { tableChanged.store(false); }
    Protocol_JCZFiber_Thread* Worker() const { return worker.get(); }

    // The smallest field the transform accepts; smaller work areas keep
    // the 100 mm field.
    static constexpr float kMinFieldSize = 1.0f;

private:
    // Every job and frame starts here: without a started board it is
    // refused at once (saying why) rather than queued for
    // a board that may come back with nobody at the machine.
    bool RefuseWithoutBoard(const QString& why);
    void HandSettingsToWorker();
    void RebuildCorrectionTables();
    void RebuildFieldTransform();
    // Starts a frame list: clears the queue, gives the worker the device's
    // jump delays, the list start, the frame speeds and zero delays, and
    // framing mode; command 2 when the slot is free.
    void BeginFrameList();
    // A frame point (field mm) placed with the given origin, in board units.
    void FramePoint(float x, float y, float originX, float originY, uint16_t& bx, uint16_t& by) const;
    // Appends one pass over the frame path from the next point; false when
    // the pass appended nothing.
    bool FramePass(JczListBuilder& list);

    QVector<Point2> framePath;
    float frameOriginX = 0.0f;
    float frameOriginY = 0.0f;
    int frameNext = 0;
    bool frameRunning = false;
    int frameConnects = 0; // the board's opening the running frame began under

    JczSettings settings;
    Matrix2x3 fieldTransform;
    std::vector<uint16_t> xTable;
    std::vector<uint16_t> yTable;
    bool correctionInUse = false;
    bool correctionHasTables = false;
    std::atomic<bool> tableChanged{false};
    std::unique_ptr<Protocol_JCZFiber_Thread> worker;
};
