/*
 * Sorts copies of the targets by a cutter path into lists for its inside and its outside, dividing
 * those that cross it. SetShapes comes first, since it takes the cutter off the end of the
 * targets. Run then walks the targets and files line work and bitmaps at once, while closed shapes
 * on filled layers wait in `filled` until CutFilled cuts them layer by layer. The copies take the
 * world matrix because they leave their groups behind.
 */
#include "geometry/shapecut.h"

#include <QDebug>
#include <QElapsedTimer>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/shapetopath.h"
#include "foundation/appstate.h"
#include "geometry/weldjob.h"

namespace {

// Pieces whose open ends meet within this join into one path.
constexpr float PieceJoinDistance = 0.005f;
constexpr float PieceCloseDistance = 0.0025f;
// The first tool layer, which holds crop outlines.
constexpr int CropLayer = 30;

} // namespace

ShapeCut::ShapeCut() = default;
ShapeCut::~ShapeCut() = default;

bool ShapeCut::SetShapes(const QVector<Shape*>& list)
{
    if (&list != &targets)
        targets = list;
    // The earlier cutter goes first, so that an empty list or an unusable last shape leaves none
    // instead of a stale one.
    cutter.reset();
    cutterConvex = false;
    if (targets.isEmpty())
        return false;
    Shape* last = targets.takeLast();
    std::unique_ptr<Shape> outline = ShapeToPath(last, PathShape::CurveTolerance());
    // The type test makes the cast valid. An outline that fails a test keeps its owner and is
    // deleted on return.
    if (outline && outline->GetType() == ShapeType::Path && !outline->GetPath()->prims.IsEmpty())
        cutter.reset(static_cast<PathShape*>(outline.release()));
    cutterConvex = cutter && cutter->IsConvexPolygon();
    return cutterConvex;
}

void ShapeCut::Run()
{
    // Only the flag is reset. The output lists are not emptied, so a second run adds to them.
    cancelled = false;
    QElapsedTimer timer;
    timer.start();
    for (Shape* s : targets)
        CutShape(s);
    // This waits until every target has been visited, so that the shapes of one layer can be cut
    // together. Without a cutter CutShape puts nothing in `filled`, and the step has no work.
    CutFilled();
    if (AppState::DebugLogging)
        qDebug().noquote() << "ShapeCut:" << timer.elapsed() << "ms";
}

void ShapeCut::CutShape(Shape* shape)
{
    if (!shape)
        return;
    // A group is taken apart: its members are cut one by one, and no copy of the group itself is
    // made.
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CutShape(c);
        return;
    }
    if (!cutter) {
        if (auto copy = WorldCopy(shape))
            outside.push_back(std::move(copy));
        return;
    }
    if (shape->GetType() == ShapeType::Bitmap)
        CutBitmap(shape);
    else
        CutVector(shape);
}

std::unique_ptr<Shape> ShapeCut::WorldCopy(Shape* shape)
{
    std::unique_ptr<Shape> copy = shape->Clone();
    if (copy)
        copy->SetTransform(shape->GetWorldMatrix());
    return copy;
}

// A miss in the convex test is not final; the general test then decides.
bool ShapeCut::CutterContains(PathShape* outline)
{
    return (cutterConvex && cutter->ConvexContainsShape(outline, true)) || cutter->ContainsShape(outline);
}

// Needs a cutter. A null answer means that `copy` has been moved away and must not be used again;
// otherwise the answer points into `copy` and lives only as long as it does. A shape without an
// outline counts as outside.
PathShape* ShapeCut::PlaceWhole(std::unique_ptr<Shape>& copy)
{
    PathShape* outline = copy->GetPath();
    if (!outline || outline->prims.IsEmpty() || !outline->GetPathBounds().Intersects(cutter->GetPathBounds())) {
        outside.push_back(std::move(copy));
        return nullptr;
    }
    if (CutterContains(outline)) {
        inside.push_back(std::move(copy));
        return nullptr;
    }
    return outline;
}

void ShapeCut::CutVector(Shape* shape)
{
    std::unique_ptr<Shape> copy = WorldCopy(shape);
    if (!copy)
        return;
    PathShape* outline = PlaceWhole(copy);
    if (!outline)
        return;
    // Tested after PlaceWhole, so that shapes wholly on one side are spared the costlier area cut.
    if (copy->IsClosed() && copy->layer && copy->layer->HasAnyFill()) {
        filled.push_back(std::move(copy));
        return;
    }
    PathShape::OutlineSplit split = outline->SplitByOutline(*cutter);
    if (split.split) {
        for (const bool in : {true, false}) {
            std::unique_ptr<PathShape>& part = in ? split.inside : split.outside;
            auto& list = in ? insidePieces : outsidePieces;
            if (!part)
                continue;
            // Each subpath becomes a piece of its own, and pieces whose ends meet are then joined
            // again, so that a run is not left broken at such a point.
            if (part->HasMultipleSubpaths()) {
                std::vector<std::unique_ptr<PathShape>> pieces;
                part->SplitSubpaths(pieces);
                JoinPieces(pieces);
                for (auto& p : pieces)
                    list.push_back(std::move(p));
            } else {
                list.push_back(std::move(part));
            }
        }
    } else if (split.wholeInside) {
        inside.push_back(std::move(copy));
    } else if (split.wholeOutside) {
        outside.push_back(std::move(copy));
    }
}

// Joins one pair, then starts over, because the new path has other ends that may meet a piece
// already passed. Each join shortens the list by one, so the loop ends: if b touches both a and c,
// three pieces become two, then one.
void ShapeCut::JoinPieces(std::vector<std::unique_ptr<PathShape>>& list)
{
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < list.size() && !joined; ++i) {
            for (size_t j = i + 1; j < list.size() && !joined; ++j) {
                std::unique_ptr<PathShape> both
                    = JoinPathsAtNearestEnds(list[i].get(), list[j].get(), PieceJoinDistance, PieceCloseDistance);
                if (!both)
                    continue;
                list[i] = std::move(both);
                list.erase(list.begin() + std::ptrdiff_t(j));
                joined = true;
            }
        }
    }
}

void ShapeCut::CutBitmap(Shape* shape)
{
    auto* bitmap = static_cast<BitmapShape*>(shape);
    // An image cropped by another shape already has its outline: left as it is.
    if (bitmap->cropShape || bitmap->usesOther)
        return;
    std::unique_ptr<Shape> copy = WorldCopy(shape);
    if (!copy)
        return;
    PathShape* outline = PlaceWhole(copy);
    if (!outline)
        return;
    CutSetting* toolLayer = GetCutSetting(CropLayer, false);
    std::unique_ptr<PathShape> insideCutter = cutter->ClonePath();
    std::unique_ptr<PathShape> outsideCutter = cutter->ClonePath();
    std::unique_ptr<PathShape> frame = outline->ClonePath();
    // The frame gets the bitmap copy's transform so that it lies where the image does.
    frame->SetTransform(copy->transform);
    for (PathShape* p : {insideCutter.get(), outsideCutter.get(), frame.get()})
        p->layer = toolLayer;
    // The cutter and the frame together bound the part of the image outside the cutter.
    auto ring = std::make_unique<GroupShape>();
    ring->AddChild(std::move(outsideCutter), false);
    ring->AddChild(std::move(frame), false);
    // Cloned before `copy` is moved into the inside crop, since each side owns its own bitmap.
    std::unique_ptr<Shape> second = copy->Clone();
    insideCrops.push_back(Crop{std::move(copy), std::move(insideCutter)});
    outsideCrops.push_back(Crop{std::move(second), std::move(ring)});
}

void ShapeCut::CutFilled()
{
    // Each pass takes the front shape's layer and removes at least that shape, so the loop ends.
    // With layers A, B, A the first pass takes both A shapes and the second takes B.
    while (!filled.empty()) {
        CutSetting* layer = filled.front()->layer;
        auto group = std::make_unique<GroupShape>();
        // Running backwards lets the erase shift only slots already visited.
        for (size_t k = filled.size(); k-- > 0;) {
            if (filled[k]->layer != layer)
                continue;
            group->AddChild(std::move(filled[k]), false);
            filled.erase(filled.begin() + std::ptrdiff_t(k));
        }

        WeldJob within;
        within.progress = progress;
        within.operandA = cutter.get();
        within.operandB = group.get();
        within.Execute(WeldJob::Intersection, false, 1);
        // Unlike the intersection, a difference depends on operand order: the group comes first,
        // as the shapes less the cutter are wanted. Both jobs borrow the group, which must outlive
        // them.
        WeldJob beyond;
        beyond.progress = progress;
        beyond.operandA = group.get();
        beyond.operandB = cutter.get();
        beyond.Execute(WeldJob::Difference, false, 1);

        if (within.cancelled || beyond.cancelled) {
            // The caller applies nothing of a cancelled cut.
            cancelled = true;
            return;
        }
        if (within.result) {
            // The pass held shapes of one layer only, so that layer suits the whole result,
            // however many pieces it has.
            SetLayerRecursive(within.result.get(), layer);
            insidePieces.push_back(std::move(within.result));
        }
        if (beyond.result) {
            SetLayerRecursive(beyond.result.get(), layer);
            outsidePieces.push_back(std::move(beyond.result));
        }
    }
}

void ShapeCut::SetLayerRecursive(Shape* shape, CutSetting* layer)
{
    if (!shape)
        return;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            SetLayerRecursive(c, layer);
        return;
    }
    shape->layer = layer;
}
