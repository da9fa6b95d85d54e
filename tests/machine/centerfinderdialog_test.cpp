// The centre finder: the centre of the circle through three taken head
// positions (beside a circumcentre computed independently), the refusals of
// short chords, collinear points and centres off the bed, the pointer offset
// on the way in and out, and the guide circle that one Undo removes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "machine/centerfinderdialog.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "undo/undolist.h"

namespace {

// Reports the head positions of a list, one a query, and records moves.
class PositionProtocol : public RecordingProtocol
{
public:
    QList<Point2> positions;
    QList<Point2> moves;
    bool QueryPositionXY(float& x, float& y) override
    {
        // An exhausted list plays a failed query and leaves x and y alone.
        if (positions.isEmpty())
            return false;
        const Point2 p = positions.takeFirst();
        x = p.x;
        y = p.y;
        return true;
    }
    bool MoveTo(float x, float y, float, float, bool) override
    {
        moves << Point2(x, y);
        return true;
    }
};

// The circumcentre from the perpendicular-bisector equations solved by
// Cramer's rule in long double, written apart from the dialog's own code.
bool Circumcentre(Point2 a, Point2 b, Point2 c, long double& x, long double& y)
{
    const long double ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    // d is four times the signed area of the triangle, zero when the points lie on one line. For
    // (0, 0), (10, 0), (0, 10) it is 200, and x = 100 * 10 / 200 = 5, y = 100 * 10 / 200 = 5.
    const long double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    if (d == 0)
        return false;
    const long double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    x = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
    y = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
    return true;
}

// The dialog is a member, so it is constructed before the constructor body fills the state, and
// the protocol is handed to it afterwards. The protocol is declared earlier and so outlives the
// dialog that was given its address.
class CenterFinder : public ::testing::Test
{
protected:
    CenterFinder()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        // Enough layers for the guide circle, which is expected on index 30.
        for (int i = 0; i < 32; ++i)
            state.vectorLayers.push_back(MakeOwned<CutSetting>());
        state.workArea.width = 300;
        state.workArea.height = 200;
        state.deviceProfile = &device;
        // Each box is recorded as "title | text" and answered with 0.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QLatin1String(" | ") + call.text;
            return 0;
        });
        dialog.SetProtocol(&protocol);
    }
    // The responder captures this fixture and must not outlive it.
    ~CenterFinder() override { SetMessageBoxResponder(previous); }

    void Click(const char* button)
    {
        auto* b = dialog.findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // Takes the three points through the page buttons.
    void TakePoints(Point2 a, Point2 b, Point2 c)
    {
        // Replaces anything left in the queue. Each button takes one position, so the pages
        // advance 0, 1, 2, 3 if the points are accepted.
        protocol.positions = {a, b, c};
        Click("pbSetFirst");
        Click("pbSetSecond");
        Click("pbSetThird");
    }
    QString Shown() const { return dialog.findChild<QLabel*>(QStringLiteral("lb_coord"))->text(); }

    AppState state;
    DeviceProfile device;
    PositionProtocol protocol;
    CenterFinderDialog dialog;
    QStringList boxes;
    MessageBoxResponder previous;
};

TEST_F(CenterFinder, CircleTable)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Center Finder"));
    EXPECT_EQ(dialog.size(), QSize(467, 272));
    const double r = 10;
    // A point of the circle at the given angle. Its coordinates are rounded to float, which is one
    // reason the centres are compared with a tolerance.
    auto on = [&](double cx, double cy, double degrees) {
        const double t = degrees * M_PI / 180.0;
        return Point2(float(cx + r * std::cos(t)), float(cy + r * std::sin(t)));
    };
    struct Case {
        const char* name;
        Point2 a, b, c;
        QString shown;
    };
    // Points 30 degrees apart on this radius are 2 * 10 * sin(15 degrees) = 5.2 mm from each
    // other, so the short arc stays above the 4 mm limit.
    const Case cases[] = {
        {"right angle", {0, 0}, {10, 0}, {0, 10}, QStringLiteral("X: 5.0, Y: 5.0")},
        {"radius 10 at (100, 100)", on(100, 100, 10), on(100, 100, 130), on(100, 100, 250),
         QStringLiteral("X: 100.0, Y: 100.0")},
        {"short arc", on(100, 100, 80), on(100, 100, 110), on(100, 100, 140), QStringLiteral("X: 100.0, Y: 100.0")},
    };
    for (const Case& c : cases) {
        boxes.clear();
        Click("pbReset");
        TakePoints(c.a, c.b, c.c);
        EXPECT_TRUE(boxes.isEmpty()) << c.name << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(dialog.Page(), 3) << c.name;
        EXPECT_EQ(Shown(), c.shown) << c.name;
        long double x = 0, y = 0;
        ASSERT_TRUE(Circumcentre(c.a, c.b, c.c, x, y));
        EXPECT_NEAR(dialog.Centre().x, double(x), 1e-4) << c.name;
        EXPECT_NEAR(dialog.Centre().y, double(y), 1e-4) << c.name;
    }
}

TEST_F(CenterFinder, RefusesShortChordsAndCollinearPoints)
{
    // A second point 3.9 mm away stays on page 1; 4 mm goes on.
    protocol.positions = {{10, 10}, {13.9f, 10}, {14, 10}};
    // A refused point is consumed from the queue but not stored: page 1 and the first point stay,
    // and the next position is measured against the same (10, 10).
    Click("pbSetFirst");
    EXPECT_EQ(dialog.Page(), 1);
    Click("pbSetSecond");
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Unable to Calculate | Not enough separation between points")});
    EXPECT_EQ(dialog.Page(), 1);
    Click("pbSetSecond");
    EXPECT_EQ(dialog.Page(), 2);
    // The same for the third point: no centre is computed from it.
    boxes.clear();
    // This is 3.9 mm from the second point but 5.6 mm from the first, so the chord between the
    // last two points is checked as well.
    protocol.positions = {{14, 13.9f}};
    const QString before = Shown();
    Click("pbSetThird");
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Unable to Calculate | Not enough separation between points")});
    EXPECT_EQ(dialog.Page(), 2);
    EXPECT_EQ(Shown(), before);

    struct Case {
        const char* name;
        Point2 a, b, c;
    };
    // The second triple gives d = 2e-7, not 0, in the formula above, and its centre would be at
    // (5, 1e10). A test for exactly zero would miss it, so nearly collinear points must be refused
    // too.
    const Case collinear[] = {
        {"on one line", {0, 0}, {10, 0}, {20, 0}},
        {"nearly on one line", {0, 0}, {10, 0}, {20, 1e-8f}},
        {"nearly on a slanted line", {10, 10}, {110, 60.0f}, {210, 110.00001f}},
    };
    for (const Case& c : collinear) {
        boxes.clear();
        Click("pbReset");
        const Point2 centreBefore = dialog.Centre();
        TakePoints(c.a, c.b, c.c);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Center Finder Failed | Unable to calculate Center")}) << c.name;
        // The refusal keeps the previous centre instead of storing a useless one.
        EXPECT_EQ(dialog.Centre().x, centreBefore.x) << c.name;
        // All points dropped: the next button press starts again.
        protocol.positions = {{50, 50}};
        Click("pbSetFirst");
        EXPECT_EQ(dialog.Page(), 1) << c.name;
    }

    // A failed position query.
    boxes.clear();
    Click("pbReset");
    protocol.positions.clear();
    Click("pbSetFirst");
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Communication failed | Unable to query the current position of the laser")});
    EXPECT_EQ(dialog.Page(), 0);
}

// The offset is taken off each head position when a point is stored and added back when jogging,
// so the head is sent 5 mm beyond the shown centre on both axes: 15 + 5 = 20.
TEST_F(CenterFinder, JogsToTheCentreWithThePointerOffset)
{
    device.EnableProcessOffset = true;
    device.ProcessOffsetX = 5;
    device.ProcessOffsetY = 5;
    // Head at (15, 15), (25, 15), (15, 25): stored as (10, 10), (20, 10), (10, 20).
    TakePoints({15, 15}, {25, 15}, {15, 25});
    EXPECT_EQ(Shown(), QStringLiteral("X: 15.0, Y: 15.0"));
    Click("pbJogToCenter");
    ASSERT_EQ(protocol.moves.size(), 1);
    EXPECT_FLOAT_EQ(protocol.moves.first().x, 20.0f);
    EXPECT_FLOAT_EQ(protocol.moves.first().y, 20.0f);

    // A centre on the zero edge is refused and the dialog starts over.
    device.EnableProcessOffset = false;
    Click("pbReset");
    // The right angle is at (0, 0), so the centre is the midpoint of the other two points, (0,
    // 10). With x at 0 the jog is refused, and the count of moves stays at 1 from the first jog.
    TakePoints({-10, 10}, {0, 0}, {10, 10});
    EXPECT_EQ(Shown(), QStringLiteral("X: 0.0, Y: 10.0"));
    boxes.clear();
    Click("pbJogToCenter");
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Definition Error | Cannot move to calculated center")});
    EXPECT_EQ(protocol.moves.size(), 1);
    EXPECT_EQ(dialog.Page(), 0);
}

// The three points lie on a circle round (100, 100) with radius 10, so its bounds are 20 wide.
TEST_F(CenterFinder, GuideCircleIsOneUndoStep)
{
    TakePoints({90, 100}, {100, 90}, {110, 100});
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("checkBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Add Guide Circle to Project "));
    const int before = state.document->CountShapes();
    box->setChecked(true);
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(state.document->CountShapes(), before + 1);
    Shape* circle = state.document->CollectShapes(false).last();
    EXPECT_EQ(circle->layer, state.vectorLayers[30].get());
    const Rect2 bounds = circle->GetBounds();
    EXPECT_NEAR(bounds.w, 20.0, 1e-3);
    EXPECT_NEAR(bounds.Center().x, 100.0, 1e-3);
    // A single Undo must remove the circle, so adding it may not be split into several steps.
    state.undoList->Undo();
    EXPECT_EQ(state.document->CountShapes(), before);
}

} // namespace
