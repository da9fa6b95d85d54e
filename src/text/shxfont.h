#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

// A single-line (SHX) font as held inside a font value: its identity, its
// glyph programs and the size it is drawn at. Loading the font files fills
// the tables; until then a record is empty and lays out nothing.
class SHXFont
{
public:
    static constexpr int FlagUnicode = 0x01;

    SHXFont() = default;

    // Ignored below 1; otherwise the drawing height, with the scale that
    // maps the font's native height onto it (1 when the native height is
    // unknown).
    void SetHeight(int newHeight);

    bool IsEmpty() const { return glyphs.isEmpty(); }

    QString name;
    QString filePath;
    QHash<int, QByteArray> glyphs;   // shape programs by shape number
    QHash<int, int> codeMap;         // character code to shape number
    QVector<float> widths;           // advance per shape, when known
    int nativeHeight = 0;
    int above = 0;
    int below = 0;
    int modes = 0;
    int flags = FlagUnicode;
    int height = 100;
    double scale = 1.0;
};
