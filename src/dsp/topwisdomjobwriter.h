#pragma once

#include "foundation/rect2.h"

#include <QByteArray>
#include <QList>
#include <QVector>

class CutSetting;
class Shape;
struct JobOutputOptions;

// What the Topwisdom job file depends on besides the plan and the job
// options: the device's mirroring and process offset.
struct TopwisdomJobSettings
{
    bool mirrorX = false;
    bool mirrorY = false;
    bool enableProcessOffset = false;
    float processOffsetX = 0.0f; // mm
    float processOffsetY = 0.0f;
};

// Writes a Topwisdom job file ("OUT file") for one plan: the length field and
// name, the file header, the body and the check byte, as plain bytes. One
// writer for one job.
class TopwisdomJobWriter
{
public:
    // The name the file carries (eight characters and a zero byte).
    static constexpr char kFileName[] = "KestrLux";

    explicit TopwisdomJobWriter(const TopwisdomJobSettings& settings);

    void Write(const QList<Shape*>& shapes, const QVector<const CutSetting*>& layers,
               const JobOutputOptions& options, QByteArray& out);

    // After Write: the cut lengths (µm) and the number of cut commands (a
    // relative cut counts 2, an absolute one 1).
    qint64 CutSumX() const { return sumX; }
    qint64 CutSumY() const { return sumY; }
    qint64 CutCount() const { return cutCount; }

private:
    friend class TopwisdomBodySink;

    void WriteFileHeader(const JobOutputOptions& options);
    void WriteJobBody(const JobOutputOptions& options);
    void WriteLayerBlock(const CutSetting& layer, float angle, bool first);
    // Coordinates in µm relative to the origin.
    qint32 UnitsX(float mm) const;
    qint32 UnitsY(float mm) const;
    void Move(qint32 x, qint32 y);
    void EmitCut(qint32 x, qint32 y);

    void Cmd(quint8 a) { out->append(static_cast<char>(a)); }
    void Cmd(quint8 a, quint8 b)
    {
        Cmd(a);
        Cmd(b);
    }
    void Zeros(int n) { out->append(QByteArray(n, '\0')); }
    void S35(qint64 value);
    void V14(quint32 value);

    const TopwisdomJobSettings s;
    QByteArray* out = nullptr;
    QList<Shape*> shapes;
    QVector<const CutSetting*> layers;
    float originX = 0.0f; // mm
    float originY = 0.0f;
    qint32 originXu = 0; // µm
    qint32 originYu = 0;
    qint32 curX = 0;
    qint32 curY = 0;
    qint64 sumX = 0;
    qint64 sumY = 0;
    qint64 cutCount = 0;
};
