#pragma once

#include <QSize>

#include <limits>

class QWidget;

// The layer settings editors (gantry and galvo) are sized to their contents
// each time they are shown, but never wider than this: the forms are laid
// out to fit a narrow column beside the canvas.
constexpr int kLayerEditorMaxWidth = 500;

// The height kept free for the window's title bar while the window manager
// has not yet told how high its frame is.
constexpr int kLayerEditorTitleReserve = 40;

// The size a layer settings editor takes when shown with the given size hint:
// the smaller of its width and kLayerEditorMaxWidth, and the smaller of its
// height and `maxHeight` (what the screen leaves for it).
QSize LayerEditorShownSize(const QSize& sizeHint, int maxHeight = std::numeric_limits<int>::max());

// The tallest the editor may be on the screen it opens on (its parent
// window's screen): the screen's available height less the title bar.
int LayerEditorMaxHeight(const QWidget& editor);

// Resizes a layer settings editor to LayerEditorShownSize(its size hint,
// LayerEditorMaxHeight); both editors call it from their show event and when
// the page they show changes. A shown editor is moved up where its bottom
// would leave the screen.
void FitLayerEditorOnShow(QWidget& editor);
