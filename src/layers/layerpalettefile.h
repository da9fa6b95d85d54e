#pragma once

#include <QColor>
#include <QString>
#include <QVector>

// The user's layer palette: "palette.json" in the settings folder, a JSON
// array of 1 to 32 hexadecimal RGB strings; element i replaces the colour of
// layer slot i. The program reads it once at start-up and never writes it.
class LayerPaletteFile
{
public:
    // Files above this size are refused before they are read.
    static constexpr qint64 kMaxBytes = 64 * 1024;

    // The 32 slot colours: the defaults, with the elements of the file at
    // `path` laid over them. A missing file is no fault. A file that is too
    // large, unreadable, not JSON, not an array or of the wrong length
    // changes nothing and is named in a log line with the reason. Elements
    // that are not strings or do not parse as hexadecimal keep the default;
    // the alpha of a parsed colour is always opaque.
    static QVector<QColor> Read(const QString& path);

    // The 32 default colours.
    static QVector<QColor> Defaults();
};
