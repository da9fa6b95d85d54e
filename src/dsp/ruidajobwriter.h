#pragma once

#include "foundation/rect2.h"

#include <QByteArray>
#include <QList>
#include <QVector>

class CutSetting;
class PathShape;
class Shape;
struct JobOutputOptions;
struct SubLayer;

// What the Ruida job file depends on besides the plan and the job options:
// the controller model, its lasers and the device's axis and delay set-up.
struct RuidaJobSettings
{
    int modelCode = 5;
    int laserCount = 2;
    int laserMask = 1;
    bool laser2Enabled = false;
    float laser2OffsetX = 0.0f; // mm
    float laser2OffsetY = 0.0f;
    bool enableZ = false;
    bool relativeZOnly = true;
    bool optimizeZ = false;
    bool enableU = false;
    bool varnholtPolar = false;
    float jobStartDelay = 0.0f; // s
    float jobEndDelay = 0.0f;
    bool enableProcessOffset = false;
    float processOffsetX = 0.0f; // mm
    float processOffsetY = 0.0f;
    // Some layer of the plan sets its own frequency; then every layer of
    // the table gets one, the controller's own for the others.
    bool frequencyOverrideUsed = false;
    int controllerFrequency = 20000;
};

// Writes a Ruida job file ("RD file") for one plan: the start block, the
// file header, the layer table, the body (the shapes' commands) and the
// footer, as plain bytes (command bytes with bit 7 set, operand bytes
// below 0x80). One writer for one job.
class RuidaJobWriter
{
public:
    explicit RuidaJobWriter(const RuidaJobSettings& settings);

    // Appends the whole file to `out`.
    void Write(const QList<Shape*>& shapes, const QVector<const CutSetting*>& layers,
               const JobOutputOptions& options, QByteArray& out);

    // Full models write the blocks that the small controllers lack.
    static bool IsFullModel(int code) { return code >= 3 && code <= 18; }
    // Models whose footer carries the byte sum of the file.
    static bool HasByteSum(int code);

    // After Write: the cut lengths (µm) and the job bounds (mm, relative to
    // the origin).
    qint64 CutSumX() const { return sumX; }
    qint64 CutSumY() const { return sumY; }
    const Rect2& JobBounds() const { return jobBounds; }

private:
    friend class RuidaBodySink;

    void WriteStartBlock(const JobOutputOptions& options);
    void WriteFileHeader(const JobOutputOptions& options);
    void WriteLayerTable();
    void WriteJobBody(const JobOutputOptions& options);
    void WriteFileFooter();
    void WriteThumbnails();

    int WriteLayerBlock(const JobOutputOptions& options, const CutSetting& layer, const CutSetting* previous,
                        const PathShape& shape, float& offsetX, float& offsetY);
    void WriteNeutralLayer(const JobOutputOptions& options);
    void WriteLayerPowers(const SubLayer& sub, float factor);
    void WriteRasterPower(int laserBits, float factor);
    void EmitZMove(float mm);
    void EmitUMove(float mm);
    bool ZBlockWanted(const JobOutputOptions& options) const;

    // Moves and cuts in controller units (µm relative to the origin).
    void MoveTo(qint32 x, qint32 y, bool absolute);
    void CutTo(qint32 x, qint32 y);
    void Dwell(qint64 micros);
    void LongDwell(float seconds);

    bool Full() const { return IsFullModel(s.modelCode); }

    void Cmd(quint8 a) { out->append(static_cast<char>(a)); }
    void Cmd(quint8 a, quint8 b)
    {
        Cmd(a);
        Cmd(b);
    }
    void Byte(quint8 b) { out->append(static_cast<char>(b)); }
    void Zeros(int n) { out->append(QByteArray(n, '\0')); }
    void U35(qint64 value);
    void P14(quint32 value);
    // Job and layer coordinates: mm as a multiple of 10 µm.
    static qint32 Tens(float mm);

    const RuidaJobSettings s;
    QByteArray* out = nullptr;
    QList<Shape*> shapes;
    QVector<const CutSetting*> layers;

    Rect2 jobBounds;
    float originX = 0.0f; // mm
    float originY = 0.0f;
    qint32 originXu = 0; // µm
    qint32 originYu = 0;
    qint32 curX = 0;
    qint32 curY = 0;
    qint32 curZ = 0;
    qint32 curU = 0;
    float startZ = 0.0f;
    qint64 sumX = 0;
    qint64 sumY = 0;
};
