// Trocen job files: the start block and cut count, the header flags, the
// layer table, the split sub-layer marks, raster powers, the byte sum, the
// preview palette, and a golden square read back by the independent decoder
// of tests/support.
#include "document/layerentry.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_trocen.h"
#include "dsp/trocenjobwriter.h"
#include "dspjobplan.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "support/dspjobfiledecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <memory>
#include <vector>

namespace {

// Runs jobs from DspJobPlan through TrocenJobWriter and examines the result with JobFileDecoder,
// which finds commands by code and also supplies the cut count, segments, palette size and preview
// image. Most tests use the plain bytes the writer returns, while the golden test goes through
// Protocol_Trocen and its scrambled form. Layers keep plain pointers to colour entries owned by
// the test, so those entries are detached before they go out of scope. Expected numbers come from
// the local helpers, independently of the writer.
QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray U35(qint64 v)
{
    // Only 32 bits are kept, so the first byte holds just four of them. A negative number wraps:
    // -1 becomes 0f 7f 7f 7f 7f. 12500 becomes 00 00 00 61 54.
    const quint32 u = static_cast<quint32>(v);
    QByteArray out;
    out.append(static_cast<char>((u >> 28) & 0x0F));
    for (int shift = 21; shift >= 0; shift -= 7)
        out.append(static_cast<char>((u >> shift) & 0x7F));
    return out;
}

QByteArray V14(quint32 v)
{
    // High seven bits first: 555 = 4 * 128 + 43 becomes 04 2b. Values from 16384 up would lose
    // their top bits.
    return QByteArray(1, static_cast<char>((v >> 7) & 0x7F)) + QByteArray(1, static_cast<char>(v & 0x7F));
}

QByteArray Write(DspJobPlan& job, const TrocenJobSettings& s = {}, const JobOutputOptions& options = {})
{
    // A default argument set stands for plain machine settings and output options, so a test
    // spells out only what it is about.
    TrocenJobWriter writer(s);
    QByteArray out;
    writer.Write(job.plan.shapes, job.Layers(), options, out);
    return out;
}

JobFile Decode(const QByteArray& plain)
{
    JobFile file;
    QString error;
    // Records a failure and goes on, so a test may receive an incomplete file; value(0) in the
    // checks copes with commands that are absent.
    EXPECT_TRUE(JobFileDecoder::DecodeUd5(plain, file, error)) << error.toStdString();
    return file;
}

QByteArray ReadData(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void CheckGolden(const QString& name, const QByteArray& bytes)
{
    // With the variable set, the file is written first and then compared with itself, so such a
    // run proves nothing about the bytes.
    if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDENS")) {
        QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(ReadData(name).toHex().toStdString(), bytes.toHex().toStdString()) << name.toStdString();
}

} // namespace

TEST(TrocenEncoder, StartBlockCutCountAndByteSum)
{
    // One relative cut (5 mm) and one absolute one (20 mm): 2 + 1.
    DspJobPlan job;
    // The 5 mm cut uses the relative form and counts 2, the 20 mm cut the absolute form and counts
    // 1. This is why the five absolute cuts of the golden square count 5.
    job.AddPath(job.AddLayer(CutType::Line, 100, 50, 0), {Point2(0, 0), Point2(5, 0), Point2(25, 0)}, false);
    const QByteArray plain = Write(job);
    // Eight fixed bytes, then the count in bytes 8 to 12. The count is known only once the cuts
    // are written, hence the patching.
    EXPECT_EQ(plain.left(13).toHex(), (H("d812d800d401e805") + U35(3)).toHex());
    const JobFile file = Decode(plain);
    EXPECT_EQ(file.cutCount, 3);
    EXPECT_EQ(JobFileDecoder::Find(file, H("a2")).size(), 1);
    EXPECT_EQ(JobFileDecoder::Find(file, H("a0")).size(), 1);

    // The sum leaves out the first four bytes and covers the patched count.
    const int sumAt = JobFileDecoder::Find(file, H("d810")).value(0).offset;
    quint32 sum = 0;
    // Bytes are added as unsigned values. Where char is signed, a command byte such as 0xD4 would
    // otherwise count as -44 and spoil the sum.
    for (int i = 4; i < sumAt; ++i)
        sum += static_cast<quint8>(plain[i]);
    EXPECT_EQ(JobFileDecoder::Find(file, H("d810")).value(0).operands, U35(sum));
    QByteArray changed = plain;
    changed[0] = static_cast<char>(0xD8); // outside the sum: still reads
    // Byte 9 is the second byte of the count, with a weight of 2^21, so flipping its lowest bit
    // turns 3 into 2097155.
    changed[9] = static_cast<char>(changed[9] ^ 1); // the count: both checks fail
    JobFile bad;
    QString error;
    EXPECT_FALSE(JobFileDecoder::DecodeUd5(changed, bad, error));
}

TEST(TrocenEncoder, HeaderFlagsAndFeeder)
{
    struct Case
    {
        bool mirrorX, mirrorY;
        int alignH, alignV;
        int flags;
    };
    // Mirroring and alignment differ from row to row, while the feeder options stay the same, so
    // the feeder operands must come out alike in all three.
    for (const Case& c : {Case{false, false, 0, 2, 59}, Case{true, true, 0, 0, 10}, Case{false, true, 2, 1, 49}}) {
        DspJobPlan job;
        job.AddPath(job.AddLayer(CutType::Line, 100, 50, 0), {Point2(5, 5), Point2(15, 25)}, false);
        TrocenJobSettings s;
        s.mirrorX = c.mirrorX;
        s.mirrorY = c.mirrorY;
        JobOutputOptions options;
        options.alignH = c.alignH;
        options.alignV = c.alignV;
        options.feederEnabled = true;
        options.repeatCount = 3;
        options.feedDistance = 12.5f;
        options.feedDelay = 0.25f;
        const JobFile file = Decode(Write(job, s, options));
        // The flags fill one byte; the other five operand bytes stay zero.
        EXPECT_EQ(JobFileDecoder::Find(file, H("e817")).value(0).operands, QByteArray(1, char(c.flags)) + QByteArray(5, 0));
        // The reference corner is lowest X and highest Y of the path, 5 and 25 mm. Mirroring an
        // axis moves it to the opposite side: 15 mm for X, 5 mm for Y.
        EXPECT_EQ(JobFileDecoder::Find(file, H("e803")).value(0).operands,
                  U35(c.mirrorX ? 15000 : 5000) + U35(c.mirrorY ? 5000 : 25000));
        // The repeat count is written as it is, the feed distance in thousandths: 12.5 becomes
        // 12500. The delay below is scaled the same way, 0.25 to 250.
        EXPECT_EQ(JobFileDecoder::Find(file, H("e806")).value(0).operands, U35(3) + U35(12500));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e810")).value(0).operands, U35(250));
        // The job's size, 15 - 5 = 10 mm by 25 - 5 = 20 mm.
        EXPECT_EQ(JobFileDecoder::Find(file, H("e804")).value(0).operands, H("00010001") + U35(10000) + U35(20000));
    }
}

TEST(TrocenEncoder, LayerTable)
{
    DspJobPlan job;
    CutSetting* line = job.AddLayer(CutType::Line, 100, 55.55f, 0);
    line->GetSubLayer().minPower = 55.55f;
    LayerEntry colour;
    colour.color = QColor(255, 128, 8);
    line->SetLayerEntry(&colour);
    CutSetting* combo = job.AddLayer(CutType::ScanPlusCut, 12.34f, 30, 1);
    // The second laser is enabled on this layer and in the job settings below. The other layers
    // leave theirs alone and write 0 for its power.
    combo->GetSubLayer().enableLaser2 = true;
    combo->GetSubLayer().maxPower2 = 40;
    CutSetting* grey = job.AddLayer(CutType::Image, 200, 60, 2);
    grey->ditherMode = 9;
    // Only the first layer gets a shape, yet the table lists the others as well.
    job.AddSquare(line, 0, 0, 10);
    TrocenJobSettings s;
    s.laser2Enabled = true;
    const JobFile file = Decode(Write(job, s));
    EXPECT_EQ(JobFileDecoder::Find(file, H("dd00")).size(), 4); // the combined layer twice
    QList<QByteArray> flags, speeds, max1, min1, max2;
    for (const auto& c : JobFileDecoder::Find(file, H("dd07")))
        flags.append(c.operands);
    for (const auto& c : JobFileDecoder::Find(file, H("dd02")))
        speeds.append(c.operands);
    for (const auto& c : JobFileDecoder::Find(file, H("dd03")))
        max1.append(c.operands);
    for (const auto& c : JobFileDecoder::Find(file, H("dd04")))
        min1.append(c.operands);
    for (const auto& c : JobFileDecoder::Find(file, H("dd05")))
        max2.append(c.operands);
    // The combined layer fills the second and third entries, and only its second entry carries 01.
    EXPECT_EQ(flags, (QList<QByteArray>{H("00"), H("00"), H("01"), H("00")}));
    // Speeds and powers are in tenths without a remainder: 12.34 gives 123, and 55.55 gives 555,
    // not 556.
    EXPECT_EQ(speeds, (QList<QByteArray>{V14(1000), V14(123), V14(123), V14(2000)}));
    EXPECT_EQ(max1.value(0), V14(555));
    EXPECT_EQ(min1.value(0), V14(555));
    EXPECT_EQ(max2, (QList<QByteArray>{V14(0), V14(400), V14(400), V14(0)}));
    // Five, six and five bits of red, green and blue: 255 / 8 = 31 (1f), 128 / 4 = 32 (20), 8 / 8
    // = 1.
    EXPECT_EQ(JobFileDecoder::Find(file, H("dd01")).value(0).operands, H("1f2001"));
    // This command and the next occur once each, although the table has four entries.
    EXPECT_EQ(JobFileDecoder::Find(file, H("dd18")).size(), 1);
    EXPECT_EQ(JobFileDecoder::Find(file, H("dd17")).size(), 1);
    // The colour entry was declared after job and dies before it, so the layer must let go of it
    // here.
    line->SetLayerEntry(nullptr);
}

TEST(TrocenEncoder, SplitSubLayerMarksAndRasterPowers)
{
    DspJobPlan job;
    CutSetting* split = job.AddLayer(CutType::Line, 100, 50, 0);
    // Gives the layer a sub-layer index other than zero, which brings in the D6 marks checked
    // below.
    split->subLayerIndex = 1;
    job.AddOutlines(split, {{Point2(0, 0), Point2(1, 0)}, {Point2(5, 5), Point2(6, 5)}});
    CutSetting* image = job.AddLayer(CutType::Image, 200, 60, 1);
    job.AddRaster(image, {{Point2(0, 1), Point2(1, 1)}, {Point2(2, 1), Point2(3, 1)}}, {0.8f, 0.8f});
    const JobFile file = Decode(Write(job));
    QStringList codes;
    for (const JobFileCommand& c : file.commands)
        codes.append(QString::fromLatin1(c.code.toHex()));
    // The split layer is written before the raster, so the first move belongs to it and the eight
    // codes cover its two outlines.
    const int first = codes.indexOf(QStringLiteral("80"));
    // D6 after the first move, before and after the second, and after the shape.
    EXPECT_EQ(codes.mid(first, 8), (QStringList{"80", "d6", "a2", "d6", "80", "d6", "a2", "d6"}));
    const auto c6 = JobFileDecoder::Find(file, H("c6"));
    ASSERT_EQ(c6.size(), 1);
    // 0.8 * 16383 = 13106.4, written as 13106. The layer's 60 plays no part, and equal power on
    // both dashes needs one command only.
    EXPECT_EQ(c6[0].operands, V14(13106));
    // Before each move and each cut of the raster line.
    EXPECT_EQ(JobFileDecoder::Find(file, H("c7")).size(), 4);
}

TEST(TrocenEncoder, PreviewPaletteStaysBelowTheBackground)
{
    // 300 squares on 300 layers of distinct colours: the palette keeps 127
    // of them, every other colour takes the nearest entry, and no preview
    // index reaches the background's 127 or the command bytes from 0x80.
    AppState app;
    DspJobPlan job;
    // The layers keep the address of each entry. Separate allocations keep those addresses valid
    // while the vector grows.
    std::vector<std::unique_ptr<LayerEntry>> entries;
    for (int i = 0; i < 300; ++i) {
        CutSetting* layer = job.AddLayer(CutType::Line, 100, 50, i);
        entries.push_back(std::make_unique<LayerEntry>());
        // Red and green step through 15 values each, which makes 225 pairs; blue then changes from
        // 32 to 96, so no two of the 300 colours are equal.
        entries.back()->color = QColor((i % 15) * 16, (i / 15 % 15) * 16, (i / 225) * 64 + 32);
        layer->SetLayerEntry(entries.back().get());
        // Squares of 2 mm stand 3 mm apart, 20 to a row, so none covers another in the preview.
        job.AddSquare(layer, (i % 20) * 3.0f, (i / 20) * 3.0f, 2.0f);
    }
    // The writer is kept in a variable, unlike in Write, because its palette is read after the job
    // is written.
    TrocenJobWriter writer({});
    QByteArray plain;
    writer.Write(job.plan.shapes, job.Layers(), JobOutputOptions(), plain);
    EXPECT_EQ(writer.Palette().size(), 127);
    const JobFile file = Decode(plain); // checks every index
    EXPECT_EQ(file.paletteSize, 127);
    QSet<char> used;
    for (char c : file.largeImage)
        used.insert(c);
    // Guards against a preview that is valid but has collapsed to a few colours.
    EXPECT_GT(used.size(), 100);
    // The entries are destroyed before job, so every layer drops its pointer first.
    for (const auto& setting : job.plan.settings)
        setting->SetLayerEntry(nullptr);
}

TEST(TrocenEncoder, SquareGoldenReadsBackToThePlan)
{
    AppState app;
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    job.AddPath(job.plan.settings.front().get(), {Point2(20, 0), Point2(40, 0)}, false);
    Protocol_Trocen protocol;
    JobOutputOptions options;
    QByteArray plain, saved;
    ASSERT_TRUE(protocol.GenerateCuts(job.plan, options, plain, 0));
    ASSERT_TRUE(protocol.GenerateCuts(job.plan, options, saved, 1));
    CheckGolden(QStringLiteral("square10.ud5"), plain);
    // XOR with the same key undoes itself, so this recovers the plain bytes from the scrambled
    // form.
    QByteArray unscrambled = saved;
    for (char& c : unscrambled)
        c = static_cast<char>(c ^ kTrocenKeys[0]);
    EXPECT_EQ(unscrambled, plain);

    const JobFile file = Decode(ReadData(QStringLiteral("square10.ud5")));
    QVector<JobFileSegment> cuts;
    for (const JobFileSegment& s : file.segments) {
        if (s.cut)
            cuts.append(s);
    }
    const double expected[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {20, 0, 40, 0}};
    // Stops the test here if a cut is missing, because the loop indexes five of them.
    ASSERT_EQ(cuts.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(cuts[i].x0, expected[i][0], 0.01) << i;
        EXPECT_NEAR(cuts[i].y0, expected[i][1], 0.01) << i;
        EXPECT_NEAR(cuts[i].x1, expected[i][2], 0.01) << i;
        EXPECT_NEAR(cuts[i].y1, expected[i][3], 0.01) << i;
    }
    EXPECT_EQ(file.cutCount, 5); // five absolute cuts, as the count field says
    EXPECT_GT(file.paletteSize, 0);
    EXPECT_LE(file.paletteSize, 127);
    // The large preview is square, 208 * 208 = 43264 entries.
    EXPECT_EQ(file.largeImage.size(), 208 * 208);
}
