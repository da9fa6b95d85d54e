// Whole jobs of every classic flavour against texts kept in data/ (see
// data/README.md for how each was made and checked), and every line of
// every job against the G-code grammar, also on a German desktop.

#include "gcode/protocol_cancam.h"
#include "gcode/protocol_grbl.h"
#include "gcode/protocol_grbl_lpc.h"
#include "gcode/protocol_linuxcnc.h"
#include "gcode/protocol_marlin.h"
#include "gcode/protocol_smoothie.h"
#include "gcode/protocol_snapmaker.h"
#include "gcodereader.h"
#include "jobplan.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <QFile>
#include <QImage>
#include <QLocale>

#include <clocale>
#include <functional>
#include <string>

namespace {

// A file that cannot be opened yields a marker text rather than empty bytes, so the comparison
// fails and the message names the cause.
QByteArray ReadGolden(const char* name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing golden file>");
    return file.readAll();
}

// A 10 mm square with its corner at the origin on one cut layer.
void GoldenSquarePlan(JobPlan& job)
{
    CutSetting* cut = job.AddLayer(CutType::Line, 100.0f, 50.0f, QStringLiteral("C00"));
    job.AddSquare(cut, 0.0f, 0.0f, 10.0f);
}

// Two raster rows of lit runs, the second one back, on an image layer.
void RasterPlan(JobPlan& job)
{
    CutSetting* image = job.AddLayer(CutType::Image, 200.0f, 40.0f, QStringLiteral("C01"));
    // Each run is start, end and power. The first row leaves a dark gap from 10.5 to 10.6, and the
    // second row starts at 10.8, right where the first ended, and runs back to 10.2.
    job.AddRaster(image, {{Point2(10.0f, 20.0f), Point2(10.5f, 20.0f), 1.0f},
                          {Point2(10.6f, 20.0f), Point2(10.8f, 20.0f), 0.5f},
                          {Point2(10.8f, 20.1f), Point2(10.2f, 20.1f), 0.25f}});
}

// A grey picture of 12 rows of 4 mm: runs of all lengths and powers, so
// that clustered lines fill, break and resample.
void GreyRasterPlan(JobPlan& job)
{
    CutSetting* image = job.AddLayer(CutType::Image, 150.0f, 60.0f, QStringLiteral("C01"));
    job.AddGreyRaster(image, 12, 40, 5.0f, 7.0f);
}

// One golden job as a recipe: make sets up the profile and builds the flavour from it, build fills
// the plan, and options go to the writer. The profile is only borrowed by reference, so the caller
// has to keep it alive as long as the protocol.
struct GoldenCase
{
    const char* file;
    std::function<std::unique_ptr<Protocol_GCode>(DeviceProfile&)> make;
    std::function<void(JobPlan&)> build;
    JobOutputOptions options;
};

// Options for a job relative to an origin point. The origin is 0, 0 until the caller sets originX
// and originY on its own copy, as the relative burn test does.
JobOutputOptions Relative()
{
    JobOutputOptions o;
    o.originMode = 0;
    o.originX = 0.0f;
    o.originY = 0.0f;
    return o;
}

// Both the golden comparison and the grammar test run through this list, so a case added here gets
// both checks and also needs its text in the data directory.
std::vector<GoldenCase> GoldenCases()
{
    std::vector<GoldenCase> cases;
    cases.push_back({"grbl_square_abs_mm.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_GRBL>(p); }, GoldenSquarePlan, {}});
    cases.push_back({"grbl_square_rel_mm.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_GRBL>(p); }, GoldenSquarePlan, Relative()});
    cases.push_back({"grbllpc_raster.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_GRBL_LPC>(p); }, RasterPlan, {}});
    cases.push_back({"grbl_clustered_raster.gcode",
                     [](DeviceProfile& p) {
                         // Set before MakeFlavour, so that the flavour already finds the value in
                         // the profile it is made from.
                         p.SetBool(QStringLiteral("GCodeClustering"), true);
                         return MakeFlavour<Protocol_GRBL>(p);
                     },
                     GreyRasterPlan, {}});
    cases.push_back({"marlin_tool2_square.gcode",
                     [](DeviceProfile& p) {
                         p.SetInt(QStringLiteral("MarlinToolIndex"), 2);
                         return MakeFlavour<Protocol_Marlin>(p);
                     },
                     GoldenSquarePlan, {}});
    cases.push_back({"linuxcnc_delay_square.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_LinuxCNC>(p); },
                     [](JobPlan& job) {
                         GoldenSquarePlan(job);
                         // front() is the cut layer that GoldenSquarePlan has just added. Called
                         // before it, front() would be taken on a plan without layers.
                         job.plan.settings.front()->GetSubLayer().startDelay = 500.0f;
                     },
                     {}});
    cases.push_back({"cancam_square.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_CanCam>(p); }, GoldenSquarePlan, {}});
    cases.push_back({"smoothie_pulse_square.gcode",
                     [](DeviceProfile& p) { return MakeFlavour<Protocol_Smoothie>(p); },
                     [](JobPlan& job) {
                         GoldenSquarePlan(job);
                         SubLayer& sub = job.plan.settings.front()->GetSubLayer();
                         sub.startDelay = 200.0f;
                         sub.enableCutThroughStart = true;
                         // Differs from the layer's own power of 50, so the start of the cut can
                         // be told from the rest in the written text.
                         sub.throughPower = 80.0f;
                     },
                     {}});
    return cases;
}

TEST(GCodeJobWriter, GoldenJobsByFlavour)
{
    WriterApp app;
    for (const GoldenCase& c : GoldenCases()) {
        // A fresh profile for each case keeps settings such as clustering or the tool index from
        // reaching the next one. It is declared before the protocol, so it is also destroyed after
        // it.
        DeviceProfile profile;
        std::unique_ptr<Protocol_GCode> protocol = c.make(profile);
        JobPlan job;
        c.build(job);
        const QByteArray text = WriteJob(*protocol, job, c.options);
        WriteGoldenIfAsked(QLatin1String(c.file), text);
        EXPECT_EQ(text, ReadGolden(c.file)) << c.file << " was written as:\n" << text.constData();
    }
}

TEST(GCodeJobWriter, EveryLineParsesAlsoOnAGermanDesktop)
{
    // Copied into a string because the pointer setlocale returns may refer to storage that a later
    // setlocale call overwrites.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result means the locale is not installed and the C locale is unchanged. The skip
    // waits until the old settings are restored.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // A default-constructed QLocale takes on the current default, so this has to come before
    // setDefault.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    WriterApp app;
    std::vector<QByteArray> jobs;
    for (const GoldenCase& c : GoldenCases()) {
        DeviceProfile profile;
        std::unique_ptr<Protocol_GCode> protocol = c.make(profile);
        JobPlan job;
        c.build(job);
        // A fraction-heavy layer too, so that commas would have room to appear.
        CutSetting* extra = job.AddLayer(CutType::Line, 12.345f, 33.3f, QStringLiteral("C02"));
        job.AddPath(extra, {Point2(1.25f, 2.125f), Point2(3.3333f, 4.0625f)}, false);
        jobs.push_back(WriteJob(*protocol, job, c.options));
    }

    // Both settings go back before the skip and the checks: GTEST_SKIP leaves the test at once,
    // and a locale left behind would carry over into later tests in the same process.
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
    if (!german)
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";

    for (const QByteArray& text : jobs) {
        QString why;
        EXPECT_TRUE(GCodeReader::CheckJob(text, why)) << why.toStdString() << "\n" << text.constData();
        // Lines that start with a semicolon are comments, where a comma does no harm, so only the
        // other lines are searched.
        for (const QByteArray& line : text.split('\n'))
            if (!line.startsWith(';')) {
                EXPECT_FALSE(line.contains(',')) << line.constData();
            }
    }
}

// The relative job burns what the absolute one burns, moved by the origin.
TEST(GCodeJobWriter, RelativeJobBurnsTheAbsoluteSegments)
{
    WriterApp app;
    DeviceProfile profile;
    JobPlan job;
    CutSetting* cut = job.AddLayer(CutType::Line, 25.0f, 70.0f, QStringLiteral("C00"));
    job.AddPath(cut, {Point2(20.0f, 30.0f), Point2(27.125f, 31.0f), Point2(24.0f, 39.9f)}, false);
    job.AddSquare(cut, 40.0f, 35.0f, 3.3333f);

    auto grbl = MakeFlavour<Protocol_GRBL>(profile);
    GCodeReader absolute;
    absolute.Play(WriteJob(*grbl, job));

    JobOutputOptions options = Relative();
    // The origin is the path's first point and also the smallest x and y of the whole job, which
    // is why the bounds are expected to begin at X0 Y0.
    options.originX = 20.0f;
    options.originY = 30.0f;
    GCodeReader relative;
    const QByteArray text = WriteJob(*grbl, job, options);
    relative.Play(text);
    EXPECT_TRUE(text.contains("; Bounds: X0 Y0 to X"));

    // Segments are compared by index, so both jobs must have the same number in the same order. A
    // difference in count stops the test before the loop reads past the shorter list.
    ASSERT_EQ(absolute.cuts.size(), relative.cuts.size());
    // Two segments from the open path of three points and four from the square.
    ASSERT_EQ(absolute.cuts.size(), 6);
    for (int i = 0; i < absolute.cuts.size(); ++i) {
        // Adding the origin back undoes the shift: the path point 27.125, 31 is 7.125, 1 in the
        // relative job. The tolerance leaves room for the rounding of the written coordinates in
        // both.
        EXPECT_NEAR(absolute.cuts[i].to.x, relative.cuts[i].to.x + 20.0f, 0.0015);
        EXPECT_NEAR(absolute.cuts[i].to.y, relative.cuts[i].to.y + 30.0f, 0.0015);
    }
    // Back where it started.
    EXPECT_NEAR(relative.pos.x, 0.0f, 0.0015);
    EXPECT_NEAR(relative.pos.y, 0.0f, 0.0015);
}

TEST(GCodeJobWriter, SnapMakerHeaderCarriesAPngThumbnailAndTheLineCount)
{
    WriterApp app;
    DeviceProfile profile;
    profile.Width = 160.0f;
    profile.Height = 120.0f;
    auto snap = MakeFlavour<Protocol_SnapMaker>(profile);
    JobPlan job;
    GoldenSquarePlan(job);
    const QByteArray text = WriteJob(*snap, job);

    const QList<QByteArray> lines = text.split('\n');
    // Guards the fixed indexes below, the highest of which is 10.
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines[0], QByteArray(";Header Start"));
    EXPECT_EQ(lines[1], QByteArray(";header_type: laser"));
    // The count covers the whole text, header and this very line included, so a line added
    // anywhere in the job changes the number expected here.
    EXPECT_EQ(lines[2], ";file_total_lines:" + QByteArray::number(text.count('\n')));
    // The square runs from 0 to 10, and whole numbers are written without a decimal point.
    EXPECT_EQ(lines[3], QByteArray(";max_x(mm): 10"));
    EXPECT_EQ(lines[6], QByteArray(";min_x(mm): 0"));
    const QByteArray prefix(";thumbnail: data:image/png;base64,");
    ASSERT_TRUE(lines[9].startsWith(prefix));
    const QByteArray png = QByteArray::fromBase64(lines[9].mid(prefix.size()));
    // The eight signature bytes of a PNG file, checked on the raw data before Qt is asked to
    // decode it.
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(160, 120));
    // Decoded once more by the system's own tools, not by Qt.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile encoded(dir.filePath("thumb.b64"));
    ASSERT_TRUE(encoded.open(QIODevice::WriteOnly));
    encoded.write(lines[9].mid(prefix.size()));
    // Closing flushes the buffered text, which must be on disk before the other process opens the
    // file.
    encoded.close();
    QProcess base64;
    base64.setStandardOutputFile(dir.filePath("thumb.png"));
    base64.start("base64", {"-d", encoded.fileName()});
    // Also false when the tool cannot be started, so a system without it fails here and not at the
    // exit code.
    ASSERT_TRUE(base64.waitForFinished(120000));
    ASSERT_EQ(base64.exitCode(), 0);
    QProcess file;
    // With -b the file name is left out of the answer, so the output can be matched from its first
    // character.
    file.start("file", {"-b", dir.filePath("thumb.png")});
    ASSERT_TRUE(file.waitForFinished(120000));
    EXPECT_TRUE(file.readAllStandardOutput().startsWith("PNG image data, 160 x 120"));
    EXPECT_EQ(lines[10], QByteArray(";Header End"));
    // The SnapMaker laser: on by M03 with the percentage, air on its fan.
    EXPECT_TRUE(text.contains("\nM106 P0 S255\n"));
    // P carries the layer's 50 percent and S the same share of 255, which is 127.5. The line ends
    // on both sides make this match a whole line.
    EXPECT_TRUE(text.contains("\nM03 P50 S127.5\n"));
    EXPECT_TRUE(text.contains("\nM05\n"));
    EXPECT_FALSE(text.contains("\nM2\n"));
}

} // namespace
