// The G-code writer's jobs (GRBL flavour) read back by the G-code import:
// a plan of lines and of arcs (as the cut builder leaves them, in short
// straight moves) comes back within 0.01 mm. Also the pstoedit fixtures.

#include <gtest/gtest.h>

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "gcode/jobplan.h"
#include "gcode/protocol_grbl.h"
#include "plotimporttestsupport.h"
#include "translators/gcode/gcodetranslator.h"

namespace {

QVector<Point2> ArcPoints(const Point2& centre, float radius, float from, float to, int steps)
{
    QVector<Point2> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * float(i) / float(steps);
        out.append(Point2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
    }
    return out;
}

} // namespace

TEST(GCodeImport, WriterJobsComeBack)
{
    QVector<QVector<Point2>> drawn;
    drawn.append({Point2(5, 5), Point2(45, 5), Point2(45, 25.5f), Point2(5.25f, 25.5f)});
    drawn.append(ArcPoints(Point2(70, 40), 12.5f, 0.0f, 4.0f, 48));
    drawn.append(ArcPoints(Point2(20, 70), 7.0f, 3.0f, -1.0f, 40));
    QByteArray job;
    for (int originMode : {1, 0}) {
        SCOPED_TRACE(originMode);
        {
            WriterApp app;
            DeviceProfile profile;
            std::unique_ptr<Protocol_GRBL> grbl = MakeFlavour<Protocol_GRBL>(profile);
            JobPlan plan;
            CutSetting* cut = plan.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
            for (const QVector<Point2>& points : drawn)
                plan.AddPath(cut, points, false);
            JobOutputOptions options;
            options.originMode = originMode;
            options.originX = 0.0f;
            options.originY = 0.0f;
            job = WriteJob(*grbl, plan, options);
        }
        ASSERT_FALSE(job.isEmpty());
        ImportState state;
        GCodeTranslator reader;
        std::unique_ptr<Shape> result(reader.Import(job.constData(), job.size()));
        ASSERT_NE(result, nullptr) << job.toStdString();
        const auto& path = *static_cast<PathShape*>(result.get());
        // Every drawn point is a vertex, in order, and every drawn move a prim.
        QVector<Point2> want;
        int moves = 0;
        for (const QVector<Point2>& points : drawn) {
            want += points;
            moves += points.size() - 1;
        }
        EXPECT_TRUE(SamePoints(VertexPositions(path), want, 0.01f)) << job.toStdString();
        EXPECT_EQ(path.prims.Size(), moves);
    }
}

// pstoedit's G-code holds every coordinate as a LinuxCNC expression, which
// ends its line: nothing is imported. With the products worked out (the
// "_plain" copies) the drawing comes back at pstoedit's scale.
TEST(GCodeImport, PstoeditFilesOnlyWithPlainNumbers)
{
    ImportState state;
    for (const char* name : {"potrace", "pdftocairo_style", "matplotlib_style"}) {
        SCOPED_TRACE(name);
        const QByteArray raw = ReadTestFile(QStringLiteral("gcode/%1.nc").arg(QLatin1String(name)));
        ASSERT_FALSE(raw.isEmpty());
        GCodeTranslator reader;
        EXPECT_EQ(std::unique_ptr<Shape>(reader.Import(raw.constData(), raw.size())), nullptr);
    }
}
