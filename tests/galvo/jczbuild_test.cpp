#include "jczmarker.h"

#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <thread>

namespace jczbuildtest {

using namespace jcztest;

int Count(const std::vector<LmcRow>& rows, int opcode)
{
    return int(RowsWithOpcode(rows, opcode).size());
}

struct Plan
{
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<std::unique_ptr<PathShape>> shapes;
    CutBuilder builder;

    CutSetting* Add(std::unique_ptr<CutSetting> layer)
    {
        layers.push_back(std::move(layer));
        return layers.back().get();
    }
    PathShape* Add(std::unique_ptr<PathShape> shape)
    {
        shapes.push_back(std::move(shape));
        builder.shapes.append(shapes.back().get());
        return shapes.back().get();
    }
};

const std::vector<Point2> kSquare{{45, 45}, {55, 45}, {55, 55}, {45, 55}};

TEST(JczBuildTest, ASquareGivesItsListRowByRow)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    Plan plan;
    plan.Add(Path(kSquare, true, plan.Add(Layer())));
    m.board->SetTransferDelayMs(1); // status polls stay in flight while the list is built
    const std::vector<LmcRow> rows = m.Run(plan.builder);
    // Field 100 mm: 655.35 units a mm, 5 mm = 3277 units; speeds 0.8375 a
    // mm/s; the jump of 4634 units waits 200 + 200 x 4634 / 6553.5 µs.
    const std::vector<LmcRow> expected{
        Row(0x8051),
        Row(0x8004, 800),             // the oscillator settles
        Row(0x801B, 1000),            // 20 kHz in 50 ns steps
        Row(0x8012, 2048),            // 50 % of 4095
        Row(0x8006, 3350),            // jump speed 4000 mm/s
        Row(0x800C, 84),              // mark speed 100 mm/s
        Row(0x8007, 100, 0),          // laser-on delay
        Row(0x8008, 100, 0),          // laser-off delay
        Row(0x800F, 10),              // polygon delay / 10
        Row(0x800D, 34),              // jump delay 341 µs / 10
        Row(0x8001, 29491, 29491, 0, 4634),
        Row(0x8005, 36045, 29491, 0, 6554),
        Row(0x8005, 36045, 36045, 32768, 6554),
        Row(0x8005, 29491, 36045, 32768, 6554),
        Row(0x8005, 29491, 29491, 32768, 6554),
        Row(0x8004, 10),              // end delay
        Row(0x8001, 32768, 32768, 0, 4634), // back to the centre; same jump delay
    };
    EXPECT_EQ(Texts(rows), Texts(expected));
    EXPECT_EQ(m.board->Errors(), std::vector<QString>());
}

TEST(JczBuildTest, AnEmptyPlanIsOneLastBlockWithTheDefaultJump)
{
    struct Case
    {
        double restX;
        bool jump;
    };
    for (const Case& c : {Case{0, false}, Case{10, true}}) {
        SCOPED_TRACE(c.restX);
        Marker m(QJsonObject{{"RedDotRestX", c.restX}});
        ASSERT_TRUE(m.Start());
        Plan plan;
        const size_t before = m.board->Blocks().size();
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        EXPECT_EQ(m.board->Blocks().size(), before + 1);
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], Row(0x8051));
        EXPECT_EQ(rows[1], Row(0x8006, 3350));
        EXPECT_EQ(rows[2], Row(0x800D, 40));
        ASSERT_EQ(rows.size(), c.jump ? 4u : 3u);
        if (c.jump) {
            EXPECT_EQ(rows[3].opcode, 0x8001);
            EXPECT_EQ(rows[3].p[0], 0x8000);
            EXPECT_EQ(rows[3].p[1], 0x8000);
        }
    }
}

TEST(JczBuildTest, ShapesOfOneLayerSendItsParametersOnce)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    Plan plan;
    CutSetting* layer = plan.Add(Layer());
    plan.Add(Path(kSquare, true, layer));
    plan.Add(Path({{20, 20}, {30, 20}}, false, layer));
    const std::vector<LmcRow> rows = m.Run(plan.builder);
    for (int opcode : {0x8006, 0x800C, 0x8012, 0x801B, 0x8007, 0x8008, 0x800F})
        EXPECT_EQ(Count(rows, opcode), 1) << std::hex << opcode;
    EXPECT_EQ(Count(rows, 0x8005), 5);
    // A closed path's marks follow on; the open path is jumped to.
    EXPECT_EQ(Count(rows, 0x8001), 3);
}

TEST(JczBuildTest, DelaysAreCutIntoStepsAndNothingForZeroOrLess)
{
    struct Case
    {
        float startDelayMs;
        std::vector<int> steps;
    };
    for (const Case& c : {Case{0, {}}, Case{-5, {}}, Case{2000, {65000, 65000, 65000, 5000}}}) {
        SCOPED_TRACE(c.startDelayMs);
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().startDelay = c.startDelayMs;
        plan.Add(Path({{40, 40}, {60, 40}}, false, layer));
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        // The delays between the polygon delay and the jump.
        std::vector<int> steps;
        const auto first = std::find(rows.begin(), rows.end(), Row(0x800F, 10));
        ASSERT_NE(first, rows.end());
        for (auto it = first + 1; it != rows.end() && it->opcode != 0x800D && it->opcode != 0x8001; ++it)
            if (it->opcode == 0x8004)
                steps.push_back(it->p[0]);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(JczBuildTest, PowerAndPeriodFollowTheLaserType)
{
    struct Case
    {
        int type;
        float frequency; // Hz
        float qPulse;
        std::vector<LmcRow> rows; // the layer's period and power rows, in order
    };
    const std::vector<Case> cases{
        // fiber: period in 50 ns steps, power of 4095
        {1, 20000, 0, {Row(0x801B, 1000), Row(0x8012, 2048)}},
        // a frequency of 0 or beyond the source is kept to 20..80 kHz
        {1, 0, 0, {Row(0x801B, 1000), Row(0x8012, 2048)}},
        {1, 1e9f, 0, {Row(0x801B, 250), Row(0x8012, 2048)}},
        // CO2: period in 100 ns steps, the first-pulse killer, width of the period
        {0, 20000, 0, {Row(0x800A, 500), Row(0x801E, 100, 100, 0, 0), Row(0x800B, 500)}},
        // UV: the pulse width kept to 1..20 µs
        {2, 20000, 200, {Row(0x800A, 500), Row(0x801E, 100, 100, 0, 0), Row(0x800B, 400)}},
        {2, 20000, 0.5f, {Row(0x800A, 500), Row(0x801E, 100, 100, 0, 0), Row(0x800B, 20)}},
        // type 3: period twice, then power of 4095
        {3, 20000, 0, {Row(0x800A, 500), Row(0x800B, 500), Row(0x8012, 2048)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.frequency);
        Marker m(QJsonObject{{"Laser_Type", c.type}});
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().frequency = int(std::min(c.frequency, 2e9f));
        layer->GetSubLayer().QPulseWidth = c.qPulse;
        plan.Add(Path({{40, 40}, {60, 40}}, false, layer));
        std::vector<LmcRow> got;
        for (const LmcRow& r : m.Run(plan.builder))
            if (r.opcode == 0x801B || r.opcode == 0x800A || r.opcode == 0x800B || r.opcode == 0x8012 ||
                r.opcode == 0x801E)
                got.push_back(r);
        EXPECT_EQ(Texts(got), Texts(c.rows));
    }
}

TEST(JczBuildTest, AMopaPulseWidthChangeRestartsTheOscillator)
{
    Marker m(QJsonObject{{"Laser_FiberType", 1}, {"Laser_QPulseWidthEnabled", true}});
    ASSERT_TRUE(m.Start());
    Plan plan;
    CutSetting* layer = plan.Add(Layer());
    layer->GetSubLayer().QPulseWidth = 120;
    plan.Add(Path({{40, 40}, {60, 40}}, false, layer));
    const std::vector<LmcRow> rows = m.Run(plan.builder);
    ASSERT_GE(rows.size(), 7u);
    const std::vector<LmcRow> start(rows.begin(), rows.begin() + 7);
    EXPECT_EQ(Texts(start), Texts({Row(0x8051), Row(0x8021, 0), Row(0x8026, 0, 120), Row(0x8004, 10000),
                                   Row(0x8021, 1), Row(0x8004, 800), Row(0x801B, 1000)}));
}

TEST(JczBuildTest, PassesWobbleDotsAndResumeMarkWhatTheyShould)
{
    // A closed path's second pass follows on without a jump.
    {
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().numPasses = 2;
        plan.Add(Path(kSquare, true, layer));
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        EXPECT_EQ(Count(rows, 0x8005), 8);
        EXPECT_EQ(Count(rows, 0x8001), 2); // in, and back to the centre
    }
    // An open path is jumped to again on every pass.
    {
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().numPasses = 2;
        plan.Add(Path({{40, 40}, {60, 40}, {60, 60}}, false, layer));
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        EXPECT_EQ(Count(rows, 0x8005), 4);
        EXPECT_EQ(Count(rows, 0x8001), 3);
    }
    // Wobble 0.04 mm: circles of 8 points, 9 with the closing one.
    {
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().wobbleEnable = true;
        layer->GetSubLayer().wobbleSize = 0.04f;
        layer->GetSubLayer().wobbleStep = 5;
        plan.Add(Path({{40, 50}, {48, 50}}, false, layer));
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        // Circles at 0 and 5 mm along the line: a jump and 8 marks, then 9 marks.
        EXPECT_EQ(Count(rows, 0x8005), 8 + 9);
        EXPECT_EQ(Count(rows, 0x8001), 2);
    }
    // A 3 x 3 dot image: one run, each dot jumped to and fired for its time.
    {
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer(CutType::Image));
        layer->ditherMode = ImageMode::DotMode;
        layer->GetSubLayer().startDelay = 0.1f; // ms
        layer->GetSubLayer().endDelay = 0.5f;
        auto dots = std::make_unique<PathShape>();
        for (int i = 0; i < 9; ++i) {
            PathVertex v = PathVertex::Line(45.0f + float(i % 3), 45.0f + float(i / 3));
            v.c0x = float(i % 3) / 2.0f; // power scale 0, 0.5, 1
            dots->AddVertex(v);
            dots->AddPrim(PathPrim::LineType, i, i);
        }
        dots->layer = layer;
        plan.Add(std::move(dots));
        const std::vector<LmcRow> rows = m.Run(plan.builder);
        const std::vector<LmcRow> fires = RowsWithOpcode(rows, 0x8003);
        ASSERT_EQ(fires.size(), 9u);
        // 100 µs + (500 - 100) µs x scale, in 10 µs steps.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(fires[size_t(i)].p[0], (100 + 400 * (i % 3) / 2) / 10) << i;
        EXPECT_EQ(Count(rows, 0x8005), 0);
        EXPECT_EQ(RowsWithOpcode(rows, 0x801C).front(), Row(0x801C, 10));
        EXPECT_EQ(RowsWithOpcode(rows, 0x801C).back(), Row(0x801C, 0));
    }
    // Resume at shape 1, pass 1, primitive 2: what lies before is left out,
    // and later passes start at primitive 0.
    {
        Marker m;
        ASSERT_TRUE(m.Start());
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        layer->GetSubLayer().numPasses = 2;
        plan.Add(Path({{10, 10}, {20, 10}}, false, layer));
        plan.Add(Path(kSquare, true, layer));
        plan.Add(Path({{70, 70}, {80, 70}, {80, 80}}, false, layer));
        JobOutputOptions options;
        options.resumeEnabled = true;
        options.resumeShape = 1;
        options.resumePass = 1;
        options.resumePrimitive = 2;
        const std::vector<LmcRow> rows = m.Run(plan.builder, options);
        EXPECT_EQ(Count(rows, 0x8005), 2 + 2 * 2);
        // Nothing near the first shape at 10..20 mm.
        for (const LmcRow& r : rows) {
            if (r.opcode == 0x8001 || r.opcode == 0x8005) {
                EXPECT_GT(r.p[0], 0x8000 - 20 * 656) << r.Text().toStdString();
            }
        }
    }
}

TEST(JczBuildTest, LineLayersInDotModeMarkNothingAndAreLoggedOncePerJob)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    Plan plan;
    CutSetting* layer = plan.Add(Layer());
    layer->name = QStringLiteral("Dotted");
    layer->GetSubLayer().dotMode = true;
    plan.Add(Path(kSquare, true, layer));
    plan.Add(Path({{20, 20}, {30, 20}}, false, layer));
    GalvoLogCapture log;
    const std::vector<LmcRow> rows = m.Run(plan.builder);
    EXPECT_EQ(Count(rows, 0x8005), 0);
    EXPECT_EQ(log.Count(QStringLiteral("Layer \"Dotted\" marks its lines as dots")), 1);
}

TEST(JczBuildTest, AGarbledPositionReplyKeepsTheLastGoodPosition)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    // The galvos stand at the centre; a reply of 0, 0 is off the board.
    m.board->SetReply(0x000C, LmcReply(0x20, 0, 0));
    Plan plan;
    plan.Add(Path(kSquare, true, plan.Add(Layer())));
    m.board->ClearTranscript();
    m.Run(plan.builder);
    const std::vector<LmcRow> moves = RowsWithOpcode(m.board->Transcript(), 0x000D);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), Row(0x000D, 0x8001, 0x8001));
    EXPECT_EQ(m.W().galvoPosition.load(), 0x80008000u);
}

// The burn of a design against the design drawn through the field
// transform: a fault in sign, axis order, rotation or offset moves the burn
// away from the drawing.
TEST(JczBuildTest, TheBurnLiesWhereTheFieldTransformPutsTheDesign)
{
    struct Case
    {
        const char* name;
        QJsonObject settings;
    };
    const std::vector<Case> cases{
        {"plain", {}},
        {"galvo 1 on Y", {{"Galvo_1_is_X", false}}},
        {"signs", {{"Galvo_1_Sign", -1}, {"Galvo_2_Sign", -1}}},
        {"angle 90", {{"FieldAngle", 90}}},
        {"offsets", {{"FieldOffsetX", 7}, {"FieldOffsetY", -4}}},
    };
    // An L and a triangle, away from the centre and from every symmetry.
    const std::vector<std::vector<Point2>> design{{{20, 20}, {20, 60}, {35, 60}}, {{60, 25}, {85, 30}, {70, 45}}};
    constexpr int kSize = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Marker m(c.settings);
        ASSERT_TRUE(m.Start());
        m.board->SetBurnSize(kSize);
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        for (const auto& points : design)
            plan.Add(Path(points, points.size() == 3 && points[0].x > 50, layer));
        m.Run(plan.builder);
        const QImage burn = m.board->Burn();

        QImage drawn(kSize, kSize, QImage::Format_Grayscale8);
        drawn.fill(255);
        {
            QPainter painter(&drawn);
            painter.setPen(QPen(Qt::black, 3));
            const Matrix2x3& t = m.p->FieldTransform();
            auto at = [&](const Point2& p) {
                const Point2 b = t.Map(Point2(p.x - 50, p.y - 50));
                return QPointF((b.x + 32768) * kSize / 65536.0, (b.y + 32768) * kSize / 65536.0);
            };
            for (const auto& points : design) {
                const bool closed = points[0].x > 50;
                for (size_t i = 0; i + 1 < points.size() + (closed ? 1 : 0); ++i)
                    painter.drawLine(at(points[i]), at(points[(i + 1) % points.size()]));
            }
        }
        int burnt = 0, astray = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (burn.pixelColor(x, y).value() < 128) {
                    ++burnt;
                    if (drawn.pixelColor(x, y).value() >= 128)
                        ++astray;
                }
        EXPECT_GT(burnt, 100);
        EXPECT_LT(astray, burnt / 50) << "of " << burnt;
    }
}

// A large job is made no faster than the board marks it, and a stop ends
// the making.
TEST(JczBuildTest, TheQueueStaysShortAndAStopEndsTheBuild)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        Marker m;
        ASSERT_TRUE(m.Start());
        m.board->SetBlockMs(2);
        Plan plan;
        CutSetting* layer = plan.Add(Layer());
        // 60000 short marks: about 240 blocks.
        std::vector<Point2> zigzag;
        for (int i = 0; i < 60000; ++i)
            zigzag.push_back(Point2(20.0f + float(i % 600) / 10.0f, 20.0f + float(i / 600) / 5.0f));
        plan.Add(Path(zigzag, false, layer));

        std::atomic<bool> building{true};
        std::atomic<int> most{0};
        std::thread watch([&] {
            bool stopped = false;
            while (building.load()) {
                most.store(std::max(most.load(), m.W().QueuedBlockCount()));
                if (stop && !stopped && m.W().blocksWritten.load() >= 20)
                    stopped = m.p->Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QByteArray out;
        JobOutputOptions options;
        const bool made = m.p->GenerateCuts(plan.builder, options, out, 0);
        building.store(false);
        watch.join();
        EXPECT_TRUE(made);
        EXPECT_LE(most.load(), Worker::kMaxQueuedBlocks + 1);
        if (stop) {
            EXPECT_TRUE(WaitUntil([&] { return m.messages.Has(QStringLiteral("Job stopped")) && m.Idle(); }, kHang));
            EXPECT_LT(m.board->BlockCount(), 200);
        } else {
            EXPECT_TRUE(WaitUntil([&] { return m.messages.Has(QStringLiteral("Job completed in")); }, kHang));
            EXPECT_GE(m.board->BlockCount(), 230);
        }
        EXPECT_EQ(m.board->Errors(), std::vector<QString>());
    }
}

} // namespace jczbuildtest

namespace jczbuildtest {

TEST(JczBuildTest, VaryingPowerSetsThePowerOfEachStretch)
{
    Marker m;
    ASSERT_TRUE(m.Start());
    Plan plan;
    CutSetting* layer = plan.Add(Layer());
    layer->GetSubLayer().minPower = 20;
    auto path = Path({{45, 45}, {55, 45}, {55, 55}}, false, layer);
    path->verts.Edit()[1].c0x = 0.5f;
    path->verts.Edit()[2].c0x = 0.5f;
    plan.Add(std::move(path));
    const std::vector<LmcRow> rows = m.Run(plan.builder);
    const auto from = std::find(rows.begin(), rows.end(), Row(0x800F, 10));
    ASSERT_NE(from, rows.end());
    // The run is jumped to at the jump speed, then marked at the mark speed
    // (84) as jump speed with 0x801C 10; the second stretch starts at half
    // power: (50 - 20) x 0.5 + 20 = 35 %.
    EXPECT_EQ(Texts(std::vector<LmcRow>(from + 1, rows.end())),
              Texts({Row(0x800D, 34), Row(0x8001, 29491, 29491, 0, 4634), Row(0x8006, 84), Row(0x801C, 10),
                     Row(0x8005, 36045, 29491, 0, 6554), Row(0x8012, 1433), Row(0x8005, 36045, 36045, 32768, 6554),
                     Row(0x8004, 10), Row(0x801C, 0), Row(0x8001, 32768, 32768, 0, 4634)}));
}

TEST(JczBuildTest, ANonSquareWorkAreaSitsOffCentreOnItsShortSide)
{
    // A 100 x 50 mm work area has a 100 mm field centred at (50, 50): the
    // middle of the work area, (50, 25), is 25 mm below the field centre.
    Marker m(QJsonObject(), 100, 50);
    ASSERT_TRUE(m.Start());
    Plan plan;
    plan.Add(Path({{45, 25}, {55, 25}}, false, plan.Add(Layer())));
    const std::vector<LmcRow> marks = RowsWithOpcode(m.Run(plan.builder), 0x8005);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].p[0], 36045);
    EXPECT_EQ(marks[0].p[1], 0x8000 - 16384); // 25 x 655.35
}

} // namespace jczbuildtest
