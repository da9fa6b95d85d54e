#pragma once

#include <QList>

class BitmapShape;
class CutSetting;
class GroupShape;
class Shape;
class UndoList;

// The Trace Image command's change after its dialog was accepted: the traced
// shapes (pixel coordinates of the traced image, taken over) get the layer
// and go into one new group laid over the bitmap; one undo step deletes the
// bitmap (when asked and allowed), imports the group as "Trace Bitmap" and
// selects it. Returns the group, or null when there was nothing to add.
GroupShape* AddTracedShapes(BitmapShape& bitmap, const QList<Shape*>& traced, CutSetting* layer,
                            bool deleteBitmap, UndoList& undo);
