#include "layers/layerpalette.h"

#include <QPainter>
#include <QPixmap>

#include "document/layerentry.h"
#include "document/layertable.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"

QIcon LayerPaletteIcon(const QColor& color, int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(color);
    p.drawRect(1, 1, side - 3, side - 3);
    p.end();
    return QIcon(pm);
}

QColor LayerPaletteColor(int slot)
{
    AppState* app = AppState::Current();
    if (app && app->layerTable && slot >= 0 && slot < app->layerTable->Size() && app->layerTable->At(slot))
        return app->layerTable->At(slot)->color;
    return DefaultLayerColor(slot);
}
