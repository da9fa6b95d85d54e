// The "Custom GCode" device: whole jobs of every flavour against texts in
// data/, the job writer's rules, and the device's blocks and settings.

#include "devicecore/deviceprofile.h"
#include "gcode/gcodetemplateengine.h"
#include "gcode/protocol_gcode_generic.h"
#include "grbl11checker.h"
#include "jobplan.h"
#include "rotaryfeedcheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

#include <clocale>
#include <memory>
#include <string>

namespace {

// GoldenJobsByFlavour reads data/custom_<flavour>.gcode for each name, so a flavour added here
// needs its file as well.
const char* const kFlavours[] = {"base", "grbl", "grbl_m3", "gerbil_stm", "smoothie", "marlin", "linuxcnc"};

// Settings are read from the profile in LoadSettings(), so a test must fill in the profile before
// this call. The protocol is given the profile's address and writes to it in StoreBlocks(), so the
// profile has to outlive it.
std::unique_ptr<Protocol_GCode_Generic> MakeGeneric(DeviceProfile& profile, const char* flavour)
{
    profile.SetString(QStringLiteral("GCodeFlavor"), QLatin1String(flavour));
    auto p = std::make_unique<Protocol_GCode_Generic>();
    p->SetDeviceProfile(&profile);
    p->LoadSettings();
    return p;
}

QByteArray Write(Protocol_GCode_Generic& protocol, JobPlan& job, JobOutputOptions options = {})
{
    QByteArray out;
    // A failed job is recorded with the writer's own error text, but the test goes on with
    // whatever text there is; tests that expect a refusal call GenerateCuts themselves.
    EXPECT_TRUE(protocol.GenerateCuts(job.plan, options, out, 0)) << protocol.GetLastJobError().toStdString();
    return out;
}

// A 10 mm square from the origin at 100 mm/s and 50% power. For the grbl flavour that becomes
// F6000 (100 x 60) and S500 (half of 1000), numbers that several tests below look for.
void SquarePlan(JobPlan& job)
{
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    job.AddSquare(cut, 0.0f, 0.0f, 10.0f);
}

// The square with a cut-through pulse at its start, then two raster rows.
void GoldenPlan(JobPlan& job)
{
    SquarePlan(job);
    // The square's layer was added first, so front() is that layer; the pulse settings must not
    // land on the image layer added below.
    SubLayer& sub = job.plan.settings.front()->GetSubLayer();
    sub.startDelay = 200.0f;
    sub.enableCutThroughStart = true;
    sub.throughPower = 80.0f;
    CutSetting* image = job.AddLayer(CutType::Image, 200.0f, 40.0f, QStringLiteral("C01"));
    // The runs cover what a raster writer must tell apart: a 0.1 mm gap within the first row, a
    // step of 0.1 mm to the next row, and a second row that goes from right to left, with a
    // different level for each run.
    job.AddRaster(image, {{Point2(10.0f, 20.0f), Point2(10.5f, 20.0f), 1.0f},
                          {Point2(10.6f, 20.0f), Point2(10.8f, 20.0f), 0.5f},
                          {Point2(10.8f, 20.1f), Point2(10.2f, 20.1f), 0.25f}});
}

QByteArray ReadData(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    // The marker text makes a missing file fail the comparison visibly; an empty result could
    // match an empty job.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing golden file>");
    return file.readAll();
}

QList<QByteArray> Lines(const QByteArray& text)
{
    // A closing line break leaves one empty entry at the end, and just that one is dropped. Blank
    // lines inside stay: "a\n\nb\n" gives "a", "" and "b".
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(CustomGCode, GoldenJobsByFlavour)
{
    WriterApp app;
    for (const char* flavour : kFlavours) {
        DeviceProfile profile;
        auto protocol = MakeGeneric(profile, flavour);
        JobPlan job;
        GoldenPlan(job);
        const QByteArray text = Write(*protocol, job);
        const QString file = QStringLiteral("custom_%1.gcode").arg(QLatin1String(flavour));
        // The rewrite comes before the comparison, so a run that renews the golden file is
        // compared with the new text.
        WriteGoldenIfAsked(file, text);
        EXPECT_EQ(text, ReadData(file)) << file.toStdString() << " was written as:\n" << text.constData();
    }
}

// A grey picture through the template blocks of every flavour, byte for
// byte: each pixel run is a block expansion with its own power.
TEST(CustomGCode, GoldenGreyRasterByFlavour)
{
    WriterApp app;
    // Each of these flavours has its own custom_<flavour>_raster.gcode, kept apart from the
    // whole-job files above.
    for (const char* flavour : {"grbl", "marlin"}) {
        DeviceProfile profile;
        auto protocol = MakeGeneric(profile, flavour);
        JobPlan job;
        CutSetting* image = job.AddLayer(CutType::Image, 150.0f, 60.0f, QStringLiteral("C01"));
        job.AddGreyRaster(image, 12, 40, 5.0f, 7.0f);
        const QByteArray text = Write(*protocol, job);
        const QString file = QStringLiteral("custom_%1_raster.gcode").arg(QLatin1String(flavour));
        WriteGoldenIfAsked(file, text);
        EXPECT_EQ(text, ReadData(file)) << file.toStdString() << " was written as:\n" << text.constData();
    }
}

// What GRBL 1.1 runs of the three GRBL flavours' jobs: every line it keeps
// passes its grammar, and the square's cuts are where the plan has them.
TEST(CustomGCode, GrblFlavoursPassTheGrblChecker)
{
    WriterApp app;
    for (const char* flavour : {"grbl", "grbl_m3", "gerbil_stm"}) {
        SCOPED_TRACE(flavour);
        DeviceProfile profile;
        auto protocol = MakeGeneric(profile, flavour);
        JobPlan job;
        GoldenPlan(job);
        const QByteArray text = Write(*protocol, job);
        Grbl11Checker checker;
        for (const QByteArray& line : Lines(text)) {
            // Blank lines and whole-line comments are left out; comments behind a command go to
            // the checker with their line.
            if (line.isEmpty() || line.startsWith(';'))
                continue;
            QString why;
            EXPECT_TRUE(checker.CheckLine(line, why)) << line.constData() << ": " << why.toStdString();
        }
        GCodeReader reader;
        reader.Play(text);
        // The indexes below need these cuts, hence the assert. The pulse at the start moves no
        // axis and is not one of them: the first cut is the side to X10 and the second the side to
        // Y10.
        ASSERT_GE(reader.cuts.size(), 4);
        EXPECT_NEAR(reader.cuts[0].to.x, 10.0, 0.001);
        EXPECT_NEAR(reader.cuts[1].to.y, 10.0, 0.001);
    }
}

TEST(CustomGCode, GrblSquareWritesTheDocumentedLines)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    JobPlan job;
    SquarePlan(job);
    // The whole text is compared, so order counts. Speed and power stand on the first cut alone,
    // since the later sides change neither, and each side names just the axis that moves. The bare
    // "G0" near the end is the return to a finish position where the head already stands.
    const QList<QByteArray> expected = {
        ";Kestrelux test", ";Custom GCode device profile, absolute coords", ";Bounds: X0 Y0 to X10 Y10",
        "G00 G17 G40 G21;Restore metric mode", "G54", "G90;Restore absolute mode",
        ";Cut @ 100 mm/sec, 50% power", "M8", "M5", "G0 X0Y0", ";Layer C00", "M4", "G1 X10S500F6000", "G1 Y10",
        "G1 X0", "G1 Y0", "M5", "M9", "G90;Restore absolute mode", ";return to user-defined finish pos", "G0",
        "M2"};
    // The rapid block's blank after "G0" stays when it moves no axis.
    QList<QByteArray> lines = Lines(Write(*grbl, job));
    for (QByteArray& line : lines)
        line = line.trimmed();
    EXPECT_EQ(lines, expected);
}

// The cut-through pulse fires in place for its time ("pierce" with its
// dwell), and the moves after it write their own feed and power again.
TEST(CustomGCode, CutThroughPulseDwellsAndLaterMovesRestateFeedAndPower)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    JobPlan job;
    GoldenPlan(job);
    const QByteArray text = Write(*grbl, job);
    // Both numbers come from GoldenPlan: 80% of 1000 is S800, and the delay of 200 ms is 0.2, as
    // G4 takes seconds.
    const int pulse = text.indexOf("G1 F100 S800\nG4 P0.2\n");
    ASSERT_GE(pulse, 0) << text.constData();
    const int firstCut = text.indexOf("G1 X10", pulse);
    ASSERT_GT(firstCut, pulse);
    const QByteArray cutLine = text.mid(firstCut, text.indexOf('\n', firstCut) - firstCut);
    // Feed and power are modal in G-code. Without S500 and F6000 on this line the first side would
    // be cut with the pulse's S800 at F100.
    EXPECT_TRUE(cutLine.contains("S500")) << cutLine.constData();
    EXPECT_TRUE(cutLine.contains("F6000")) << cutLine.constData();
}

// Comment style, tool switching and overcut, each against the lines it
// must (and must not) produce.
TEST(CustomGCode, CommentStyleToolStateAndOvercut)
{
    WriterApp app;
    // Each case runs in the order of its members: settings fill the profile before the protocol
    // loads it, the plan builds the job, and check judges the text.
    struct Case
    {
        const char* name;
        std::function<void(DeviceProfile&)> settings;
        std::function<void(JobPlan&)> plan;
        std::function<void(const QByteArray&)> check;
    };
    const Case cases[] = {
        {"suppressed comments",
         [](DeviceProfile& p) {
             // The user's start block is there to show that suppressing comments removes the
             // writer's remarks, its script heading included, but keeps the user's commands.
             p.SetBool(QStringLiteral("SuppressComments"), true);
             p.SetObject(QStringLiteral("GCodeBlocks"), {{QStringLiteral("start_user"), QStringLiteral("M117 hi")}});
         },
         SquarePlan,
         [](const QByteArray& text) {
             EXPECT_FALSE(text.contains(';')) << text.constData();
             EXPECT_FALSE(text.contains("USER START SCRIPT"));
             EXPECT_TRUE(text.contains("\nM117 hi\n"));
             EXPECT_TRUE(text.startsWith("\nM117 hi\n\nG00 G17 G40 G21\nG54\nG90\n")) << text.constData();
         }},
        {"parenthesis comments",
         [](DeviceProfile& p) { p.SetString(QStringLiteral("CommentChars"), QStringLiteral("()")); },
         SquarePlan,
         [](const QByteArray& text) {
             // The first of the two comment characters opens a comment and the second closes it,
             // for whole-line comments and for those behind a command.
             EXPECT_TRUE(text.startsWith("(Kestrelux test)\n(Custom GCode device profile, absolute coords)\n"));
             EXPECT_TRUE(text.contains("\n(Layer C00)\n"));
             EXPECT_TRUE(text.contains("G00 G17 G40 G21(Restore metric mode)\n"));
             EXPECT_FALSE(text.contains(';'));
         }},
        {"automatic tool state",
         [](DeviceProfile& p) { p.SetBool(QStringLiteral("ToolStateIsAutomatic"), true); },
         SquarePlan,
         [](const QByteArray& text) {
             // The tool goes on once, straight after the set-up lines, and stays on across the
             // moves. The normal output for this square has a second M5 before the first rapid
             // move, which must be gone here.
             EXPECT_EQ(text.count("\nM4\n"), 1) << text.constData();
             EXPECT_TRUE(text.contains("G90;Restore absolute mode\nM4\n"));
             EXPECT_EQ(text.count("\nM5\n"), 1) << "only the tool off at the end";
         }},
        {"overcut 15",
         [](DeviceProfile&) {},
         [](JobPlan& job) {
             SquarePlan(job);
             // The overcut is longer than one side of the square: after closing at the origin the
             // path goes on 10 mm to X10 and then the remaining 5 mm to Y5.
             job.plan.settings.front()->GetSubLayer().overcut = 15.0f;
         },
         [](const QByteArray& text) {
             EXPECT_TRUE(text.contains("G1 Y0\nG1 X10\nG1 Y5\nM5\n")) << text.constData();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile profile;
        c.settings(profile);
        auto grbl = MakeGeneric(profile, "grbl");
        JobPlan job;
        c.plan(job);
        c.check(Write(*grbl, job));
    }
}

// Layer names and comments reach a GRBL controller, which acts on '!', '?',
// '~' and every byte from 0x80 wherever it stands.
TEST(CustomGCode, GrblCommentsCarryNoRealtimeBytes)
{
    WriterApp app;
    DeviceProfile profile;
    profile.SetString(QStringLiteral("CommentChars"), QStringLiteral("()"));
    // The text of a user's block takes the same path to the controller as layer names, so it
    // carries such characters too.
    profile.SetObject(QStringLiteral("GCodeBlocks"), {{QStringLiteral("op_start"), QStringLiteral("(Ä ready? go!)")}});
    auto grbl = MakeGeneric(profile, "gerbil_stm");
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("Türen!~?"));
    job.AddSquare(cut, 0.0f, 0.0f, 10.0f);
    const QByteArray text = Write(*grbl, job);
    for (const char c : text) {
        // A plain char may be signed, in which case bytes from 0x80 are negative and the
        // comparison would never catch them.
        const unsigned char u = static_cast<unsigned char>(c);
        EXPECT_FALSE(c == '!' || c == '?' || c == '~' || u >= 0x80) << text.constData();
    }
    // Replacement is by byte: the u umlaut is two bytes in UTF-8 and gives two underscores, and
    // the three characters at the end give three more.
    EXPECT_TRUE(text.contains("(Layer T__ren___)")) << text.constData();

    // Marlin takes comments as text; they stay as the user wrote them.
    DeviceProfile marlinProfile;
    // Marlin gets a profile of its own, as the first one holds the parenthesis style and the
    // changed block. The job is the same.
    auto marlin = MakeGeneric(marlinProfile, "marlin");
    EXPECT_TRUE(Write(*marlin, job).contains(";Layer Türen!~?"));
}

TEST(CustomGCode, ExclamationMarkIsNoCommentCharacter)
{
    DeviceProfile profile;
    profile.SetString(QStringLiteral("CommentChars"), QStringLiteral("!"));
    auto grbl = MakeGeneric(profile, "grbl");
    // GRBL reads '!' as feed hold, so a comment opened with it would stop the machine. The setting
    // falls back to ';', and the null closing character means that the comment runs to the end of
    // its line.
    EXPECT_EQ(grbl->commentOpen, QLatin1Char(';'));
    EXPECT_TRUE(grbl->commentClose.isNull());
}

// A block that does not compile is named with its line; no job is written
// without it (a Marlin laser would stay on over every rapid move).
TEST(CustomGCode, BrokenBlockStopsTheJobAndIsNamed)
{
    WriterApp app;
    DeviceProfile profile;
    // The unknown name {xx} stands on the second line of the block, so the error can be checked
    // for the right line number as well as for the block's name.
    profile.SetObject(QStringLiteral("GCodeBlocks"),
                      {{QStringLiteral("tool_off"), QStringLiteral("M106 S0\nG1 X{xx}")}});
    auto marlin = MakeGeneric(profile, "marlin");
    JobPlan job;
    SquarePlan(job);
    JobOutputOptions options;
    QByteArray out;
    EXPECT_FALSE(marlin->GenerateCuts(job.plan, options, out, 0));
    const QString error = marlin->GetLastJobError();
    EXPECT_TRUE(error.contains(QLatin1String("\"tool_off\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("Line 2"))) << error.toStdString();
    // The text stays with the device, so it can be mended.
    EXPECT_EQ(marlin->GetUserBlocks().value(QStringLiteral("tool_off")).toString(),
              QStringLiteral("M106 S0\nG1 X{xx}"));
}

// A job that would pass the engine's size cap is refused, not cut short.
TEST(CustomGCode, JobPastTheSizeCapIsRefused)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    JobPlan job;
    SquarePlan(job);
    // A small cap stands in for a huge job.
    grbl->Engine().maxOutputBytes = 300;
    JobOutputOptions options;
    QByteArray out;
    // The square's job is about 320 bytes long, so a cap of 300 is passed close to the end. What
    // was written until then must not be handed out, as a job cut short would lack its closing
    // lines.
    EXPECT_FALSE(grbl->GenerateCuts(job.plan, options, out, 0));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(grbl->GetLastJobError().isEmpty());
}

TEST(CustomGCode, RotaryReturnTurnsTheRotaryAxisNotY)
{
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 10.0f, 50.0f, QStringLiteral("C00"));
    job.AddPath(cut, {Point2(0.0f, 0.0f), Point2(5.0f, 10.0f)}, false);
    JobOutputOptions options;
    options.originMode = 0;
    options.rotaryEnabled = true;
    options.rotaryAxis = 3;
    // This diameter gives a circumference of 100 mm. With 360 units to a turn, the path's 10 mm in
    // Y is a tenth of a turn, or 36 units of A, so the way back is X-5 A-36.
    options.rotaryDiameter = 100.0f / 3.1415927f;
    options.rotaryUnitsPerRotation = 360.0f;
    const QList<QByteArray> lines = Lines(Write(*grbl, job, options));
    const int back = lines.indexOf(";return to starting pos");
    ASSERT_GE(back, 0);
    EXPECT_EQ(lines.value(back + 1), QByteArray("G0 X-5A-36")) << lines.join('\n').constData();

    // An axis index outside the axis letters leaves the Y axis in use.
    options.rotaryAxis = 7;
    // The search covers the whole text, comments included, so a layer name or block remark with a
    // capital A would break this check.
    const QByteArray text = Write(*grbl, job, options);
    EXPECT_FALSE(text.contains('A')) << text.constData();
}

// With the rotary on A the bed's Y axis stays where it is: no move of the
// job names it, in absolute coordinates as in relative ones, and every move
// that turns A, a blank step-over of the raster too, carries the feed of
// its own surface speed.
TEST(CustomGCode, RotaryOnAMovesAAloneAtItsOwnFeed)
{
    WriterApp app;
    // Mode 2 writes absolute coordinates and mode 0 relative ones; the rules for A must hold in
    // both.
    for (int originMode : {2, 0}) {
        SCOPED_TRACE(originMode);
        DeviceProfile profile;
        auto grbl = MakeGeneric(profile, "grbl");
        JobPlan job;
        CutSetting* fill = job.AddLayer(CutType::Fill, 20.0f, 50.0f, QStringLiteral("C00"));
        RotaryRaster(job, fill, false);
        CutSetting* cut = job.AddLayer(CutType::Line, 20.0f, 50.0f, QStringLiteral("C01"));
        job.AddPath(cut, {Point2(10, 0), Point2(15, 4), Point2(15, 9), Point2(10, 9)}, true);
        JobOutputOptions options = RotaryOptions(3);
        options.originMode = originMode;
        const QByteArray text = Write(*grbl, job, options);
        GCodeReader reader;
        reader.Play(text);
        // The loop below would pass on an empty list, so the test first makes sure that the raster
        // really produced moves.
        ASSERT_GT(reader.moves.size(), 20);
        for (const GCodeReader::Move& m : reader.moves)
            EXPECT_FALSE(m.letters.contains('Y')) << m.letters.constData() << "\n" << text.constData();
        // Both layers run at 20 mm/s, so one surface speed serves for checking the whole text.
        ExpectRotaryFeeds(text, 20.0f, 0.0f, false, false);
    }
}

TEST(CustomGCode, FlavourSelectionAndCommandTexts)
{
    struct Case
    {
        const char* flavour;
        int id;
        bool grbl;
        bool testFire;
    };
    // Flavour names are case-sensitive: "Smoothie" with a capital matches none of them and falls
    // back to 0, the same as "base".
    const Case cases[] = {{"grbl", 1, true, true},     {"grbl_m3", 2, true, true}, {"marlin", 5, false, true},
                          {"base", 0, false, false},   {"Smoothie", 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flavour);
        DeviceProfile profile;
        auto p = MakeGeneric(profile, c.flavour);
        EXPECT_EQ(p->GetFlavor(), c.id);
        EXPECT_EQ(p->IsGrbl(), c.grbl);
        EXPECT_EQ(p->SupportsTestFire(), c.testFire);
    }
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    EXPECT_EQ(grbl->GetHomeCommand(), QByteArray("$H\n"));
    // Abort, pause and resume are GRBL realtime bytes, acted on as they arrive, so they carry no
    // line break. Homing is an ordinary line and needs one.
    EXPECT_EQ(grbl->GetAbortCommand(), QByteArray(1, '\x18'));
    EXPECT_EQ(grbl->GetPauseCommand(), QByteArray("!"));
    EXPECT_EQ(grbl->GetResumeCommand(), QByteArray("~"));
    EXPECT_EQ(grbl->TestFireOn(2), QByteArray("M3\nG1 F100 S20\n"));
    // The match is case-sensitive: GRBL reports "error:" in lower case, and the capitalised form
    // is not taken as one of its errors.
    EXPECT_TRUE(grbl->HandleControllerError(QStringLiteral("error:15")));
    EXPECT_FALSE(grbl->HandleControllerError(QStringLiteral("Error:15")));
}

TEST(CustomGCode, StoreBlocksKeepsOnlyTextsThatDifferFromTheDefaults)
{
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    // One entry for each outcome: "home" equals the default and is dropped, "tool_on" differs from
    // the default M4 and is kept, "air_on" has no text and is dropped, and "my_own" has no default
    // to equal, so it is kept.
    grbl->StoreBlocks({{QStringLiteral("home"), QStringLiteral("$H")},
                       {QStringLiteral("tool_on"), QStringLiteral("M3")},
                       {QStringLiteral("air_on"), QString()},
                       {QStringLiteral("my_own"), QStringLiteral("M117")}});
    QVariantMap stored;
    ASSERT_TRUE(profile.GetObject(QStringLiteral("GCodeBlocks"), stored));
    // A QVariantMap lists its keys in sorted order, which is why "my_own" comes first here.
    EXPECT_EQ(stored.keys(), QStringList({QStringLiteral("my_own"), QStringLiteral("tool_on")}));
    // The stored block takes effect at once, without loading the settings again.
    EXPECT_EQ(grbl->GetLaserCommand(true, true), QByteArray("M3\n"));
}

// Numbers go out without the desktop's locale.
TEST(CustomGCode, GermanDesktopWritesPoints)
{
    // With a null argument setlocale just reports the current locale. The name is copied into a
    // string because the next setlocale call may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    WriterApp app;
    DeviceProfile profile;
    auto grbl = MakeGeneric(profile, "grbl");
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 12.345f, 33.3f, QStringLiteral("C02"));
    job.AddPath(cut, {Point2(1.25f, 2.125f), Point2(3.3333f, 4.0625f)}, false);
    const QByteArray text = Write(*grbl, job);
    // The locale belongs to the whole process, so it is put back before the skip and the checks;
    // no way out of the test leaves it German.
    std::setlocale(LC_ALL, previous.c_str());
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // The numbers are rounded: 3.3333 to 3.333, 4.0625 to 4.063, 33.3% of 1000 to S333, and 12.345
    // mm/s x 60 to F740.7. A German decimal comma would show in each of them.
    EXPECT_TRUE(text.contains("G1 X3.333Y4.063S333F740.7")) << text.constData();
    for (const QByteArray& line : Lines(text)) {
        // Comment lines are exempt, since their wording has commas of its own, as in the header
        // line about the device profile.
        if (!line.startsWith(';')) {
            EXPECT_FALSE(line.contains(',')) << line.constData();
        }
    }
}
