// The Optimize Shapes window over a real undo list: how the form maps to
// the optimiser's three distances, that every change replaces the previous
// live result instead of piling steps up, what OK, Cancel and Escape leave,
// and the point, line and curve counts it shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>
#include <tuple>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/optimizeshapesdialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/selectionservice.h"
#include "geometry/shapeoptimizer.h"
#include "services/preferences.h"
#include "ui_optimizeshapesdialog.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

namespace optimize_test {

// Works the window's sliders, boxes and buttons and watches the effect on a document and undo
// list. Selection supplies the shapes, and RecordingOptimizer takes the optimiser's place: it
// notes the distances it is given and pushes genuine undo records, so live replacement can be
// checked without depending on geometry. The fixture ties these together, and Open builds a window
// that runs the optimiser during construction. One test uses the window without the recorder. The
// selection holds bare pointers, while the document or the undo records own the shapes.
class Selection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

// Records each run and replaces every source by a one-line path, with the
// undo records a real run pushes.
class RecordingOptimizer : public ShapeOptimizer
{
public:
    bool Run(float smooth, float arc, float line) override
    {
        // Recorded before the early return, so a run without sources still counts in runs. made is
        // emptied as well, so Results cannot report shapes from an earlier run.
        runs.push_back({smooth, arc, line});
        made.clear();
        if (sources.isEmpty())
            return false;
        std::vector<std::unique_ptr<Shape>> copies;
        for (int i = 0; i < sources.size(); ++i) {
            auto p = std::make_unique<PathShape>();
            p->AddVertex(PathVertex::Line(0, 0));
            p->AddVertex(PathVertex::Line(1, 0));
            p->AddPrim(PathPrim::LineType, 0, 1);
            // The raw pointer is noted before the shape moves on, because copies is handed to an
            // undo record below while made must still name the shapes.
            made << p.get();
            copies.push_back(std::move(p));
        }
        UndoList* undo = AppState::Current()->undoList.get();
        // The group makes the three records count as one undo step, which the tests rely on when
        // they expect GetUndoCount to be 1.
        undo->BeginGroup();
        undo->SetGroupName("Smooth / Optimize shapes");
        undo->Push(std::make_unique<UndoAddNewShapes>(std::move(copies), nullptr));
        undo->Push(std::make_unique<UndoChangeSelection>(made));
        undo->Push(std::make_unique<UndoDeleteShapes>(sources, false));
        undo->EndGroup();
        return true;
    }
    QVector<Shape*> Results() const override { return made; }

    std::vector<std::tuple<float, float, float>> runs;  // smooth, arc, line
    QVector<Shape*> made;
};

class OptimizeShapesDialogTest : public ::testing::Test
{
protected:
    OptimizeShapesDialogTest()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        state.selection = &selection;
        SetDisplayUnits(0);
        // Four nodes: two lines and one curve.
        auto p = std::make_unique<PathShape>();
        for (Point2 q : {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)})
            p->AddVertex(PathVertex::Line(q));
        p->AddPrim(PathPrim::LineType, 0, 1);
        p->AddPrim(PathPrim::LineType, 1, 2);
        p->AddPrim(PathPrim::BezierType, 2, 3);
        path = Add(std::move(p));
        rect = Add(std::make_unique<RectShape>(5.0f, 5.0f));
        ellipse = Add(std::make_unique<EllipseShape>(5.0f, 5.0f));
        // Just path is a PathShape. The other two are there to show that the window leaves them
        // out.
        selection.SetSelection({rect, path, ellipse});
    }
    ~OptimizeShapesDialogTest() override
    {
        selection.list.Clear();
        // selection is declared after state and so is destroyed first; state must not keep its
        // address.
        state.selection = nullptr;
        SetDisplayUnits(0);
    }
    Shape* Add(std::unique_ptr<Shape> s)
    {
        Shape* raw = s.get();
        state.document->AddShape(std::move(s), true);
        return raw;
    }
    // optimizer receives a borrowed pointer to an object handed over to the window, so it must not
    // be used once the window is destroyed.
    std::unique_ptr<OptimizeShapesDialog> Open(RecordingOptimizer*& optimizer)
    {
        auto recording = std::make_unique<RecordingOptimizer>();
        optimizer = recording.get();
        return std::make_unique<OptimizeShapesDialog>(nullptr, std::move(recording));
    }

    AppState state;
    Selection selection;
    Shape* path = nullptr;
    Shape* rect = nullptr;
    Shape* ellipse = nullptr;
};

TEST_F(OptimizeShapesDialogTest, FormMapsToTheThreeDistances)
{
    RecordingOptimizer* opt = nullptr;
    auto d = Open(opt);
    auto* f = d->Form();
    // The first run comes with the form's starting values: fits on, at 0.
    ASSERT_EQ(opt->runs.size(), 1u);
    EXPECT_EQ(opt->runs[0], std::make_tuple(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(f->lblSmoothDistance->text(), "0.000 mm");
    struct Case {
        const char* name;
        std::function<void()> change;
        float smooth, arc, line;
        QString smoothText, arcText, lineText;
    };
    // The cases build on each other, so their order matters. Smoothing at 40 sends 0 until its box
    // is checked, then 1.000 mm without the slider moving again. The fit sliders agree with 0.002
    // mm a step: 100 gives 0.200 and 200 gives 0.400. Unchecking a box brings its distance back to
    // 0.
    const Case cases[] = {
        {"smoothing slider while unchecked", [&] { f->hsSmoothDist->setValue(40); }, 0.0f, 0.0f, 0.0f,
         "0.000 mm", "0.000 mm", "0.000 mm"},
        {"smoothing checked", [&] { f->cbSmoothShapes->click(); }, 1.0f, 0.0f, 0.0f, "1.000 mm", "0.000 mm",
         "0.000 mm"},
        {"line slider", [&] { f->hsLineFit->setValue(100); }, 1.0f, 0.0f, 0.2f, "1.000 mm", "0.000 mm",
         "0.200 mm"},
        {"arc slider at the end", [&] { f->hsArcFit->setValue(200); }, 1.0f, 0.4f, 0.2f, "1.000 mm", "0.400 mm",
         "0.200 mm"},
        // Unchecked still fits, with tolerance 0.
        {"arcs unchecked", [&] { f->cbArcFit->click(); }, 1.0f, 0.0f, 0.2f, "1.000 mm", "0.000 mm", "0.200 mm"},
        {"lines unchecked", [&] { f->cbLineFit->click(); }, 1.0f, 0.0f, 0.0f, "1.000 mm", "0.000 mm", "0.000 mm"},
    };
    for (const Case& c : cases) {
        // One change must cause exactly one run, even when the distances stay the same, as in the
        // first case.
        const size_t before = opt->runs.size();
        c.change();
        ASSERT_EQ(opt->runs.size(), before + 1) << c.name;
        const auto [smooth, arc, line] = opt->runs.back();
        EXPECT_FLOAT_EQ(smooth, c.smooth) << c.name;
        EXPECT_FLOAT_EQ(arc, c.arc) << c.name;
        EXPECT_FLOAT_EQ(line, c.line) << c.name;
        EXPECT_EQ(f->lblSmoothDistance->text(), c.smoothText) << c.name;
        EXPECT_EQ(f->lblArcTolerance->text(), c.arcText) << c.name;
        EXPECT_EQ(f->lblLineTolerance->text(), c.lineText) << c.name;
    }
    d->reject();
}

TEST_F(OptimizeShapesDialogTest, InchUnitsShowFiveDecimals)
{
    // Set ahead of Open, because the window already shows its values when construction ends.
    SetDisplayUnits(2);
    RecordingOptimizer* opt = nullptr;
    auto d = Open(opt);
    d->Form()->hsLineFit->setValue(100);
    // Slider value 100 is 0.2 mm, and 0.2 / 25.4 = 0.007874, shown as 0.00787.
    EXPECT_EQ(d->Form()->lblLineTolerance->text(), "0.00787 in");
    EXPECT_EQ(d->Form()->lblArcTolerance->text(), "0.00000 in");
    d->reject();
}

TEST_F(OptimizeShapesDialogTest, LiveResultsLeaveOneStepOnOkAndNoneOnCancelOrEscape)
{
    enum Leave { Ok, Cancel, Escape };
    for (Leave leave : {Ok, Cancel, Escape}) {
        // Every pass needs an empty undo list and the original selection: a run selects its own
        // results, and the Ok pass ends by undoing a step.
        state.undoList->Clear();
        selection.SetSelection({rect, path, ellipse});
        {
            RecordingOptimizer* opt = nullptr;
            auto d = Open(opt);
            EXPECT_TRUE(d->Applied());
            EXPECT_EQ(state.undoList->GetUndoCount(), 1);
            EXPECT_FALSE(state.document->ContainsShape(path));
            d->Form()->hsArcFit->setValue(10);
            d->Form()->hsLineFit->setValue(20);
            d->Form()->hsArcFit->setValue(30);
            // One run comes from opening and three from the sliders. Each result replaced the one
            // before, so the undo list still holds a single step.
            EXPECT_EQ(opt->runs.size(), 4u);
            EXPECT_EQ(state.undoList->GetUndoCount(), 1);
            EXPECT_EQ(state.undoList->GetUndoName(), "Smooth / Optimize shapes");
            d->show();
            if (leave == Ok)
                d->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
            else if (leave == Cancel)
                d->Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
            else
                QTest::keyClick(d.get(), Qt::Key_Escape);
        }
        // The window has been destroyed by now, so these checks cover its state after destruction
        // too, not just after the button or key.
        if (leave == Ok) {
            EXPECT_EQ(state.undoList->GetUndoCount(), 1);
            EXPECT_EQ(state.undoList->GetUndoName(), "Smooth / Optimize shapes");
            EXPECT_FALSE(state.document->ContainsShape(path));
            // OK keeps the result, so the test undoes it here. The checks below can then expect
            // the original shapes for all three ways of leaving.
            state.undoList->Undo();
        } else {
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << leave;
        }
        EXPECT_TRUE(state.document->ContainsShape(path)) << leave;
        EXPECT_TRUE(state.document->ContainsShape(rect)) << leave;
        EXPECT_TRUE(state.document->ContainsShape(ellipse)) << leave;
    }
}

TEST_F(OptimizeShapesDialogTest, CountsTakeOnlyThePathsBeforeAndAfter)
{
    RecordingOptimizer* opt = nullptr;
    auto d = Open(opt);
    EXPECT_EQ(opt->Sources(), QVector<Shape*>{path});
    // The left side is the fixture's path with four points, two lines and one curve; the right
    // side is the recorder's path with two points and one line.
    EXPECT_EQ(d->Form()->lblResults->text(), "4 points  -=>  2 points");
    EXPECT_EQ(d->Form()->lblResults_stats->text(), "2 lines / 1 curves -=>  1 lines / 0 curves");
    d->reject();
    // The first window goes before the selection changes. opt dangles from here until the next
    // Open sets it again.
    d.reset();

    // Without a path nothing runs and both sides read the same.
    selection.SetSelection({rect, ellipse});
    auto none = Open(opt);
    EXPECT_FALSE(none->Applied());
    // Zero also shows that the rejected window above left no step behind.
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_EQ(none->Form()->lblResults->text(), "0 points  -=>  0 points");
    EXPECT_EQ(none->Form()->lblResults_stats->text(), "0 lines / 0 curves -=>  0 lines / 0 curves");
}

TEST_F(OptimizeShapesDialogTest, TheRealOptimizerReplacesOnlyThePaths)
{
    {
        // No optimiser is passed in here. The checks look at the document and undo list, not at
        // the geometry produced, so they do not depend on fitting details.
        OptimizeShapesDialog d(nullptr);
        EXPECT_TRUE(d.Applied());
        d.accept();
    }
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Smooth / Optimize shapes");
    EXPECT_FALSE(state.document->ContainsShape(path));
    EXPECT_TRUE(state.document->ContainsShape(rect));
    EXPECT_TRUE(state.document->ContainsShape(ellipse));
    state.undoList->Undo();
    // The same pointer is found again, so undo must bring back the original object and not a copy
    // of it.
    EXPECT_TRUE(state.document->ContainsShape(path));
}

} // namespace optimize_test
