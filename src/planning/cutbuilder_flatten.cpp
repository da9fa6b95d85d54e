/*
 * Turns document shapes into the flat list of paths and bitmaps that makes up the plan. AddShape
 * descends through groups and arrays, flattens what it finds and passes each piece to
 * AddFlattenedPath, which takes ownership, records the source shape and list position, and points
 * the entry at a plan-owned copy of its cut setting. Array copies and transformed crop shapes are
 * parked in temporaries because entries refer to them by plain pointer. DeleteTemporaries cuts the
 * source links before it lets those shapes go.
 */
#include <QDebug>
#include <QSet>
#include <QVector>
#include <functional>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/io/shapexml_types.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "libraries/cutlibrary.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"

namespace {

constexpr float kGapWeld = 1e-4f;

float OutputTolerance()
{
    AppState* state = AppState::Current();
    if (state && state->preferences)
        return state->preferences->OutputTolerance;
    return Preferences().OutputTolerance;
}

const CutLibraryLookup* CurrentLibrary()
{
    AppState* state = AppState::Current();
    return state ? state->cutLibrary.get() : nullptr;
}

} // namespace

// A path carries its index itself; other shapes have theirs in a side table. Null and unrecorded
// shapes give -1.
int CutBuilder::ListIndex(const Shape* entry) const
{
    if (!entry)
        return -1;
    if (entry->GetType() == ShapeType::Path)
        return static_cast<const PathShape*>(entry)->planIndex;
    return otherListIndex.Value(entry, -1);
}

void CutBuilder::SetListIndex(Shape* entry, int index)
{
    if (!entry)
        return;
    if (entry->GetType() == ShapeType::Path)
        static_cast<PathShape*>(entry)->planIndex = index;
    else
        otherListIndex.Insert(entry, index);
}

void CutBuilder::DeleteTemporaries()
{
    // Entries made from an array copy name that copy as their source; the
    // copy goes now, so the entries lose their source instead of keeping a
    // pointer to a deleted shape.
    QSet<const Shape*> going;
    // Descends into groups because an array copy may be a group, and then the entries name its
    // children, not the group, as their source.
    std::function<void(const Shape*)> collect = [&](const Shape* s) {
        going.insert(s);
        if (s->GetType() == ShapeType::Group)
            for (const Shape* c = static_cast<const GroupShape*>(s)->FirstChild(); c; c = c->Next())
                collect(c);
    };
    for (const auto& t : temporaries)
        collect(t.get());
    if (going.isEmpty())
        return;
    // The entries are gathered first and removed afterwards, so the table is not changed while
    // ForEach walks it.
    QVector<const Shape*> losing;
    sourceShapes.ForEach([&](const void* entry, Shape* source) {
        if (going.contains(source))
            losing.append(static_cast<const Shape*>(entry));
    });
    for (const Shape* entry : std::as_const(losing))
        sourceShapes.Remove(entry);
    GridArray::DiscardCopies(temporaries);
}

void CutBuilder::AddShape(Shape* shape, const Matrix2x3& jobTransform)
{
    if (shape)
        AddShapeWithOwner(shape, jobTransform, shape->sourceGroup);
}

void CutBuilder::AddShapeWithOwner(Shape* shape, const Matrix2x3& t, Shape* owner)
{
    switch (shape->GetType()) {
    case ShapeType::Bitmap: {
        std::unique_ptr<Shape> clone = shape->Clone();
        clone->sourceGroup = shape->parent;
        clone->SetTransform(shape->GetWorldMatrix().Multiply(t));
        auto* bitmap = static_cast<BitmapShape*>(shape);
        auto* copy = static_cast<BitmapShape*>(clone.get());
        copy->cropShape = bitmap->cropShape;
        // With an identity job transform the copy can share the document's crop shape. Otherwise
        // it gets a transformed clone, which temporaries must keep alive while the bitmap entry
        // uses it, since cropShape is a plain pointer. The clone has no parent because its matrix
        // was built from the world matrix.
        if (bitmap->cropShape && !t.IsIdentity()) {
            std::unique_ptr<Shape> crop = bitmap->cropShape->Clone();
            crop->SetTransform(bitmap->cropShape->GetWorldMatrix().Multiply(t));
            crop->parent = nullptr;
            copy->cropShape = crop.get();
            temporaries.push_back(std::move(crop));
        }
        AddFlattenedPath(std::move(clone), shape);
        return;
    }
    case ShapeType::Group: {
        // The group is the owner of everything output through it; the
        // document's shapes are left as they are.
        for (Shape* child = static_cast<GroupShape*>(shape)->FirstChild(); child; child = child->Next())
            AddShapeWithOwner(child, t, shape);
        return;
    }
    case ShapeType::Array: {
        std::vector<std::unique_ptr<Shape>> copies = static_cast<ArrayShape*>(shape)->TakeGeneratedShapes();
        for (auto& copy : copies) {
            copy->MarkChanged();
            copy->Invalidate();
            copy->NotifyParents();
            // The copy is parked in temporaries only after its entries are made. Moving the
            // unique_ptr does not move the shape, so the source pointers recorded here stay valid.
            AddShapeWithOwner(copy.get(), t, copy->sourceGroup);
            temporaries.push_back(std::move(copy));
        }
        return;
    }
    default:
        break;
    }

    std::unique_ptr<PathShape> outline = shape->ToFlatPath(OutputTolerance(), t, true);
    outline->sourceGroup = shape->parent;
    // A single outline becomes one entry under the shape's parent. Several subpaths become an
    // entry each, under the owner passed down: a ring of two circles gives two entries with the
    // same source shape.
    if (!outline->HasMultipleSubpaths()) {
        outline->JoinSegmentGaps(kGapWeld, false);
        AddFlattenedPath(std::move(outline), shape);
        return;
    }
    outline->GetTabs(true, false);
    outline->SetTabType(false);
    std::vector<std::unique_ptr<PathShape>> pieces;
    outline->SplitSubpaths(pieces);
    Shape* pieceOwner = owner;
    // Every text on a "byGroup" fill is filled as a group of its own.
    if (shape->GetType() == ShapeType::Text && shape->layer && shape->layer->GetCutType() != CutType::Line
        && shape->layer->GetSubLayer().scanOpt == 1)
        pieceOwner = shape;
    for (auto& piece : pieces) {
        piece->JoinSegmentGaps(kGapWeld, false);
        piece->sourceGroup = pieceOwner;
        AddFlattenedPath(std::move(piece), shape);
    }
}

void CutBuilder::AddFlattenedPath(std::unique_ptr<Shape> entry, Shape* source)
{
    if (!entry)
        return;
    const int type = entry->GetType();
    if (type != ShapeType::Path && type != ShapeType::Bitmap) {
        qDebug().noquote() << QStringLiteral("Can't add this shape type to flattened paths:") << ShapeXml::TypeName(type);
        return;
    }
    CutSetting* s = entry->layer;
    // The document layer, not the linked library setting, decides whether the entry is output.
    // Returning here destroys the entry, as nothing has adopted it yet.
    if (s && (!s->doOutput || s->GetCutType() == CutType::Tool))
        return;

    Shape* raw = AdoptEntry(std::move(entry));
    sourceShapes.Insert(raw, source);
    // Recorded just before the append, so the current size is the position the entry is about to
    // take.
    SetListIndex(raw, shapes.size());
    shapes.append(raw);
    // An entry without a layer stays as it is; the open-shape check drops it.
    if (!s)
        return;

    const CutSetting* linked = s->GetLinkedSetting(library ? library : CurrentLibrary());
    // NormalizeSettings later goes through this set to find which settings have shapes with tabs.
    sourceSettings.insert(linked);
    // The first entry on a layer creates the plan setting and later ones share it, so a hundred
    // shapes on one layer lead to one copy.
    if (CutSetting* planned = FindPlanSetting(s, 0)) {
        raw->layer = planned;
        return;
    }

    // The parameters come from the linked setting, the identity (number,
    // colour, name, priority) from the document layer. The copy gets an
    // entry of its own, so that no shared layer entry is touched.
    auto copy = std::make_unique<CutSetting>(*linked);
    std::unique_ptr<LayerEntry> entryCopy = s->GetLayerEntry() ? s->GetLayerEntry()->Duplicate()
                                                                : std::make_unique<LayerEntry>();
    entryCopy->isPrivate = true;
    copy->SetLayerEntry(entryCopy.get());
    copy->GetLayerEntry()->useCount = 1;
    copy->useCount = 1;
    copy->priority = s->priority;
    copy->subLayerIndex = s->subLayerIndex;
    copy->name = s->name;
    // NormalizeSetting looks up layerHasTabs by this pointer, so it must be the same one that went
    // into sourceSettings.
    copy->sourceSetting = linked;
    // Nothing has been removed yet, so plan and source numbering agree: three sub-layers are filed
    // as 0, 1, 2.
    QVector<int> numbers;
    for (int i = 0; i < copy->subLayers.size(); ++i)
        numbers.append(i);
    raw->layer = FilePlanSetting(std::move(copy), s, std::move(numbers));
}
