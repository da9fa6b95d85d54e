// Text on an arc (distorted or placed character by character) and text
// along another shape's outline.
#include "document/textshape.h"

#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "document/appendpainterpath.h"
#include "document/pathwalker.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "text/kxfontmetricsf.h"

namespace {

// The ink extent along a line whose characters are drawn one at a time,
// each glyph scaled by `scale` from the pen position its prefix's advance
// gives (squeezed by `squeeze`), in millimetres from the line's start; 0 and
// 0 when no character leaves ink.
void PlacedLineInk(const KXFontMetricsF& metrics, const QString& line, float letterSpacing, float scale,
                   float squeeze, float& left, float& right)
{
    // Tells the first glyph with ink from the initial zeros. Ink from 5 to 20 must give 5 as its
    // left edge, not 0.
    bool inked = false;
    left = right = 0.0f;
    for (int i = 0; i < line.size(); ++i) {
        const QRectF glyph = metrics.GetInkBounds(QString(line.at(i)), -1);
        // A character without ink, such as a space, still moves the pen through the prefix
        // advances of those after it.
        if (glyph.isNull())
            continue;
        // The advance of the prefix up to and including this character, less the character's own
        // width and spacing, is where its pen starts. A prefix of 110 with a width of 50 and a
        // spacing of 4 gives 56. Kerning is included this way. The squeeze moves the pen only,
        // since the glyphs themselves are drawn unsqueezed.
        const float pen
            = (metrics.GetAdvance(line, i + 1) - metrics.GetWidth(line.at(i)) - letterSpacing) * scale * squeeze;
        const float l = pen + float(glyph.left()) * scale;
        const float r = pen + float(glyph.right()) * scale;
        left = inked ? std::min(left, l) : l;
        right = inked ? std::max(right, r) : r;
        inked = true;
    }
}

bool DeviceMirror(bool y)
{
    const AppState* s = AppState::Current();
    return s && s->preferences && (y ? s->preferences.Values()->MirrorY : s->preferences.Values()->MirrorX);
}

Matrix2x3 Rotation(float angle)
{
    Matrix2x3 r;
    r.SetRotation(angle);
    return r;
}

Matrix2x3 ScaleMatrix(float sx, float sy) { return Matrix2x3(sx, 0.0f, 0.0f, sy, 0.0f, 0.0f); }

// Builds the bent outline sub-path by sub-path; points come in straight and
// are mapped onto the arc here.
struct ArcBender {
    PathShape& out;
    Point2 centre;
    float radius;  // the line's radius L
    // Vertex indices in `out` of the sub-path being built, -1 before the first one is opened.
    int first = -1;
    int current = -1;
    Point2 last;   // the current vertex before mapping

    float Angle(float x) const
    {
        // The same signed angle as MapPointToArc returns. Handles are turned by this one and
        // vertices placed by the other, so the sign rule must stay the same in both.
        const float theta = x / std::fabs(radius);
        return centre.y < 0.0f ? theta : -theta;
    }
    Point2 Map(const Point2& p) const
    {
        Point2 q;
        MapPointToArc(p, centre, radius, q);
        return q;
    }
    static Point2 Turn(float angle, const Point2& v) { return Rotation(angle).MapVector(v); }

    // Has to run before a new sub-path starts and once more after the last one, because nothing
    // else closes them.
    void Close() { CloseSubpathOnFirst(out, first, current); }
    void MoveTo(const Point2& p)
    {
        Close();
        first = current = out.AddVertex(PathVertex::Line(Map(p)));
        last = p;
    }
    void LineTo(const Point2& p1)
    {
        // A line with no open sub-path starts one at its end point, as there is no start to draw
        // from.
        if (current < 0) {
            MoveTo(p1);
            return;
        }
        const Point2 p0 = last;
        // Inner points at 5/12 and 7/12 of the segment: from x = 0 to x = 12 they lie at 5 and 7.
        const Point2 q1 = p0 * (7.0f / 12.0f) + p1 * (5.0f / 12.0f);
        const Point2 q2 = p0 * (5.0f / 12.0f) + p1 * (7.0f / 12.0f);
        const float phi0 = Angle(p0.x);
        const float phi1 = Angle(p1.x);
        // A straight segment becomes a curve whose handles are stretched by
        // how much the arc lengthens them at their height.
        float k0 = 1.0f;
        if (q1.x - p0.x > 0.000001f)
            k0 = std::fabs((phi0 - Angle(q1.x)) * std::fabs(q1.y - centre.y) / (q1.x - p0.x));
        float k1 = 1.0f;
        if (q2.x - p1.x > 0.000001f)
            k1 = std::fabs((phi1 - Angle(q2.x)) * std::fabs(q2.y - centre.y) / (q2.x - p1.x));
        CurveTo(p0 + (q1 - p0) * k0, p1 + (q2 - p1) * k1, p1);
    }
    // Handles are turned with the tangent at their vertex, not mapped.
    void CurveTo(const Point2& c1, const Point2& c2, const Point2& p3)
    {
        // A curve needs a start vertex, so without an open sub-path it is dropped.
        if (current < 0)
            return;
        const Point2 p0 = last;
        const Point2 m0 = Map(p0);
        // The outgoing handle belongs to the vertex added by the previous step and is known only
        // now. Turning the offset from the vertex keeps the handle's length.
        out.verts.Edit()[current].SetC0(m0 + Turn(Angle(p0.x), c1 - p0));
        const Point2 m3 = Map(p3);
        PathVertex v;
        v.SetPos(m3);
        v.SetC1(m3 + Turn(Angle(p3.x), c2 - p3));
        v.SetC0(Point2(1.0f, 0.0f));
        const int index = out.AddVertex(v);
        out.AddPrim(PathPrim::BezierType, current, index);
        current = index;
        // Kept unmapped, because the next segment is also worked out in straight coordinates
        // before mapping.
        last = p3;
    }
};

}  // namespace

// The angle comes from the line's own radius, the distance from the point's height. With the
// centre at (0, 50) and a line radius of 50, the point (25, 0) has the angle 0.5 and lands near
// (23.97, 6.12). A point at height 10 takes the same angle at distance 40, so glyph parts nearer
// the centre are drawn closer together. `lineRadius` must not be 0.
float MapPointToArc(const Point2& p, const Point2& centre, float lineRadius, Point2& out)
{
    const float theta = p.x / std::fabs(lineRadius);
    const float rho = std::fabs(p.y - centre.y);
    if (centre.y < 0.0f) {
        out = Point2(centre.x + rho * std::sin(theta), centre.y + rho * std::cos(theta));
        return theta;
    }
    out = Point2(centre.x + rho * std::sin(theta), centre.y - rho * std::cos(theta));
    return -theta;
}

void TextShape::BendPainterPath(const QPainterPath& path, float scaleX, float scaleY, const Matrix2x3& m,
                                float baselineY, const Point2& centre)
{
    // The radius differs from line to line: for a centre at 50, a baseline at 0 gives 50 and one
    // at -10 gives 60.
    ArcBender bender{*outline, centre, centre.y - baselineY, -1, -1, Point2()};
    auto map = [&](const QPainterPath::Element& e) {
        return m.Map(Point2(float(e.x) * scaleX, float(e.y) * scaleY));
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: bender.MoveTo(map(e)); break;
        case QPainterPath::LineToElement: bender.LineTo(map(e)); break;
        case QPainterPath::CurveToElement:
            // QPainterPath stores a cubic as one CurveTo element followed by two data elements. A
            // curve lacking either is skipped together with the data it has, so that stray data is
            // not read as the start of something else.
            if (i + 2 >= count || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement
                || path.elementAt(i + 2).type != QPainterPath::CurveToDataElement) {
                while (i + 1 < count && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement)
                    ++i;
                break;
            }
            bender.CurveTo(map(e), map(path.elementAt(i + 1)), map(path.elementAt(i + 2)));
            // Steps over the two data elements just used.
            i += 2;
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    bender.Close();
}

void TextShape::BendPathShape(const PathShape& line, float baselineY, const Point2& centre)
{
    ArcBender bender{*outline, centre, centre.y - baselineY, -1, -1, Point2()};
    int previousEnd = -1;
    for (int i = 0; i < line.prims.Size(); ++i) {
        const PathPrim& prim = line.prims[i];
        const PathVertex& a = line.verts[prim.p0];
        const PathVertex& b = line.verts[prim.p1];
        // A prim that does not start at the vertex where the previous one ended begins a new
        // sub-path.
        if (i == 0 || prim.p0 != previousEnd)
            bender.MoveTo(a.Pos());
        if (prim.IsBezier())
            bender.CurveTo(a.C0(), b.C1(), b.Pos());
        else
            bender.LineTo(b.Pos());
        previousEnd = prim.p1;
    }
    bender.Close();
}

void TextShape::PlaceOnArc(const QString& line, const Point2& centre, const Point2& origin, float lineSqueeze)
{
    const KXFontMetricsF metrics(layoutFont);
    const bool shx = layoutFont.IsSHX();
    const float c = GetFitFactor() * height / 100.0f;
    float width = 0.0f;
    if (!line.isEmpty()) {
        if (oldWidth || shx)
            width = metrics.GetAdvance(line, -1) * c;
        else
            width = metrics.GetTightWidth(line, -1) * c;
    }
    // A width of 80 against a limit of 60 gives 0.75. A line that fits by this measure keeps the
    // squeeze found by GetLineOrigin.
    const float q = (maxWidth > 0.0f && width > maxWidth) ? maxWidth / width : lineSqueeze;
    // The reverse of a straight line for left and right: a left-aligned
    // line's last ink ends at the bend axis, a centred line's ink is centred
    // on it, and a right-aligned line starts at its pen origin there.
    float inkLeft = 0.0f;
    float inkRight = width;
    if (!oldWidth && !shx)
        PlacedLineInk(metrics, line, letterSpacing, c, q, inkLeft, inkRight);
    float f = 0.0f;
    if (alignH == 0)
        f = -inkRight;
    else if (alignH == 1)
        f = -(inkLeft + inkRight) / 2.0f;
    // The height in the glyph that is set on the arc: the cap height for alignment 0, the
    // strike-out line for 1, the baseline otherwise. It enters both `rho` and the glyph's own
    // offset below, so the two must change together.
    float m = 0.0f;
    if (alignV == 0)
        m = -metrics.GetCapHeight() * c;
    else if (alignV == 1)
        m = -metrics.GetStrikeOutPos() * c;
    const bool mirrorX = DeviceMirror(false);
    const float a = mirrorX ? -1.0f : 1.0f;
    const float s = mirrorX ? 1.0f : -1.0f;
    const float t = DeviceMirror(true) ? -c : c;
    // Two radii are needed: `lineRadius` turns advances into angles along the baseline, while
    // `rho` is the distance at which the anchors lie.
    const float lineRadius = std::fabs(centre.y - origin.y);
    const float rho = std::fabs(origin.y - m - centre.y);
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        const float advance = metrics.GetAdvance(line, i + 1);
        const float w = (metrics.GetWidth(ch) + letterSpacing) * c * q;
        // The angle of the character's middle. An advance of 30 up to its end, a width of 10 and a
        // shift of -50 on a radius of 100 give (30 - 5 - 50) / 100 = -0.25.
        float theta = (advance * c * q - w / 2.0f + f) * a / lineRadius;
        Point2 anchor;
        if (centre.y < 0.0f) {
            anchor = Point2(centre.x + rho * std::sin(theta), centre.y + rho * std::cos(theta));
        } else {
            anchor = Point2(centre.x + rho * std::sin(theta), centre.y - rho * std::cos(theta));
            // The sign changes only after the anchor is computed, since the anchor needs the plain
            // angle and the glyph's turn the tangent's.
            theta = -theta;
        }
        // The glyph is first centred on its own advance, so that it turns about its middle; turned
        // about its pen origin it would lean away from the arc.
        const Matrix2x3 placed = Matrix2x3::FromTranslation(Point2(-w / 2.0f, -m))
                                     .Multiply(Rotation(theta * s))
                                     .Multiply(ScaleMatrix(a, -1.0f))
                                     .Multiply(Matrix2x3::FromTranslation(anchor));
        if (shx) {
            const QPainterPath glyph = layoutFont.SHX.LayOutString(QString(ch));
            AppendPainterPath(*outline, glyph, c, -t, placed);
        } else {
            QPainterPath glyph;
            glyph.addText(0.0, 0.0, layoutFont.Font, QString(ch));
            AppendPainterPath(*outline, glyph, c, t, placed);
        }
    }
}

void TextShape::LayOutAlongPath()
{
    // Without a path to follow, the outline stays empty and no caret lines are recorded.
    PathShape* path = followPath ? followPath->GetPath() : nullptr;
    if (!path)
        return;
    const float s = GetFitFactor() * height / 100.0f;
    const bool mirrorX = DeviceMirror(false);
    const bool mirrorY = DeviceMirror(true);
    float dx = mirrorX ? -1.0f : 1.0f;
    float dy = mirrorY ? -1.0f : 1.0f;
    const float e = mirrorY ? 1.0f : -1.0f;
    const float mx = mirrorX ? -1.0f : 1.0f;
    float my = mirrorY ? 1.0f : -1.0f;
    float extraAngle = 0.0f;
    // With just one axis mirrored, half a turn is added and three signs change with it. For X
    // alone, `my` goes from -1 to 1, `dx` from -1 to 1 and `dy` from 1 to -1, while `mx` stays -1.
    // These belong together and must be changed as a set.
    if (mirrorX != mirrorY) {
        my = -my;
        extraAngle = 3.1415927f;
        dx = -dx;
        dy = -dy;
    }
    // Fractional metrics, as on the arc: whole-pixel advances drift from the
    // kerned run by a millimetre over a word.
    const KXFontMetricsF metrics(layoutFont);
    const bool shx = layoutFont.IsSHX();
    QString shown = GetDisplayText();
    // Reversed before any measuring, so that the width, the prefix advances and the placing all
    // see the same order.
    if (rightToLeft)
        std::reverse(shown.begin(), shown.end());
    float width = 0.0f;
    if (!shown.isEmpty()) {
        if (oldWidth || shx)
            width = metrics.GetAdvance(shown, -1) * s;
        else
            width = metrics.GetTightWidth(shown, -1) * s;
    }
    const float q = (maxWidth > 0.0f && width > maxWidth) ? maxWidth / width : 1.0f;
    const float length = float(path->GetLength(nullptr));
    // Right-aligned text's last ink meets the path's end and centred text's
    // ink is centred on the path; left-aligned text starts at its pen origin.
    float inkLeft = 0.0f;
    float inkRight = width;
    if (!oldWidth && !shx)
        PlacedLineInk(metrics, shown, letterSpacing, s, q, inkLeft, inkRight);
    // On a path 200 long, ink ending at 150 is moved by 50 for right alignment. Ink from 2 to 152
    // is centred by (200 - 2 - 152) / 2 = 23, which leaves 25 free at both ends.
    float o = 0.0f;
    if (alignH == 2)
        o = length - inkRight;
    else if (alignH == 1)
        o = (length - inkLeft - inkRight) / 2.0f;
    float u = 0.0f;
    if (alignV == 0)
        u = -float(metrics.GetCapHeight()) * s;
    else if (alignV == 1)
        u = -float(metrics.GetStrikeOutPos()) * s;

    PathWalker walker(followPath);
    const Point2 own(transform.dx, transform.dy);
    // Mirrors first, then turns to the path's direction, then moves to the point on the path.
    // Carets and glyphs both start from this matrix, so they stay aligned.
    auto baseMatrix = [&](const Point2& at, const Point2& tangent) {
        const float angle = std::atan2(tangent.y, tangent.x) + extraAngle;
        return Rotation(angle).Multiply(ScaleMatrix(mx, my)).Multiply(Matrix2x3::FromTranslation(at));
    };
    auto addCaret = [&](const Matrix2x3& b0) {
        caretLines.append(CaretLine{b0.Map(Point2(0.0f, u * my)), b0.Map(Point2(0.0f, (u + height) * my))});
    };
    // An empty text still needs a place for the caret. Its width is 0, so the caret stands at the
    // start, middle or end of the path according to the alignment.
    if (shown.isEmpty()) {
        walker.wrap = false;
        walker.AdvanceOnCurves(o);
        Point2 at, tangent;
        walker.GetPointAndTangent(at, tangent);
        addCaret(baseMatrix(at, tangent));
        return;
    }
    float previous = 0.0f;
    for (int i = 0; i < shown.size(); ++i) {
        const QChar ch = shown.at(i);
        const float advance = metrics.GetAdvance(shown, i + 1) * s * q + o;
        const float half = (metrics.GetWidth(ch) + letterSpacing) * s * q * 0.5f;
        walker.wrap = true;
        // The step leads from the end of the previous character to the middle of this one. With
        // two characters 10 wide and an offset of 50, the first step is 60 - 5 - 0 = 55 and the
        // second 70 - 5 - 60 = 5. If the path cannot supply it, this character and the rest are
        // left out.
        if (!walker.AdvanceOnCurves(advance - half - previous))
            break;
        Point2 at, tangent;
        walker.GetPointAndTangent(at, tangent);
        walker.wrap = false;
        // The character whose end passes the path's end is the last one.
        const bool last = !walker.AdvanceOnCurves(half);
        // Holds the distance at the end of this character, offset included, which is where the
        // half step above has left the walker.
        previous = advance;
        const Matrix2x3 b0 = baseMatrix(at, tangent);
        addCaret(b0);
        Matrix2x3 placed = b0;
        // The outline's transform adds the text's own offset later, so it is taken off here. The
        // caret lines are in document coordinates and keep the full position.
        placed.SetTranslation(at - own);
        // Applied before the turn, this shifts the glyph back by half its advance so that its
        // middle sits on the point reached.
        placed = Matrix2x3::FromTranslation(Point2(half * e, u * my)).Multiply(placed);
        if (shx) {
            const QPainterPath glyph = layoutFont.SHX.LayOutString(QString(ch));
            AppendPainterPath(*outline, glyph, dx * s, -dy * s, placed);
        } else {
            QPainterPath glyph;
            glyph.addText(0.0, 0.0, layoutFont.Font, QString(ch));
            AppendPainterPath(*outline, glyph, dx * s, dy * s, placed);
        }
        // Checked after drawing, so the character that runs over the end is still placed.
        if (last)
            break;
    }
}
