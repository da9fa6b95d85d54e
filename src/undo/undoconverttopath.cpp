/*
 * Replaces a shape by one path per subpath of its outline. The constructor builds the paths and
 * notes the shape's neighbour, layer, links and array; Redo then swaps them in and Undo swaps the
 * shape back. Ownership moves with each swap: the record holds the new paths while the shape is in
 * the document, and the shape while the paths are. The raw pointers in newPaths stay the same
 * throughout.
 */
#include "undo/undoconverttopath.h"

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"
#include "undo/undocontext.h"
#include "undo/undoshapelinks.h"

namespace {

ShapeList* SelectionList()
{
    AppState* state = AppState::Current();
    return state && state->selection ? &state->selection->GetSelectionList() : nullptr;
}

void MarkTextForRelayout(Shape* text)
{
    text->MarkGeometryDirty();
    UndoShapeLinks::MarkChanged(text);
}

} // namespace

UndoConvertToPath::UndoConvertToPath(Shape* converted)
    : document(UndoContext::CurrentDocument())
    , shape(converted)
    , previous(converted ? converted->Prev() : nullptr)
    , setting(converted ? converted->layer : nullptr)
{
    // Returning here leaves newPaths empty, which makes Redo do nothing.
    if (!shape || !document || !document->ContainsShape(shape))
        return;
    if (shape->GetType() == ShapeType::Text)
        followedPath = UndoShapeLinks::UsedShapeOf(shape);
    user = UndoShapeLinks::UserOf(shape);
    array = shape->arrayOwner;

    // Variable text converts with the values it shows now; the switch gets
    // back the value it had.
    AppState* state = AppState::Current();
    const bool evaluate = shape->GetType() == ShapeType::Text && static_cast<TextShape*>(shape)->variableMode != 0
        && state;
    const bool switchWas = state ? state->VariableTextEnabled : false;
    if (evaluate) {
        state->VariableTextEnabled = true;
        // Flipping the switch alone does not renew a layout made earlier, so the text is marked
        // before its outline is asked for.
        MarkTextForRelayout(shape);
    }
    PathShape* outline = shape->GetPath();
    if (outline) {
        const QVector<Point2> tabs = shape->GetTabs(false, false);
        const bool manual = (shape->tabPreview ? shape->previewManualTabs : shape->manualTabs)
            && !(shape->tabPreview ? shape->previewTabs : shape->tabs).isEmpty();
        // GetPath can return the shape itself, whose own tabs must not be overwritten.
        if (outline != shape) {
            outline->SetTabs(tabs, manual);
            outline->MarkChanged();
        }
        std::vector<std::unique_ptr<PathShape>> pieces;
        if (outline->HasMultipleSubpaths())
            outline->SplitSubpaths(pieces);
        else
            pieces.push_back(outline->ClonePath());
        const Matrix2x3 world = shape->GetWorldMatrix();
        for (auto& piece : pieces) {
            if (!piece)
                continue;
            // Each piece takes the shape's world transform, as it will no longer have the shape's
            // place in the hierarchy to position it.
            piece->SetTransform(world);
            piece->SetTabs(tabs, manual);
            // The pointer is noted before the move, which empties piece.
            newPaths.append(piece.get());
            ownedPaths.push_back(std::move(piece));
        }
    }
    // The pieces are finished by now, so the switch can go back. The text is laid out once more
    // under the old setting, in case it is restored by Undo.
    if (evaluate) {
        state->VariableTextEnabled = switchWas;
        MarkTextForRelayout(shape);
        shape->GetPath();
    }
    Redo();
}

UndoConvertToPath::~UndoConvertToPath() = default;

QString UndoConvertToPath::GetName() const
{
    return QStringLiteral("Convert to Path");
}

QVector<PathShape*> UndoConvertToPath::GetNewPaths() const
{
    return newPaths;
}

void UndoConvertToPath::Redo()
{
    // A shape without an outline (an empty group) converts to nothing and
    // stays.
    if (!document || ownedShape || !shape || newPaths.isEmpty())
        return;
    for (PathShape* path : newPaths) {
        path->layer = setting;
        path->MarkGeometryDirty();
    }
    if (followedPath)
        UndoShapeLinks::Unlink(document, shape, followedPath);
    if (user) {
        UndoShapeLinks::Unlink(document, user, shape);
        // A text can follow only one path here, so it is linked again only if the shape became a
        // single piece; otherwise it stays unlinked until Undo.
        if (user->GetType() == ShapeType::Text && newPaths.size() == 1)
            UndoShapeLinks::Link(document, user, newPaths.first());
    }
    if (array) {
        array->RemoveSource(shape, true);
        shape->arrayOwner = nullptr;
        for (PathShape* path : newPaths)
            array->AddSource(path, true, false);
        array->BindSources();
    }
    ShapeList* selection = SelectionList();
    // Noted anew on each Redo, because the selection may have changed since; -1 means the shape
    // was not selected, and then the paths are not selected either.
    selectionIndex = selection ? selection->Shapes().indexOf(shape) : -1;
    if (selectionIndex >= 0)
        selection->RemoveAt(selectionIndex);
    // The new paths stand where the shape stood, in their own order.
    Shape* after = previous;
    for (size_t n = 0; n < ownedPaths.size(); ++n) {
        PathShape* path = ownedPaths[n].get();
        // Done while the path is still owned here, as the move below leaves ownedPaths[n] empty.
        RegisterPathInSharedPools(*path);
        document->InsertShapeAfter(std::move(ownedPaths[n]), true, after);
        after = path;
        // The paths fill the shape's place in order: a shape at index 2 that gave three paths puts
        // them at 2, 3 and 4.
        if (selectionIndex >= 0)
            selection->InsertAt(selectionIndex + int(n), path);
    }
    ownedPaths.clear();
    ownedShape = document->RemoveShape(shape, true);
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::SelectionChanged);
}

void UndoConvertToPath::Undo()
{
    if (!document || !ownedShape)
        return;
    // The new paths are still in the document at this point, and the shape goes in directly after
    // its old neighbour, ahead of them.
    document->InsertShapeAfter(std::move(ownedShape), true, previous);
    ShapeList* selection = SelectionList();
    for (PathShape* path : newPaths) {
        if (selection)
            selection->Remove(path);
        if (array) {
            array->RemoveSource(path, true);
            path->arrayOwner = nullptr;
        }
        std::unique_ptr<Shape> taken = document->RemoveShape(path, true);
        // The cast holds because newPaths contains only PathShape objects. Refilling in the order
        // of newPaths lets the next Redo stack them as before.
        ownedPaths.emplace_back(static_cast<PathShape*>(taken.release()));
    }
    // The selection may be shorter than it was, so the index is capped at its end: 4 becomes 2
    // when two shapes are left.
    if (selection && selectionIndex >= 0)
        selection->InsertAt(qMin(selectionIndex, selection->Count()), shape);
    // Links return only now, with the shape back in the document; the one Redo gave to a single
    // new path is removed first.
    if (user) {
        if (user->GetType() == ShapeType::Text && newPaths.size() == 1)
            UndoShapeLinks::Unlink(document, user, newPaths.first());
        UndoShapeLinks::Link(document, user, shape);
    }
    if (followedPath)
        UndoShapeLinks::Link(document, shape, followedPath);
    if (array) {
        array->AddSource(shape, true, false);
        array->BindSources();
    }
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::SelectionChanged);
}
