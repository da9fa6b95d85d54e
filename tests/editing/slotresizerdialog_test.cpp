// The Resize Slots window over an engine that records what the window hands
// it: which parts of a selection it takes and how it reports the rest, the
// three boxes in millimetres and inches, the commits on the undo list, and
// the values kept for the next opening.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/slotresizerdialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "geometry/slotresizer.h"
#include "services/preferences.h"
#include "ui_slotresizerdialog.h"
#include "undo/undolist.h"

namespace slotresizer_test {

// Records the inputs; resizes (as a plain copy) every shape while `resize`
// is set.
class RecordingResizer : public SlotResizer
{
public:
    // The list is kept twice: shapes holds the latest one for ResizeSlots to walk, handedOver
    // gathers one entry per call so that a test can tell how often and with what the window came
    // back.
    void SetShapes(const QVector<Shape*>& list, QProgressDialog* progress, int from, int to) override
    {
        shapes = list;
        handedOver << list;
        progressGiven = progress != nullptr && from == 0 && to == 1000;
    }
    // Only counts. No slots are looked for, so tests judge the window by the fields it sets on the
    // engine and by how often it asks.
    void FindSlots() override { ++searches; }
    // Fills output with one entry per input in the same order, either a new copy or the untouched
    // original, while copies owns the new shapes. The result tells the window whether there is
    // anything to commit.
    bool ResizeSlots(QVector<Shape*>& output, std::vector<std::unique_ptr<Shape>>& copies) override
    {
        output.clear();
        for (Shape* s : shapes) {
            // Paths pass through unchanged even when resizing, so a commit can be checked for
            // replacing some shapes and keeping others.
            if (resize && s->GetType() == ShapeType::Rect) {
                copies.push_back(s->Clone());
                // The address is that of the shape, not of the unique_ptr, so it stays valid when
                // the vector grows.
                output << copies.back().get();
            } else {
                output << s;
            }
        }
        ++resizes;
        // Read before the flag is cleared, or the result would be false every time.
        const bool changed = resize;
        resize = false;  // the copies have the new size: nothing matches twice
        return changed;
    }

    QVector<QVector<Shape*>> handedOver;
    bool progressGiven = false;
    int searches = 0;
    int resizes = 0;
    // Set by a test just before Apply; good for a single ResizeSlots call.
    bool resize = false;
};

// Keeps document, undo list, preferences and the remembered slot sizes in one AppState, so several
// dialogs opened in a test share them, while each test starts afresh. Display units are global and
// are reset on both sides.
class SlotResizerDialogTest : public ::testing::Test
{
protected:
    SlotResizerDialogTest()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
    }
    ~SlotResizerDialogTest() override { SetDisplayUnits(0); }

    Shape* Add(std::unique_ptr<Shape> s)
    {
        Shape* raw = s.get();
        state.document->AddShape(std::move(s), true);
        return raw;
    }
    // Three corners of a triangle with two sides; only the third side, back to vertex 0, separates
    // a closed path from an open one.
    Shape* Path(bool closed)
    {
        auto path = std::make_unique<PathShape>();
        for (Point2 p : {Point2(0, 0), Point2(10, 0), Point2(10, 10)})
            path->AddVertex(PathVertex::Line(p));
        path->AddPrim(PathPrim::LineType, 0, 1);
        path->AddPrim(PathPrim::LineType, 1, 2);
        if (closed)
            path->AddPrim(PathPrim::LineType, 2, 0);
        return Add(std::move(path));
    }
    Shape* Rect(bool locked = false)
    {
        Shape* r = Add(std::make_unique<RectShape>(5.0f, 5.0f));
        r->locked = locked;
        return r;
    }
    Shape* Group()
    {
        auto g = std::make_unique<GroupShape>();
        g->AddChild(std::make_unique<RectShape>(1.0f, 1.0f), false);
        return Add(std::move(g));
    }

    // The dialog owns the engine, so the pointer handed out through the reference is good only as
    // long as the returned dialog lives.
    std::unique_ptr<SlotResizerDialog> Open(RecordingResizer*& engine)
    {
        auto recording = std::make_unique<RecordingResizer>();
        engine = recording.get();
        return std::make_unique<SlotResizerDialog>(nullptr, std::move(recording));
    }

    AppState state;
};

TEST_F(SlotResizerDialogTest, UnsupportedPartsOfTheSelectionAreListedInOrderAndLeftOut)
{
    const QString head = "Your selection contains the following unsupported items:\n";
    Shape* group = Group();
    Shape* open = Path(false);
    Shape* closed = Path(true);
    Shape* rect = Rect();
    Shape* locked = Rect(true);
    Shape* ellipse = Add(std::make_unique<EllipseShape>(3.0f, 3.0f));
    struct Case {
        QVector<Shape*> selection;
        QString status;
        QVector<Shape*> taken;
    };
    // The lines of the message have a fixed order, not that of the selection: in the third case
    // the group comes last but is named first. An open path is reported and still handed over,
    // while groups, ellipses and locked shapes are held back. A locked rectangle is reported under
    // the same line as an ellipse.
    const Case cases[] = {
        {{group, open}, head + "- Grouped shapes\n- Shapes that are not closed\n", {open}},
        {{locked, rect}, head + "- Shapes that are not paths or rectangles\n", {rect}},
        {{open, ellipse, closed, group}, head + "- Grouped shapes\n- Shapes that are not paths or rectangles\n- Shapes that are not closed\n",
         {open, closed}},
        {{closed, rect}, "", {closed, rect}},
    };
    for (const Case& c : cases) {
        RecordingResizer* engine = nullptr;
        auto d = Open(engine);
        d->SetSelection(c.selection);
        EXPECT_EQ(d->Form()->lblStatus->text(), c.status);
        // One selection means one hand-over, already filtered, in the order of the selection.
        ASSERT_EQ(engine->handedOver.size(), 1);
        EXPECT_EQ(engine->handedOver[0], c.taken);
        EXPECT_TRUE(engine->progressGiven);
    }
}

TEST_F(SlotResizerDialogTest, BoxesShowDisplayUnitsAndHandTheEngineMillimetres)
{
    struct Case {
        int units;
        QString unitText;
        int decimals;
        double newSizeShown;
        double maximum;
        double typedOld;
        float engineOld;
    };
    // In inches 3 mm shows as 3 / 25.4 = 0.11811 at five decimals, the 200 mm limit becomes about
    // 7.874, and a typed 0.25 must reach the engine as 6.35 mm.
    const Case cases[] = {
        {0, "mm", 3, 3.0, 200.0, 4.5, 4.5f},
        {2, "in", 5, 0.11811, 200.0 / 25.4, 0.25, 6.35f},
    };
    for (const Case& c : cases) {
        // Each case starts from the values of a program start.
        state.slotResizerOldSize = 2.0f;
        state.slotResizerNewSize = 3.0f;
        state.slotResizerTolerance = 0.1f;
        SetDisplayUnits(c.units);
        RecordingResizer* engine = nullptr;
        auto d = Open(engine);
        auto* f = d->Form();
        EXPECT_EQ(f->lblOldUnits->text(), c.unitText);
        EXPECT_EQ(f->lblTolUnits->text(), c.unitText);
        EXPECT_EQ(f->sbNewSize->decimals(), c.decimals);
        EXPECT_NEAR(f->sbNewSize->value(), c.newSizeShown, 1e-9);
        EXPECT_NEAR(f->sbOldSize->maximum(), c.maximum, 1e-5);
        EXPECT_EQ(engine->oldSize, 2.0f);
        // Exactly 3, also in inches: the engine must get the stored millimetres, as reading back
        // the rounded box would give 0.11811 x 25.4 = 2.999994.
        EXPECT_EQ(engine->newSize, 3.0f);
        EXPECT_FLOAT_EQ(engine->tolerance, 0.1f);
        // Opening without a selection sets the engine's values but starts no search.
        EXPECT_EQ(engine->searches, 0);
        f->sbOldSize->setValue(c.typedOld);
        EXPECT_NEAR(engine->oldSize, c.engineOld, 1e-4) << c.units;
        f->sbTolerance->setValue(f->sbTolerance->maximum());
        // The upper limit is 5 mm in either unit.
        EXPECT_NEAR(engine->tolerance, 5.0f, 1e-4);
        // This one does not follow the tolerance box, which has just gone to its maximum.
        EXPECT_EQ(engine->secondTolerance, 0.01f);
        // One search for each of the two edited boxes.
        EXPECT_EQ(engine->searches, 2);
        // The radios choose the mode; the engine searches again on a change.
        const std::pair<QRadioButton*, int> radios[] = {
            {f->rbSlotWidth, SlotResizer::SlotWidth}, {f->rbTabHeight, SlotResizer::TabHeight},
            {f->rbSlotDepth, SlotResizer::SlotDepth}};
        for (const auto& [radio, mode] : radios) {
            radio->click();
            EXPECT_EQ(engine->mode, mode);
        }
        // Two box edits and three radio clicks, one search each.
        EXPECT_EQ(engine->searches, 5);
        SetDisplayUnits(0);
    }
    SetDisplayUnits(0);
}

TEST_F(SlotResizerDialogTest, EachCommitThatChangedSomethingIsOneUndoStepAndCancelKeepsIt)
{
    Shape* rect = Rect();
    Shape* path = Path(true);
    // Both ways of closing run on the same shapes, which works because the undo at the end of a
    // round puts the original rectangle back.
    for (bool ok : {true, false}) {
        // Also drops the step undone in the round before, so the counts below start at zero.
        state.undoList->Clear();
        RecordingResizer* engine = nullptr;
        auto d = Open(engine);
        d->SetSelection({rect, path});
        d->show();
        EXPECT_EQ(engine->searches, 1);
        // Arms the engine for one resize; the second Apply then finds it switched off.
        engine->resize = true;
        d->Form()->pbApply->click();
        ASSERT_EQ(state.undoList->GetUndoCount(), 1);
        EXPECT_EQ(state.undoList->GetUndoName(), "Resize Slots");
        // The commit swaps the rectangle for its copy instead of altering it. The old address is
        // only compared here.
        EXPECT_FALSE(state.document->ContainsShape(rect));
        EXPECT_TRUE(state.document->ContainsShape(path));
        // The committed shapes are analysed again.
        ASSERT_EQ(engine->handedOver.size(), 2);
        EXPECT_EQ(engine->handedOver[1].size(), 2);
        // The new shape takes the rectangle's place in the list, so the next resize works on the
        // copy, while the path is the same object as before.
        EXPECT_NE(engine->handedOver[1][0], rect);
        EXPECT_EQ(engine->handedOver[1][1], path);
        // Nothing matches on the resized shapes: a second Apply records
        // nothing and keeps the shapes.
        d->Form()->pbApply->click();
        EXPECT_EQ(state.undoList->GetUndoCount(), 1);
        EXPECT_EQ(engine->handedOver.size(), 2);
        d->Form()->buttonBox->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        // Cancel does not take back what Apply committed; only the undo list can.
        EXPECT_EQ(state.undoList->GetUndoCount(), 1) << ok;
        // The dialog alone does not commit on OK: the main window's close
        // handler does. Its commit finds nothing left to change here.
        EXPECT_TRUE(d->Commit().isEmpty());
        EXPECT_EQ(state.undoList->GetUndoCount(), 1);
        state.undoList->Undo();
        // Undo returns the same object at the same address, not another copy, and works while the
        // dialog still exists.
        EXPECT_TRUE(state.document->ContainsShape(rect));
    }
}

TEST_F(SlotResizerDialogTest, ValuesAreKeptForTheNextOpeningWhileTheProgramRuns)
{
    {
        RecordingResizer* engine = nullptr;
        auto d = Open(engine);
        EXPECT_EQ(d->Form()->sbOldSize->value(), 2.0);
        EXPECT_EQ(d->Form()->sbNewSize->value(), 3.0);
        EXPECT_EQ(d->Form()->sbTolerance->value(), 0.1);
        // Nothing is applied or accepted here: editing the boxes and letting the dialog go at the
        // end of the block is enough to keep the values.
        d->Form()->sbOldSize->setValue(3.0);
        d->Form()->sbNewSize->setValue(4.5);
        d->Form()->sbTolerance->setValue(0.25);
    }
    // The unit changes between two openings, which shows that millimetres are remembered and not
    // the numbers in the boxes.
    SetDisplayUnits(2);
    {
        RecordingResizer* engine = nullptr;
        auto d = Open(engine);
        EXPECT_NEAR(d->Form()->sbOldSize->value(), 3.0 / 25.4, 1e-5);
        // Exact, though the box shows the rounded 0.11811.
        EXPECT_EQ(engine->oldSize, 3.0f);
        EXPECT_EQ(engine->newSize, 4.5f);
        EXPECT_FLOAT_EQ(engine->tolerance, 0.25f);
    }
    SetDisplayUnits(0);
    // Opening and closing the window in inches must not shift the remembered size by rounding.
    EXPECT_NEAR(state.slotResizerOldSize, 3.0f, 1e-5);
    // A new start (a new application record) begins with the first values.
    AppState fresh;
    EXPECT_EQ(fresh.slotResizerOldSize, 2.0f);
    EXPECT_EQ(fresh.slotResizerNewSize, 3.0f);
    EXPECT_EQ(fresh.slotResizerTolerance, 0.1f);
}

} // namespace slotresizer_test
