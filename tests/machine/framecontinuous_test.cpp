// The continuous frame: traced again only once two consecutive head
// positions lie closer than 0.1 mm; closes when the machine cannot send.
#include <gtest/gtest.h>

#include <QTest>

#include <deque>

#include "foundation/point2.h"
#include "machine/framecontinuous.h"
#include "support/recordingprotocol.h"

namespace {

// Answers the head positions of a script, one per reading (the last holds),
// and notes at which reading each frame was asked.
class HeadScript : public RecordingProtocol
{
public:
    std::deque<Point2> positions;
    int readings = 0;
    QList<int> framedAt;
    bool QueryPositionXY(float& x, float& y) override
    {
        ++readings;
        x = positions.front().x;
        y = positions.front().y;
        if (positions.size() > 1)
            positions.pop_front();
        return true;
    }
    bool ShowTightFrame(const QVector<Point2>&, const JobOutputOptions&, float, float, bool, bool) override
    {
        framedAt << readings;
        return true;
    }
};

} // namespace

TEST(FrameContinuous, TracedAgainOnlyWhenTheHeadHasComeToRest)
{
    HeadScript head;
    head.positions = {Point2(0, 0), Point2(5, 0), Point2(5.05f, 0), Point2(9, 0), Point2(9, 0.2f),
                      Point2(9, 0.25f)};
    FrameContinuous dialog(nullptr, &head, JobOutputOptions(), 20, 0, false,
                           {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)});
    dialog.show();
    QTRY_VERIFY(head.readings >= 8);
    // Readings 3 (5 -> 5.05) and 6 (0.2 -> 0.25), then every reading of
    // the position that holds.
    ASSERT_GE(head.framedAt.size(), 3);
    EXPECT_EQ(head.framedAt.mid(0, 3), (QList<int>{3, 6, 7}));

    // A machine that can no longer send closes the dialog.
    head.answers["CanSend"] = false;
    QTRY_VERIFY(!dialog.isVisible());
}
