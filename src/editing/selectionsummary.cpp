/*
 * Reads a selection and works out which editing actions can act on it, changing no shape on the
 * way. ComputeSelectionSummary gathers facts in one pass over the shapes, then asks the questions
 * that depend on the last shape or on an exact count. SelectionActionStates turns that record and
 * the tool flag into on/off pairs without looking at the shapes again, so a new rule needs its
 * fact in the summary first. The crop tests and SplitByOwner work straight on the list. Shape
 * pointers in a selection are followed unchecked, so the list must hold no nulls.
 */
#include "editing/selectionsummary.h"

#include <QSet>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

// The usesOther link depends on the type: on a text it means a path the text follows, on a bitmap
// its crop shape. The type test is therefore part of the answer.
bool IsTextOnPath(const Shape* s) { return s->GetType() == ShapeType::Text && s->usesOther; }

Shape* OwnerOf(const Shape* s) { return s->arrayOwner; }

// A shape that gives no outline counts as open.
bool OutlineClosed(Shape* s)
{
    PathShape* outline = s->GetPath();
    return outline && outline->IsClosed();
}

// A path of two vertices and one prim: the prim's control points in the
// shape's transform, or false.
bool SingleSegment(Shape* s, bool& bezier, Point2 pts[4])
{
    if (s->GetType() != ShapeType::Path)
        return false;
    auto* path = static_cast<PathShape*>(s);
    if (path->verts.Size() != 2 || path->prims.Size() != 1)
        return false;
    bezier = path->prims[0].IsBezier();
    // For a straight prim pts stays unfilled; the caller may read it only when bezier is true.
    if (!bezier)
        return true;
    if (!path->GetBezierOfPrim(0, pts))
        return false;
    // Mapped through the path's own transform so that NearlyStraight measures the bulge at the
    // scaled size: 0.1 in local units at scale 10 is 1.0 and no longer passes.
    for (int i = 0; i < 4; ++i)
        pts[i] = path->transform.Map(pts[i]);
    return true;
}

// Samples the curve at three places and compares each with the line through its end points. With
// both inner control points at height h over that line the middle lies at 0.75 h, so h = 0.3 gives
// 0.225 and passes, h = 0.4 gives 0.3 and fails. The quarter points are needed for S-shaped
// curves, whose middle can lie on the line: heights +1 and -1 give 0 at 0.5 but about 0.28 at
// 0.25.
bool NearlyStraight(const Point2 pts[4])
{
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const Point2 p = BezierPointAt(pts[0], pts[1], pts[2], pts[3], t);
        if (DistancePointToLine(p, pts[0], pts[3]) > 0.25f)
            return false;
    }
    return true;
}

// The caller turns away bitmaps selected directly; one inside a group is judged by its outline
// like the other children.
bool PassesClosedPair(Shape* s)
{
    if (s->GetType() == ShapeType::Group) {
        auto* g = static_cast<GroupShape*>(s);
        for (Shape* c = g->FirstChild(); c; c = c->Next())
            if (!AllOutlinesClosed(c))
                return false;
        return true;
    }
    return OutlineClosed(s);
}

bool TextAndPath(const QVector<Shape*>& sel)
{
    if (sel.size() != 2)
        return false;
    Shape* text = sel[0];
    Shape* path = sel[1];
    Shape* last = sel[1];
    // The last shape is preferred as the text if it is unlocked and not yet on a path; otherwise
    // the first one must be the text. With two texts, whichever is chosen, the other lands in the
    // path role and is refused below.
    if (last->GetType() == ShapeType::Text && !last->locked && !last->usesOther) {
        text = sel[1];
        path = sel[0];
    }
    if (text->GetType() != ShapeType::Text)
        return false;
    const int t = path->GetType();
    // A path already in use by another shape cannot take a second user.
    if (t == ShapeType::Group || t == ShapeType::Bitmap || t == ShapeType::Text || path->usedByOther)
        return false;
    return path->GetPath() != nullptr;
}

bool LayerTakesCrop(const CutSetting* layer) { return !layer || layer->HasLine() || layer->IsTool(); }

} // namespace

bool AllOutlinesClosed(Shape* shape)
{
    if (shape->GetType() == ShapeType::Group) {
        auto* g = static_cast<GroupShape*>(shape);
        for (Shape* c = g->FirstChild(); c; c = c->Next())
            if (!AllOutlinesClosed(c))
                return false;
        return true;
    }
    return OutlineClosed(shape);
}

// One hit is enough here, where AllOutlinesClosed needs every child. An empty group thus gives
// false here and true there.
bool HasClosedDescendant(Shape* group)
{
    if (!group || group->GetType() != ShapeType::Group)
        return false;
    auto* g = static_cast<GroupShape*>(group);
    for (Shape* c = g->FirstChild(); c; c = c->Next()) {
        if (c->GetType() == ShapeType::Group ? HasClosedDescendant(c) : c->IsClosed())
            return true;
    }
    return false;
}

bool CanApplyCropToImage(const QVector<Shape*>& sel)
{
    if (sel.size() != 2)
        return false;
    const bool first = sel[0]->GetType() == ShapeType::Bitmap;
    const bool second = sel[1]->GetType() == ShapeType::Bitmap;
    // Equal flags mean two bitmaps or none; past this point exactly one is a bitmap, which the two
    // choices below rely on.
    if (first == second)
        return false;
    Shape* bitmap = first ? sel[0] : sel[1];
    Shape* other = first ? sel[1] : sel[0];
    if (bitmap->usesOther)
        return false;
    if (other->GetType() != ShapeType::Group)
        return LayerTakesCrop(other->layer) && other->IsClosed();
    QSet<CutSetting*> layers;
    static_cast<GroupShape*>(other)->CollectCutSettings(layers);
    // The size is tested first because an empty set has no first element to read. A group spread
    // over two layers is refused even if both would take a crop.
    if (layers.size() != 1 || !LayerTakesCrop(*layers.begin()))
        return false;
    return HasClosedDescendant(other);
}

bool InvolvesImageCrop(const QVector<Shape*>& sel)
{
    auto userIsBitmap = [](const Shape* s) {
        // usedBy is tested for null before its type is read, so a set flag without a user gives
        // false.
        return s->usedByOther && s->usedBy && s->usedBy->GetType() == ShapeType::Bitmap;
    };
    if (sel.size() == 1) {
        Shape* s = sel[0];
        return (s->GetType() == ShapeType::Bitmap && s->usesOther) || userIsBitmap(s);
    }
    if (sel.size() == 2) {
        const bool first = sel[0]->GetType() == ShapeType::Bitmap;
        const bool second = sel[1]->GetType() == ShapeType::Bitmap;
        if (first == second)
            return false;
        Shape* bitmap = first ? sel[0] : sel[1];
        Shape* other = first ? sel[1] : sel[0];
        // Either end of the link is enough: the bitmap's own flag, or the other shape naming this
        // very bitmap as its user.
        return bitmap->usesOther || (other->usedByOther && other->usedBy == bitmap);
    }
    return false;
}

OwnerSplit SplitByOwner(const QVector<Shape*>& sel)
{
    OwnerSplit out;
    QVector<Shape*> owned;
    QVector<Shape*> free;
    Shape* first = nullptr;
    for (Shape* s : sel) {
        Shape* owner = OwnerOf(s);
        if (!owner) {
            free.append(s);
            continue;
        }
        // Returns a fresh result, dropping what was gathered so far, so the outcome does not
        // depend on where in the list the second owner stands.
        if (first && owner != first)
            return OwnerSplit();
        first = owner;
        owned.append(s);
    }
    out.anyOwned = !owned.isEmpty();
    out.mixed = out.anyOwned && !free.isEmpty();
    out.allOwned = free.isEmpty() && !owned.isEmpty();
    out.owner = out.anyOwned ? first : nullptr;
    // For owners A, none, A the result is mixed with owner A, and shapes holds just the middle
    // one. If no shape has an owner, shapes stays empty instead of repeating the selection.
    if (out.mixed)
        out.shapes = free;
    else if (out.allOwned)
        out.shapes = owned;
    return out;
}

SelectionSummary ComputeSelectionSummary(const QVector<Shape*>& sel)
{
    SelectionSummary s;
    const int count = sel.size();
    s.count = count;
    s.anySelected = count > 0;
    s.severalSelected = count > 1;
    s.twoSelected = count == 2;
    s.moreThanTwoSelected = count > 2;

    QSet<Shape*> owners;
    // The "all" flags start false for an empty selection, which would otherwise satisfy them
    // without a single shape. noGroupOrBitmap starts true even then; the break-apart rule also
    // asks for an editable shape.
    bool everyOwned = count > 0;
    Shape* firstOwner = nullptr;
    bool oneOwner = true;
    int openPaths = 0;
    bool allBitmaps = count > 0;
    bool allFillable = count > 0;
    bool noGroupOrBitmap = true;
    for (Shape* shape : sel) {
        const int type = shape->GetType();
        const bool locked = shape->locked;
        Shape* owner = OwnerOf(shape);
        if (owner) {
            owners.insert(owner);
            if (!firstOwner)
                firstOwner = owner;
            else if (owner != firstOwner)
                oneOwner = false;
        } else {
            everyOwned = false;
        }
        if (locked)
            s.anyLocked = true;
        else
            s.anyUnlocked = true;
        if (!locked && !IsTextOnPath(shape))
            ++s.editableCount;
        if (type == ShapeType::Bitmap)
            s.anyBitmap = true;
        else
            s.anyNonBitmap = true;
        if (type != ShapeType::Bitmap)
            allBitmaps = false;
        if (type == ShapeType::Group || type == ShapeType::Bitmap)
            noGroupOrBitmap = false;
        if (!locked && type == ShapeType::Group)
            s.anyUnlockedGroup = true;
        if (!locked && type != ShapeType::Path && type != ShapeType::Group && type != ShapeType::Bitmap)
            s.anyConvertibleToPath = true;
        // Locked open paths are not counted, so closing and joining are not offered for them
        // alone.
        if (!locked && type == ShapeType::Path && !shape->IsClosed())
            ++openPaths;
        if (!shape->IsFillable())
            allFillable = false;
    }
    // One free shape makes this false. For owners A, A, none parentCount is 1 and sameParent
    // false, which disables grouping; all free gives parentCount 0 and allows it.
    s.sameParent = everyOwned && oneOwner;
    s.parentCount = owners.size();
    s.allLockedOrTextOnPath = s.editableCount == 0;
    s.noGroupOrBitmap = noGroupOrBitmap;
    s.allBitmaps = allBitmaps;
    s.twoOrMoreOpenPaths = openPaths >= 2;
    s.anyOpenPath = openPaths >= 1;
    s.allFillable = allFillable;
    // What follows reads the last shape, which an empty list does not have.
    if (count == 0)
        return s;

    Shape* last = sel.last();
    bool bezier = false;
    Point2 pts[4];
    if (SingleSegment(last, bezier, pts)) {
        if (!bezier)
            s.lastIsStraightLine = true;
        else
            s.lastIsNearlyStraightCurve = NearlyStraight(pts);
    }
    s.textAndPathPair = TextAndPath(sel);
    s.pairWithOutlineLast = count == 2 && last->GetPath() != nullptr;
    // The count comes first: it guards the reads of both elements.
    s.twoClosedShapes = count == 2 && sel[0]->GetType() != ShapeType::Bitmap &&
                        sel[1]->GetType() != ShapeType::Bitmap && PassesClosedPair(sel[0]) &&
                        PassesClosedPair(sel[1]);
    // Only the last shape's outline is examined; the others may be open.
    s.closedLastOfSeveral = count > 1 && OutlineClosed(last);
    const int lastType = last->GetType();
    s.singleClosedShape =
        count == 1 && lastType != ShapeType::Group && lastType != ShapeType::Bitmap && last->IsClosed();
    if (count == 1) {
        PathShape* outline = last->GetPath();
        s.singleWithSubpaths = outline && outline->HasMultipleSubpaths();
    }
    s.canApplyCrop = CanApplyCropToImage(sel);
    return s;
}

// Each listed action gets an entry whether on or off, so applying the list also switches off what
// no longer fits. Copy, the laser moves, lock, unlock and frame ignore the tool flag; the other
// rules require it.
QVector<std::pair<QString, bool>> SelectionActionStates(const SelectionSummary& s, bool tool)
{
    QVector<std::pair<QString, bool>> out;
    auto set = [&out](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names)
            out.append({QString::fromLatin1(n), on});
    };
    const bool any = s.anySelected;
    const bool several = s.severalSelected;
    // Already includes the tool flag, unlike any and several, which need it added in each rule
    // that depends on it.
    const bool movable = any && !s.allLockedOrTextOnPath && tool;

    set({"actionCopy"}, any);
    set({"actionDuplicate", "actionCut", "actionDelete", "actionPush_forward_in_draw_order",
         "actionPush_backward_in_draw_order", "actionPush_to_front", "actionPush_to_back", "actionGrid_Array",
         "actionCircularArray", "actionWarp_Selection", "actionDeform_Selection",
         "actionRubber_band_outline_from_selection"},
        any && tool);
    set({"actionGroup"}, several && s.editableCount >= 2 && (s.sameParent || s.parentCount == 0) && tool);
    set({"actionUngroup"}, s.anyUnlockedGroup && tool);
    set({"actionClose_Path", "actionClose_selected_shapes_with_tolerance"}, s.anyOpenPath && tool);
    set({"actionAuto_Join_selected_shapes"}, s.twoOrMoreOpenPaths && tool);
    set({"actionConvert_to_Path"}, s.anyConvertibleToPath && tool);
    set({"actionConvert_to_Bitmap"}, s.anyNonBitmap && tool);
    set({"actionBreak_apart"}, s.noGroupOrBitmap && s.editableCount > 0 && tool);
    set({"actionApply_Path_to_Text"}, s.textAndPathPair && tool);
    set({"actionApply_Crop_Path_to_Image", "actionCrop_Image"}, s.canApplyCrop && tool);
    set({"actionCopy_Along_Path"}, s.pairWithOutlineLast && tool);
    set({"actionRefresh_Image", "actionReplace_Image", "actionReplace_Image_To_Fit"}, s.allBitmaps && tool);
    set({"actionFlip_Horizontal", "actionFlip_Vertical", "actionRotate_90_Clockwise",
         "actionRotate_90_Counter_Clockwise", "actionTwo_Point_Rotate_Scale", "actionMove_Selection",
         "actionMove_to_Page_Center", "actionMove_to_Upper_Left", "actionMove_to_Upper_Right",
         "actionMove_to_Lower_Left", "actionMove_to_Lower_Right", "actionMove_to_Left", "actionMove_to_Right",
         "actionMove_to_Top", "actionMove_to_Bottom", "actionMove_to_Laser_Position", "actionDock_Left",
         "actionDock_Right", "actionDock_Up", "actionDock_Down"},
        movable);
    set({"actionMirror_Across_Line"}, several && (s.lastIsStraightLine || s.lastIsNearlyStraightCurve) && tool);
    set({"actionAlignment_Tools", "actionAlign_Centers", "actionAlign_Left", "actionAlign_Right", "actionAlign_Top",
         "actionAlign_Bottom", "actionAlign_Horizontal_Centers", "actionAlign_Vertical_Centers",
         "actionAlign_Vertically", "actionAlign_Horizontally"},
        several && tool);
    set({"actionDistribute_Horizontal_Spaced", "actionDistribute_Horizontal_Centered",
         "actionDistribute_Vertical_Spaced", "actionDistribute_Vertical_Centered", "actionDistribute_Vertically",
         "actionDistribute_Horizontally"},
        s.moreThanTwoSelected && tool);
    set({"actionMove_H_Together", "actionMove_V_Together", "actionMake_same_width", "actionMake_same_height"},
        several && !s.allLockedOrTextOnPath && tool);
    set({"actionMove_Laser_to_Selection_Center", "actionMove_Laser_to_Upper_Left_of_Selection",
         "actionMove_Laser_to_Upper_Right_of_Selection", "actionMove_Laser_to_Lower_Left_of_Selection",
         "actionMove_Laser_to_Lower_Right_of_Selection", "actionMove_Laser_to_Top_of_Selection",
         "actionMove_Laser_to_Bottom_of_Selection", "actionMove_Laser_to_Left_of_Selection",
         "actionMove_Laser_to_Right_of_Selection"},
        any);
    set({"actionOffset"}, any && !s.allBitmaps && tool);
    set({"actionResize_Slots"}, any && !s.allLockedOrTextOnPath && !s.allBitmaps && tool);
    set({"actionSet_First_Target_Position", "actionSet_Second_Target_Position"}, any && !several && tool);
    set({"actionWeld_Shapes"}, (s.allFillable && s.count > 1 && tool) || (s.singleWithSubpaths && tool));
    set({"actionCut_Shapes"}, s.closedLastOfSeveral && tool);
    set({"actionBoolean_Tools", "actionUnion", "actionSubtract", "actionIntersection"}, s.twoClosedShapes && tool);
    set({"actionLock_Selected_Shapes"}, s.anyUnlocked);
    set({"actionUnlock_Selected_Shapes"}, s.anyLocked);
    set({"actionTrace_Image", "actionSave_Processed_Bitmap"}, any && s.allBitmaps && !several && tool);
    set({"actionSelect_Contained_Shapes"}, s.singleClosedShape && tool);
    set({"actionAdjust_Image"}, s.anyBitmap && s.count == 1 && tool);
    set({"actionSelect_shapes_smaller_than_selected"}, s.count == 1 && tool);
    set({"actionFrame_Selection"}, true);
    return out;
}
