#pragma once

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QVector>

class CutSetting;
class Shape;
struct JobOutputOptions;

// What the Trocen job file depends on besides the plan and the job options.
struct TrocenJobSettings
{
    bool mirrorX = false;
    bool mirrorY = false;
    bool enableProcessOffset = false;
    float processOffsetX = 0.0f; // mm
    float processOffsetY = 0.0f;
    bool laser2Enabled = false;
};

// Writes a Trocen job file ("UD5 file") for one plan: the start and feeder
// blocks, the file header, the body with its cut count and byte sum, the
// two preview images, the layer table and the end byte, as plain bytes.
// One writer for one job.
class TrocenJobWriter
{
public:
    // Preview sizes (square) and the index of the background colour.
    static constexpr int kLargePreview = 208;
    static constexpr int kSmallPreview = 136;
    static constexpr int kBackgroundIndex = 127;

    explicit TrocenJobWriter(const TrocenJobSettings& settings);

    void Write(const QList<Shape*>& shapes, const QVector<const CutSetting*>& layers,
               const JobOutputOptions& options, QByteArray& out);

    qint64 CutSumX() const { return sumX; }
    qint64 CutSumY() const { return sumY; }
    // Cut commands: a relative cut counts 2, an absolute one 1.
    qint64 CutCount() const { return cutCount; }
    // The preview palette of the last Write (at most 127 colours).
    const QVector<QRgb>& Palette() const { return palette; }

private:
    friend class TrocenBodySink;

    void WriteFileHeader(const JobOutputOptions& options);
    void WriteJobBody(const JobOutputOptions& options);
    void WriteThumbnails();
    void WriteLayerTable();
    void WriteLayerBlock(const CutSetting& layer, float angle, bool first);
    void WriteRasterPower(float factor);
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
    void U35(qint64 value);
    void V14(quint32 value);

    const TrocenJobSettings s;
    QByteArray* out = nullptr;
    int start = 0;
    QList<Shape*> shapes;
    QVector<const CutSetting*> layers;
    QVector<QRgb> palette;
    float originX = 0.0f; // mm
    float originY = 0.0f;
    qint32 originXu = 0; // µm
    qint32 originYu = 0;
    qint32 curX = 0;
    qint32 curY = 0;
    qint32 lastPower = -1;
    qint64 sumX = 0;
    qint64 sumY = 0;
    qint64 cutCount = 0;
};
