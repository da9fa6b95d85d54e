// Topwisdom job files: the prefix and its length and check, the header's
// mirroring and anchor bytes, the layer block, raster powers, and a golden
// square read back by the independent decoder of tests/support.
#include "document/layerentry.h"
#include "dsp/dspkeys.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/topwisdomjobwriter.h"
#include "dspjobplan.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "support/dspjobfiledecoder.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Builds small jobs with DspJobPlan, has TopwisdomJobWriter turn them into bytes, and checks those
// bytes through JobFileDecoder, which looks commands up by their code. Most tests call the writer
// directly and so see the plain bytes; the golden test goes through Protocol_Topwisdom, which can
// also scramble them. Expected operands are put together by number helpers kept apart from the
// writer, so an encoding mistake there is not repeated here. Lengths are given in millimetres and
// appear in the file as thousandths.
QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

// The file's number forms, from its command table.
QByteArray S35(qint64 v)
{
    // Five groups of seven bits, highest first. Negative values keep their two's complement bits:
    // -10000 becomes 7f 7f 7f 31 70, and 5000 becomes 00 00 00 27 08.
    QByteArray out;
    for (int shift = 28; shift >= 0; shift -= 7)
        out.append(static_cast<char>((v >> shift) & 0x7F));
    return out;
}

QByteArray V14(quint32 v)
{
    // Two groups of seven bits, so values stay below 16384: 8192 becomes 40 00.
    return QByteArray(1, static_cast<char>((v >> 7) & 0x7F)) + QByteArray(1, static_cast<char>(v & 0x7F));
}

QByteArray Write(DspJobPlan& job, const TopwisdomJobSettings& s = {}, const JobOutputOptions& options = {})
{
    TopwisdomJobWriter writer(s);
    QByteArray out;
    writer.Write(job.plan.shapes, job.Layers(), options, out);
    return out;
}

JobFile Decode(const QByteArray& plain)
{
    // A failed decode is recorded, yet the file is still returned, because ASSERT cannot be used
    // in a function with a return value. Callers therefore read commands with value(0), which
    // gives an empty default when the command is absent.
    JobFile file;
    QString error;
    EXPECT_TRUE(JobFileDecoder::DecodeOut(plain, kTopwisdomCheckStart, file, error)) << error.toStdString();
    return file;
}

QByteArray ReadData(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    // A file that cannot be opened reads as empty, so the comparison with real bytes fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// KX_UPDATE_GOLDENS=1 writes the goldens anew (then check them by hand).
void CheckGolden(const QString& name, const QByteArray& bytes)
{
    // Only the presence of the variable counts, so setting it to 0 rewrites the goldens too.
    if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDENS")) {
        // The inner scope closes the file, and so flushes it, before ReadData opens it again.
        QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(ReadData(name).toHex().toStdString(), bytes.toHex().toStdString()) << name.toStdString();
}

} // namespace

TEST(TopwisdomEncoder, PrefixLengthAndCheck)
{
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    const QByteArray plain = Write(job);
    // 20 bytes in all: the opening byte, five for the length, two, eight for the name and four
    // more. The length is left zero here and filled in below.
    QByteArray prefix = H("e2") + QByteArray(5, '\0') + H("e201") + QByteArray("KestrLux", 8) + H("00c50000");
    // The length counts only what follows the prefix, in the same seven-bit groups: 300 would be
    // 00 00 00 02 2c.
    const int length = plain.size() - 20;
    for (int i = 0; i < 5; ++i)
        prefix[1 + i] = static_cast<char>((length >> (28 - 7 * i)) & 0x7F);
    EXPECT_EQ(plain.left(20).toHex(), prefix.toHex());
    Decode(plain);

    // One changed byte after the prefix breaks the check.
    QByteArray broken = plain;
    // Flipping the lowest bit leaves a command byte a command byte and a data byte a data byte,
    // since that depends on the top bit.
    broken[30] = static_cast<char>(broken[30] ^ 0x01);
    JobFile file;
    QString error;
    EXPECT_FALSE(JobFileDecoder::DecodeOut(broken, kTopwisdomCheckStart, file, error));
    EXPECT_TRUE(error.contains(QStringLiteral("check"))) << error.toStdString();
}

TEST(TopwisdomEncoder, MirroringAndAnchorBytes)
{
    struct Case
    {
        bool mirrorX, mirrorY;
        int alignH, alignV;
        int flags, anchor;
        qint32 firstW, firstH;
    };
    // Flags have bit 0 set when X is not mirrored and bit 1 when Y is not, so mirroring X alone
    // leaves 2. The anchor is alignV * 3 + alignH: 1 * 3 + 2 = 5.
    for (const Case& c : {Case{true, false, 2, 1, 2, 5, 10000, -20000}, Case{false, false, 0, 0, 3, 0, -10000, -20000},
                          Case{false, true, 1, 2, 1, 7, -10000, 20000}}) {
        DspJobPlan job;
        job.AddPath(job.AddLayer(CutType::Line, 100, 50, 0), {Point2(5, 5), Point2(15, 25)}, false);
        TopwisdomJobSettings s;
        s.mirrorX = c.mirrorX;
        s.mirrorY = c.mirrorY;
        JobOutputOptions options;
        options.alignH = c.alignH;
        options.alignV = c.alignV;
        const JobFile file = Decode(Write(job, s, options));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e00a")).value(0).operands, QByteArray(1, char(c.flags)));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e00b")).value(0).operands, QByteArray(1, char(c.anchor)));
        // Width and height are each written twice with opposite signs; the first is negative
        // unless that axis is mirrored.
        const auto xs = JobFileDecoder::Find(file, H("e3010002"));
        const auto ys = JobFileDecoder::Find(file, H("e3010102"));
        ASSERT_EQ(xs.size(), 2);
        ASSERT_EQ(ys.size(), 2);
        EXPECT_EQ(xs[0].operands, S35(c.firstW));
        EXPECT_EQ(ys[0].operands, S35(c.firstH));
        EXPECT_EQ(xs[1].operands, S35(-c.firstW));
        EXPECT_EQ(ys[1].operands, S35(-c.firstH));
        // The path's extents, 5 to 15 mm and 5 to 25 mm, are the same in every case: mirroring
        // does not touch them.
        EXPECT_EQ(JobFileDecoder::Find(file, H("e006")).value(0).operands, S35(5000));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e007")).value(0).operands, S35(15000));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e008")).value(0).operands, S35(5000));
        EXPECT_EQ(JobFileDecoder::Find(file, H("e009")).value(0).operands, S35(25000));
    }
}

TEST(TopwisdomEncoder, LayerBlockColourAndOriginMode)
{
    DspJobPlan job;
    CutSetting* layer = job.AddLayer(CutType::Line, 100, 50, 0);
    LayerEntry red;
    red.color = QColor(255, 0, 0);
    layer->SetLayerEntry(&red);
    job.AddSquare(layer, 0, 0, 10);
    JobOutputOptions options;
    options.originMode = 1;
    const JobFile file = Decode(Write(job, {}, options));
    // Layer 0, then blue, green and red divided by 4.
    EXPECT_EQ(JobFileDecoder::Find(file, H("e011")).value(0).operands, H("000000000000003f"));
    // Speed is written in thousandths, so 100 becomes 100000.
    EXPECT_EQ(JobFileDecoder::Find(file, H("c502")).value(0).operands, S35(100000));
    EXPECT_EQ(JobFileDecoder::Find(file, H("c001")).value(0).operands, V14(1638)); // 10 %
    EXPECT_EQ(JobFileDecoder::Find(file, H("c002")).value(0).operands, V14(8192)); // 50 %
    EXPECT_EQ(JobFileDecoder::Find(file, H("c004")).value(0).operands, H("0100"));  // blower on
    EXPECT_EQ(JobFileDecoder::Find(file, H("d111")).size(), 1);
    // The layer holds a pointer to red, which is destroyed before job because it was declared
    // later. The pointer is taken away while both still exist.
    layer->SetLayerEntry(nullptr);
}

TEST(TopwisdomEncoder, RasterLineWritesItsPowerOnce)
{
    DspJobPlan job;
    CutSetting* image = job.AddLayer(CutType::Image, 200, 60, 0);
    // Three dashes of equal power on one line. The power commands appear only once because the
    // value does not change between dashes.
    job.AddRaster(image, {{Point2(0, 0), Point2(1, 0)}, {Point2(2, 0), Point2(3, 0)}, {Point2(4, 0), Point2(5, 0)}},
                  {0.5f, 0.5f, 0.5f});
    const JobFile file = Decode(Write(job));
    const auto c1 = JobFileDecoder::Find(file, H("c1"));
    const auto c2 = JobFileDecoder::Find(file, H("c2"));
    ASSERT_EQ(c1.size(), 1);
    ASSERT_EQ(c2.size(), 1);
    // The raster's own 0.5 gives 8192; the layer's 60 is not multiplied in.
    EXPECT_EQ(c1[0].operands, V14(8192));
    EXPECT_EQ(c2[0].operands, c1[0].operands);
    // Only the scan's first move is marked.
    EXPECT_EQ(JobFileDecoder::Find(file, H("82")).size(), 1);
    EXPECT_EQ(JobFileDecoder::Find(file, H("80")).size(), 3);
    EXPECT_EQ(JobFileDecoder::Find(file, H("a2")).size(), 3);
}

TEST(TopwisdomEncoder, SquareGoldenReadsBackToThePlan)
{
    AppState app;
    DspJobPlan job;
    job.AddSquare(job.AddLayer(CutType::Line, 100, 50, 0), 0, 0, 10);
    // A cut too long for the relative form.
    job.AddPath(job.plan.settings.front().get(), {Point2(20, 0), Point2(40, 0)}, false);
    Protocol_Topwisdom protocol;
    JobOutputOptions options;
    QByteArray plain, saved;
    ASSERT_TRUE(protocol.GenerateCuts(job.plan, options, plain, 0));
    // The last argument selects the form: 0 gives plain bytes, 1 the scrambled ones. Scrambling is
    // an XOR of each byte with one key, so applying the key again must restore the plain bytes.
    ASSERT_TRUE(protocol.GenerateCuts(job.plan, options, saved, 1));
    CheckGolden(QStringLiteral("square10.out"), plain);
    QByteArray unscrambled = saved;
    for (char& c : unscrambled)
        c = static_cast<char>(c ^ kTopwisdomKeys[0]);
    EXPECT_EQ(unscrambled, plain);

    // Decodes the stored golden rather than the bytes just made, so the reference file itself is
    // shown to describe the plan.
    const JobFile file = Decode(ReadData(QStringLiteral("square10.out")));
    QVector<JobFileSegment> cuts;
    for (const JobFileSegment& s : file.segments) {
        if (s.cut)
            cuts.append(s);
    }
    // The square's sides in drawing order, each starting where the last one ended, then the
    // separate 20 mm cut.
    const double expected[][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {20, 0, 40, 0}};
    ASSERT_EQ(cuts.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(cuts[i].x0, expected[i][0], 0.01) << i;
        EXPECT_NEAR(cuts[i].y0, expected[i][1], 0.01) << i;
        EXPECT_NEAR(cuts[i].x1, expected[i][2], 0.01) << i;
        EXPECT_NEAR(cuts[i].y1, expected[i][3], 0.01) << i;
    }
    EXPECT_EQ(file.cutCount, 5); // 10 mm is too far for the relative form: five absolute cuts
}
