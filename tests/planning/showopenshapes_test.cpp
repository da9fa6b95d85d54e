/*
 * Drives the open-shape check of a cut plan from the message box answer to the undo. An open path
 * inside a group and a closed square share a fill layer; answering 1 must stop the plan, select
 * just the open path and take it out of its group. One undo must then reverse both the selection
 * and the regrouping.
 */
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "foundation/widgets/messagebox.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"
#include "undo/undolist.h"

namespace {

class ListSelection : public SelectionService {
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            if (s)
                list.Add(s);
    }
    ShapeList list;
};

} // namespace

TEST(OpenShapeCheckTest, ShowMeSelectsTheOpenShapesInOneUndoStep)
{
    ListSelection selection;
    // Shapes in the document point at this layer, so it is declared outside the block and outlives
    // the state.
    auto fill = plantest::Layer({CutType::Fill});
    {
        AppState state;
        state.undoList = MakeOwned<UndoList>();
        state.document = MakeOwned<Document>();
        state.selection = &selection;

        auto open = plantest::Polyline({Point2(0, 0), Point2(10, 0), Point2(10, 10)}, false);
        open->layer = fill.get();
        // Raw pointers are taken before the moves, which leave the unique pointers null.
        Shape* openRaw = open.get();
        auto group = std::make_unique<GroupShape>();
        group->AddChild(std::move(open), false);
        GroupShape* groupRaw = group.get();
        state.document->AddShape(std::move(group), false);
        state.document->AddShape(plantest::Square(20, 0, 10, fill.get()), false);

        CutBuilder b;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            b.AddShape(s, Matrix2x3::Identity);
        // One entry from the group's only child plus one from the square.
        ASSERT_EQ(b.shapes.size(), 2);

        MessageBoxResponder previous = SetMessageBoxResponder([](const MessageBoxCall&) { return 1; });
        const bool goOn = b.CheckOpenFillShapes();
        // Restored before the checks, so a failing one cannot leave the canned answer installed.
        SetMessageBoxResponder(previous);
        EXPECT_FALSE(goOn);
        EXPECT_TRUE(b.showOpenShapes);

        EXPECT_EQ(state.undoList->GetUndoName(), QStringLiteral("Select open shapes"));
        EXPECT_EQ(selection.list.Shapes(), (QVector<Shape*>{openRaw}));
        EXPECT_EQ(openRaw->parent, nullptr) << "lifted out of its single-member group";
        EXPECT_FALSE(state.document->ContainsShape(groupRaw));

        state.undoList->Undo();
        EXPECT_FALSE(state.undoList->CanUndo()) << "one step undoes it all";
        // Compares addresses, so undo must bring back the same group object, not a copy.
        EXPECT_EQ(openRaw->parent, groupRaw);
        EXPECT_TRUE(selection.list.Shapes().isEmpty());

        b.Clear();
        state.undoList.reset();
        state.selection = nullptr;
    }
}
