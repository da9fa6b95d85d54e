/*
 * Ties a text to a path and resets its transform to a bare translation, running once on
 * construction. Undo reverses the links and restores the saved transform.
 */
#include "undo/undoapplypathtotext.h"

#include <QCoreApplication>

#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undocontext.h"
#include "undo/undoshapelinks.h"

// The initializers read the transform and the path followed so far before Redo changes both;
// formerPath is null when there was none.
UndoApplyPathToText::UndoApplyPathToText(TextShape* placed, Shape* along)
    : text(placed)
    , savedTransform(placed->transform)
    , path(along)
    , formerPath(UndoShapeLinks::UsedShapeOf(placed))
{
    Redo();
}

UndoApplyPathToText::~UndoApplyPathToText() = default;

QString UndoApplyPathToText::GetName() const
{
    return QCoreApplication::translate("UndoApplyPathToText", "Apply Path to Text",
                                       "undo name for 'Apply Path to Text'");
}

void UndoApplyPathToText::Notify()
{
    if (path)
        path->MarkGeometryDirty();
    UndoShapeLinks::MarkChanged(text);
    SendLaserEvent(LaserEventId::ShapesModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoApplyPathToText::Redo()
{
    Document* document = UndoContext::CurrentDocument();
    if (formerPath)
        UndoShapeLinks::Unlink(document, text, formerPath);
    // Only the offset is carried over: a rotated text at 30, 12 ends up unrotated at 30, 12.
    Matrix2x3 placed;
    placed.dx = savedTransform.dx;
    placed.dy = savedTransform.dy;
    text->SetTransform(placed);
    UndoShapeLinks::Link(document, text, path);
    Notify();
}

void UndoApplyPathToText::Undo()
{
    Document* document = UndoContext::CurrentDocument();
    // The new link goes before the former one is tied again, mirroring the order in Redo.
    UndoShapeLinks::Unlink(document, text, path);
    text->SetTransform(savedTransform);
    if (formerPath)
        UndoShapeLinks::Link(document, text, formerPath);
    Notify();
}
