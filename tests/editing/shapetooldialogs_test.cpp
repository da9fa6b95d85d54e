// The shape tool windows that make new shapes from the selection: grid
// arrays of ordinary copies, circular arrays, copies along a path and offset
// outlines. Each is driven through its form offscreen; what matters is where
// the copies land, how the boxes follow each other, and that every way of
// leaving takes the preview out of the design again.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

#include "document/document.h"
#include "document/pathshape.h"
#include "document/pathwalker.h"
#include "document/rectshape.h"
#include "editing/copyalongpathdialog.h"
#include "editing/gridarraydialog.h"
#include "editing/offsetdialog.h"
#include "editing/radialarraydialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "foundation/widgets/qnumentry.h"
#include "services/preferences.h"
#include "ui_copyalongpathdialog.h"
#include "ui_gridarraydialog.h"
#include "ui_offsetdialog.h"
#include "ui_radialarraydialog.h"
#include "undo/undolist.h"

namespace tooldialogs_test {

// Builds small designs, opens a tool window on them, sets the boxes through Form() and measures
// the preview shapes by number and bounds. Previews stand in the same document as the sources, so
// ShapeCount includes them and comparing Serialised() before and after shows whether anything
// stayed behind or changed. Selection and preferences reach the windows through the fixture's
// AppState and are set before a window is built. Windows are locals of the tests and so are gone
// before the fixture's document and selection.
class Selection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    // Replaces the list and keeps the given order, which matters where the last shape serves as
    // the centre of a circular array.
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

class ShapeToolDialogs : public ::testing::Test
{
protected:
    ShapeToolDialogs()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        // A plain pointer to a fixture member, which the destructor has to clear again.
        state.selection = &selection;
        SetDisplayUnits(0);
    }
    ~ShapeToolDialogs() override
    {
        // Runs while the document still owns its shapes, so the list never holds pointers to
        // destroyed ones.
        selection.list.Clear();
        // Members die in reverse order, selection before state, so without this the state would
        // briefly point at a destroyed object.
        state.selection = nullptr;
        SetDisplayUnits(0);
    }

    // A w x h rectangle with its lower left corner at (x, y).
    Shape* AddRect(float x, float y, float w, float h)
    {
        auto rect = std::make_unique<RectShape>(w / 2, h / 2);
        // The rectangle is built around the origin, so the shift is to its centre: AddRect(40, -5,
        // 10, 10) moves it by (45, 0).
        rect->Translate(Point2(x + w / 2, y + h / 2));
        Shape* raw = rect.get();
        state.document->AddShape(std::move(rect), true);
        return raw;
    }
    PathShape* AddPolyline(const QVector<Point2>& points, bool closed)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        const int n = points.size();
        // Lines join vertices by index, n points giving n - 1 of them. Writing the test as i + 1 <
        // n also copes with an empty list.
        for (int i = 0; i + 1 < n; ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        if (closed)
            path->AddPrim(PathPrim::LineType, n - 1, 0);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), true);
        return raw;
    }
    void Select(const QVector<Shape*>& shapes) { selection.SetSelection(shapes); }

    // Walks the top level of the document only, so a group would count as one, and temporary
    // preview shapes count too.
    int ShapeCount() const
    {
        int n = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++n;
        return n;
    }
    // Writes all top-level shapes in document order, so equal bytes mean the same shapes, in the
    // same order, with the same written properties.
    QByteArray Serialised() const
    {
        QVector<Shape*> all;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            all << s;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, all));
        return buffer.data();
    }

    AppState state;
    Selection selection;
};

// ---- grid array of ordinary copies ---------------------------------------------------

TEST_F(ShapeToolDialogs, GridCopiesStandInTheDesignAndTheVirtualToggleLeavesNoneBehind)
{
    Shape* source = AddRect(0, 0, 10, 10);
    Select({source});
    const QByteArray before = Serialised();
    {
        GridArrayDialog dialog(nullptr, true, nullptr);
        dialog.show();
        Ui::GridArrayDialog* ui = dialog.Form();
        EXPECT_FALSE(dialog.IsVirtual()); // the preference's default
        ui->sbCols->setValue(3);
        ui->sbRows->setValue(2);
        // The source, the temporary array and five copies.
        EXPECT_EQ(ShapeCount(), 7);
        // Three columns of 10 mm with two 5 mm gaps make 40, two rows with one gap make 25. The
        // count includes the source.
        EXPECT_EQ(ui->lblTotalSize->text(), "Total Size: 40 mm x 25 mm  (Count: 6)");
        // 100 mm between edges, 5 mm apart, 10 mm wide: 7 columns.
        ui->sbTotalWidth->setValue(100.0);
        EXPECT_EQ(ui->sbCols->value(), 7);
        // Seven columns and six gaps fill exactly 70 + 30 = 100 mm, so the fit must not lose the
        // last column to rounding. The grid's own record has to agree with the box.
        EXPECT_EQ(dialog.OwnGrid().numCols, 7);

        // click() acts like a user's click and emits clicked(), which setChecked() would not.
        ui->cbVirtualArray->click();
        EXPECT_TRUE(dialog.IsVirtual());
        EXPECT_EQ(ShapeCount(), 2); // the source and the array, which draws the repeats
        // In virtual mode the repeats are not shapes in the document, so there is nothing to
        // group.
        EXPECT_FALSE(ui->cbGroupResults->isEnabled());
        ui->cbVirtualArray->click();
        EXPECT_FALSE(dialog.IsVirtual());
        // Source and array make 2; the 7 x 2 grid adds 14 cells less the one where the source
        // stands, 15 in all.
        EXPECT_EQ(ShapeCount(), 2 + 7 * 2 - 1);
        ui->cbVirtualArray->click();
        ui->cbVirtualArray->click();
        // Another round trip through virtual mode gives the same number, so copies of the earlier
        // round do not pile up.
        EXPECT_EQ(ShapeCount(), 2 + 7 * 2 - 1);
        dialog.reject();
    }
    EXPECT_EQ(ShapeCount(), 1);
    EXPECT_EQ(Serialised(), before);
    // The preview must also release the source itself, not just remove its own shapes.
    EXPECT_EQ(source->arrayOwner, nullptr);
}

TEST_F(ShapeToolDialogs, GridSpacingModeSwitchKeepsTheGapInEitherUnit)
{
    Shape* source = AddRect(0, 0, 20, 10);
    Select({source});
    for (int mode : {0, 2}) {
        // Set before the window is built, so its boxes open in this unit.
        SetDisplayUnits(mode);
        // Turns millimetres into the shown unit: 1 in mode 0, 1 / 25.4 in mode 2, where the 5 mm
        // gap reads about 0.197.
        const double f = CurrentDisplayUnits().distanceFactor;
        GridArrayDialog dialog(nullptr, true, nullptr);
        dialog.show();
        Ui::GridArrayDialog* ui = dialog.Form();
        EXPECT_NEAR(ui->sbColSpacing->value(), 5 * f, 1e-4);
        ui->rbColSpaceCenters->click();
        // Between centres the spacing is the gap plus the 20 mm width, 25 mm. The number changes
        // but the layout does not.
        EXPECT_NEAR(ui->sbColSpacing->value(), 25 * f, 1e-4) << mode;
        ui->rbColSpaceEdges->click();
        EXPECT_NEAR(ui->sbColSpacing->value(), 5 * f, 1e-4) << mode;
        dialog.reject();
    }
}

// ---- circular array ------------------------------------------------------------------

TEST_F(ShapeToolDialogs, CircularCopiesFollowStartEndAndCount)
{
    Shape* source = AddRect(40, -5, 10, 10); // centre (45, 0), 45 mm from the origin
    Select({source});
    // Otherwise the only selected shape would become the centre and leave nothing to copy.
    state.preferences->RadialArray_UseLastAsCenter = false;
    struct Case {
        double start, end;
        int copies;
        // Degrees of each copy's centre about (0, 0), turning as the
        // matrix rotation turns: clockwise with Y up.
        QVector<double> angles;
    };
    // Copy k, counted from 1, turns by start + k * (end - start) / copies. From 0 to 360 in 8 the
    // step is 45 and the eighth copy would land on the source, so seven are made. From 0 to 180 in
    // 4 all four stay. From -90 to 90 in 2 the step is 90 and the copies stand at 0 and 90.
    const Case cases[] = {
        {0, 360, 8, {45, 90, 135, 180, 225, 270, 315}},
        {0, 180, 4, {45, 90, 135, 180}},
        {-90, 90, 2, {0, 90}},
    };
    for (const Case& c : cases) {
        RadialArrayDialog dialog(nullptr);
        dialog.show();
        Ui::RadialArrayDialog* ui = dialog.Form();
        // The angles and the 45 mm radius below are measured about the origin, so the centre must
        // be there.
        ui->sbCenterX->setValue(0);
        ui->sbCenterY->setValue(0);
        ui->sbStart->setValue(c.start);
        ui->sbEnd->setValue(c.end);
        ui->sbCopies->setValue(c.copies);
        ASSERT_EQ(dialog.PreviewCopies().size(), c.angles.size()) << c.end;
        // Each copy turns around the centre: from the source's own angle on.
        for (int i = 0; i < c.angles.size(); ++i) {
            const Point2 p = dialog.PreviewCopies()[i]->GetBounds().Center();
            // Negative because clockwise turns lower the angle that atan2 measures
            // counter-clockwise.
            const double expected = -c.angles[i] * M_PI / 180.0;
            const double got = std::atan2(p.y, p.x);
            // Folds away whole turns: for the 315 degree copy atan2 gives 45 while -315 is
            // expected, and the difference of 360 counts as 0. It also covers the jump at 180.
            EXPECT_NEAR(std::remainder(got - expected, 2 * M_PI), 0.0, 1e-3) << c.end << " copy " << i;
            EXPECT_NEAR(std::hypot(p.x, p.y), 45.0, 1e-3);
        }
        dialog.reject();
        // The preview is already gone after reject(); removing it again must do no harm, and the
        // single shape counted after the loop confirms that.
        dialog.RemovePreview();
    }
    EXPECT_EQ(ShapeCount(), 1);
}

TEST_F(ShapeToolDialogs, CircularStepEndAndCopiesFollowEachOther)
{
    Select({AddRect(0, 0, 10, 10)});
    RadialArrayDialog dialog(nullptr);
    dialog.show();
    Ui::RadialArrayDialog* ui = dialog.Form();
    // The preferences: 0 to 360 in 8 copies.
    EXPECT_DOUBLE_EQ(ui->sbEnd->value(), 360.0);
    EXPECT_DOUBLE_EQ(ui->sbStep->value(), 45.0);
    ui->sbStep->setValue(30.0);
    // A new step moves the end and keeps the copies: 8 x 30 = 240.
    EXPECT_DOUBLE_EQ(ui->sbEnd->value(), 240.0);
    ui->sbCopies->setValue(4);
    // A new count keeps the end and divides it afresh: 240 / 4 = 60.
    EXPECT_DOUBLE_EQ(ui->sbStep->value(), 60.0);
    EXPECT_DOUBLE_EQ(ui->sbEnd->value(), 240.0);
    ui->sbEnd->setValue(100.0);
    // A new end keeps the count: 100 / 4 = 25.
    EXPECT_DOUBLE_EQ(ui->sbStep->value(), 25.0);
    // Start moves nothing else.
    ui->sbStart->setValue(10.0);
    EXPECT_DOUBLE_EQ(ui->sbEnd->value(), 100.0);
    // With the start at 10 the span of 90 over 4 copies would give 22.5, yet the step box stays at
    // 25.
    EXPECT_DOUBLE_EQ(ui->sbStep->value(), 25.0);
    dialog.reject();
}

TEST_F(ShapeToolDialogs, CircularAroundTheLastSelectedShapeCopiesTheOthers)
{
    Shape* a = AddRect(10, 0, 2, 2);
    Shape* b = AddRect(0, 10, 2, 2);
    Shape* hub = AddRect(-1, -1, 2, 2); // centre (0, 0)
    // The hub must come last, as the last selected shape is taken as the centre.
    Select({a, b, hub});
    state.preferences->RadialArray_UseLastAsCenter = true;
    state.preferences->RadialArray_NumCopies = 4;
    RadialArrayDialog dialog(nullptr);
    dialog.show();
    // Three copies of a and b each (the fourth step is the full turn).
    ASSERT_EQ(dialog.PreviewCopies().size(), 6);
    // Shapes a and b have their centres at (11, 1) and (1, 11), equally far from the hub, so one
    // radius fits the copies of both.
    for (Shape* copy : dialog.PreviewCopies())
        EXPECT_NEAR(std::hypot(copy->GetBounds().Center().x, copy->GetBounds().Center().y), std::hypot(11.0, 1.0),
                    1e-3);
    dialog.reject();
}

// ---- copy along path -----------------------------------------------------------------

class CopyAlongPath : public ShapeToolDialogs
{
protected:
    // Copies' centres as distances along the x axis from the object's.
    static QVector<float> CentresX(const CopyAlongPathDialog& d)
    {
        QVector<float> out;
        for (Shape* s : d.Copies())
            out << s->GetBounds().Center().x;
        return out;
    }
};

TEST_F(CopyAlongPath, CountsAndSpacingsPlaceTheCopiesAlongTheLength)
{
    // bySpacing picks which of the two boxes a case sets; the other value is a mere 0. The shown
    // values are what both boxes must read afterwards.
    struct Case {
        const char* name;
        bool closed;
        bool bySpacing;
        int copies;
        double spacing;
        QVector<float> along; // distances from the object along the path
        int countShown;
        double spacingShown;
    };
    // The count includes the object itself. On an open path 5 copies have 4 gaps, 100 / 4 = 25,
    // and the last stands on the end; on a closed one 4 copies have 4 gaps, since the end is the
    // start again. A spacing of 30 fits 3 times into 100, so the count shows 4. One copy means no
    // gap to measure, and the spacing box reads 100 / 3, the value for 4 copies on the open line.
    const Case cases[] = {
        {"open, 5 copies", false, false, 5, 0, {25, 50, 75, 100}, 5, 25},
        {"closed, 4 copies", true, false, 4, 0, {25, 50, 75}, 4, 25},
        {"open, spacing 30", false, true, 0, 30, {30, 60, 90}, 4, 30},
        {"open, one copy", false, false, 1, 0, {}, 1, 100.0 / 3},
        // A spacing of nothing makes nothing instead of dividing by it.
        {"open, spacing 0", false, true, 0, 0, {}, 4, 0},
    };
    for (const Case& c : cases) {
        // An open 100 mm line, or a closed 25 mm square, along x from 0.
        PathShape* path = c.closed ? AddPolyline({{0, 0}, {25, 0}, {25, 25}, {0, 25}}, true)
                                   : AddPolyline({{0, 0}, {100, 0}}, false);
        // Line and square must be equally long, or the distances in the table would not hold for
        // both.
        EXPECT_NEAR(path->GetLength(), 100.0, 1e-4);
        // Its centre is (0, 0), the start of either path, so distances along the path count from
        // the object.
        Shape* object = AddRect(-1, -1, 2, 2);
        const QByteArray before = Serialised();
        {
            CopyAlongPathDialog dialog(nullptr);
            dialog.Setup(object, path);
            dialog.show();
            Ui::CopyAlongPathDialog* ui = dialog.Form();
            if (c.bySpacing)
                ui->sbSpacing->setValue(c.spacing);
            else
                ui->sbCopies->setValue(c.copies);
            ASSERT_EQ(dialog.Copies().size(), c.along.size()) << c.name;
            for (int i = 0; i < c.along.size(); ++i) {
                // Walk the path to where the copy should be.
                PathWalker walker(path);
                Point2 p, direction;
                // A copy at 100 of 100 mm leaves the walker no room to advance and the call can
                // return false; the end point is then used. Each copy gets a new walker because
                // its distance counts from the start.
                if (walker.AdvanceOnCurves(c.along[i]))
                    walker.GetPoint(p);
                else
                    walker.GetEndPointAndTangent(p, direction); // exactly on the end
                const Point2 got = dialog.Copies()[i]->GetBounds().Center();
                EXPECT_NEAR(got.x, p.x, 1e-3) << c.name << " copy " << i;
                EXPECT_NEAR(got.y, p.y, 1e-3) << c.name << " copy " << i;
            }
            EXPECT_EQ(ui->sbCopies->value(), c.countShown) << c.name;
            // 100 / 3 cannot be shown exactly, hence the wide tolerance.
            EXPECT_NEAR(ui->sbSpacing->value(), c.spacingShown, 1e-2) << c.name;
            dialog.reject();
        }
        EXPECT_EQ(Serialised(), before) << c.name;
        // RemoveShape hands back ownership. The assignment below destroys the object, and leaving
        // the loop body destroys the path, so the next case starts with an empty document.
        std::unique_ptr<Shape> gone = state.document->RemoveShape(object, true);
        gone = state.document->RemoveShape(path, true);
    }
}

TEST_F(CopyAlongPath, AnObjectAtTheFarEndRunsTheCopiesBackwards)
{
    PathShape* path = AddPolyline({{0, 0}, {100, 0}}, false);
    Shape* object = AddRect(99, -1, 2, 2);
    CopyAlongPathDialog dialog(nullptr);
    dialog.Setup(object, path);
    dialog.show();
    dialog.Form()->sbCopies->setValue(5);
    const QVector<float> x = CentresX(dialog);
    // The object's centre is at x = 100, the far end, so the 25 mm steps count down from there to
    // the start.
    const QVector<float> expected{75, 50, 25, 0};
    ASSERT_EQ(x.size(), expected.size());
    for (int i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-3) << i;
    dialog.reject();
}

TEST_F(CopyAlongPath, ScaledCopiesGrowAndStillEndOnTheEnd)
{
    PathShape* path = AddPolyline({{0, 0}, {100, 0}}, false);
    Shape* object = AddRect(-1, -1, 2, 2);
    CopyAlongPathDialog dialog(nullptr);
    dialog.Setup(object, path);
    dialog.show();
    Ui::CopyAlongPathDialog* ui = dialog.Form();
    ui->sbCopies->setValue(5);
    ui->cbScaleCopies->setChecked(true);
    ui->sbScale->setValue(200.0);
    ASSERT_EQ(dialog.Copies().size(), 4);
    // The factor grows by (200% - 100%) / 5 = 0.2 per copy, so the fourth has 1.8 and the full
    // 200% is not reached. Widths run from 2.4 to 3.6 mm.
    const float sizes[] = {1.2f, 1.4f, 1.6f, 1.8f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(dialog.Copies()[i]->GetBounds().w, 2 * sizes[i], 1e-3) << i;
    // Growing steps must still add up to the whole length.
    EXPECT_NEAR(dialog.Copies().last()->GetBounds().Center().x, 100.0, 1e-3);
    // The steps grow with the copies.
    const QVector<float> x = CentresX(dialog);
    EXPECT_LT(x[1] - x[0], x[2] - x[1]);
    EXPECT_LT(x[2] - x[1], x[3] - x[2]);

    // Spacing mode has no count to scale towards: the copies keep their size.
    ui->sbSpacing->setValue(20.0);
    EXPECT_FALSE(ui->cbScaleCopies->isEnabled());
    ASSERT_EQ(dialog.Copies().size(), 5);
    for (Shape* copy : dialog.Copies())
        EXPECT_NEAR(copy->GetBounds().w, 2.0, 1e-3);
    dialog.reject();
}

TEST_F(CopyAlongPath, ATinySpacingStopsAtTheCountBoxMaximumAndSaysSo)
{
    PathShape* path = AddPolyline({{0, 0}, {2000, 0}}, false);
    Shape* object = AddRect(-1, -1, 2, 2);
    CopyAlongPathDialog dialog(nullptr);
    QStringList said;
    // Connected before Setup, so a message sent while opening would be counted too; exactly one is
    // expected in all.
    QObject::connect(&dialog, &CopyAlongPathDialog::statusMessage, [&said](const QString& t) { said << t; });
    dialog.Setup(object, path);
    dialog.show();
    dialog.Form()->sbSpacing->setValue(0.01);
    // 2000 mm at 0.01 mm would ask for 200000 copies.
    EXPECT_EQ(dialog.Copies().size(), CopyAlongPathDialog::MaxCopies);
    // Normally the box counts the object too and shows one more than Copies() holds; at the limit
    // both equal MaxCopies.
    EXPECT_EQ(dialog.Form()->sbCopies->value(), CopyAlongPathDialog::MaxCopies);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("2000")) << said[0].toStdString();
    dialog.reject();
}

// ---- offset ---------------------------------------------------------------------------

TEST_F(ShapeToolDialogs, OffsetPreviewShowsOneOrTwoOutlinesAndLeavesNoneOnClose)
{
    Shape* source = AddRect(0, 0, 20, 20);
    Select({source});
    const QByteArray before = Serialised();
    {
        OffsetDialog dialog(nullptr);
        dialog.show();
        dialog.Preview(); // what the timer of the constructor would run
        Ui::OffsetDialog* ui = dialog.Form();
        ASSERT_NE(dialog.FirstPreview(), nullptr);
        EXPECT_EQ(dialog.SecondPreview(), nullptr);
        EXPECT_NEAR(dialog.FirstPreview()->GetBounds().w, 30.0, 0.05); // 5 mm all round
        ui->rbInward->click();
        // Inward takes 5 mm off each side: 20 - 10 = 10.
        EXPECT_NEAR(dialog.FirstPreview()->GetBounds().w, 10.0, 0.05);
        ui->rbBoth->click();
        ASSERT_NE(dialog.SecondPreview(), nullptr);
        // With both directions the outward outline comes first and the inward one second.
        EXPECT_NEAR(dialog.FirstPreview()->GetBounds().w, 30.0, 0.05);
        EXPECT_NEAR(dialog.SecondPreview()->GetBounds().w, 10.0, 0.05);
        // The source and two outlines: changing direction replaces earlier previews instead of
        // adding to them.
        EXPECT_EQ(ShapeCount(), 3);
        dialog.reject();
    }
    EXPECT_EQ(Serialised(), before);
}

TEST_F(ShapeToolDialogs, OffsetDistanceInInchesAndTheStoredSettings)
{
    Select({AddRect(0, 0, 20, 20)});
    // Stored in millimetres, so the box opens at 1 inch.
    state.preferences->OffsetDistance = 25.4f;
    SetDisplayUnits(2);
    OffsetDialog dialog(nullptr);
    dialog.show();
    Ui::OffsetDialog* ui = dialog.Form();
    EXPECT_EQ(ui->sbDistance->findChild<QLineEdit*>()->text(), "1.0000");
    // setText() does not count as finished editing, so Preview() is called below to make the
    // window read the text.
    ui->sbDistance->findChild<QLineEdit*>()->setText("50");
    dialog.Preview();
    // 50 is above the box's limit and is pulled back to 40, also in the visible text.
    EXPECT_EQ(ui->sbDistance->findChild<QLineEdit*>()->text(), "40.0000");
    ui->rbBoth->click();
    ui->rbMiteredCorner->click();
    ui->cbDeleteOriginal->setChecked(true);
    dialog.StoreSettings();
    EXPECT_EQ(dialog.FirstPreview(), nullptr);
    // Written back in millimetres: 40 x 25.4 = 1016.
    EXPECT_NEAR(state.preferences->OffsetDistance, 40 * 25.4f, 1e-3);
    EXPECT_EQ(state.preferences->OffsetDirection, 2);
    EXPECT_EQ(state.preferences->OffsetCorners, 2);
    EXPECT_TRUE(state.preferences->OffsetDeleteOriginals);
    // Storing the wish to delete originals deletes nothing yet: the source is still there and the
    // preview is gone.
    EXPECT_EQ(ShapeCount(), 1);
}

} // namespace tooldialogs_test
