#pragma once

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/point2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_gcode.h"
#include "planning/cutbuilder.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVector>

#include <algorithm>
#include <memory>
#include <utility>

// A cut plan built by hand the way the cut builder leaves it: plan-owned
// settings with one sub-layer, path entries of straight prims whose end
// vertex carries the power fraction in c0x.
class JobPlan
{
public:
    CutSetting* AddLayer(int type, float speed, float maxPower, const QString& name)
    {
        auto setting = std::make_unique<CutSetting>();
        SubLayer& sub = setting->GetSubLayer();
        sub.type = type;
        sub.speed = speed;
        sub.maxPower = maxPower;
        sub.minPower = 0.0f;
        setting->name = name;
        CutSetting* raw = setting.get();
        plan.settings.push_back(std::move(setting));
        return raw;
    }

    // A polyline through the points; closed adds the prim back to the first
    // vertex. `fractions` (one per point) set the power of the move ending
    // at each point.
    PathShape* AddPath(CutSetting* layer, const QVector<Point2>& points, bool closed,
                       const QVector<float>& fractions = {})
    {
        auto path = std::make_unique<PathShape>();
        for (int i = 0; i < points.size(); ++i) {
            PathVertex v = PathVertex::Line(points[i]);
            if (i < fractions.size())
                v.c0x = fractions[i];
            path->AddVertex(v);
        }
        for (int i = 0; i + 1 < points.size(); ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        if (closed)
            path->AddPrim(PathPrim::LineType, points.size() - 1, 0);
        return Adopt(std::move(path), layer);
    }

    // Raster output: separate lit runs, each a prim of its own (start and
    // end vertex apart), at the given fractions.
    struct Run
    {
        Point2 from;
        Point2 to;
        float fraction = 1.0f;
    };
    PathShape* AddRaster(CutSetting* layer, const QVector<Run>& runs)
    {
        auto path = std::make_unique<PathShape>();
        for (const Run& r : runs) {
            const int a = path->AddVertex(PathVertex::Line(r.from));
            PathVertex end = PathVertex::Line(r.to);
            end.c0x = r.fraction;
            const int b = path->AddVertex(end);
            path->AddPrim(PathPrim::LineType, a, b);
        }
        path->SetOutputFlag(PathShape::IsRasterOutput, true);
        return Adopt(std::move(path), layer);
    }

    PathShape* AddSquare(CutSetting* layer, float x, float y, float side)
    {
        return AddPath(layer, {Point2(x, y), Point2(x + side, y), Point2(x + side, y + side), Point2(x, y + side)},
                       true);
    }

    // Rows of an engraved picture at 0.1 mm, every other one back: lit runs
    // of 1 to 8 pixels at one of 16 grey levels with gaps of 1 to 4 pixels,
    // drawn from a fixed sequence so that the text stays the same on every
    // library. The shape of the writers' speed benchmark, small.
    PathShape* AddGreyRaster(CutSetting* layer, int rows, int pixels, float x, float y)
    {
        unsigned int state = 11;
        auto draw = [&state](int low, int high) {
            state = state * 1103515245u + 12345u;
            return low + int((state >> 16) % unsigned(high - low + 1));
        };
        QVector<Run> runs;
        for (int row = 0; row < rows; ++row) {
            const bool back = row % 2 == 1;
            int px = 0;
            while (px < pixels) {
                const int run = std::min(draw(1, 8), pixels - px);
                float x0 = 0.1f * float(px);
                float x1 = 0.1f * float(px + run);
                if (back) {
                    x0 = 0.1f * float(pixels) - x0;
                    x1 = 0.1f * float(pixels) - x1;
                }
                runs.append({Point2(x + x0, y + 0.1f * float(row)), Point2(x + x1, y + 0.1f * float(row)),
                             float(draw(1, 16)) / 16.0f});
                px += run + draw(1, 4);
            }
        }
        return AddRaster(layer, runs);
    }

    CutBuilder plan;

private:
    PathShape* Adopt(std::unique_ptr<PathShape> path, CutSetting* layer)
    {
        path->layer = layer;
        PathShape* raw = path.get();
        plan.shapes.append(plan.AdoptEntry(std::move(path)));
        return raw;
    }
};

// The application record of a writer test: a fixed display name (so that
// golden files do not follow the version) and the display units.
class WriterApp
{
public:
    explicit WriterApp(int unitMode = 0)
    {
        app.ApplicationDisplayName = QStringLiteral("Kestrelux test");
        app.units.Set(unitMode);
    }
    AppState app;
};

// Makes a flavour with its settings read from `profile`.
template <class P>
std::unique_ptr<P> MakeFlavour(DeviceProfile& profile)
{
    auto p = std::make_unique<P>();
    p->SetDeviceProfile(&profile);
    p->LoadSettings();
    return p;
}

inline QByteArray WriteJob(Protocol_GCode& protocol, JobPlan& job, JobOutputOptions options = {})
{
    QByteArray out;
    protocol.GenerateCuts(job.plan, options, out, 0);
    return out;
}

// With KX_WRITE_GOLDEN set to a folder, a golden test writes the text it
// made there under the fixture's name, to be checked by hand before it
// replaces the fixture.
inline void WriteGoldenIfAsked(const QString& file, const QByteArray& text)
{
    if (!qEnvironmentVariableIsSet("KX_WRITE_GOLDEN"))
        return;
    QFile out(QStringLiteral("%1/%2").arg(qEnvironmentVariable("KX_WRITE_GOLDEN"), file));
    if (out.open(QIODevice::WriteOnly))
        out.write(text);
}
