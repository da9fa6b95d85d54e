/*
 * Joins small gaps in clones of the input paths and swaps the changed clones in through a single
 * undo record. The inputs themselves are not edited here; each changed one is listed at the same
 * index as its replacement.
 */
#include "geometry/shapecloser.h"

#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "undo/undolist.h"
#include "undo/undoreplaceshapes.h"

bool ShapeCloser::CloseShapes(float tolerance, bool merge)
{
    processedCount = 0;
    changedCount = 0;
    results.clear();
    if (inputs.isEmpty())
        return false;
    AppState* state = AppState::Current();
    UndoList* undo = state ? state->undoList.get() : nullptr;

    QVector<Shape*> changedInputs;
    std::vector<std::unique_ptr<Shape>> replacements;
    for (Shape* input : inputs) {
        ++processedCount;
        if (!input || input->GetType() != ShapeType::Path) {
            results.append(nullptr);
            continue;
        }
        std::unique_ptr<PathShape> copy = static_cast<PathShape*>(input)->ClonePath();
        copy->arrayOwner = input->arrayOwner;
        copy->BakeTransform(0);
        if (!copy->JoinSegmentGaps(tolerance, merge)) {
            results.append(nullptr);
            continue;
        }
        ++changedCount;
        // The pointer is noted before the move below empties `copy`; the shape's address stays the
        // same.
        results.append(copy.get());
        changedInputs.append(input);
        replacements.push_back(std::move(copy));
    }
    // Without a history to take them the copies cannot replace anything:
    // the document stays as it was.
    if (changedCount == 0 || !undo) {
        // The copies die with `replacements` on return, so pointers to them must not stay in the
        // results.
        results.fill(nullptr);
        return false;
    }
    undo->Push(std::make_unique<UndoReplaceShapes>(changedInputs, std::move(replacements),
                                                   QStringLiteral("Close Shapes")));
    return true;
}
