#pragma once

#include <QByteArray>
#include <QMap>
#include <QPainterPath>
#include <QString>
#include <QVector>

#include "foundation/point2.h"

// One glyph definition of an SHX file: its character code, the shape byte
// codes (name split off) and their count. A refused glyph would make more
// strokes through nested subshapes than a glyph may; it draws nothing.
struct SHXGlyph
{
    qint32 code = 0;
    qint32 length = 0;
    QString name;
    QByteArray bytes;
    bool refused = false;
};

// A single-line (SHX) font: the parsed file and, in the same record, the
// working state of the glyph interpreter. Every layout resets and then
// changes the state fields, so measuring works on copies.
//
// Outlines come out as QPainterPath in laid-out units (glyph units times
// `scale`, Y upward); the text layout turns them into path shapes.
class SHXFont
{
public:
    // A glyph calling subshapes deeper than this draws what it drew so far;
    // a damaged font could otherwise call itself without end.
    static constexpr int MaxSubshapeDepth = 16;
    // Pushes beyond this many saved positions are ignored.
    static constexpr int MaxPositionStack = 1024;
    // The most strokes (commands, each pair or triple of codes 9 and 13
    // counted, and those of every subshape called) one glyph may make. Calls
    // nest 16 deep, so a font of a few hundred bytes could otherwise ask for
    // billions; no glyph that calls no subshape reaches it (a definition has
    // at most 65,535 bytes).
    static constexpr int MaxGlyphStrokes = 65536;

    SHXFont() = default;

    // Reads a compiled shape file, big font or Unicode font from its bytes.
    // False (font left without a usable glyph table) for anything else or
    // for a file that ends early; truncated definitions are logged.
    bool Parse(const QByteArray& contents);
    // Reads and parses the whole file; a file that cannot be opened reads
    // as empty and is refused.
    bool LoadFile(const QString& path);
    // Splits a definition into its zero-ended name and its byte codes; false
    // (glyph unchanged) when there is no zero byte.
    static bool SplitGlyphName(SHXGlyph& glyph);
    // Measures "X" and "Xj": ascent, descent and "X" width (all 0 when "X"
    // has no height).
    void MeasureMetrics();
    // Marks every glyph that would make more than `maxGlyphStrokes` strokes
    // as refused, by counting its byte codes and those of the subshapes it
    // calls (without drawing); answers how many it marked. The readers call
    // it before measuring; the font registry names refused glyphs in the log.
    int RefuseCostlyGlyphs();

    void SetItalic(bool on) { italic = on; }
    void SetLetterSpacing(float value) { letterSpacing = value; }
    // Above 0: the size, and the scale that makes the "X" that tall (1 while
    // the font has no ascent). 0 or less changes nothing.
    void SetHeight(int size);

    // Interprets one glyph into the path at the current pen position.
    void DrawGlyph(int index, QPainterPath& out);
    // The whole text as one outline in laid-out units (scaled, slanted when
    // italic); characters without a glyph take no space.
    QPainterPath LayOutString(const QString& text);
    // Advance of the text in laid-out units, letter spacing included. The
    // pen position is restored afterwards.
    float StringWidth(const QString& text);
    // Advance of one character in laid-out units, without letter spacing.
    float CharWidth(QChar character);

    bool IsEmpty() const { return glyphs.isEmpty(); }

    // Geometry helpers of the interpreter, in the path's own units.
    static void AddLine(QPainterPath& out, const Point2& from, const Point2& to);
    static void AddBulgeArc(QPainterPath& out, const Point2& from, const Point2& to, float sagitta);
    static void AddArc(QPainterPath& out, const Point2& from, const Point2& to, const Point2& centre,
                       float radius, float startAngle, float endAngle, bool clockwise);

    QString name;
    QString spareText;
    QVector<SHXGlyph> glyphs;
    QMap<quint16, qint32> codeToGlyph;
    // A Unicode font's subshape numbers (code 7) take two bytes.
    bool unicode = false;
    // The stroke bound of RefuseCostlyGlyphs and of every glyph drawn (a
    // fuzz target lowers it to stay quick).
    int maxGlyphStrokes = MaxGlyphStrokes;

    float vectorScale = 1.0f;
    QVector<Point2> positionStack;
    float penX = 0.0f;
    float penY = 0.0f;
    bool penDown = true;
    bool drawEnabled = true;
    // Strokes the glyph being drawn may still make; below 0 once a glyph
    // ran out (it then draws nothing).
    int strokesLeft = MaxGlyphStrokes;

    float ascent = 0.0f;
    float descent = 0.0f;
    float xWidth = 0.0f;
    float letterSpacing = 0.0f;
    qint32 pixelSize = 100;
    float scale = 1.0f;
    bool italic = false;

private:
    // One glyph at a subshape depth; false when its numbers stopped being
    // finite (its output is then dropped by the caller at depth 0).
    bool Interpret(int index, QPainterPath& out, int depth);
    void ResetState();
    float AdvanceOf(const QString& text, bool withSpacing);

    bool ParseShapes(const QByteArray& data);
    bool ParseBigFont(const QByteArray& data);
    bool ParseUnicode(const QByteArray& data);
};
