#pragma once

#include <QList>
#include <QVector>
#include <memory>

class BitmapShape;
class Document;
class Shape;
class ShapeRasterizer;
class UndoList;
struct LayerEntry;

// The pieces of Convert to Bitmap around its dialog.

// The shapes to render for a selection: each selected shape once, and after
// a source of a virtual array that array (once), so the array's copies of
// the selected sources are rendered too.
QList<Shape*> CollectShapesForBitmap(const QVector<Shape*>& selection);

// Renders the shapes once more and wraps the picture in a new bitmap on the
// image layer of the entry's index, lying exactly over the rendered shapes.
// Null when the render fails.
std::unique_ptr<BitmapShape> CreateBitmapFromShapes(ShapeRasterizer& rasterizer, const QList<Shape*>& shapes,
                                                    const LayerEntry* layer);

// The command's change: renders, pools the picture in the document and
// records one undo step "Convert shapes to bitmap" that adds the bitmap and
// deletes the selected shapes. False (document unchanged, the reason in the
// debug log) when the render fails.
bool ReplaceShapesByBitmap(ShapeRasterizer& rasterizer, const QVector<Shape*>& selection,
                           const LayerEntry* layer, Document* document, UndoList& undo);
