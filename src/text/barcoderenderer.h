#pragma once

#include <QByteArray>
#include <QString>

// The zint encoder behind one call: encodes data as a barcode symbol and
// writes its vector form as SVG text (bars as one path, the human-readable
// line as text elements), in the encoder's units, y growing downwards.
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

    // The SVG text of the symbol. Empty when the encoder refuses the data or
    // the settings, with its message in `message`; a warning keeps the
    // symbol and leaves its message in `message`. Messages lose the
    // encoder's "Error nnn: " or "Warning nnn: " prefix. `message` is left
    // alone when the encoder has nothing to say.
    static QByteArray WriteSvg(const Settings& settings, const QByteArray& data, QString& message);

    // True when the encoder refuses the data with these settings because it
    // is too long for any symbol of the type.
    static bool RefusesAsTooLong(const Settings& settings, const QByteArray& data);

    // The encoder's message without its prefix: everything up to and
    // including the character after the first colon goes; a message without
    // a colon loses its first character.
    static QString StripPrefix(const QByteArray& text);

    // The option_1 the encoder is handed for a stored first option. "PDF417"
    // stores 0 for "Auto", which the encoder knows as -1; "QR Micro
    // Rectangular" takes only the levels 2 and 4, so an older 1 or 3 is read
    // as the next level up.
    static int EncoderOption1(int symbology, int option1);
};
