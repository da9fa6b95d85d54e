#pragma once

#include <QVector>
#include <QtGlobal>

class Shape;

// One UsedByShape or UsesShape number met while a file is read, waiting for
// the shape that carries the same number.
struct PendingLink {
    Shape* shape = nullptr;
    qint32 number = 0;
};

// What one read of shape elements keeps while it runs. Each read makes its
// own and hands it to every shape reader below it, so that nothing of one
// read (a link number still unpaired, the image-cache switch) is left over
// for the next one or seen by a read of another document.
struct ShapeRead {
    // Link numbers met so far whose partner has not been read yet; an
    // entry stays after pairing, so a later shape with the number pairs too.
    QVector<PendingLink> pendingLinks;
    // The image-cache preference was off before the read switched it on:
    // images stay unshared with their shapes once the read ends.
    bool imageCacheWasOff = false;
};
