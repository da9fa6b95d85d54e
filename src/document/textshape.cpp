#include "document/textshape.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>

#include "document/appendpainterpath.h"
#include "document/formatcutsettingtext.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/preferencevalues.h"
#include "text/fontregistry.h"
#include "text/formatserialnumber.h"
#include "text/variabletextformat.h"
#include "text/variabletextsettings.h"

namespace {

bool PreferenceMirrorX()
{
    const AppState* s = AppState::Current();
    return s && s->preferences && s->preferences.Values()->MirrorX;
}

bool PreferenceMirrorY()
{
    const AppState* s = AppState::Current();
    return s && s->preferences && s->preferences.Values()->MirrorY;
}

} // namespace

TextShape::TextShape() = default;

std::unique_ptr<Shape> TextShape::Clone() const
{
    auto copy = std::make_unique<TextShape>();
    copy->CopyFrom(*this);
    return copy;
}

void TextShape::CopyFrom(const TextShape& other)
{
    CopyBaseFrom(other);
    font = other.font;
    height = other.height;
    letterSpacing = other.letterSpacing;
    lineSpacing = other.lineSpacing;
    alignH = other.alignH;
    alignV = other.alignV;
    variableMode = other.variableMode;
    italic = other.italic;
    bold = other.bold;
    weld = other.weld;
    bendDistort = other.bendDistort;
    rightToLeft = other.rightToLeft;
    oldWidth = other.oldWidth;
    forceCase = other.forceCase;
    maxWidth = other.maxWidth;
    squeeze = other.squeeze;
    ignoreEmptyVars = other.ignoreEmptyVars;
    bend = other.bend;
    bendActive = other.bendActive;
    bendX = other.bendX;
    bendY = other.bendY;
    variableOffset = other.variableOffset;
    positionStale = other.positionStale;
    followPath = other.followPath;
    fontMissing = other.fontMissing;
    fileFont = other.fileFont;
    fileFontFlags = other.fileFontFlags;
    text = other.text;
    lineCount = other.lineCount;
    outline = other.outline ? other.outline->ClonePath() : nullptr;
    backupOutline = other.backupOutline ? other.backupOutline->ClonePath() : nullptr;
    if (other.HasCacheBits(OutlineStale))
        SetCacheBits(OutlineStale);
    else
        ClearCacheBits(OutlineStale);
}

void TextShape::SetText(const QString& newText)
{
    text = newText;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    lineCount = 1 + int(text.count(QLatin1Char('\n')));
    // The bounds come from the outline, so they go stale with it.
    SetCacheBits(OutlineStale | BoundsStale | PathBoundsStale);
    NotifyParents();
}

Rect2 TextShape::GetGlyphRect(int index) const
{
    if (glyphRects.isEmpty())
        return Rect2(0.0f, 0.0f, 0.0f, 0.0f);
    index = std::max(0, std::min(index, int(text.size()) - 1));
    index = std::min(index, int(glyphRects.size()) - 1);
    return glyphRects.at(index);
}

QString TextShape::GetDisplayText() const
{
    // Templates show as written until output (or a preview) switches
    // evaluation on.
    QString shown = text;
    const AppState* state = AppState::Current();
    if (state && state->VariableTextEnabled) {
        const VariableTextSettings* vars = VariableTextSettings::Program();
        const qint32 value = vars ? vars->ValueAt(variableOffset) : variableOffset;
        switch (variableMode) {
        case 1: shown = FormatDateTime(text, Clock::Now()); break;
        case 2: shown = FormatMergeText(text, value, ignoreEmptyVars); break;
        case 3: shown = FormatSerialNumber(text, value); break;
        case 4: shown = FormatCutSettingText(text, layer); break;
        default: break;
        }
    }
    return forceCase ? shown.toUpper() : shown;
}

QFont TextShape::PreparedFont() const
{
    QFont f = font.Font;
    if (f.family().isEmpty() || f.family() != font.FamilyName) {
        const KXFont found = FontRegistry::GetTTFFont(font.FamilyName);
        if (!found.IsNull())
            f = found.Font;
    }
    f.setPixelSize(100);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

Point2 TextShape::GetLineOrigin(const QString& line, int lineIndex, int count, float& squeezeOut)
{
    const QFont f = PreparedFont();
    const QFontMetricsF metrics(f);
    const QString measured = count < 0 ? line : line.left(count);
    double l = 0.0;
    if (oldWidth || font.IsSHX()) {
        l = metrics.horizontalAdvance(measured);
    } else if (!measured.isEmpty()) {
        l = metrics.tightBoundingRect(measured).width() + (measured.size() - 1) * letterSpacing;
    }
    const double c = height / 100.0;
    squeezeOut = 1.0f;
    if (maxWidth > 0.0f && maxWidth < l * c) {
        squeezeOut = float(maxWidth / (l * c));
        l *= squeezeOut;
    }
    double x = 0.0;
    if (alignH == 1)
        x = -l / 2.0;
    else if (alignH == 2)
        x = -l;
    x *= c;
    if (PreferenceMirrorX())
        x = -x;
    const double g = metrics.lineSpacing();
    const double p = (lineSpacing / 100.0 + 1.0) * g;
    double y0 = 0.0;
    if (alignV == 0)
        y0 = lineCount * p;
    else if (alignV == 1)
        y0 = lineCount * p / 2.0;
    double y = (y0 - (lineCount - lineIndex - 1) * p) * c;
    if (!PreferenceMirrorY())
        y = -y;
    return Point2(float(x), float(y));
}

void TextShape::BuildOutline()
{
    if (fontMissing && backupOutline) {
        outline = backupOutline->ClonePath();
        outline->transform = transform;
        outline->layer = layer;
        ClearCacheBits(OutlineStale);
        return;
    }
    outline = std::make_unique<PathShape>();
    outline->layer = layer;
    glyphRects.clear();

    const QFont f = PreparedFont();
    const QFontMetricsF metrics(f);
    const float c = height / 100.0f;
    const float sx = PreferenceMirrorX() ? -c : c;
    const float sy = PreferenceMirrorY() ? c : -c;
    const QStringList lines = GetDisplayText().split(QLatin1Char('\n'));
    lineCount = lines.size();
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        float lineSqueeze = 1.0f;
        const Point2 origin = GetLineOrigin(line, i, -1, lineSqueeze);
        Matrix2x3 m;
        m.m11 = lineSqueeze;
        m.dx = origin.x;
        m.dy = origin.y;
        QPainterPath glyphs;
        glyphs.addText(0.0, 0.0, f, line);
        AppendPainterPath(*outline, glyphs, sx, sy, m);
        // One rectangle per character, from its advance and the font's
        // ascent and descent, for the caret.
        double x = 0.0;
        for (int k = 0; k < line.size(); ++k) {
            const double advance = metrics.horizontalAdvance(line.at(k));
            const Point2 a = m.Map(Point2(float(x) * sx, float(-metrics.ascent()) * sy));
            const Point2 b = m.Map(Point2(float(x + advance) * sx, float(metrics.descent()) * sy));
            glyphRects.append(Rect2::FromPoints(a, b));
            x += advance;
        }
    }
    outline->cutOrder = cutOrder;
    outline->powerScale = powerScale;
    outline->transform = GetWorldMatrix();
    outline->SetCacheBits(ClosedStale | SingleLoopStale | BoundsStale | PathBoundsStale | InverseStale);
    ClearCacheBits(OutlineStale);
    SetCacheBits(BoundsStale | PathBoundsStale);
}

PathShape* TextShape::GetPath()
{
    if (!outline || HasCacheBits(OutlineStale))
        BuildOutline();
    return outline.get();
}

void TextShape::UpdateBounds()
{
    // Bounds come from the laid-out outline: a fresh or edited text is laid
    // out here rather than reporting an empty or an old rectangle.
    PathShape* path = GetPath();
    const Matrix2x3 w = GetWorldMatrix();
    // An empty text has no glyphs: its bounds are its placement point.
    if (path && !path->verts.IsEmpty()) {
        path->transform = w;
        path->SetCacheBits(GeometryChangeBits);
        bounds = path->GetBounds();
        pathBounds = path->GetPathBounds();
        return;
    }
    bounds = Rect2::FromPoint(Point2(w.dx, w.dy));
    pathBounds = bounds;
}

void TextShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                 bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    PathShape* path = GetPath();
    if (!path)
        return;
    path->transform = GetWorldMatrix();
    path->layer = layer;
    path->AccumulateBounds(extra, out, outputValid, includeNonOutput, includeUnframed);
}

void TextShape::SetTransform(const Matrix2x3& m)
{
    transform = m;
    if (FollowsPath()) {
        // The path places the text; only the linear part is the text's own.
        transform.dx = 0.0f;
        transform.dy = 0.0f;
    }
    if (backupOutline)
        backupOutline->SetTransform(transform);
    MarkGeometryDirty();
}

void TextShape::Translate(const Point2& v)
{
    if (FollowsPath())
        return;
    if (backupOutline)
        backupOutline->Translate(v);
    Shape::Translate(v);
}

void TextShape::NotifyParents()
{
    if (outline)
        outline->transform = GetWorldMatrix();
    positionStale = true;
    Shape::NotifyParents();
}
