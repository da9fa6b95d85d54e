/*
 * Sizes the layer editor to its content within the screen's usable height, then lifts it if its
 * lower edge hangs below that area.
 */
#include "layers/layereditorsize.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize LayerEditorShownSize(const QSize& sizeHint, int maxHeight)
{
    return QSize(std::min(sizeHint.width(), kLayerEditorMaxWidth), std::min(sizeHint.height(), maxHeight));
}

namespace {
QScreen* ScreenOf(const QWidget& editor)
{
    const QWidget* owner = editor.parentWidget() ? editor.parentWidget()->window() : &editor;
    return owner->screen();
}

int TitleHeight(const QWidget& editor)
{
    // Frame minus content is the title bar and borders, say 630 - 600 = 30; a hidden window falls
    // back to the reserve.
    const int frame = editor.frameGeometry().height() - editor.height();
    return editor.isVisible() && frame > 0 ? frame : kLayerEditorTitleReserve;
}
} // namespace

int LayerEditorMaxHeight(const QWidget& editor)
{
    QScreen* screen = ScreenOf(editor);
    if (!screen)
        return std::numeric_limits<int>::max();
    return std::max(editor.minimumHeight(), screen->availableGeometry().height() - TitleHeight(editor));
}

void FitLayerEditorOnShow(QWidget& editor)
{
    // Resized first, because the frame checked below depends on the new height.
    editor.resize(LayerEditorShownSize(editor.sizeHint(), LayerEditorMaxHeight(editor)));
    QScreen* screen = ScreenOf(editor);
    if (!editor.isVisible() || !screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect frame = editor.frameGeometry();
    // A frame bottom of 1100 against 1039 moves y from 200 to 139, but never above the top of the
    // area.
    if (frame.bottom() > available.bottom())
        editor.move(editor.x(), std::max(available.top(), editor.y() - (frame.bottom() - available.bottom())));
}
