#pragma once

#include <QSize>

class QWidget;

// The layer settings editors (gantry and galvo) are sized to their contents
// each time they are shown, but never wider than this: the forms are laid
// out to fit a narrow column beside the canvas.
constexpr int kLayerEditorMaxWidth = 500;

// The size a layer settings editor takes when shown with the given size hint:
// the hint's height and the smaller of its width and kLayerEditorMaxWidth.
QSize LayerEditorShownSize(const QSize& sizeHint);

// Resizes a layer settings editor to LayerEditorShownSize(its size hint);
// both editors call it from their show event.
void FitLayerEditorOnShow(QWidget& editor);
