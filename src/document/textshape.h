#pragma once

#include <QString>
#include <QVector>

#include "document/pathshape.h"
#include "text/kxfont.h"

// A text laid out in a font into a cached outline path. The outline is in
// the text's local millimetres; a text that follows a path is placed by it
// and its backup outline (kept for a font that is not installed) moves with
// the text.
class TextShape : public Shape {
public:
    TextShape();

    int GetType() const override { return ShapeType::Text; }
    // The outline, laid out first when stale.
    PathShape* GetPath() override;
    bool IsClosed() override { return true; }
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    void SetTransform(const Matrix2x3& m) override;
    void Translate(const Point2& v) override;
    // Single-line fonts draw strokes, not areas.
    bool IsFillable() override { return !font.IsSHX(); }
    void NotifyParents() override;
    void FindNearestPoint(const Point2& point, float tolerance, std::vector<SnapCandidate>& out,
                          qint32 options) override;
    // Editable properties (see Shape); this class adds its own from index 3.
    int GetPropertyCount() const override;
    bool GetPropertyInfo(int index, ShapePropertyInfo& info) const override;
    bool GetFloatProperty(int index, float& value) const override;
    bool GetIntProperty(int index, qint32& value) const override;
    bool SetFloatProperty(int index, float value) override;
    bool SetIntProperty(int index, qint32 value) override;

    // Stores the text with tabs as spaces and counts its lines; the outline
    // is stale afterwards. Callers that record an edit mark the change.
    void SetText(const QString& newText);
    // The most characters a text holds: far above any design (some ten
    // pages of prose), and a bound on what laying out, drawing and saving
    // one text costs. Longer texts from a file or typed are cut, with a message.
    static constexpr int MaxLength = 20000;
    // Copies everything but the glyph rectangles; outlines are cloned.
    void CopyFrom(const TextShape& other);
    Rect2 GetGlyphRect(int index) const;
    // Lays the text out into the outline (or clones the backup outline while
    // the font is missing).
    void BuildOutline();
    // The baseline origin of line `lineIndex` in local millimetres and its
    // horizontal squeeze; `count` characters of the line (-1: all) measure it.
    Point2 GetLineOrigin(const QString& line, int lineIndex, int count, float& squeeze);
    // The text as laid out: variable text evaluated, upper-cased when forced.
    QString GetDisplayText() const;

    bool FollowsPath() const { return followPath != nullptr; }

    // ---- caret services (textshape_caret.cpp) --------------------------------
    // Positions are in the text's local millimetres; a caret index counts
    // the characters of `text`, line feeds included.
    // The index before or after the character whose glyph rectangle holds
    // the point (by the side of its middle), else the end of the nearest
    // line; -1 for a text without lines.
    int CharIndexAt(const Point2& local);
    // The caret on the line above (direction -1) or below (+1) at the same
    // column (at most the line's end); the caret itself when there is none.
    int IndexOneLineAway(int caret, int direction) const;
    // The advance of one character in millimetres at the text's height.
    float GetCharAdvance(int index) const;
    // The uniform scale that makes the widest line fit the maximum width
    // when squeezing is off (1 otherwise, or when every line fits); cached
    // until the text changes.
    float GetFitFactor();
    // For a text placed glyph by glyph: the glyph's baseline point and top
    // point. False while there is no such placement (the layout on a path
    // comes with the text layout).
    bool GetGlyphPlacement(int index, Point2& baseline, Point2& top) const;
    // A point of the straight layout mapped onto the arc of a bent text
    // (radius (bendY^2 + bendX^2) / (2 bendY)); the point itself otherwise.
    Point2 BendPoint(const Point2& p) const;
    // The caret as a segment from its baseline point to the height of the
    // font's ascent, in local millimetres.
    void GetCaretSegment(int caret, Point2& bottom, Point2& top);

    KXFont font;
    float height = 0.0f;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    qint32 alignH = 0;
    qint32 alignV = 0;
    qint32 variableMode = 0;
    bool italic = false;
    bool bold = false;
    bool weld = true;
    bool bendDistort = false;
    bool rightToLeft = false;
    bool oldWidth = false;
    bool forceCase = false;
    float maxWidth = 0.0f;
    bool squeeze = true;
    bool ignoreEmptyVars = false;
    bool bend = false;
    bool bendActive = false;       // the last layout found a usable bend radius
    bool bendHandleShown = false;  // the canvas may show the bend handle
    float bendX = 100.0f;
    float bendY = 0.0f;
    qint32 variableOffset = 0;
    bool positionStale = true;
    Shape* followPath = nullptr;               // the path the text follows; not owned
    bool fontMissing = false;
    std::unique_ptr<PathShape> backupOutline;  // outline kept for a missing font
    QString fileFont;
    qint32 fileFontFlags = 0;
    QString text;
    qint32 lineCount = 1;
    float fitFactor = 1.0f;
    bool fitDirty = true;
    QVector<Rect2> glyphRects;

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline;        // laid-out text in local coordinates
    KXFont layoutFont;                         // `font` prepared by the last layout step

private:
    // The font as every layout uses it: pixel size 100, the text's letter
    // spacing, weight and style (a system font's QFont looked up by name
    // when it does not carry it).
    KXFont PreparedFont() const;
    // The same into `layoutFont`, which the layout works with; `font`
    // itself stays as set, so a saved text keeps its font text from one
    // save to the next.
    void PrepareFont() { layoutFont = PreparedFont(); }
    // Welds overlapping glyphs when allowed and the result keeps at least
    // three quarters of the outline's width and height.
    void WeldOutline();
    // The marking after a stored layout property (max width, squeeze, empty
    // variables): relaid like a moved text, outline rebuilt.
    void NotifyLayoutPropertyChanged();
};
