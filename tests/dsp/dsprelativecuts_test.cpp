// Short cuts in the relative form on the two families that write it with
// both deltas in one command (A1), read back by the independent decoder of
// tests/support.
#include "dsp/dspkeys.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dspjobplan.h"
#include "foundation/appstate.h"
#include "gcode/joboutputoptions.h"
#include "support/dspjobfiledecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Short diagonal cuts in every direction: each lands where the plan put it
// (to the micrometre the file keeps), each is one A1 command, and each
// counts as a relative cut.
TEST(DspRelativeCuts, ShortDiagonalCutsReadBackInEveryDirection)
{
    struct Family
    {
        const char* name;
        std::function<std::unique_ptr<Protocol>()> make;
        std::function<bool(const QByteArray&, JobFile&, QString&)> decode;
    };
    const Family families[] = {
        {"Topwisdom", [] { return std::make_unique<Protocol_Topwisdom>(); },
         [](const QByteArray& plain, JobFile& file, QString& error) {
             return JobFileDecoder::DecodeOut(plain, kTopwisdomCheckStart, file, error);
         }},
        {"Trocen", [] { return std::make_unique<Protocol_Trocen>(); },
         [](const QByteArray& plain, JobFile& file, QString& error) {
             return JobFileDecoder::DecodeUd5(plain, file, error);
         }},
    };
    const QVector<Point2> points{{5, 5}, {7, 6.5f}, {6, 9}, {2.5f, 8}, {3, 4.25f}, {5.001f, 4.999f}};
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        AppState app;
        DspJobPlan job;
        job.AddPath(job.AddLayer(CutType::Line, 100, 50, 0), points, false);
        std::unique_ptr<Protocol> protocol = family.make();
        JobOutputOptions options;
        QByteArray plain;
        ASSERT_TRUE(protocol->GenerateCuts(job.plan, options, plain, 0));
        JobFile file;
        QString error;
        ASSERT_TRUE(family.decode(plain, file, error)) << error.toStdString();
        QVector<JobFileSegment> cuts;
        for (const JobFileSegment& s : file.segments) {
            if (s.cut)
                cuts.append(s);
        }
        ASSERT_EQ(cuts.size(), points.size() - 1);
        for (int i = 0; i < cuts.size(); ++i) {
            EXPECT_NEAR(cuts[i].x0, points[i].x, 0.0011) << i;
            EXPECT_NEAR(cuts[i].y0, points[i].y, 0.0011) << i;
            EXPECT_NEAR(cuts[i].x1, points[i + 1].x, 0.0011) << i;
            EXPECT_NEAR(cuts[i].y1, points[i + 1].y, 0.0011) << i;
        }
        EXPECT_EQ(JobFileDecoder::Find(file, QByteArray::fromHex("a1")).size(), points.size() - 1);
        EXPECT_EQ(file.cutCount, 2 * (points.size() - 1));
    }
}
