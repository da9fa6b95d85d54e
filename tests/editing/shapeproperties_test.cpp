// The Shape Properties panel offscreen: the rows each selection gets, the
// "multi" marks, edits as undo steps (one group for several shapes), groups,
// tool layers, display units, and shapes that leave the document.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "editing/shapepropertieswidget.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace shapeproperties_test {

// Drives a real panel without showing it: a test puts shapes in the document, hands them to
// SelectionChanged, finds an editor by its row index, changes it and reads the result back from
// the shape. Rows are looked up by index, not by position, because a selection can lack some of
// them. The panel member is built before the constructor body fills in document, undo list and
// preferences, so building it must not depend on those. Display units are global, so they go back
// to 0 before and after every test.
class ShapeProperties : public ::testing::Test
{
protected:
    ShapeProperties()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
    }
    ~ShapeProperties() override { SetDisplayUnits(0); }

    // RectShape takes half extents, so AddRect(20, 10) builds it with 10 and 5 and the width row
    // reads 20. The document takes ownership; the raw pointer is good only while the shape lives
    // there.
    RectShape* AddRect(float w, float h)
    {
        auto rect = std::make_unique<RectShape>(w / 2, h / 2);
        RectShape* raw = rect.get();
        state.document->AddShape(std::move(rect), true);
        return raw;
    }
    EllipseShape* AddEllipse()
    {
        auto e = std::make_unique<EllipseShape>(8.0f, 5.0f);
        EllipseShape* raw = e.get();
        state.document->AddShape(std::move(e), true);
        return raw;
    }
    QVector<int> RowIndices() const
    {
        QVector<int> out;
        for (const auto& r : panel.Rows())
            out.append(r.index);
        return out;
    }
    // ADD_FAILURE does not end the test, so a miss still has to return a reference: the static
    // blank row serves for that.
    const ShapePropertiesWidget::Row& RowOf(int index) const
    {
        for (const auto& r : panel.Rows())
            if (r.index == index)
                return r;
        static ShapePropertiesWidget::Row none;
        ADD_FAILURE() << "no row " << index;
        return none;
    }
    // Null when the row's editor is not a double spin box, which is why callers assert on it
    // before use.
    QDoubleSpinBox* RealBox(int index) const { return qobject_cast<QDoubleSpinBox*>(RowOf(index).editor); }
    static float Value(Shape* s, int index)
    {
        float v = 0;
        EXPECT_TRUE(s->GetFloatProperty(index, v));
        return v;
    }

    AppState state;
    ShapePropertiesWidget panel;
};

TEST_F(ShapeProperties, OneRectangleHasSixRowsAndAWidthEditIsOneUndoStep)
{
    RectShape* rect = AddRect(20, 10);
    panel.SelectionChanged({rect});
    EXPECT_EQ(RowIndices(), (QVector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(panel.windowTitle(), "Shape Properties");
    QDoubleSpinBox* width = RealBox(3);
    ASSERT_TRUE(width);
    EXPECT_DOUBLE_EQ(width->value(), 20.0);
    width->setValue(30.0);
    EXPECT_NEAR(Value(rect, 3), 30.0f, 1e-4f);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    EXPECT_NEAR(Value(rect, 3), 20.0f, 1e-4f);

    // The value every shape already holds records nothing.
    state.undoList->Clear();
    panel.RefreshValues();
    // The slots are called directly, with arguments that are not the rectangle's width of 20, and
    // still must add no undo step.
    panel.doubleSpinBox_valueChanged(0);
    panel.spinBox_valueChanged(0);
    panel.boolCheckbox_valueChanged(false);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

TEST_F(ShapeProperties, MixedKindsShowTheCommonRowsMultiAndEditInOneGroup)
{
    RectShape* rect = AddRect(20, 10);
    EllipseShape* ellipse = AddEllipse();
    // Set on the shapes themselves, which records no undo step, so the count of 1 below comes from
    // the panel's edit alone.
    ASSERT_TRUE(rect->SetFloatProperty(1, 30.0f));
    ASSERT_TRUE(ellipse->SetFloatProperty(1, 70.0f));
    panel.SelectionChanged({rect, ellipse});
    // Rows 3 to 5 belong to the rectangle but not to the ellipse, so only the first three remain.
    EXPECT_EQ(RowIndices(), (QVector<int>{0, 1, 2}));
    QDoubleSpinBox* power = RealBox(1);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->text(), "multi");
    // The equal cut order shows its value.
    EXPECT_NE(qobject_cast<QSpinBox*>(RowOf(0).editor)->text(), "multi");

    power->setValue(50.0);
    EXPECT_NEAR(Value(rect, 1), 50.0f, 1e-4f);
    EXPECT_NEAR(Value(ellipse, 1), 50.0f, 1e-4f);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Edit Shape Properties");
    state.undoList->Undo();
    // One undo gives each shape its own earlier value back, 30 and 70, not one common value.
    EXPECT_NEAR(Value(rect, 1), 30.0f, 1e-4f);
    EXPECT_NEAR(Value(ellipse, 1), 70.0f, 1e-4f);
}

TEST_F(ShapeProperties, LockingAGroupLocksEveryShapeBelowItInOneStep)
{
    auto outer = std::make_unique<GroupShape>();
    auto inner = std::make_unique<GroupShape>();
    auto a = std::make_unique<RectShape>(5.0f, 5.0f);
    auto b = std::make_unique<RectShape>(2.0f, 2.0f);
    // Raw pointers are taken before the moves below, after which the unique_ptrs are null.
    Shape* ra = a.get();
    Shape* rb = b.get();
    inner->AddChild(std::move(b), false);
    Shape* rinner = inner.get();
    outer->AddChild(std::move(a), false);
    outer->AddChild(std::move(inner), false);
    GroupShape* group = outer.get();
    state.document->AddShape(std::move(outer), true);

    panel.SelectionChanged({group});
    EXPECT_EQ(RowIndices(), (QVector<int>{0, 1, 2}));
    auto* locked = qobject_cast<QCheckBox*>(RowOf(2).editor);
    ASSERT_TRUE(locked);
    locked->click();
    // The rectangle inside the inner group is two levels down, so locking only the direct children
    // would fail here.
    for (Shape* s : {static_cast<Shape*>(group), ra, rinner, rb})
        EXPECT_TRUE(s->locked);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    state.undoList->Undo();
    for (Shape* s : {static_cast<Shape*>(group), ra, rinner, rb})
        EXPECT_FALSE(s->locked);
}

TEST_F(ShapeProperties, AToolLayerLeavesTheFirstTwoRowsEmpty)
{
    CutSetting tool;
    // Leaves the tool sub-layer as the only one in the setting.
    tool.subLayers.clear();
    SubLayer sub;
    sub.type = CutType::Tool;
    tool.subLayers.append(sub);
    RectShape* rect = AddRect(10, 10);
    rect->layer = &tool;
    panel.SelectionChanged({rect});
    EXPECT_EQ(RowIndices(), (QVector<int>{2, 3, 4, 5}));
    auto* grid = panel.findChild<QGridLayout*>("gridLayout");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->itemAtPosition(0, 0), nullptr);
    EXPECT_EQ(grid->itemAtPosition(1, 1), nullptr);
    ASSERT_NE(grid->itemAtPosition(2, 0), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(2, 0)->widget())->text(), "Locked");
    // The setting is a local and dies before the fixture's document, so the rectangle must not
    // keep pointing at it.
    rect->layer = nullptr;
}

TEST_F(ShapeProperties, InchesShowA254MillimetreWidthAsOne)
{
    RectShape* rect = AddRect(25.4f, 10);
    panel.SelectionChanged({rect});
    SetDisplayUnits(2);
    panel.UpdateUnits();
    // The box is fetched again after UpdateUnits, not kept from before it.
    ASSERT_TRUE(RealBox(3));
    EXPECT_NEAR(RealBox(3)->value(), 1.0, 1e-4);
    RealBox(3)->setValue(2.0);
    // Typing 2 in inches must store 2 x 25.4 = 50.8 mm; shapes hold millimetres whatever is shown.
    EXPECT_NEAR(Value(rect, 3), 50.8f, 1e-3f);
}

TEST_F(ShapeProperties, AShapeThatLeftTheDocumentIsLetGoOf)
{
    RectShape* rect = AddRect(20, 10);
    EllipseShape* ellipse = AddEllipse();
    panel.SelectionChanged({rect, ellipse});
    std::unique_ptr<Shape> gone = state.document->RemoveShape(ellipse, false);
    // The ellipse is destroyed while the panel still lists its address, so ShapesModified has to
    // drop it without reading through the pointer.
    gone.reset();
    panel.ShapesModified();
    EXPECT_EQ(panel.Shapes(), QVector<Shape*>{rect});
    EXPECT_EQ(RowIndices(), (QVector<int>{0, 1, 2, 3, 4, 5}));
}

} // namespace shapeproperties_test
