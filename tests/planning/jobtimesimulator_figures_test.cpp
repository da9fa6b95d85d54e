#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <vector>

#include "controller/protocol_dummy.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "document/sublayer.h"
#include "planning/cutbuilder.h"
#include "planning/jobtimesimulator.h"
#include "plantestsupport.h"

namespace {

// Two jobs built by the cut planner as a job start builds them: a dithered
// grey picture (short runs of varying power on lines 0.1 mm apart, the case
// where the estimate costs most next to the plan) and a drawing of rings
// and zigzags cut on a line layer with a filled copy.
struct EstimateJobs {
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<std::unique_ptr<Shape>> shapes;
    Protocol_Dummy protocol;
    CutBuilder raster;
    CutBuilder vector;

    CutSetting* AddLayer(int type)
    {
        layers.push_back(plantest::Layer({type}));
        layers.back()->GetSubLayer().interval = 0.1f;
        return layers.back().get();
    }

    EstimateJobs()
    {
        CutSetting* image = AddLayer(CutType::Image);
        image->dpi = 254.0f;
        QImage pixels(240, 160, QImage::Format_Grayscale8);
        for (int y = 0; y < pixels.height(); ++y) {
            uchar* row = pixels.scanLine(y);
            for (int x = 0; x < pixels.width(); ++x)
                row[x] = uchar((x * 7 + y * 3 + (x * y) % 61) & 0xff);
        }
        auto bitmap = std::make_unique<BitmapShape>(12.0f, 8.0f);
        bitmap->layer = image;
        bitmap->SetImage(pixels, false, false, true);
        bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(30, 20)));
        raster.SetOption(CutBuilder::Optimize, true);
        raster.Build(QList<Shape*>{bitmap.get()}, Point2(0, 0), &protocol, Matrix2x3::Identity);
        shapes.push_back(std::move(bitmap));

        CutSetting* line = AddLayer(CutType::Line);
        CutSetting* fill = AddLayer(CutType::Fill);
        fill->priority = 1;
        QList<Shape*> drawing;
        for (int i = 0; i < 24; ++i) {
            auto ring = std::make_unique<PathShape>();
            const float cx = 6.0f * float(i % 6);
            const float cy = 6.0f * float(i / 6);
            const float r = 1.0f + 0.1f * float(i);
            const int n = 12 + 8 * i;
            for (int k = 0; k < n; ++k) {
                const double a = 2.0 * M_PI * k / n;
                ring->AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
            }
            for (int k = 0; k < n; ++k)
                ring->AddPrim(PathPrim::LineType, k, (k + 1) % n);
            ring->layer = i % 3 == 0 ? fill : line;
            drawing.append(ring.get());
            shapes.push_back(std::move(ring));
        }
        for (int i = 0; i < 6; ++i) {
            // Zigzags of short and long steps at every angle.
            auto zigzag = std::make_unique<PathShape>();
            Point2 at(40.0f + 3.0f * float(i), 0.0f);
            int prev = zigzag->AddVertex(PathVertex::Line(at));
            for (int k = 0; k < 80; ++k) {
                const double a = 0.37 * k + i;
                const float step = k % 5 == 0 ? 4.0f : 0.15f + 0.05f * float(k % 4);
                at = Point2(at.x + step * float(std::cos(a)), at.y + step * float(std::abs(std::sin(a))));
                const int v = zigzag->AddVertex(PathVertex::Line(at));
                zigzag->AddPrim(PathPrim::LineType, prev, v);
                prev = v;
            }
            zigzag->layer = line;
            drawing.append(zigzag.get());
            shapes.push_back(std::move(zigzag));
        }
        vector.SetOption(CutBuilder::Optimize | CutBuilder::InnerToOuter, true);
        vector.Build(drawing, Point2(0, 0), &protocol, Matrix2x3::Identity);
    }
};

// One machine: its controller kind, planner depth, layer speed and limits.
struct Machine {
    const char* name;
    bool text;           // a G-code controller (false: a DSP with scan lines)
    int depth;           // planner blocks, 0 when none is reported
    float speed;         // every layer's speed, mm/s
    float speedX, speedY; // per-axis maximum speeds
    float accelX, accelY; // cut and scan accelerations
    bool perAxisRapids;
};

struct EstimateFigures {
    double total, cut, rapid, distance;
    qint64 blocks;
};

EstimateFigures Estimate(const CutBuilder& plan, const Machine& m)
{
    DeviceProfile device;
    device.ConsoleDevice = m.text;
    JobTimeSimulator sim;
    for (Shape* s : plan.shapes)
        sim.paths.push_back({static_cast<PathShape*>(s), s->layer});
    for (const SimPathEntry& e : sim.paths)
        e.layer->GetSubLayer().speed = m.speed;
    sim.LoadSettings(&device);
    sim.settings.PlannerBlocks = m.depth;
    sim.settings.MaxSpeedX = m.speedX;
    sim.settings.MaxSpeedY = m.speedY;
    sim.settings.MaxAccelX = sim.settings.ScanAccelX = m.accelX;
    sim.settings.MaxAccelY = sim.settings.ScanAccelY = m.accelY;
    if (m.perAxisRapids)
        sim.settings.SetPerAxisRapids();
    sim.startPosition = Point2(-3, -2);
    sim.Simulate();
    return {sim.totalTime, sim.cutTime, sim.rapidTime, sim.totalDistance, sim.segmentCount};
}

} // namespace

// The estimates of a raster and of a drawing over machines from slow to
// fast, shallow to deep planners, equal and unequal axes. The figures are
// the simulator's own from before its planner was made faster; a faster
// planner must give the same estimates to the last bit.
TEST(JobTimeSimulatorTest, RasterAndDrawingEstimatesKeepTheirFigures)
{
    const Machine machines[] = {
        {"GRBL 15, 100 mm/s, 3000 mm/s2", true, 15, 100, 500, 400, 3000, 3000, false},
        {"GRBL 15, 400 mm/s, 1000 mm/s2", true, 15, 400, 500, 400, 1000, 1000, false},
        {"GRBL 15, 30 mm/s, 20000 mm/s2", true, 15, 30, 500, 400, 20000, 20000, false},
        {"GRBL 15, per-axis limits", true, 15, 300, 150, 80, 5000, 800, true},
        {"ring of 64, 100 mm/s", true, 0, 100, 500, 400, 3000, 3000, false},
        {"64 blocks, 400 mm/s, per-axis", true, 64, 400, 300, 200, 800, 2500, true},
        {"64 blocks, 150 mm/s, 2000 mm/s2", true, 64, 150, 500, 400, 2000, 2000, false},
        {"DSP scan lines, ring of 64", false, 0, 250, 500, 400, 4000, 2000, false},
        {"DSP scan lines, 15 blocks", false, 15, 250, 500, 400, 4000, 2000, false},
    };
    struct Expected {
        EstimateFigures raster;
        EstimateFigures drawing;
    };
    const Expected expected[] = {
        {{43.694350566126758, 21.962257708292757, 21.732092857835021, 3852.729912430048, 18658},
         {50.596270510224123, 25.391015533150519, 25.205254977073636, 4248.4362737312913, 2885}}, // GRBL 15, 100 mm/s, 3000 mm/s2
        {{63.360558024744009, 31.881098834673878, 31.479459190069818, 3852.729912430048, 18658},
         {65.728316206619411, 40.713321452224939, 25.014994754394468, 4248.4362737312913, 2885}}, // GRBL 15, 400 mm/s, 1000 mm/s2
        {{127.73288463570829, 64.005478714688721, 63.727405921025721, 3852.729912430048, 18658},
         {136.38673700751522, 62.22789976394953, 74.158837243565884, 4248.4362737312913, 2885}}, // GRBL 15, 30 mm/s, 20000 mm/s2
        {{31.846961039511601, 15.582365219099422, 16.264595820412136, 3852.729912430048, 18658},
         {45.786003834306335, 26.634540489971158, 19.151463344335149, 4248.4362737312913, 2885}}, // GRBL 15, per-axis limits
        {{43.689227764357341, 21.959540737827783, 21.729687026530581, 3852.729912430048, 18658},
         {50.589453340036286, 25.384448741336843, 25.205004598699475, 4248.4362737312913, 2885}}, // ring of 64, 100 mm/s
        {{54.852568884230678, 27.744059498795515, 27.108509385435404, 3852.729912430048, 18658},
         {68.137066283184822, 41.10914055556313, 27.027925727621696, 4248.4362737312913, 2885}}, // 64 blocks, 400 mm/s, per-axis
        {{37.662948772424834, 18.962186763624924, 18.700762008798161, 3852.729912430048, 18658},
         {47.616873266216061, 28.170651874260585, 19.44622139195549, 4248.4362737312913, 2885}}, // 64 blocks, 150 mm/s, 2000 mm/s2
        {{35.77474861533338, 7.675999999999914, 28.098748615335509, 6346.7412382662296, 18978},
         {46.93148389140773, 13.784894582172585, 33.146589309235161, 7006.2451573982835, 3237}}, // DSP scan lines, ring of 64
        {{46.014154581639346, 12.543926683350598, 33.470227898288215, 6346.7412382662296, 18978},
         {47.497660275830242, 14.340013534860823, 33.15764674096944, 7006.2451573982835, 3237}}, // DSP scan lines, 15 blocks
    };
    EstimateJobs jobs;
    ASSERT_GT(jobs.raster.shapes.size(), 0);
    ASSERT_GT(jobs.vector.shapes.size(), 1);
    ASSERT_EQ(std::size(expected), std::size(machines));
    for (size_t i = 0; i < std::size(machines); ++i) {
        const Machine& m = machines[i];
        const EstimateFigures raster = Estimate(jobs.raster, m);
        const EstimateFigures drawing = Estimate(jobs.vector, m);
        const std::pair<const EstimateFigures&, const EstimateFigures&> pairs[] = {{raster, expected[i].raster},
                                                                                   {drawing, expected[i].drawing}};
        for (const auto& [got, want] : pairs) {
            SCOPED_TRACE(m.name);
            EXPECT_EQ(got.total, want.total);
            EXPECT_EQ(got.cut, want.cut);
            EXPECT_EQ(got.rapid, want.rapid);
            EXPECT_EQ(got.distance, want.distance);
            EXPECT_EQ(got.blocks, want.blocks);
        }
    }
}
