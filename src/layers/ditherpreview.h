#pragma once

#include <QImage>
#include <QString>

// The image page's preview of the image mode: a fixed sample picture rendered
// the way the chosen mode will burn it, with a description of the mode.

constexpr int kDitherPreviewWidth = 384;
constexpr int kDitherPreviewHeight = 138;

// The sample picture, scaled to the preview size (aspect ignored, smooth) as
// premultiplied 32-bit ARGB; null when the compiled-in picture cannot be read.
QImage LoadDitherPreviewSource();

// The sample rendered in `mode`: halftone screens with a cell of
// 200 / halftoneCells pixels at halftoneAngle; the galvo editor's 3D Sliced
// shows solid black; mode 12 is drawn at one eighth of its width; every other
// mode is dithered at threshold 128. Null for a mode without a rendering or a
// null source.
QImage RenderDitherPreview(const QImage& source, int mode, double halftoneCells,
                           double halftoneAngle, bool galvo);

// The halftone cell in preview pixels for a cells-per-inch value.
double HalftonePreviewCellSize(double cellsPerInch);

// The mode's description, translated in the editor's context; empty for a
// mode without one (the gantry editor has none for 3D Sliced).
QString DitherModeDescription(int mode, bool galvo);
