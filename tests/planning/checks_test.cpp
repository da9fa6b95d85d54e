/*
 * Tests the questions a plan raises before it is output: fills on open outlines, and the preflight
 * warnings about layer settings. Each test puts entries and settings into a CutBuilder by hand
 * instead of running a build. A BoxRecorder stands in for the user, so no dialog opens; the tests
 * then compare the recorded calls, the return value and what is left in the plan.
 */
#include <gtest/gtest.h>

#include "foundation/widgets/messagebox.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "testprotocol.h"

using plantest::Layer;
using plantest::Polyline;
using plantest::Square;

namespace {

// Answers every box with one button and remembers what was asked.
class BoxRecorder {
public:
    // The responder captures this, so the recorder has to stay where it is while installed. The
    // destructor puts the former responder back, which means that nested recorders must end in
    // reverse order.
    explicit BoxRecorder(int answer)
    {
        previous = SetMessageBoxResponder([this, answer](const MessageBoxCall& call) {
            calls.append(call);
            return answer;
        });
    }
    ~BoxRecorder() { SetMessageBoxResponder(previous); }
    QVector<MessageBoxCall> calls;

private:
    MessageBoxResponder previous;
};

// The number and the name are what the warning lines print, as in "Layer 3 (Cut)".
void SetLayerNumber(CutSetting& s, int number, const QString& name)
{
    LayerEntry e;
    e.index = number;
    e.isPrivate = true;
    s.SetLayerEntry(&e);
    s.name = name;
}

} // namespace

TEST(OpenShapeCheckTest, AsksOnceAndCountsOpenFillEntries)
{
    struct Case {
        int answer;
        bool goesOn;
    };
    // Buttons in order: Continue, Show me, Cancel; 2 also stands for Escape.
    for (const Case& c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.answer);
        // Of the three shapes only the open one on the fill layer counts: the closed square may be
        // filled, and an open outline on a line layer is normal. Hence "1 shape(s)" in the text.
        auto fill = Layer({CutType::Fill});
        auto line = Layer({CutType::Line});
        auto open = Polyline({Point2(0, 0), Point2(10, 0), Point2(10, 10)}, false);
        open->layer = fill.get();
        auto closed = Square(20, 0, 10, fill.get());
        auto openLine = Polyline({Point2(0, 0), Point2(5, 5)}, false);
        openLine->layer = line.get();
        CutBuilder b;
        b.AddShape(open.get(), Matrix2x3::Identity);
        b.AddShape(closed.get(), Matrix2x3::Identity);
        b.AddShape(openLine.get(), Matrix2x3::Identity);
        // An empty slot in the middle shows that the check copes with null entries and closes the
        // gap.
        b.shapes.insert(1, nullptr);
        // The expected list is taken from the plan itself before the check runs, less the null
        // slot, so both identity and order are compared.
        QList<Shape*> entries = b.shapes;
        entries.removeAll(nullptr);

        BoxRecorder boxes(c.answer);
        EXPECT_EQ(b.CheckOpenFillShapes(), c.goesOn);
        ASSERT_EQ(boxes.calls.size(), 1);
        const MessageBoxCall& call = boxes.calls.front();
        EXPECT_EQ(call.title, QStringLiteral("Open shapes skipped"));
        EXPECT_EQ(call.text, QStringLiteral("1 shape(s) were set to fill, but weren't closed.\nThese have been "
                                            "removed as they cause problems.\n\nContinue?"));
        EXPECT_EQ(call.buttons, (QStringList{QStringLiteral("Continue"), QStringLiteral("Show me"),
                                              QStringLiteral("Cancel")}));
        // Return and Escape both lead to Cancel, so a box dismissed without thought does not
        // continue.
        EXPECT_EQ(call.defaultButton, 2);
        EXPECT_EQ(call.escapeButton, 2);
        EXPECT_FALSE(b.showOpenShapes);
        // Null slots go; the open entry stays in the plan for now.
        EXPECT_EQ(b.shapes, entries); // in their order
    }
}

TEST(OpenShapeCheckTest, NoBoxWhenEveryFillIsClosed)
{
    auto fill = Layer({CutType::Line, CutType::Fill});
    auto closed = Square(0, 0, 10, fill.get());
    CutBuilder b;
    b.AddShape(closed.get(), Matrix2x3::Identity);
    // An entry without a layer is deleted, not asked about.
    b.shapes.append(b.AdoptEntry(Square(50, 0, 1)));
    // The recorder would answer Cancel, so a result of true also shows that nothing was asked.
    BoxRecorder boxes(2);
    EXPECT_TRUE(b.CheckOpenFillShapes());
    EXPECT_TRUE(boxes.calls.isEmpty());
    // The entry has to leave both the list and the builder's own count of entries.
    EXPECT_EQ(b.shapes.size(), 1);
    EXPECT_EQ(b.EntryCount(), 1);
}

TEST(PreflightTest, WarningLinesAndTheTroubleshootingBox)
{
    // The second argument gives the controller a minimum power, without which the power warnings
    // stay away.
    TestProtocol dsp(false, true);
    CutBuilder b;
    auto lead = Layer({CutType::Line});
    SetLayerNumber(*lead, 3, QStringLiteral("Cut"));
    lead->GetSubLayer().leadIn = true;
    // A length of 0.005 is not exactly zero but must still be reported as zero length.
    lead->GetSubLayer().leadLength = 0.005f;
    lead->GetSubLayer().minPower = 15.0f;
    lead->GetSubLayer().maxPower = 60.0f;
    // The raw pointer is taken before the move, because the plan owns the setting afterwards and
    // the entry below still needs it.
    CutSetting* leadRaw = lead.get();
    b.settings.push_back(std::move(lead));

    auto slice = Layer({CutType::Image});
    SetLayerNumber(*slice, 4, QStringLiteral("Relief"));
    // No entry uses this layer, yet its warning is expected: this check goes through the settings,
    // not the shapes.
    slice->ditherMode = ImageMode::Slice3D;
    b.settings.push_back(std::move(slice));

    auto second = Layer({CutType::Line});
    SetLayerNumber(*second, 3, QStringLiteral("Cut"));
    // The index counts from 0 and is printed from 1, hence "(sub-layer 2)" below.
    second->subLayerIndex = 1;
    second->GetSubLayer().minPower = 0.0f;
    CutSetting* secondRaw = second.get();
    b.settings.push_back(std::move(second));

    auto scaled = Layer({CutType::Line});
    SetLayerNumber(*scaled, 5, QStringLiteral("Engrave"));
    // Equal minimum and maximum leave a power scale no range to work in, which is what the warning
    // reports.
    scaled->GetSubLayer().minPower = 40.0f;
    scaled->GetSubLayer().maxPower = 40.0f;
    CutSetting* scaledRaw = scaled.get();
    b.settings.push_back(std::move(scaled));

    b.shapes.append(b.AdoptEntry(Square(0, 0, 1, leadRaw)));
    b.shapes.append(b.AdoptEntry(Square(0, 0, 1, secondRaw)));
    auto* dim = static_cast<PathShape*>(b.AdoptEntry(Square(0, 0, 1, scaledRaw)));
    // The power scale sits in the vertex's c0x; one vertex at 0.5 is enough to have the layer
    // listed.
    dim->verts.Edit(0).c0x = 0.5f;
    b.shapes.append(dim);

    BoxRecorder boxes(1); // Yes, No: No
    EXPECT_FALSE(b.RunPreflightChecks(&dsp, nullptr));
    // The whole list is compared, so the order counts: warnings on single layers first, then the
    // two grouped ones, each a heading followed by indented layers.
    const QStringList expected = {
        QStringLiteral("Layer 3 (Cut) has Lead In/Out enabled, but with zero length"),
        QStringLiteral("Layer 4 (Relief) is set to 3D Slice, but is set to a single pass"),
        QStringLiteral("Shapes on the following layers have power scale applied,\nbut Min Power is set equal to "
                       "Max Power:"),
        QStringLiteral("  5 : Engrave"),
        QStringLiteral("The following layer(s) have Power Min set to 0,\nwhich could cause the laser tube not to "
                       "fire:"),
        QStringLiteral("  3 : Cut  (sub-layer 2)"),
    };
    EXPECT_EQ(b.warnings, expected);
    ASSERT_EQ(boxes.calls.size(), 1);
    EXPECT_EQ(boxes.calls[0].title, QStringLiteral("Troubleshooting"));
    EXPECT_EQ(boxes.calls[0].text, expected.join(QLatin1Char('\n')) + QStringLiteral("\n\nDo you wish to continue?"));
    EXPECT_EQ(boxes.calls[0].buttons.size(), 2);
    EXPECT_EQ(boxes.calls[0].defaultButton, 1) << "No is the default";
}

TEST(PreflightTest, PowerChecksNeedAControllerWithMinimumPower)
{
    auto zero = Layer({CutType::Line});
    SetLayerNumber(*zero, 1, QStringLiteral("A"));
    zero->GetSubLayer().minPower = 0.0f;
    for (bool minPower : {false, true}) {
        SCOPED_TRACE(minPower);
        TestProtocol protocol(false, minPower);
        CutBuilder b;
        // The settings list stays empty here, so the zero power can only be found through the
        // entry's layer.
        b.shapes.append(b.AdoptEntry(Square(0, 0, 1, zero.get())));
        BoxRecorder boxes(0); // Yes
        // Both runs return true, but for different reasons: without minimum power nothing is
        // asked, with it the box is answered Yes.
        EXPECT_TRUE(b.RunPreflightChecks(&protocol, nullptr));
        EXPECT_EQ(boxes.calls.size(), minPower ? 1 : 0);
        EXPECT_EQ(b.warnings.isEmpty(), !minPower);
    }
}
