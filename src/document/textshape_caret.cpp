// The caret services of a text: where the caret stands, which character a
// point hits, and moving the caret a line up or down. They work on the raw
// string and on the geometry the last layout left.
#include "document/textshape.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "text/kxfontmetrics.h"
#include "text/kxfontmetricsf.h"

namespace {

bool CaretMirror(bool y)
{
    const AppState* s = AppState::Current();
    return s && s->preferences && (y ? s->preferences.Values()->MirrorY : s->preferences.Values()->MirrorX);
}

// Distance from a point to the segment a-b.
float SegmentDistance(const Point2& p, const Point2& a, const Point2& b)
{
    const Point2 d = b - a;
    const float len2 = d.x * d.x + d.y * d.y;
    float t = 0.0f;
    // A segment of no length leaves t at 0 and measures to a. Otherwise the clamp keeps the
    // nearest point on the segment: for a (0,0), b (10,0) and p (13,4), t is 1.3, cut to 1, and
    // the distance is 5.
    if (len2 > 0.0f)
        t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2, 0.0f, 1.0f);
    return (p - (a + d * t)).Length();
}

}  // namespace

Matrix2x3 TextShape::GetInverseMatrix()
{
    if (HasCacheBits(InverseStale))
        UpdateInverseTransform();
    return inverse;
}

Point2 TextShape::GetCaretPosition(int index, bool toDocument)
{
    // Callers keep the index within the string; one outside it is clamped.
    int k = std::clamp(index, 0, int(text.size()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    while (lineNo + 1 < lines.size() && lines.at(lineNo).size() < k) {
        k -= lines.at(lineNo).size() + 1;
        ++lineNo;
    }
    const QString& line = lines.at(lineNo);
    k = std::min(k, int(line.size()));
    float q = 1.0f;
    const Point2 origin = GetLineOrigin(line, lineNo, -1, q);
    const KXFontMetricsF metrics(layoutFont);
    const float fit = GetFitFactor();
    const float c = fit * height / 100.0f;
    float x = k > 0 ? metrics.GetAdvance(line, k) * c * q : 0.0f;
    // The advance is flipped before the origin is added, so only the direction from the line's
    // start changes. HitTestCharIndex keeps the same order.
    if (CaretMirror(false))
        x = -x;
    // lineSpacing is a percentage on top of the font's own spacing: 0 gives a pitch of one line,
    // 50 one and a half. HitTestCharIndex, GetCaretIndexOnLine and GetCaretSegment repeat the
    // formula, and the copies must agree or clicks and caret part ways.
    const float pitch = (lineSpacing / 100.0f + 1.0f) * metrics.GetLineSpacing() * fit;
    const float half = pitch * height / 100.0f * 0.5f;
    // Half a pitch upward: +y on the page unless Y is mirrored.
    const Point2 local(x + origin.x, origin.y + (CaretMirror(true) ? -half : half));
    return toDocument ? transform.Map(local) : local;
}

int TextShape::HitTestCharIndex(const Point2& point)
{
    GetPath();  // the layout the answer refers to
    const int length = text.size();
    if (followPath) {
        int best = -1;
        float bestDistance = 0.0f;
        for (int i = 0; i < caretLines.size(); ++i) {
            const float d = SegmentDistance(point, caretLines[i].a, caretLines[i].b);
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        if (best < 0)
            return 0;
        const Point2 dir = caretLines[best].b - caretLines[best].a;
        const Point2 toPoint = point - caretLines[best].a;
        int index = best + ((dir.x * toPoint.x + dir.y * toPoint.y) > 0.0f ? 1 : 0);
        if (rightToLeft)
            index = std::max(0, std::min(length - index, length - 1));
        return index;
    }

    const Point2 local = GetInverseMatrix().Map(point);
    const KXFontMetricsF metrics(layoutFont);
    const float fit = GetFitFactor();
    const float pitch = (lineSpacing / 100.0f + 1.0f) * metrics.GetLineSpacing() * fit;
    float radius = 0.0f;
    float h = local.y;
    if (bendActive) {
        // The bend circle has its centre on the local Y axis and passes through the origin and
        // (bendX, bendY): 30 and 10 give 1000 / 20 = 50. A negative bendY gives a negative radius.
        radius = (bendX * bendX + bendY * bendY) / (2.0f * bendY);
        h = (local - Point2(0.0f, radius)).Length();
    }
    float y0 = 0.0f;
    if (alignV == 0)
        y0 = lineCount * pitch;
    else if (alignV == 1)
        y0 = lineCount * pitch / 2.0f;
    const float sign = CaretMirror(true) ? 1.0f : -1.0f;
    int lineNo = -1;
    for (int i = 0; i < lineCount; ++i) {
        float b = (y0 - (lineCount - 1 - i) * pitch) * height / 100.0f * sign;
        float t = (y0 - (lineCount - i) * pitch) * height / 100.0f * sign;
        if (bendActive) {
            b = std::fabs(radius - b);
            t = std::fabs(radius - t);
        }
        // Mirroring and bending can swap the edges, hence min and max. The larger edge is left
        // out, so a point on a shared edge falls to one line only.
        if (h >= std::min(b, t) && h < std::max(b, t))
            lineNo = i;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lineNo < 0 || lineNo >= lines.size())
        return 0;
    const QString& line = lines.at(lineNo);
    float q = 1.0f;
    const Point2 origin = GetLineOrigin(line, lineNo, -1, q);
    float along = local.x;
    // For a positive radius the angle is measured from the ray that runs from the centre to the
    // local origin; times the line's own radius it is a length along the arc. With radius 50 and
    // origin.y 0, the point (50, 50) lies a quarter turn away, about 78.5 along.
    if (bendActive) {
        const float dy = local.y - radius;
        const float angle = radius >= 0.0f ? std::atan2(local.x, -dy) : -std::atan2(-local.x, dy);
        along = angle * (radius - origin.y);
        if (radius < 0.0f)
            along = std::fabs(along);
    }
    const bool mirrorX = CaretMirror(false);
    int nearest = 0;
    float nearestDistance = 0.0f;
    // A line of n characters has n + 1 caret places, so j includes the end. With places at 0, 10
    // and 20, a point at 14 picks 1; a tie keeps the earlier place.
    for (int j = 0; j <= line.size(); ++j) {
        float x = j > 0 ? metrics.GetAdvance(line, j) * q * height / 100.0f * fit : 0.0f;
        if (mirrorX)
            x = -x;
        x += origin.x;
        const float d = std::fabs(x - along);
        if (j == 0 || d < nearestDistance) {
            nearest = j;
            nearestDistance = d;
        }
    }
    if (rightToLeft)
        nearest = std::max(0, std::min(int(line.size()) - nearest, int(line.size()) - 1));
    for (int i = 0; i < lineNo; ++i)
        nearest += lines.at(i).size() + 1;
    return nearest;
}

int TextShape::GetCaretIndexOnLine(int index, int delta)
{
    Point2 p = GetCaretPosition(index, false);
    const KXFontMetricsF metrics(layoutFont);
    const float pitch = (lineSpacing / 100.0f + 1.0f) * metrics.GetLineSpacing() * GetFitFactor();
    // Increasing lines run down the page.
    p.y += delta * pitch * height / 100.0f * (CaretMirror(true) ? 1.0f : -1.0f);
    // p is in the text's own coordinates, while HitTestCharIndex takes a document point and
    // applies the inverse itself.
    const int hit = HitTestCharIndex(transform.Map(p));
    return hit == -1 ? index : hit;
}

float TextShape::GetCharAdvance(const QString& str, int index)
{
    if (index < 0 || index >= str.size())
        return 0.0f;
    const KXFontMetrics metrics(layoutFont);
    return (float(metrics.GetWidth(str.at(index))) + letterSpacing) * GetFitFactor() * height / 100.0f;
}

void TextShape::GetCaretSegment(int caret, Point2& bottom, Point2& top)
{
    GetPath();
    const int k = std::clamp(caret, 0, int(text.size()));
    if (followPath) {
        if (caretLines.isEmpty()) {
            bottom = top = Point2();
            return;
        }
        // The caret lines are in document coordinates, one per placed
        // character; the end of the text stands after the last one.
        const int n = caretLines.size();
        const int at = rightToLeft ? text.size() - k : k;
        const Matrix2x3 inv = GetInverseMatrix();
        if (at < n) {
            bottom = inv.Map(caretLines[at].a);
            top = inv.Map(caretLines[at].b);
        } else {
            // Past the last character the caret moves on by the gap between the last two caret
            // lines. A single one has no gap to copy, so the caret stays on it.
            const Point2 step = n > 1 ? caretLines[n - 1].a - caretLines[n - 2].a : Point2();
            bottom = inv.Map(caretLines[n - 1].a + step);
            top = inv.Map(caretLines[n - 1].b + step);
        }
        return;
    }
    const Point2 middle = GetCaretPosition(k, false);
    const KXFontMetricsF metrics(layoutFont);
    const float fit = GetFitFactor();
    const float pitch = (lineSpacing / 100.0f + 1.0f) * metrics.GetLineSpacing() * fit;
    const float half = pitch * height / 100.0f * 0.5f;
    const float up = CaretMirror(true) ? -1.0f : 1.0f;
    bottom = Point2(middle.x, middle.y - up * half);
    top = Point2(middle.x, bottom.y + up * metrics.GetAscent() * fit * height / 100.0f);
    if (bendActive) {
        const float radius = (bendX * bendX + bendY * bendY) / (2.0f * bendY);
        const Point2 centre(0.0f, radius);
        // Both ends are bent with the radius of the line's base, worked out first because the next
        // call overwrites bottom.
        const float lineRadius = radius - bottom.y;
        MapPointToArc(bottom, centre, lineRadius, bottom);
        MapPointToArc(top, centre, lineRadius, top);
    }
}
