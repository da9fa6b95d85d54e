/*
 * Runs the byte codes of SHX glyphs like a pen plotter and collects the strokes in a QPainterPath.
 * LayOutString resets the state and walks the text; DrawGlyph sets the stroke budget and calls
 * Interpret, which calls itself for subshapes. Pen, vector scale, position stack and budget are
 * members shared by all these calls, so what a subshape leaves behind affects what follows.
 * AdvanceOf runs the same glyph code to learn how far the pen travels.
 */
#include "text/shxfont.h"

#include <QFile>
#include <QTransform>

#include <cmath>

#include "foundation/curvemath.h"

namespace {

// The sixteen vector directions on the unit square.
constexpr float kDirX[16] = {1.0f, 1.0f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.0f,
                             -1.0f, -1.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.0f};
constexpr float kDirY[16] = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f,
                             0.0f, -0.5f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -0.5f};

bool Finite(const Point2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Whether the path's last element is an end point exactly at p, so that a
// stroke from p goes on from it.
bool EndsAt(const QPainterPath& out, const Point2& p)
{
    const int n = out.elementCount();
    if (n == 0)
        return false;
    const QPainterPath::Element& e = out.elementAt(n - 1);
    // Exact comparison works because the path holds the pen's own float values widened to double.
    return float(e.x) == p.x && float(e.y) == p.y;
}

// The interpreter's reading position over one glyph's bytes.
struct Reader {
    const QByteArray& bytes;
    int pos = 0;

    int Left() const { return bytes.size() - pos; }
    // Neither U8 nor S8 checks for the end; callers test Left() first.
    int U8() { return quint8(bytes.at(pos++)); }
    int S8() { return qint8(bytes.at(pos++)); }
};

} // namespace

void SHXFont::SetHeight(int size)
{
    if (size <= 0)
        return;
    pixelSize = size;
    scale = ascent > 0.0f ? float(size) / ascent : 1.0f;
}

bool SHXFont::LoadFile(const QString& path)
{
    QFile file(path);
    QByteArray contents;
    if (file.open(QIODevice::ReadOnly))
        contents = file.readAll();
    return Parse(contents);
}

void SHXFont::AddLine(QPainterPath& out, const Point2& from, const Point2& to)
{
    if (from.x == to.x && from.y == to.y)
        return;
    if (!EndsAt(out, from))
        out.moveTo(from.x, from.y);
    out.lineTo(to.x, to.y);
}

void SHXFont::AddBulgeArc(QPainterPath& out, const Point2& from, const Point2& to, float sagitta)
{
    // A sagitta of 0 would divide by zero in the radius below.
    if (sagitta == 0.0f) {
        AddLine(out, from, to);
        return;
    }
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float c = std::sqrt(dx * dx + dy * dy) / 2.0f;
    if (c == 0.0f)
        return;
    const Point2 m((from.x + to.x) / 2.0f, (from.y + to.y) / 2.0f);
    const Point2 u((from.x - m.x) / c, (from.y - m.y) / c);
    const float a = std::fabs(sagitta);
    // Half chord 4 and sagitta 2 give (4 + 16) / 4 = 5, so the centre lies 3 from the chord's
    // midpoint. From (0, 0) to (8, 0) that is (4, 3), and the counterclockwise arc passes through
    // (4, -2).
    const float r = (a * a + c * c) / (2.0f * a);
    // Beyond a half circle r - a turns negative, which puts the centre on the other side and
    // yields the larger arc.
    const Point2 centre = sagitta > 0.0f ? Point2(m.x + u.y * (r - a), m.y - u.x * (r - a))
                                         : Point2(m.x - u.y * (r - a), m.y + u.x * (r - a));
    const float start = std::atan2(from.y - centre.y, from.x - centre.x);
    const float end = std::atan2(to.y - centre.y, to.x - centre.x);
    AddArc(out, from, to, centre, r, start, end, sagitta < 0.0f);
}

void SHXFont::AddArc(QPainterPath& out, const Point2& from, const Point2& to, const Point2& centre, float radius,
                     float startAngle, float endAngle, bool clockwise)
{
    if (from.x == to.x && from.y == to.y)
        return;
    // Angles from atan2 jump at half a turn, so a sweep whose sign disagrees with the direction is
    // shifted by a full turn: counterclockwise from 143 to -143 degrees is -286, corrected to 74.
    float sweep = endAngle - startAngle;
    if (clockwise && sweep >= 0.0f)
        sweep -= 6.2831855f;
    else if (!clockwise && sweep <= 0.0f)
        sweep += 6.2831855f;
    QVector<Point2> pieces;
    ArcToBeziers(centre, radius, startAngle, startAngle + sweep, pieces);
    if (pieces.size() < 4) {
        AddLine(out, from, to);
        return;
    }
    // The exact end points replace the computed ones so that EndsAt matches and the next stroke
    // joins on.
    pieces.first() = from;
    pieces.last() = to;
    for (int i = 0; i + 3 < pieces.size(); i += 4) {
        if (!EndsAt(out, pieces[i]))
            out.moveTo(pieces[i].x, pieces[i].y);
        out.cubicTo(pieces[i + 1].x, pieces[i + 1].y, pieces[i + 2].x, pieces[i + 2].y, pieces[i + 3].x,
                    pieces[i + 3].y);
    }
}

void SHXFont::DrawGlyph(int index, QPainterPath& out)
{
    if (index >= 0 && index < glyphs.size() && glyphs.at(index).refused) {
        penDown = true;
        return;
    }
    const Point2 pen(penX, penY);
    const float savedScale = vectorScale;
    // Set once per top-level glyph; its subshapes spend from the same budget.
    strokesLeft = maxGlyphStrokes;
    // Strokes gather in a path of their own, so a failed glyph leaves none in the output.
    QPainterPath glyph;
    if (Interpret(index, glyph, 0)) {
        out.addPath(glyph);
        return;
    }
    // Numbers that ran off to infinity, or more strokes than a glyph may
    // make: the glyph draws nothing and the string goes on from where it
    // began.
    penX = pen.x;
    penY = pen.y;
    vectorScale = savedScale;
}

bool SHXFont::Interpret(int index, QPainterPath& out, int depth)
{
    // A subshape also starts with the pen down, and its caller goes on with whatever pen state it
    // left. An index outside the table draws nothing and counts as success.
    penDown = true;
    if (index < 0 || index >= glyphs.size())
        return true;
    // A copy keeps the bytes alive while a subshape is drawn.
    const QByteArray bytes = glyphs.at(index).bytes;
    Reader r{bytes};
    bool skip = false;
    bool finite = true;

    auto moveBy = [&](float dx, float dy, bool draw) {
        const Point2 from(penX, penY);
        const Point2 to(penX + dx * vectorScale, penY + dy * vectorScale);
        if (!Finite(to)) {
            finite = false;
            return;
        }
        if (draw && drawEnabled && penDown)
            AddLine(out, from, to);
        penX = to.x;
        penY = to.y;
    };
    auto arcTo = [&](const Point2& centre, float radius, float a0, float a1, bool clockwise) {
        const Point2 from(penX, penY);
        const Point2 to(centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1));
        if (!Finite(to) || !Finite(centre) || !std::isfinite(radius)) {
            finite = false;
            return;
        }
        if (drawEnabled && penDown)
            AddArc(out, from, to, centre, radius, a0, a1, clockwise);
        penX = to.x;
        penY = to.y;
    };
    auto bulgeBy = [&](int dx, int dy, int bulge) {
        const Point2 d(float(dx) * vectorScale, float(dy) * vectorScale);
        const Point2 from(penX, penY);
        const Point2 to(penX + d.x, penY + d.y);
        if (!Finite(to)) {
            finite = false;
            return;
        }
        // A bulge of 127 makes a half circle: a chord of 10 gives a sagitta of 5, half the chord.
        const float h = std::sqrt(d.x * d.x + d.y * d.y) * 0.5f * float(bulge) / 127.0f;
        if (drawEnabled && penDown)
            AddBulgeArc(out, from, to, h);
        penX = to.x;
        penY = to.y;
    };

    // Every command, and every pair or triple of codes 9 and 13, is a stroke
    // of the glyph's budget (RefuseCostlyGlyphs counts alike).
    auto spend = [&] {
        if (--strokesLeft < 0)
            finite = false;
        // Returning finite, not just the budget test, also ends the loops after a number that ran
        // off.
        return finite;
    };

    // The bytes are tested first, so a glyph that uses up its budget exactly still succeeds.
    while (r.Left() > 0 && spend()) {
        const int code = r.U8();
        // Code 14 reaches only the next command. That command still reads its operands, or they
        // would be taken for commands.
        const bool skipping = skip;
        skip = false;
        switch (code) {
        case 0:
            // Code 0 does not stop the loop; running out of bytes does.
            break;
        case 1:
            if (!skipping)
                penDown = true;
            break;
        case 2:
            if (!skipping)
                penDown = false;
            break;
        case 3:
        case 4: {
            if (r.Left() < 1)
                break;
            const int n = r.U8();
            if (skipping)
                break;
            // The factor is cumulative and outlasts the glyph until ResetState. From scale 1, code
            // 3 with operand 2 makes a step of 4 move 2.
            if (code == 4)
                vectorScale *= float(n);
            else if (n != 0) // a divisor of 0 only comes from a damaged file
                vectorScale /= float(n);
            if (!std::isfinite(vectorScale))
                finite = false;
            break;
        }
        case 5:
            if (!skipping && positionStack.size() < MaxPositionStack)
                positionStack.append(Point2(penX, penY));
            break;
        case 6:
            if (!skipping && !positionStack.isEmpty()) {
                const Point2 p = positionStack.takeLast();
                penX = p.x;
                penY = p.y;
            }
            break;
        case 7: {
            const int width = unicode ? 2 : 1;
            if (r.Left() < width) {
                r.pos = bytes.size();
                break;
            }
            int sub = r.U8();
            // The high byte comes first: 1 and 65 give 321.
            if (unicode)
                sub = (sub << 8) | r.U8();
            // A call made at depth 16 is passed over once its operand is read, which stops shapes
            // that call themselves.
            if (skipping || depth + 1 > MaxSubshapeDepth)
                break;
            const auto it = codeToGlyph.constFind(quint16(sub));
            if (it == codeToGlyph.constEnd())
                break;
            // The subshape starts at the current pen and scale, and its changes to both stay for
            // the caller.
            if (!Interpret(it.value(), out, depth + 1))
                finite = false;
            break;
        }
        case 8: {
            int dx = 0, dy = 0;
            if (r.Left() >= 2) {
                dx = r.S8();
                dy = r.S8();
            } else {
                r.pos = bytes.size();
            }
            if (!skipping)
                moveBy(float(dx), float(dy), true);
            break;
        }
        case 9:
            while (r.Left() >= 2 && spend()) {
                const int dx = r.S8();
                const int dy = r.S8();
                // A zero pair ends the list; a skipped list is still read up to it.
                if (dx == 0 && dy == 0)
                    break;
                if (!skipping)
                    moveBy(float(dx), float(dy), true);
            }
            break;
        case 10: {
            if (r.Left() < 2)
                break;
            const int radius = r.U8();
            const int s = r.S8();
            if (skipping)
                break;
            // The top bit is the direction, the next three the starting octant, the low three the
            // octant count with 0 meaning 8. Byte 0x12 runs counterclockwise from 45 to 135
            // degrees, 0x92 clockwise from 45 to -45.
            const bool clockwise = (s & 0x80) != 0;
            const int o = (s >> 4) & 7;
            int n = s & 7;
            if (n == 0)
                n = 8;
            const float rr = float(radius) * vectorScale;
            const float d0 = float(o) * 45.0f;
            const float d1 = clockwise ? d0 - float(n) * 45.0f : d0 + float(n) * 45.0f;
            const float a0 = d0 * 3.1415927f / 180.0f;
            const float a1 = d1 * 3.1415927f / 180.0f;
            // The pen lies on the circle at the start angle, so the centre is one radius back: pen
            // (0, 0), radius 10 and angle 0 give (-10, 0).
            const Point2 centre(penX - rr * std::cos(a0), penY - rr * std::sin(a0));
            arcTo(centre, rr, a0, a1, clockwise);
            break;
        }
        case 11: {
            if (r.Left() < 5)
                break;
            const int startOffset = r.U8();
            const int endOffset = r.U8();
            const int high = r.U8();
            const int low = r.U8();
            const int s = r.S8();
            if (skipping)
                break;
            const bool clockwise = (s & 0x80) != 0;
            const int o = (s >> 4) & 7;
            int n = s & 7;
            if (n == 0)
                n = 8;
            const int k = clockwise ? -1 : 1;
            // Offsets are 256ths of an octant in the direction of travel: 128 starts 22.5 degrees
            // further on.
            const float d0 = float(o) * 45.0f + float(k) * float(startOffset) * 45.0f / 256.0f;
            // Adding 8 keeps the remainder from being negative: two octants clockwise from 1 give
            // -1, which becomes 7.
            const int e = (((o + k * n) % 8) + 8) % 8;
            float d1 = float(e) * 45.0f;
            // A nonzero end offset covers just part of the last octant: from octant 0, count 2 and
            // offset 128 end at 67.5 degrees instead of 90.
            if (endOffset != 0)
                d1 -= float(k) * (45.0f - float(endOffset) * 45.0f / 256.0f);
            // The wrapped octant can put the end behind the start: two octants on from 7 run from
            // 315 to 45, corrected to 405.
            if (d0 > d1 && !clockwise)
                d1 += 360.0f;
            else if (d1 > d0 && clockwise)
                d1 -= 360.0f;
            const float rr = float(high * 256 + low) * vectorScale;
            const float a0 = d0 * 0.017453292f;
            const float a1 = d1 * 0.017453292f;
            const Point2 centre(penX - rr * std::cos(a0), penY - rr * std::sin(a0));
            arcTo(centre, rr, a0, a1, clockwise);
            break;
        }
        case 12: {
            if (r.Left() < 3)
                break;
            const int dx = r.S8();
            const int dy = r.S8();
            const int bulge = r.S8();
            if (!skipping)
                bulgeBy(dx, dy, bulge);
            break;
        }
        case 13:
            while (r.Left() >= 2 && spend()) {
                const int dx = r.S8();
                const int dy = r.S8();
                if (dx == 0 && dy == 0)
                    break;
                if (r.Left() < 1) {
                    r.pos = bytes.size();
                    break;
                }
                const int bulge = r.S8();
                if (!skipping)
                    bulgeBy(dx, dy, bulge);
            }
            break;
        case 14:
            skip = true;
            break;
        default: {
            // The high four bits are the length, the low four the direction: code 65 is length 4
            // in direction 1, a move of (4, 2) before scaling.
            const int length = code >> 4;
            const int dir = code & 0x0F;
            if (!skipping)
                moveBy(float(length) * kDirX[dir], float(length) * kDirY[dir], true);
            break;
        }
        }
    }
    return finite && std::isfinite(penX) && std::isfinite(penY);
}

void SHXFont::ResetState()
{
    vectorScale = 1.0f;
    positionStack.clear();
    penX = 0.0f;
    penY = 0.0f;
    penDown = true;
    drawEnabled = true;
}

QPainterPath SHXFont::LayOutString(const QString& text)
{
    ResetState();
    QPainterPath out;
    for (const QChar ch : text) {
        const auto it = codeToGlyph.constFind(ch.unicode());
        if (it == codeToGlyph.constEnd())
            continue;
        DrawGlyph(it.value(), out);
        // Spacing is in laid-out units, while the pen counts glyph units that are scaled at the
        // end: 5 at scale 2.5 adds 2.
        penX += letterSpacing / scale;
    }
    const QTransform t = italic ? QTransform(scale, 0.0, 0.3, scale, 0.0, 0.0)
                                : QTransform(scale, 0.0, 0.0, scale, 0.0, 0.0);
    return t.map(out);
}

float SHXFont::AdvanceOf(const QString& text, bool withSpacing)
{
    // Only the pen position is put back afterwards. Vector scale and position stack keep what the
    // glyphs did to them, so measure on a copy.
    const float startX = penX;
    const float startY = penY;
    QPainterPath scratch;
    for (const QChar ch : text) {
        const auto it = codeToGlyph.constFind(ch.unicode());
        if (it == codeToGlyph.constEnd())
            continue;
        drawEnabled = true;
        DrawGlyph(it.value(), scratch);
        drawEnabled = true;
        if (withSpacing)
            penX += letterSpacing / scale;
    }
    // The width is the pen's travel, not the ink: 8 glyph units at scale 2.5 give 20.
    const float width = (penX - startX) * scale;
    penX = startX;
    penY = startY;
    return std::isfinite(width) ? width : 0.0f;
}

float SHXFont::StringWidth(const QString& text)
{
    return AdvanceOf(text, true);
}

float SHXFont::CharWidth(QChar character)
{
    return AdvanceOf(QString(character), false);
}

void SHXFont::MeasureMetrics()
{
    // LayOutString applies the current scale, and SetHeight later divides by the ascent found
    // here, so measuring belongs at scale 1.
    const QRectF x = LayOutString(QStringLiteral("X")).boundingRect();
    const QRectF xj = LayOutString(QStringLiteral("Xj")).boundingRect();
    if (x.height() > 0.0 && std::isfinite(x.height()) && std::isfinite(xj.height())) {
        ascent = float(x.height());
        // Whatever "Xj" is taller than "X" counts as descent: heights of 10.5 and 8 give 2.5.
        descent = float(xj.height() - x.height());
        xWidth = float(x.width());
    } else {
        ascent = 0.0f;
        descent = 0.0f;
        xWidth = 0.0f;
    }
}
