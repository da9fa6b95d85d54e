#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Readers of what a network camera sends: its "/config" document and its
// pictures. Both take bytes from the network and bound what they accept.
class NetworkCameraReplies
{
public:
    // The largest stream size the configuration offers: each "Stream" entry's
    // "resolution"/"value" is "W" "x" "H" then "@" and more; only the text
    // before the first "@" counts and it must split into exactly two parts at
    // "x". A later entry wins only with a strictly larger area. 0 x 0 when no
    // entry qualifies or the document is not a JSON object. `values` receives
    // every value string read (for the log).
    static QSize ParseConfig(const QByteArray& body, QStringList* values = nullptr);

    // Decodes a picture after reading its size from the header: a picture of
    // more than `maxPixels` pixels, or one that does not decode, gives a null
    // image and the reason.
    static QImage DecodePicture(const QByteArray& body, qint64 maxPixels, QString* error);
};
