#pragma once

#include <QString>
#include <QVector>

#include "document/pathshape.h"
#include "text/kxfont.h"

class QPainterPath;

// The point (x, y) of a straight line mapped onto the arc around `centre`
// whose radius at the line is |lineRadius|: x becomes the angle x / |L|.
// Returns the tangent angle there.
float MapPointToArc(const Point2& p, const Point2& centre, float lineRadius, Point2& out);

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
    // A text longer than MaxLength is cut there (never inside a character
    // of two code units); false then, and the caller tells the user.
    bool SetText(const QString& newText);
    // The most characters a text holds: far above any design (some ten
    // pages of prose), and a bound on what laying out, drawing and saving
    // one text costs. Every way in goes through SetText, so what is saved
    // is what a project reads back.
    static constexpr int MaxLength = 20000;
    // `s` cut to at most MaxLength code units, never between the two
    // halves of a surrogate pair.
    static QString Limited(const QString& s);
    // Copies everything but the glyph rectangles; outlines are cloned.
    void CopyFrom(const TextShape& other);
    Rect2 GetGlyphRect(int index) const;
    // Lays the text out into the outline (or clones the backup outline while
    // the font is missing).
    void BuildOutline();
    // The baseline origin of line `lineIndex` in local millimetres and its
    // horizontal squeeze; `count` characters of the line (-1: all) measure it.
    // `ink`, when given, is the line's outline as laid out in the layout
    // font (for a line measured whole): its bounds are the ink measured.
    Point2 GetLineOrigin(const QString& line, int lineIndex, int count, float& squeeze,
                         const QPainterPath* ink = nullptr);
    // The text as laid out: variable text evaluated, upper-cased when forced.
    QString GetDisplayText() const;

    bool FollowsPath() const { return followPath != nullptr; }

    // ---- text on an arc and along a path (textshape_bend.cpp) ----------------
    // The bend centre is (0, R) for the bend radius R; a line's radius is the
    // centre's y less the line's baseline y.
    // Bends a system-font line onto the arc: every point (x * scaleX,
    // y * scaleY) mapped by m, then onto the arc, straight segments turned
    // into curves that follow it.
    void BendPainterPath(const QPainterPath& path, float scaleX, float scaleY, const Matrix2x3& m,
                         float baselineY, const Point2& centre);
    // The same for a line already laid out as a path (SHX fonts).
    void BendPathShape(const PathShape& line, float baselineY, const Point2& centre);
    // Places the characters of one line undistorted on the arc, each turned
    // to it.
    void PlaceOnArc(const QString& line, const Point2& centre, const Point2& origin, float lineSqueeze);
    // Places the whole text undistorted along the outline of the path it
    // follows, and records one caret segment per character.
    void LayOutAlongPath();

    // ---- caret services (textshape_caret.cpp) --------------------------------
    // A caret index counts the characters of `text`, line feeds included;
    // all work on the last layout.
    // The middle of the caret before character `index` (kept within the
    // text), half a line pitch above the baseline; in local millimetres or,
    // with `toDocument`, mapped by the shape's matrix.
    Point2 GetCaretPosition(int index, bool toDocument);
    // The caret index nearest to a point in document coordinates; 0 off
    // every line.
    int HitTestCharIndex(const Point2& point);
    // The index reached by moving the caret `delta` lines (negative: up).
    int GetCaretIndexOnLine(int index, int delta);
    // The advance of one character of `str` in millimetres at the text's
    // height, letter spacing included; 0 past the end.
    float GetCharAdvance(const QString& str, int index);
    // The inverse of the shape's own transform, cached until it changes.
    Matrix2x3 GetInverseMatrix();
    // The uniform scale that makes the widest line fit the maximum width
    // when squeezing is off (1 otherwise, or when every line fits); cached
    // until the text changes.
    float GetFitFactor();
    // The caret as a segment from its baseline point to the height of the
    // font's ascent, in local millimetres: on the arc of a bent text, and
    // on its caret line for a text along a path.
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
    // Text along a path: one segment per placed character, from its foot to
    // the text's height, in document coordinates (one at the start for an
    // empty text).
    struct CaretLine {
        Point2 a;
        Point2 b;
    };
    QVector<CaretLine> caretLines;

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
