#include "layers/layereditorsize.h"

#include <QWidget>

#include <algorithm>

QSize LayerEditorShownSize(const QSize& sizeHint)
{
    return QSize(std::min(sizeHint.width(), kLayerEditorMaxWidth), sizeHint.height());
}

void FitLayerEditorOnShow(QWidget& editor)
{
    editor.resize(LayerEditorShownSize(editor.sizeHint()));
}
