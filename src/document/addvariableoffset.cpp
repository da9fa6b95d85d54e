/*
 * Shifts the variable-data offset of a shape and, through groups, of the shapes inside it. Other
 * kinds of shape, and a null pointer, are left alone.
 */
#include "document/addvariableoffset.h"

#include "document/barcodeshape.h"
#include "document/groupshape.h"
#include "document/textshape.h"
#include "text/variabletextformat.h"

void AddVariableOffset(Shape* shape, int delta)
{
    if (!shape)
        return;
    switch (shape->GetType()) {
    case ShapeType::Text:
        // The sum is made in 64 bits, so 2147483647 + 1 is a valid 2147483648 before it is brought
        // back to 32 bits.
        static_cast<TextShape*>(shape)->variableOffset =
            WrapToInt32(qint64(static_cast<TextShape*>(shape)->variableOffset) + delta);
        break;
    case ShapeType::BarCode: {
        auto* barcode = static_cast<BarCodeShape*>(shape);
        // Offsets come from project files: wrap, never overflow.
        barcode->variableOffset = WrapToInt32(qint64(barcode->variableOffset) + delta);
        // The new offset can change the encoded content and with it the size, so both kinds of
        // cached data are marked.
        barcode->SetCacheBits(Shape::ContentChangeBits | Shape::GeometryChangeBits);
        barcode->MarkChanged();
        barcode->NotifyParents();
        barcode->Invalidate();
        break;
    }
    case ShapeType::Group:
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AddVariableOffset(c, delta);
        break;
    default:
        break;
    }
}
