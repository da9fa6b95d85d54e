#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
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
    // Shape elements the reader is inside now (a top-level shape is 1).
    int depth = 0;
    // Pixels of the distinct images decoded so far, against the file's budget.
    qint64 pixels = 0;
    // Each image's bytes are decoded once per read, however many bitmaps
    // carry them: the image prepared for the first one, by those bytes.
    QHash<QByteArray, QImage> decodedImages;
    // Why the file is refused as a whole; empty while it is readable. Set
    // together with an error of the XML reader, which ends every loop.
    QString refusal;
    // The document's load messages when the read began: a refused read
    // leaves only its one message beside them.
    QStringList messagesBefore;
};
