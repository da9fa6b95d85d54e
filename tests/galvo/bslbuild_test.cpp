/*
 * Builds marking jobs and checks the calls they send to the card, each held as one text line of a
 * call name and its arguments. A Plan collects paths and the settings they point to; a Rig,
 * started before it builds, turns the plan into that list of calls. Some tests compare a whole
 * list with the constants below or with a golden transcript, others pick calls by name with
 * Named() or by their position between two known calls. The last ones look at progress reports,
 * the dialog and a card that does not answer.
 */
#include "bslcard.h"

#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

namespace bslbuildtest {

using namespace bsltest;

// A 10 mm square around the middle of the 100 mm field. The card counts from the field centre, so
// 45 is sent as -5 and 55 as 5.
const std::vector<Point2> kSquare{{45, 45}, {55, 45}, {55, 55}, {45, 55}};

// The card set-up of a job with the device's defaults (field 100 mm, fiber).
const QStringList kPrepare{
    "set_scanahead_params 100.000 0 0 0 0.000 0.000 0.000",
    "set_manual_correction_params 100.000 100.000 1.000 1.000 1.000 1.000 1.000 1.000",
    "set_laser_control 1",
    "set_laser_mode 2 0",
    "set_jump_speed 4000.000",
    "set_mark_speed 4000.000",
    "home_position 0.000 0.000",
    "set_start_list 1",
    "jump_abs 0.000 0.000",
    "enable_laser",
};

// The setting block of Plan::Layer() on a fiber source: 50 %, 100 mm/s,
// 20 kHz (a period of 50 µs), the default Q-pulse width 200.
const QStringList kLayer{
    "set_jump_speed 4000.000",       "set_delay_mode 1 200 400 10.000", "set_scanner_delays 100 100",
    "set_laser_delays 100 100",      "set_mark_speed 100.000",          "set_laser_power 50",
    "set_laser_pulses 50 25 200",
};

// Only the first two of these calls take up room in the list; get_input_pointer and
// set_end_of_list do not count towards its length.
const QStringList kEnd{"disable_laser", "jump_abs 0.000 0.000", "get_input_pointer", "set_end_of_list"};

// A golden transcript from tests/galvo/data: one call a line.
QStringList Golden(const char* name)
{
    // A file that cannot be opened is only recorded as a failure here, since a fatal assertion
    // cannot be used in a function that returns a value. The empty result then differs from the
    // built list at its first call.
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/%1").arg(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines starting with "#" are notes and are dropped, so the line number in a failed comparison
    // counts calls and can be lower than the line in the file.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith('#'); }),
                lines.end());
    return lines;
}

TEST(BslBuildTest, ASquareGivesItsListCallByCall)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    Plan plan;
    plan.Path(kSquare, true, plan.Layer());
    // The path has four points but is closed, so after the jump to the first corner come four
    // marks, the last one leading back to that corner.
    const QStringList expected = kPrepare + kLayer +
                                 QStringList{"jump_abs -5.000 -5.000", "mark_abs 5.000 -5.000", "mark_abs 5.000 5.000",
                                             "mark_abs -5.000 5.000", "mark_abs -5.000 -5.000"} +
                                 kEnd;
    EXPECT_EQ(rig.Build(plan.builder), expected);
    // The worker is handed the list's length and runs it.
    EXPECT_EQ(rig.W().listLength.load(), rig.card->ClosedLength());
    // List entries only: 2 from the set-up (the jump and enable_laser after set_start_list), 7
    // settings, 5 for the square and 2 at the end, which makes 16. The set-up calls before
    // set_start_list go to the card directly and are not counted.
    EXPECT_EQ(rig.card->ClosedLength(), uint32_t(2 + kLayer.size() + 5 + 2));
    // The job has to be running before the clock moves, so that the 1000 ms fall within the job
    // and show up as 0:01 in the message.
    ASSERT_TRUE(rig.WaitRunning());
    rig.clock.Advance(1000);
    ASSERT_TRUE(rig.WaitIdle());
    EXPECT_TRUE(rig.messages.Has(QStringLiteral("Job completed in 0:01")));
}

TEST(BslBuildTest, PlanFixturesMatchTheirGoldenTranscripts)
{
    struct Case
    {
        const char* golden;
        std::function<void(Plan&, JobOutputOptions&)> make;
    };
    // Each case fills a fresh plan; only the resume case also changes the options, the others
    // build with the defaults.
    const Case cases[] = {
        {"bsl_two_passes.txt",
         [](Plan& plan, JobOutputOptions&) {
             CutSetting* layer = plan.Layer();
             layer->GetSubLayer().numPasses = 2;
             plan.Path(kSquare, true, layer);
             plan.Path({{20, 20}, {30, 20}}, false, layer);
         }},
        {"bsl_dots.txt",
         [](Plan& plan, JobOutputOptions&) {
             CutSetting* layer = plan.Layer();
             layer->GetSubLayer().dotMode = true;
             layer->GetSubLayer().dotTime = 0.004f;
             layer->GetSubLayer().startDelay = 1.5f;
             layer->GetSubLayer().endDelay = 2;
             plan.Path({{40, 50}, {50, 50}, {60, 50}}, false, layer);
         }},
        {"bsl_wobble.txt",
         [](Plan& plan, JobOutputOptions&) {
             CutSetting* layer = plan.Layer();
             layer->GetSubLayer().wobbleEnable = true;
             layer->GetSubLayer().wobbleSize = 0.05f;
             // Over a path of 1 mm this step puts circles at 0, 0.4 and 0.8, so none lands on the
             // end, where rounding could decide whether it is drawn.
             layer->GetSubLayer().wobbleStep = 0.4f;
             plan.Path({{50, 50}, {51, 50}}, false, layer);
         }},
        {"bsl_resume.txt",
         [](Plan& plan, JobOutputOptions& options) {
             CutSetting* layer = plan.Layer();
             layer->GetSubLayer().numPasses = 3;
             plan.Path({{10, 10}, {20, 10}}, false, layer);
             plan.Path({{10, 20}, {20, 20}}, false, layer);
             // Eight points give seven segments, while the two paths before have one each, so a
             // resume at primitive 5 fits only this path.
             std::vector<Point2> zigzag;
             for (int i = 0; i < 8; ++i)
                 zigzag.push_back(Point2(40.0f + float(i), i % 2 ? 60.0f : 50.0f));
             plan.Path(zigzag, false, layer);
             options.resumeEnabled = true;
             options.resumeShape = 2;
             options.resumePass = 1;
             options.resumePrimitive = 5;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        JobOutputOptions options;
        c.make(plan, options);
        const QStringList got = rig.Build(plan.builder, options);
        const QStringList golden = Golden(c.golden);
        // Runs to the longer of the two lists. value() gives an empty string past the end, so a
        // missing or an extra call fails as well. The loop stops at the first difference, because
        // one shifted call would make all that follow differ too.
        for (int i = 0; i < std::max(got.size(), golden.size()); ++i)
            ASSERT_EQ(got.value(i).toStdString(), golden.value(i).toStdString()) << "line " << i + 1;
    }
}

// What counts is the identity of the setting object, not its content: two objects from
// Plan::Layer() with equal values still get a block each, while two paths sharing one object get a
// single block.
TEST(BslBuildTest, OneSettingBlockPerCutSettingObject)
{
    struct Case
    {
        bool sameObject;
        int blocks;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        CutSetting* first = plan.Layer();
        CutSetting* second = c.sameObject ? first : plan.Layer();
        plan.Path(kSquare, true, first);
        plan.Path({{20, 20}, {30, 20}}, false, second);
        const QStringList list = rig.Build(plan.builder);
        EXPECT_EQ(Named(list, "set_laser_pulses").size(), c.blocks);
        EXPECT_EQ(Named(list, "set_delay_mode").size(), c.blocks);
    }
}

TEST(BslBuildTest, LaserTypesSendTheirPowerAndPulses)
{
    struct Case
    {
        int laserType;
        int laser2Bit;
        bool altSource;
        QStringList laser; // the calls after the mark speed
        QStringList end;   // the calls after the last mark, before disable_laser
    };
    // With the port bit at -1 no port call is made. With bit 6 the mask is 1 << 6 = 64, and the
    // value written is 64 for the alternative source and 0 for the main one. A layer on the main
    // source still writes zeros, so the other source is off whatever the state before. At the end
    // both the analog output and the bit are reset.
    const Case cases[] = {
        {1, -1, false, {"set_laser_power 50", "set_laser_pulses 50 25 200"}, {}},
        {0, -1, false, {"write_da_x_list 1 50", "set_laser_pulses 50 25 0"}, {"write_da_x_list 1 0"}},
        {2, -1, false, {"set_laser_pulses 50 200 0"}, {}},
        {3, -1, false, {}, {}},
        {1, 6, true,
         {"set_laser_power 50", "set_laser_pulses 50 25 200", "write_da_x_list 1 50",
          "write_io_port_mask_list 64 64"},
         {"write_da_x_list 1 0", "write_io_port_mask_list 0 64"}},
        {1, 6, false,
         {"set_laser_power 50", "set_laser_pulses 50 25 200", "write_da_x_list 1 0", "write_io_port_mask_list 0 64"},
         {"write_da_x_list 1 0", "write_io_port_mask_list 0 64"}},
        {0, 6, true,
         {"write_da_x_list 1 50", "set_laser_pulses 50 25 0", "write_io_port_mask_list 64 64"},
         {"write_da_x_list 1 0", "write_io_port_mask_list 0 64"}},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: type 1, bit 6 and the alternative source read as 161.
        SCOPED_TRACE(c.laserType * 100 + c.laser2Bit * 10 + c.altSource);
        Rig rig(QJsonObject{{"Laser_Type", c.laserType}, {"ChooseLaser2PortBit", c.laser2Bit}});
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        CutSetting* layer = plan.Layer();
        layer->GetSubLayer().useAltSource = c.altSource;
        plan.Path({{40, 40}, {60, 40}}, false, layer);
        const QStringList list = rig.Build(plan.builder);
        // The set-up sends 4000.000 as its mark speed, so this text finds the layer's own call.
        // The jump to 40, 40 is sent as -10, -10, which also tells it apart from the set-up's jump
        // to the centre.
        const int speed = list.indexOf(QStringLiteral("set_mark_speed 100.000"));
        const int jump = list.indexOf(QStringLiteral("jump_abs -10.000 -10.000"));
        // indexOf() gives -1 for a call that is not there, which would make the slice below
        // meaningless.
        ASSERT_GT(speed, 0);
        ASSERT_GT(jump, speed);
        EXPECT_EQ(list.mid(speed + 1, jump - speed - 1), c.laser);
        const int mark = list.indexOf(QStringLiteral("mark_abs 10.000 -10.000"));
        const int off = list.indexOf(QStringLiteral("disable_laser"));
        EXPECT_EQ(list.mid(mark + 1, off - mark - 1), c.end);
    }
}

TEST(BslBuildTest, TimingsSpeedsAndTheSetUpFollowTheLayerAndTheDevice)
{
    // The values differ from the defaults so that each one can be recognised in the set-up calls:
    // the scale of 1.5 arrives as 150.000 and the delay of 120.6 as 121. The field sizes differ
    // too: 50 less half of 120 is -10 on both axes, whereas half of 80 would give 10 for y.
    Rig rig(QJsonObject{{"MaxSpeed", 2000}, {"Galvo_1_is_X", false}, {"Galvo_1_Sign", -1}, {"Galvo_2_Scale", 1.5},
                        {"Galvo_1_Bulge", 0.9}, {"FieldAngle", 90}, {"FieldOffsetY", -1.25}, {"Laser_FiberType", 3},
                        {"Laser_OpenMODelay", 120.6}},
            120, 80);
    ASSERT_TRUE(rig.p->Start());
    Plan plan;
    CutSetting* device = plan.Layer(50, 5000);
    device->GetSubLayer().JumpSpeed = 1234; // not the layer's own: no effect
    CutSetting* own = plan.Layer(50, 100);
    SubLayer& s = own->GetSubLayer();
    // Without this flag the layer's timings are ignored, as the first layer shows with its
    // JumpSpeed. The numbers below are all different, so a value passed in the wrong place is
    // noticed.
    s.OverrideGalvoTimings = true;
    s.JumpSpeed = 1234;
    s.MinJumpDelay = 11;
    s.MaxJumpDelay = 22;
    s.JumpDistLimit = 3.5f;
    s.End_TC = 33;
    s.Polygon_TC = 44;
    s.LaserOn_TC = 55;
    s.LaserOff_TC = 66;
    plan.Path({{50, 50}, {60, 50}}, false, device);
    plan.Path({{50, 50}, {60, 50}}, false, own);
    const QStringList list = rig.Build(plan.builder);
    // The field: 120 mm, axes swapped, galvo 1 inverted; galvo 2 gives X.
    EXPECT_EQ(list.mid(0, 7),
              (QStringList{"set_scanahead_params 120.000 1 1 0 90.000 0.000 -1.250",
                           "set_manual_correction_params 150.000 100.000 1.000 0.900 1.000 1.000 1.000 1.000",
                           "set_laser_control 1", "set_laser_mode 3 0", "set_qswitch_delay 121",
                           "set_jump_speed 4000.000", "set_mark_speed 4000.000"}));
    // mid(1) skips the call made by the set-up and leaves one for each layer, in path order.
    EXPECT_EQ(Named(list, "set_jump_speed").mid(1), (QStringList{"set_jump_speed 4000.000", "set_jump_speed 1234.000"}));
    // A mark speed above "MaxSpeed" is sent as "MaxSpeed".
    EXPECT_EQ(Named(list, "set_mark_speed").mid(1), (QStringList{"set_mark_speed 2000.000", "set_mark_speed 100.000"}));
    EXPECT_EQ(Named(list, "set_delay_mode"),
              (QStringList{"set_delay_mode 1 200 400 10.000", "set_delay_mode 1 11 22 3.500"}));
    EXPECT_EQ(Named(list, "set_scanner_delays"), (QStringList{"set_scanner_delays 100 100", "set_scanner_delays 33 44"}));
    EXPECT_EQ(Named(list, "set_laser_delays"), (QStringList{"set_laser_delays 100 100", "set_laser_delays 55 66"}));
    // Coordinates are millimetres from the field centre, half the field
    // on both axes.
    EXPECT_TRUE(list.contains(QStringLiteral("jump_abs -10.000 -10.000")));
}

TEST(BslBuildTest, DotModeNeedsALineSubLayerAndADotOfAtLeastOneStep)
{
    struct Case
    {
        int type;
        float dotTime;
        QStringList fires;
    };
    // The expected counts fit a step of 0.01 in units of dotTime: 0.256 is 25.6 steps and becomes
    // 26, and 0.004 is less than half a step but still fires for one.
    const Case cases[] = {
        {CutType::Line, 0.004f, {"laser_on_list 1", "laser_on_list 1"}},
        {CutType::Line, 0.256f, {"laser_on_list 26", "laser_on_list 26"}},
        // Without a line sub-layer the path is marked as lines.
        {CutType::Fill, 0.5f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotTime);
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        CutSetting* layer = plan.Layer();
        layer->GetSubLayer().type = c.type;
        layer->GetSubLayer().dotMode = true;
        layer->GetSubLayer().dotTime = c.dotTime;
        plan.Path({{40, 50}, {50, 50}, {60, 50}}, false, layer);
        const QStringList list = rig.Build(plan.builder);
        EXPECT_EQ(Named(list, "laser_on_list"), c.fires);
        // Dots replace the marks completely. Where no dot is fired, the three points give two
        // ordinary marks.
        EXPECT_EQ(Named(list, "mark_abs").size(), c.fires.isEmpty() ? 2 : 0);
    }
}

TEST(BslBuildTest, WobbleCirclesHaveTheirPointCountAndAZeroStepEnds)
{
    struct Case
    {
        float size;
        float step;
        int pointsPerCircle; // one more call closes each circle
        int circles;
    };
    // Circles start at 0 and repeat at each step short of the end: 0, 0.5 and 1.0 for the first
    // case, 0 and 0.6 for the third, and 0 to 0.010 mm in steps of 0.001 for the last, which makes
    // 11.
    const Case cases[] = {
        {0.05f, 0.5f, 8, 3},  // r = 0.025: the smallest circle
        {0.2f, 0.5f, 8, 3},   // r = 0.1: k = ceil(pi / acos(0.75)) = 5
        {1.0f, 0.6f, 12, 2},  // r = 0.5: k = 10
        {0.05f, 0.0f, 8, 11}, // a step of 0 is taken as 0.001 mm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size * 1000 + c.step);
        GalvoLogCapture log;
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        Plan plan;
        CutSetting* layer = plan.Layer();
        layer->GetSubLayer().wobbleEnable = true;
        layer->GetSubLayer().wobbleSize = c.size;
        layer->GetSubLayer().wobbleStep = c.step;
        // 1.05 mm long (10.5 µm for the smallest step): no circle falls on
        // the end of the path.
        const float length = c.step == 0.0f ? 0.0105f : 1.05f;
        // Near 50 a float resolves only about 0.000004 mm, so the half step left over in the
        // shortest path is far more than rounding can eat up.
        plan.Path({{50, 50}, {50 + length, 50}}, false, layer);
        const QStringList list = rig.Build(plan.builder);
        // Two jumps do not belong to circles, the one of the set-up and the one back to the centre
        // at the end. The first case leaves 3 * (8 + 1) = 27 calls.
        const int calls = Named(list, "jump_abs").size() - 2 + Named(list, "mark_abs").size();
        EXPECT_EQ(calls, c.circles * (c.pointsPerCircle + 1));
        // The replaced step is logged once for the path, not once for each of its 11 circles.
        EXPECT_EQ(log.Count(QStringLiteral("wobble step")), c.step == 0.0f ? 1 : 0);
    }
}

TEST(BslBuildTest, ProgressStaysInItsRangeWhenTheTotalIsZeroOrTooSmall)
{
    struct Case
    {
        int passes;
        std::vector<Point2> points;
    };
    // One prim a pass: the total counts nothing. Two prims in three passes:
    // six ticks against a total of three.
    for (const Case& c : {Case{1, {{40, 40}, {50, 40}}}, Case{3, {{40, 40}, {50, 40}, {50, 50}}}}) {
        Rig rig;
        ASSERT_TRUE(rig.p->Start());
        qint64 t = 0;
        // Each reading of this clock is 600 later than the one before, so reports that depend on
        // elapsed time come due during even a tiny job.
        rig.p->SetClockSource([&t] { return t += 600; });
        std::vector<int> values;
        rig.p->progressHook = [&values](int v) { values.push_back(v); };
        Plan plan;
        CutSetting* layer = plan.Layer();
        layer->GetSubLayer().numPasses = c.passes;
        plan.Path(c.points, false, layer);
        rig.Build(plan.builder);
        // Checked first, since back() on an empty vector is undefined.
        ASSERT_FALSE(values.empty());
        // The last report is the full value even with a total of zero. Six ticks out of three
        // would be 20000 if the value were not limited.
        EXPECT_EQ(values.back(), 10000);
        for (int v : values) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 10000);
        }
    }
}

TEST(BslBuildTest, TheProgressDialogSitsOnTheMainWindowWithoutACancelButton)
{
    AppState state;
    QWidget main;
    state.MainWidget = &main;
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    int seen = 0;
    // The dialog exists only while the job is being built, so it is examined from within the
    // progress hook. A failed ASSERT_NE leaves just this lambda, before the counter goes up.
    rig.p->progressHook = [&](int) {
        QProgressDialog* dialog = main.findChild<QProgressDialog*>();
        ASSERT_NE(dialog, nullptr);
        ++seen;
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Building job..."));
        EXPECT_EQ(dialog->maximum(), 10000);
        EXPECT_EQ(dialog->minimumWidth(), 300);
        EXPECT_EQ(dialog->minimumDuration(), 100);
        EXPECT_NE(dialog->windowModality(), Qt::NonModal);
        EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr);
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowContextHelpButtonHint);
    };
    Plan plan;
    plan.Path(kSquare, true, plan.Layer());
    rig.Build(plan.builder);
    // Also proves that the checks in the hook ran at all; without a report they would be skipped
    // unnoticed.
    EXPECT_EQ(seen, 1); // the final value
    // Once the build returns, the dialog is gone and no longer a child of the window.
    EXPECT_EQ(main.findChild<QProgressDialog*>(), nullptr);
    state.MainWidget = nullptr;
}

TEST(BslBuildTest, NoCardLinkSendsNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.p->Start());
    // Set after Start(), so the device starts normally and the link is lost only when the job is
    // to be built.
    rig.card->SetStatusResult(0x220008);
    Plan plan;
    plan.Path(kSquare, true, plan.Layer());
    JobOutputOptions options;
    QByteArray out;
    // Marks the place in the record of calls, so that what Start() sent is left out of the checks
    // below.
    const int from = rig.Mark();
    EXPECT_FALSE(rig.p->GenerateCuts(plan.builder, options, out, 0));
    EXPECT_TRUE(Named(rig.Since(from), "set_start_list").isEmpty());
    EXPECT_TRUE(Named(rig.Since(from), "write_io_port_mask").isEmpty());
    // The worker was given no list to run, so a failed build leaves it idle.
    EXPECT_FALSE(rig.W().IsBusy());
}

} // namespace bslbuildtest
