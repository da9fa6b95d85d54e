#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QString>

// Encodes data as a barcode symbol and renders it as filled outlines (bars,
// modules, dots and the human-readable text as glyph outlines) in the
// encoder's units, y growing downwards.
class BarcodeRenderer
{
public:
    struct Settings {
        int symbology = 58;
        int option1 = -1;
        int option2 = 0;
        int option3 = 0;
        bool showText = true;
    };

    // Input above this size is refused before it reaches the encoder.
    static constexpr int MaxDataBytes = 8192;

    // True with the symbol in `out`; false with the encoder's message (its
    // "Error nnn: " prefix dropped) in `error`. Warnings count as failures.
    static bool Render(const Settings& settings, const QByteArray& data, QPainterPath& out,
                       QString& error);
};
