/*
 * Tests turning selected shapes into one bitmap: the highest DPI a size allows, the gathering of
 * arrays along with their sources, the replacement with its undo, and the dialog that sets the
 * DPI. Sizes are in millimetres, so a side in pixels is size x DPI / 25.4. The fixture gives each
 * of its tests a new document and undo list; Box makes the shapes, Add hands them to the document,
 * and the tests go on with the raw pointers it returns.
 */
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/shaperasterizer.h"
#include "editing/converttobitmapdialog.h"
#include "editing/shapestobitmap.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "ui_converttobitmapdialog.h"
#include "undo/undolist.h"

namespace {

std::unique_ptr<PathShape> Box(float x, float y, float w, float h)
{
    auto path = std::make_unique<PathShape>();
    path->AddVertex(PathVertex::Line(x, y));
    path->AddVertex(PathVertex::Line(x + w, y));
    path->AddVertex(PathVertex::Line(x + w, y + h));
    path->AddVertex(PathVertex::Line(x, y + h));
    for (int i = 0; i < 4; ++i)
        path->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    path->Invalidate();
    return path;
}

struct ConvertTest : ::testing::Test
{
    AppState state;
    ConvertTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
    }
    // Hands ownership to the document. The returned pointer is read before the move, because the
    // unique_ptr cannot be relied on after it.
    Shape* Add(std::unique_ptr<Shape> shape)
    {
        Shape* raw = shape.get();
        state.document->AddShape(std::move(shape), true);
        return raw;
    }
};

} // namespace

TEST(ConvertToBitmap, MaximumDpiKeepsThePictureWithinItsLimits)
{
    // At 416 DPI, 2000 mm make 32756 pixels; 417 would make 32835, past the side limit of 32768.
    // Small boxes stop at 2000 DPI.
    const struct {
        Rect2 bounds;
        int dpi;
    } cases[] = {
        {Rect2(0, 0, 100, 50), 2000},
        {Rect2(0, 0, 1000, 1000), 830},
        {Rect2(0, 0, 2000, 1000), 416},
        // A horizontal line has no height: it counts as one pixel high.
        {Rect2(0, 0, 100, 0), 2000},
        {Rect2(0, 0, 0, 0), 2000},
        {Rect2(0, 0, 5000, 0), 166},
    };
    for (const auto& c : cases) {
        const int dpi = ConvertToBitmapDialog::MaximumDPI(c.bounds);
        EXPECT_EQ(dpi, c.dpi) << c.bounds.w << " x " << c.bounds.h;
        // The picture at that DPI stays within the limits.
        const double w = std::ceil(std::max(c.bounds.w, 25.4f / 2000) * dpi / 25.4);
        const double h = std::ceil(std::max(c.bounds.h, 25.4f / 2000) * dpi / 25.4);
        EXPECT_LE(w, 32768.0);
        EXPECT_LE(h, 32768.0);
        // 1000 x 1000 mm at 830 DPI is 32678 pixels a side, about 1.068 billion in all, just under
        // 2^30 (about 1.074 billion).
        EXPECT_LE(w * h, double(1 << 30) * 1.01);
    }
}

TEST_F(ConvertTest, ArraySourcesBringTheirArrayOnce)
{
    Shape* a = Add(Box(0, 0, 10, 10));
    Shape* b = Add(Box(20, 0, 10, 10));
    Shape* other = Add(Box(40, 0, 10, 10));
    auto array = std::make_unique<ArrayShape>();
    ArrayShape* arr = array.get();
    array->AddSource(a, false, false);
    array->AddSource(b, false, false);
    array->BindSources();
    Add(std::move(array));
    // The expected lists rest on this link from a source to its array, so the test stops here when
    // it is missing.
    ASSERT_EQ(a->arrayOwner, arr);

    // The array follows its first selected source, and a second source does not add it again.
    // Selecting a alone does not pull in b.
    const struct {
        QVector<Shape*> selection;
        QList<Shape*> expected;
    } cases[] = {
        {{other}, {other}},
        {{a}, {a, arr}},
        {{a, b}, {a, arr, b}},
        // The array selected after one of its own sources is listed once.
        {{a, arr}, {a, arr}},
        {{arr, a}, {arr, a}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollectShapesForBitmap(c.selection), c.expected);
}

TEST_F(ConvertTest, ReplacesTheSelectionByOneUndoStep)
{
    Shape* a = Add(Box(10, 20, 30, 10));
    Shape* b = Add(Box(50, 25, 10, 10));
    ASSERT_EQ(state.document->CountShapes(), 2);
    ShapeRasterizer rasterizer;
    rasterizer.RenderMode = ShapeRasterizer::FillAll;
    ASSERT_TRUE(ReplaceShapesByBitmap(rasterizer, {a, b}, nullptr, state.document.get(), *state.undoList));
    EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Convert shapes to bitmap"));
    ASSERT_EQ(state.document->CountShapes(), 1);
    Shape* bitmap = state.document->GetFirstShape();
    ASSERT_EQ(bitmap->GetType(), ShapeType::Bitmap);
    // The union of the two boxes: x runs from 10 to 60 and y from 20 to 35, hence 50 x 15.
    const Rect2 bounds = bitmap->GetBounds();
    EXPECT_NEAR(bounds.x, 10, 0.05);
    EXPECT_NEAR(bounds.y, 20, 0.05);
    EXPECT_NEAR(bounds.w, 50, 0.1);
    EXPECT_NEAR(bounds.h, 15, 0.1);

    state.undoList->Undo();
    EXPECT_EQ(state.document->CountShapes(), 2);

    // A render that cannot be made changes nothing.
    rasterizer.maxPixels = 10;
    // The same pointers go in again, so the undo has to bring back the very objects that were
    // replaced.
    EXPECT_FALSE(ReplaceShapesByBitmap(rasterizer, {a, b}, nullptr, state.document.get(), *state.undoList));
    EXPECT_EQ(state.document->CountShapes(), 2);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(ConvertTest, DialogLimitsCoalescesAndReportsAFailedRender)
{
    Shape* a = Add(Box(0, 0, 1000, 1000));
    ShapeRasterizer rasterizer;
    rasterizer.DPI = 2000;
    rasterizer.RenderMode = ShapeRasterizer::UseCutSettings;
    // Keep the test's renders small: at most 1,000,000 pixels.
    rasterizer.maxPixels = 1000000;
    ConvertToBitmapDialog dialog;
    dialog.SetUp(&rasterizer, {a});
    Ui::ConvertToBitmapDialog* ui = dialog.Form();
    EXPECT_TRUE(ui->rbRender_UseCuts->isChecked());
    EXPECT_EQ(ui->lblDPI_Max->text(), QStringLiteral("830"));
    EXPECT_EQ(ui->lblDPI_Min->text(), QStringLiteral("10"));
    // Lowered to the maximum, which needs more pixels than allowed here.
    EXPECT_EQ(rasterizer.DPI, 830);
    EXPECT_EQ(dialog.RenderCount(), 1);
    // 830 DPI needs 32678 x 32678 pixels against 1,000,000 allowed, so the first render fails,
    // though it is counted, and OK stays off.
    EXPECT_FALSE(ui->buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(dialog.Pixmap().size(), QSize(1024, 1024));

    // Slider steps within one turn render once, at the last value.
    for (int dpi = 10; dpi <= 25; ++dpi)
        ui->sliderDPI->setValue(dpi);
    EXPECT_EQ(ui->sbDPI->value(), 25);
    // The slider only schedules a render; this macro turns the event loop until the count is 2 or
    // a minute has passed.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.RenderCount(), 2, 60000);
    // A second render would be a zero-time timer: a few turns of the event
    // loop run it, however slow the machine.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.RenderCount(), 2);
    EXPECT_EQ(rasterizer.DPI, 25);
    EXPECT_TRUE(ui->buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    // 1000 x 25 / 25.4 is 984.25, rounded up to 985 pixels a side; 985 x 985 is 970,225, which
    // fits the limit.
    EXPECT_EQ(dialog.Pixmap().size(), QSize(985, 985));
    EXPECT_EQ(ui->lblDPI_Max->text(), QStringLiteral("830")) << "only a failed render lowers the maximum";
}
