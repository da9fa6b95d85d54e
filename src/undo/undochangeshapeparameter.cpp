/*
 * Lets a later drag record absorb the start value of an earlier one.
 */
#include "undo/undochangeshapeparameter.h"

#include <typeinfo>

UndoChangeShapeParameter::~UndoChangeShapeParameter() = default;

bool UndoChangeShapeParameter::MergeWith(UndoNode* previous)
{
    if (!previous || previous->GetMergeKind() != UndoMergeKind::ShapeParameter)
        return false;
    auto* before = dynamic_cast<UndoChangeShapeParameter*>(previous);
    // An exact class match is what allows TakeOldValue to downcast without a check.
    if (!before || typeid(*before) != typeid(*this) || before->shape != shape)
        return false;
    TakeOldValue(*before);
    return true;
}
