#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>
#include <memory>

// A layer as the canvas and the layer list know it: number, colour and kind.
// One of the 32 shared entries of the layer table, or private to one setting.
struct LayerEntry {
    qint32 index = 0;
    QColor color;
    qint32 kind = 0;       // 1 cut layer, 2 tool layer, 0 in a new setting's private entry
    bool isPrivate = false;
    QString name;
    qint32 useCount = 0;   // shapes on the layer

    // A copy for another owner: everything but the use count, which starts at 0.
    std::unique_ptr<LayerEntry> Duplicate() const;
};
