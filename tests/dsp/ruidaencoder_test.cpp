// Ruida job files: the bytes the model codes change, the body's rules, and
// whole files against goldens in data/ read back by the independent decoder
// of tests/support (see data/README.md).
#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsp/ruidajobwriter.h"

#include "dspjobplan.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "support/rdfiledecoder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace {

// Takes ints because codes such as 0xD8 would be a narrowing error in a braced list of signed
// char. Appending one value at a time keeps zero bytes.
QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

// Returns the plain, unscrambled job. Each call has its own writer, so no writer state passes from
// one file to the next when a test writes the same plan for several models.
QByteArray Write(DspJobPlan& job, const RuidaJobSettings& s, const JobOutputOptions& options = JobOutputOptions())
{
    RuidaJobWriter writer(s);
    QByteArray out;
    writer.Write(job.plan.shapes, job.Layers(), options, out);
    return out;
}

RdFile Decode(const QByteArray& plain, int model)
{
    RdFile file;
    QString error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed decode the
    // test goes on with whatever file holds.
    EXPECT_TRUE(RdFileDecoder::Decode(plain, model, file, error)) << error.toStdString();
    return file;
}

RuidaJobSettings Model(int code)
{
    RuidaJobSettings s;
    s.modelCode = code;
    s.laserCount = code == 11 ? 6 : (code == 2 || code == 12 || code == 14 || code == 17) ? 1 : 2;
    return s;
}

// from is a byte offset into the operands and each number takes five bytes, so the operands must
// hold at least from + 5 * count bytes.
QList<qint32> Numbers(const RdCommand& c, int from, int count)
{
    QList<qint32> values;
    for (int i = 0; i < count; ++i)
        values.append(RdFileDecoder::Number35(c.operands, from + 5 * i));
    return values;
}

TEST(RuidaEncoder, SmallModelWritesNoFullBlocks)
{
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    JobOutputOptions options;
    options.originMode = 0;
    const QByteArray plain = Write(job, Model(1), options);
    EXPECT_TRUE(plain.startsWith(Bytes({0xD8, 0x12, 0xD8, 0x00, 0xE7, 0x03})));
    const RdFile file = Decode(plain, 1);
    const QStringList codes = RdFileDecoder::Codes(file);
    for (const char* absent : {"C9 04", "CA 22", "E7 06", "E7 54", "F2 00", "EB", "E5 05", "DA 01"})
        EXPECT_FALSE(codes.contains(QLatin1String(absent))) << absent;
}

TEST(RuidaEncoder, LayerThirtyTwoEndsTheTableAndUsesLayerZero)
{
    DspJobPlan job;
    CutSetting* first = job.AddLayer(CutType::Line, 100, 50, 3);
    CutSetting* late = job.AddLayer(CutType::Line, 100, 50, 32);
    job.AddSquare(first, 0, 0, 10);
    job.AddSquare(late, 20, 0, 10);
    const RdFile file = Decode(Write(job, Model(5)), 5);
    const QList<RdCommand> speeds = RdFileDecoder::Find(file, Bytes({0xC9, 0x04}));
    // Layer 32 must not get a table entry of its own, so the one speed command belongs to layer 3.
    // The second layer's body block then falls back to number 0.
    ASSERT_EQ(speeds.size(), 1);
    EXPECT_EQ(speeds[0].operands.at(0), 3);
    // The second layer's block: CA 01 05 and then layer 0.
    const QList<RdCommand> layerNumbers = RdFileDecoder::Find(file, Bytes({0xCA, 0x02}));
    ASSERT_EQ(layerNumbers.size(), 2);
    EXPECT_EQ(layerNumbers[1].operands, Bytes({0}));
    int fives = 0;
    // The comparison adds 1 for a match: CA 01 05 must appear once although there are two layer
    // blocks.
    for (const RdCommand& c : RdFileDecoder::Find(file, Bytes({0xCA, 0x01})))
        fives += c.operands == Bytes({0x05});
    EXPECT_EQ(fives, 1);
}

TEST(RuidaEncoder, RelativeBelowEightMillimetres)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    // The first cut is 7999 microns, just inside the relative range, and comes out as AA. The
    // second runs from 7.999 to 15.999, a full 8000, and has to be absolute, A8. A9 is collected
    // too, so a cut written that way would show up in the string.
    job.AddPath(line, {Point2(0, 0), Point2(7.999f, 0), Point2(15.999f, 0)}, false);
    const RdFile file = Decode(Write(job, Model(5)), 5);
    QStringList cuts;
    for (const QString& c : RdFileDecoder::Codes(file)) {
        if (c == QLatin1String("AA") || c == QLatin1String("A8") || c == QLatin1String("A9"))
            cuts.append(c);
    }
    EXPECT_EQ(cuts.join(' '), QStringLiteral("AA A8"));
}

TEST(RuidaEncoder, PowersRaisedAndFullScale)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 100, 0);
    line->GetSubLayer().minPower = 0.0f;
    job.AddSquare(line, 0, 0, 10);
    const RdFile file = Decode(Write(job, Model(5)), 5);
    ASSERT_EQ(RdFileDecoder::Find(file, Bytes({0xC6, 0x31})).size(), 1);
    // The operands are the layer and a power split into two 7-bit bytes. A minimum of 0 is raised
    // to 16 (00 10); a maximum of 100 percent is 127 * 128 + 127 = 16383 (7F 7F).
    EXPECT_EQ(RdFileDecoder::Find(file, Bytes({0xC6, 0x31}))[0].operands, Bytes({0, 0, 16}));
    EXPECT_EQ(RdFileDecoder::Find(file, Bytes({0xC6, 0x32}))[0].operands, Bytes({0, 0x7F, 0x7F}));
}

TEST(RuidaEncoder, OvercutRecutsTwoSidesAndHalfTheThird)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    line->GetSubLayer().overcut = 25.0f;
    job.AddSquare(line, 0, 0, 10);
    const RdFile file = Decode(Write(job, Model(5)), 5);
    QVector<RdSegment> cuts;
    for (const RdSegment& s : file.segments) {
        if (s.cut)
            cuts.append(s);
    }
    // Four sides, then two whole sides and a half: seven cuts. The sides are parallel to the axes,
    // so the X and Y sums add up to the path length, 40000 + 25000 microns.
    ASSERT_EQ(cuts.size(), 7);
    EXPECT_DOUBLE_EQ(cuts[6].x1, 5.0);
    EXPECT_DOUBLE_EQ(cuts[6].y1, 10.0);
    EXPECT_EQ(file.cutSumX + file.cutSumY, 65000);
}

TEST(RuidaEncoder, LongStartDelayInTenSecondDwells)
{
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    RuidaJobSettings s = Model(5);
    s.jobStartDelay = 25.0f;
    const RdFile file = Decode(Write(job, s), 5);
    QList<qint32> dwells;
    for (const RdCommand& c : RdFileDecoder::Find(file, Bytes({0xC6, 0x11})))
        dwells.append(RdFileDecoder::Number35(c.operands, 0));
    // Dwells are in microseconds: 25 seconds become 10, 10 and the remaining 5.
    EXPECT_EQ(dwells, (QList<qint32>{10000000, 10000000, 5000000}));
}

TEST(RuidaEncoder, PreviewBitmapsOnTheOneGigabyteModel)
{
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    const RdFile file = Decode(Write(job, Model(7)), 7);
    const QList<RdCommand> small = RdFileDecoder::Find(file, Bytes({0xE7, 0x11}));
    const QList<RdCommand> large = RdFileDecoder::Find(file, Bytes({0xE7, 0x12}));
    ASSERT_EQ(small.size(), 3);
    ASSERT_EQ(large.size(), 15);
    EXPECT_EQ(small[0].operands.size(), 1008);
    EXPECT_EQ(large[0].operands.size(), 860);
    // The square's outline is dark somewhere, its inside bright.
    int dark = 0;
    for (const RdCommand& c : small)
        for (char b : c.operands)
            dark += b != 0;
    EXPECT_GT(dark, 0);
}

TEST(RuidaEncoder, FooterCarriesCutLengthAndByteSum)
{
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    const QByteArray plain = Write(job, Model(5));
    const RdFile file = Decode(plain, 5); // recomputes both
    ASSERT_TRUE(file.hasCutLength);
    ASSERT_TRUE(file.hasByteSum);
    // The numbers start after two leading operand bytes. Both are 40, the outline of the 10 mm
    // square in millimetres.
    EXPECT_EQ(Numbers(RdFileDecoder::Find(file, Bytes({0xDA, 0x01}))[0], 2, 2), (QList<qint32>{40, 40}));
    EXPECT_FALSE(Decode(Write(job, Model(4)), 4).hasByteSum);
    EXPECT_FALSE(Decode(Write(job, Model(11)), 11).hasByteSum);
}

TEST(RuidaEncoder, EmptyPlanHasZeroBounds)
{
    DspJobPlan job;
    // A layer without shapes gives no points to take bounds from; the file must still decode, and
    // both bounds commands hold zeros.
    job.AddLayer(CutType::Line, 100, 50, 0);
    const RdFile file = Decode(Write(job, Model(5)), 5);
    EXPECT_EQ(Numbers(RdFileDecoder::Find(file, Bytes({0xE7, 0x03}))[0], 0, 2), (QList<qint32>{0, 0}));
    EXPECT_EQ(Numbers(RdFileDecoder::Find(file, Bytes({0xE7, 0x07}))[0], 0, 2), (QList<qint32>{0, 0}));
}

TEST(RuidaEncoder, VariablePowerChangesOnlyWhenTheFactorDoes)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 50, 0);
    // There is one factor per point. They form three runs, 1, 0.5 and 1, so three power commands
    // are expected for the four cuts.
    job.AddPath(line, {Point2(0, 0), Point2(1, 0), Point2(2, 0), Point2(3, 0), Point2(4, 0)}, false,
                {1.0f, 1.0f, 0.5f, 0.5f, 1.0f});
    const RdFile file = Decode(Write(job, Model(5)), 5);
    EXPECT_EQ(RdFileDecoder::Find(file, Bytes({0xCA, 0x10})).size(), 3);
}

// The plan of the goldens: a square with two Z passes, a raster line at
// varying power, a variable-power path, a dot-mode layer and a laser-2 layer
// with an offset, with the feeder on.
void GoldenPlan(DspJobPlan& job)
{
    // The goldens hold the exact bytes of this plan, so a changed value, layer or order here means
    // writing them anew.
    CutSetting* cut = job.AddLayer(CutType::Line, 20, 60, 0);
    cut->GetSubLayer().numPasses = 2;
    cut->GetSubLayer().zPerPass = 1.0f;
    job.AddSquare(cut, 10, 10, 10);
    CutSetting* image = job.AddLayer(CutType::Image, 300, 40, 1);
    // The two spans leave a gap from 34 to 35 mm and carry one power each, full and a quarter.
    job.AddRaster(image, {{Point2(30, 12), Point2(34, 12)}, {Point2(35, 12), Point2(38.5f, 12)}}, {1.0f, 0.25f});
    CutSetting* shade = job.AddLayer(CutType::Line, 50, 80, 2);
    job.AddPath(shade, {Point2(10, 30), Point2(15, 30), Point2(20, 35)}, false, {1.0f, 0.5f, 0.75f});
    CutSetting* dots = job.AddLayer(CutType::Line, 50, 30, 3);
    dots->GetSubLayer().dotMode = true;
    dots->GetSubLayer().dotTime = 2.0f;
    // Three points make two primitives, hence the two C6 10 commands counted in the golden test.
    // In dot mode no cuts are expected from this layer.
    job.AddPath(dots, {Point2(40, 30), Point2(42, 30), Point2(44, 30)}, false);
    CutSetting* second = job.AddLayer(CutType::Line, 40, 70, 4);
    second->GetSubLayer().enableLaser1 = false;
    second->GetSubLayer().enableLaser2 = true;
    job.AddSquare(second, 50, 40, 5);
}

RuidaJobSettings GoldenSettings(int code)
{
    RuidaJobSettings s = Model(code);
    s.enableZ = true;
    s.laser2Enabled = true;
    s.laserMask = 3;
    s.laser2OffsetX = 5.0f;
    return s;
}

JobOutputOptions GoldenOptions()
{
    JobOutputOptions o;
    o.originMode = 2;
    o.zReference = 3.0f;
    o.feederEnabled = true;
    o.feedDistance = 100.0f;
    // The repeat is not written out as further cuts: PlanCuts takes no account of it, and the
    // counts must still agree.
    o.repeatCount = 2;
    return o;
}

// The cuts the plan asks for (mm), as the decoder should find them.
QVector<RdSegment> PlanCuts(DspJobPlan& job, const RuidaJobSettings& s)
{
    QVector<RdSegment> cuts;
    for (Shape* shape : job.plan.shapes) {
        // The cast is right only while the plan holds nothing but PathShape objects, as
        // GoldenPlan's does.
        auto* path = static_cast<PathShape*>(shape);
        const SubLayer& sub = path->layer->GetSubLayer();
        if (sub.dotMode)
            continue;
        // Only full models get the offset, and only where laser 2 works alone: the square at x 50
        // is then expected at x 55. Other models keep 50.
        const bool shifted = RuidaJobWriter::IsFullModel(s.modelCode) && !sub.enableLaser1 && sub.enableLaser2;
        const float dx = shifted ? s.laser2OffsetX : 0.0f;
        // Passes are the outer loop because the caller compares by index: the two-pass square goes
        // round once, then again.
        for (int pass = 0; pass < sub.numPasses; ++pass) {
            for (int i = 0; i < path->prims.Size(); ++i) {
                const Point2 a = path->verts[path->prims[i].p0].Pos();
                const Point2 b = path->verts[path->prims[i].p1].Pos();
                RdSegment seg;
                seg.cut = true;
                seg.x0 = a.x + dx, seg.y0 = a.y, seg.x1 = b.x + dx, seg.y1 = b.y;
                cuts.append(seg);
            }
        }
    }
    return cuts;
}

QByteArray ReadData(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    // A missing file reads as empty and so shows up as a mismatch in CheckGolden.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// KX_UPDATE_GOLDENS=1 writes the goldens anew (then check them by hand).
void CheckGolden(const QString& name, const QByteArray& bytes)
{
    if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDENS")) {
        // The inner scope closes the file, which flushes it, before ReadData opens it again for
        // the comparison, which runs in this mode too.
        QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(ReadData(name).toHex().toStdString(), bytes.toHex().toStdString()) << name.toStdString();
}

TEST(RuidaEncoder, GoldensDecodeIntoThePlansCuts)
{
    for (int code : {0, 1, 2, 3, 5, 7, 11, 14, 17}) {
        SCOPED_TRACE(code);
        DspJobPlan job;
        GoldenPlan(job);
        const RuidaJobSettings s = GoldenSettings(code);
        const QByteArray plain = Write(job, s, GoldenOptions());
        CheckGolden(QStringLiteral("plan_model%1.rd").arg(code), plain);
        // Decodes the stored golden, not the fresh bytes, so the file on disk is itself checked
        // against the plan. The 0.01 mm allowed below covers rounding to whole microns.
        const RdFile file = Decode(ReadData(QStringLiteral("plan_model%1.rd").arg(code)), code);
        QVector<RdSegment> cuts;
        for (const RdSegment& seg : file.segments) {
            if (seg.cut)
                cuts.append(seg);
        }
        const QVector<RdSegment> expected = PlanCuts(job, s);
        ASSERT_EQ(cuts.size(), expected.size());
        for (int i = 0; i < cuts.size(); ++i) {
            EXPECT_NEAR(cuts[i].x0, expected[i].x0, 0.01) << i;
            EXPECT_NEAR(cuts[i].y0, expected[i].y0, 0.01) << i;
            EXPECT_NEAR(cuts[i].x1, expected[i].x1, 0.01) << i;
            EXPECT_NEAR(cuts[i].y1, expected[i].y1, 0.01) << i;
        }
        EXPECT_EQ(RdFileDecoder::Find(file, Bytes({0xC6, 0x10})).size(), 2); // a dot at the start of each primitive
    }
}

TEST(RuidaEncoder, SavedSquareMatchesItsGoldenAndUnscramblesToThePlainFile)
{
    AppState app;
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    Protocol_Ruida ruida;
    JobOutputOptions options;
    QByteArray plain;
    QByteArray saved;
    ASSERT_TRUE(ruida.GenerateCuts(job.plan, options, plain, 0));
    // The last argument picks the form: 0 plain, 1 scrambled. Two separate runs must agree to the
    // byte once unscrambled, so nothing in the job may vary from one call to the next.
    ASSERT_TRUE(ruida.GenerateCuts(job.plan, options, saved, 1));
    CheckGolden(QStringLiteral("square10_644xg.rd"), saved);
    EXPECT_EQ(RdFileDecoder::Unscramble(saved, kRuidaDefaultKey), plain);
    const RdFile file = Decode(RdFileDecoder::Unscramble(ReadData(QStringLiteral("square10_644xg.rd")), kRuidaDefaultKey), 5);
    EXPECT_EQ(file.cutSumX + file.cutSumY, 40000);
}

} // namespace
