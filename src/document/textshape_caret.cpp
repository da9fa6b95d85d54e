// The caret services of a text: which character a point hits, where the
// caret stands, and moving it a line up or down. They work on the straight
// layout of BuildOutline; texts on a path and bent texts place their caret
// on that straight layout at their own origin until their layout arrives.
#include "document/textshape.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "text/kxfontmetricsf.h"

namespace {

// Line index and column of a caret index.
void LineAndColumn(const QString& text, int caret, int& line, int& column)
{
    line = 0;
    column = 0;
    for (int i = 0; i < caret && i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
}

bool Mirrored(bool y)
{
    const AppState* s = AppState::Current();
    return s && s->preferences && (y ? s->preferences.Values()->MirrorY : s->preferences.Values()->MirrorX);
}

}  // namespace

int TextShape::CharIndexAt(const Point2& local)
{
    GetPath();  // lays the text out when stale
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return -1;
    int glyph = 0;
    int index = 0;
    int bestLineEnd = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        for (int k = 0; k < line.size() && glyph + k < glyphRects.size(); ++k) {
            const Rect2& r = glyphRects.at(glyph + k);
            if (r.ContainsPoint(local)) {
                const bool after = (local.x > r.x + r.w / 2.0f) != (rightToLeft != Mirrored(false));
                return index + k + (after ? 1 : 0);
            }
        }
        float squeeze = 1.0f;
        const Point2 origin = GetLineOrigin(line, i, -1, squeeze);
        const float distance = std::fabs(local.y - origin.y);
        if (bestLineEnd < 0 || distance < bestDistance) {
            bestDistance = distance;
            bestLineEnd = index + line.size();
        }
        glyph += line.size();
        index += line.size() + 1;
    }
    return bestLineEnd;
}

int TextShape::IndexOneLineAway(int caret, int direction) const
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    int line = 0, column = 0;
    LineAndColumn(text, caret, line, column);
    const int target = line + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= lines.size())
        return caret;
    int index = 0;
    for (int i = 0; i < target; ++i)
        index += lines.at(i).size() + 1;
    return index + std::min(column, int(lines.at(target).size()));
}

float TextShape::GetCharAdvance(int index) const
{
    if (index < 0 || index >= text.size())
        return 0.0f;
    const KXFontMetricsF metrics(PreparedFont());
    return metrics.GetWidth(text.at(index)) * height / 100.0f;
}

bool TextShape::GetGlyphPlacement(int, Point2&, Point2&) const { return false; }

Point2 TextShape::BendPoint(const Point2& p) const
{
    if (!bendActive || bendY == 0.0f)
        return p;
    const float radius = (bendY * bendY + bendX * bendX) / (2.0f * bendY);
    const float angle = p.x / radius;
    const float r = radius + p.y;
    return Point2(r * std::sin(angle), r * std::cos(angle) - radius);
}

void TextShape::GetCaretSegment(int caret, Point2& bottom, Point2& top)
{
    const QString shown = forceCase ? text.toUpper() : text;
    const QStringList lines = shown.split(QLatin1Char('\n'));
    int line = 0, column = 0;
    LineAndColumn(shown, std::clamp(caret, 0, int(shown.size())), line, column);
    line = std::min(line, int(lines.size()) - 1);
    const QString& current = lines.at(line);
    float squeeze = 1.0f;
    const Point2 origin = GetLineOrigin(current, line, -1, squeeze);
    const KXFontMetricsF metrics(PreparedFont());
    const float size = height / 100.0f;
    float width = column > 0 ? metrics.GetAdvance(current, column) : 0.0f;
    if (rightToLeft)
        width = (current.isEmpty() ? 0.0f : metrics.GetAdvance(current, -1)) - width;
    float offset = width * size * squeeze;
    if (Mirrored(false))
        offset = -offset;
    bottom = Point2(origin.x + offset, origin.y);
    const float rise = metrics.GetAscent() * size;
    top = bottom + Point2(0.0f, Mirrored(true) ? -rise : rise);
}
