/*
 * Lays a text out into a cached outline path and answers bounds queries from that outline. An edit
 * marks the outline stale; GetPath rebuilds it on the next request, and the bounds methods go
 * through GetPath. BuildOutline prepares the layout font, takes the fit factor and the origin of
 * each line, appends the glyphs straight, bent or along a path, and welds the result. Lengths in
 * font units become millimetres by height / 100, because the layout font has a pixel size of 100.
 * The fit factor has its own dirty flag, which NotifyParents raises.
 */
#include "document/textshape.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "document/appendpainterpath.h"
#include "document/formatcutsettingtext.h"
#include "document/groupshape.h"
#include "document/textwelder.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/preferencevalues.h"
#include "text/fontregistry.h"
#include "text/kxfontmetricsf.h"
#include "text/formatserialnumber.h"
#include "text/variabletextformat.h"
#include "text/variabletextsettings.h"

namespace {

// Without an application state or preferences the text is laid out unmirrored.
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
    // Only the pointer is copied, so the copy follows the same path object as the source.
    followPath = other.followPath;
    fontMissing = other.fontMissing;
    fileFont = other.fileFont;
    fileFontFlags = other.fileFontFlags;
    text = other.text;
    lineCount = other.lineCount;
    bendHandleShown = other.bendHandleShown;
    // Neither the fit factor nor the layout font is copied, so the copy has to work them out
    // again.
    fitDirty = true;
    outline = other.outline ? other.outline->ClonePath() : nullptr;
    backupOutline = other.backupOutline ? other.backupOutline->ClonePath() : nullptr;
    // The cloned outline is exactly as fresh as the source's. Taking over the bit spares a rebuild
    // of a fresh one and still forces it for a stale one.
    if (other.HasCacheBits(OutlineStale))
        SetCacheBits(OutlineStale);
    else
        ClearCacheBits(OutlineStale);
}

QString TextShape::Limited(const QString& s)
{
    if (s.size() <= MaxLength)
        return s;
    int keep = MaxLength;
    // If the last unit kept is the first half of a pair, its second half would be cut off, so
    // 19999 units are kept instead of 20000.
    if (s.at(keep - 1).isHighSurrogate())
        --keep;
    return s.left(keep);
}

bool TextShape::SetText(const QString& newText)
{
    const bool whole = newText.size() <= MaxLength;
    text = Limited(newText);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // An empty text still counts as one line. BuildOutline counts again from the displayed text,
    // which can have a different number of lines.
    lineCount = 1 + int(text.count(QLatin1Char('\n')));
    // The bounds come from the outline, so they go stale with it.
    SetCacheBits(OutlineStale | BoundsStale | PathBoundsStale);
    // This also drops the cached fit factor, which was measured on the old text.
    NotifyParents();
    return whole;
}

Rect2 TextShape::GetGlyphRect(int index) const
{
    if (glyphRects.isEmpty())
        return Rect2(0.0f, 0.0f, 0.0f, 0.0f);
    // The first clamp works on `text`, the second on the rectangles, whose number differs because
    // they come from the displayed text without its line feeds. For an empty text the outer max
    // turns -1 into 0.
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
        // Without program-wide settings the text's own offset serves as the value.
        const qint32 value = vars ? vars->ValueAt(variableOffset) : variableOffset;
        switch (variableMode) {
        case 1: shown = FormatDateTime(text, Clock::Now()); break;
        case 2: shown = FormatMergeText(text, value, ignoreEmptyVars); break;
        case 3: shown = FormatSerialNumber(text, value); break;
        case 4: shown = FormatCutSettingText(text, layer); break;
        default: break;
        }
    }
    // Upper-casing comes after evaluation so that inserted values are converted too. It can
    // lengthen the text, as "ß" becomes "SS", so positions in the result need not match those in
    // `text`.
    return forceCase ? shown.toUpper() : shown;
}

KXFont TextShape::PreparedFont() const
{
    KXFont f = font;
    // The registry is asked only when the QFont has no family or one that differs from the stored
    // name. If it finds nothing, the QFont stays as it is.
    if (!f.IsSHX() && (f.Font.family().isEmpty() || f.Font.family() != f.FamilyName)) {
        const KXFont found = FontRegistry::GetTTFFont(f.FamilyName);
        if (!found.IsNull())
            f.Font = found.Font;
    }
    // Size, spacing, weight and style are set after the lookup, because the lookup may have
    // replaced the whole QFont.
    f.SetPixelSize(100);
    f.SetLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.SetBold(bold);
    f.SetItalic(italic);
    return f;
}

float TextShape::GetFitFactor()
{
    if (!fitDirty)
        return fitFactor;
    fitFactor = 1.0f;
    // With squeezing on, the factor stays 1 and GetLineOrigin narrows each line by itself. With it
    // off, the widest line decides for the whole text: for a limit of 40, lines of 80 and 50 ask
    // for 0.5 and 0.8, and 0.5 is used for height and width alike.
    if (maxWidth != 0.0f && !squeeze) {
        PrepareFont();
        const KXFontMetricsF metrics(layoutFont);
        const QStringList lines = GetDisplayText().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const float w = height / 100.0f * metrics.GetTightWidth(line, -1);
            if (maxWidth > 0.0f && maxWidth < w)
                fitFactor = std::min(fitFactor, maxWidth / w);
        }
    }
    fitDirty = false;
    return fitFactor;
}

Point2 TextShape::GetLineOrigin(const QString& line, int lineIndex, int count, float& squeezeOut,
                                 const QPainterPath* ink)
{
    PrepareFont();
    double c = GetFitFactor();
    const KXFontMetricsF metrics(layoutFont);
    const double g = metrics.GetLineSpacing();
    const QString measured = count < 0 ? line : line.left(count);
    // The line's extent in font units from its pen origin. Measured by the
    // ink of the run as it is drawn (shaped, kerned, spaced), so that a
    // right-aligned line's last ink meets the anchor and a centred line's
    // ink is centred on it; by advance for the old measure and SHX fonts.
    double inkLeft = 0.0;
    double inkRight = 0.0;
    if (oldWidth || layoutFont.IsSHX()) {
        inkRight = measured.isEmpty() ? 0.0 : metrics.GetAdvance(measured, -1);
    } else if (!measured.isEmpty()) {
        // The outline the caller laid out already is the run measured; a
        // long text is then shaped once a line, not twice.
        const QRectF box = ink && count < 0 ? (ink->isEmpty() ? QRectF() : ink->boundingRect())
                                            : metrics.GetInkBounds(measured, -1);
        inkLeft = box.left();
        inkRight = box.right();
    }
    const double l = inkRight - inkLeft;
    squeezeOut = 1.0f;
    c = c * height / 100.0;
    // The squeeze is horizontal only. A line of 800 units at height 10 is 80 mm wide, so a limit
    // of 40 gives 0.5. `c` already holds the fit factor here, so a line that was fitted is not
    // narrowed a second time by the same amount.
    if (maxWidth > 0.0f && maxWidth < l * c)
        squeezeOut = float(maxWidth / (l * c));
    // Left-aligned lines start at their pen origin.
    double x = 0.0;
    // For ink from 2 to 102 units, centring gives x = -52, which puts the ink at -50 to 50; right
    // alignment gives -102, which ends it at 0. The squeeze is applied here because the caller
    // squeezes the glyphs about their pen origin.
    if (alignH == 1)
        x = -(inkLeft + inkRight) / 2.0 * squeezeOut;
    else if (alignH == 2)
        x = -inkRight * squeezeOut;
    x *= c;
    if (PreferenceMirrorX())
        x = -x;
    // The line spacing is a percentage on top of the font's own: 20 makes the pitch 1.2 times as
    // large.
    const double p = (lineSpacing / 100.0 + 1.0) * g;
    double y0 = 0.0;
    if (alignV == 0)
        y0 = lineCount * p;
    else if (alignV == 1)
        y0 = lineCount * p / 2.0;
    // For three lines with a pitch of 100, the values before scaling are 100, 200, 300 for
    // alignment 0, then -50, 50, 150 for 1 and -200, -100, 0 for 2, where the last baseline sits
    // on the anchor. `lineCount` must match the text being laid out, which is why BuildOutline
    // sets it before asking for origins.
    double y = (y0 - (lineCount - lineIndex - 1) * p) * c;
    if (!PreferenceMirrorY())
        y = -y;
    return Point2(float(x), float(y));
}

void TextShape::WeldOutline()
{
    const AppState* app = AppState::Current();
    if (!weld || font.IsSHX() || AppState::LiveEditActive.load() || !app || !app->textWelder)
        return;
    // An outline with next to no net area is left unwelded. The negated test does the same for a
    // NaN area.
    if (!(std::fabs(outline->GetSignedArea()) > 0.01f))
        return;
    const Rect2 before = outline->GetBounds();
    std::unique_ptr<Shape> result = app->textWelder->Weld(*outline);
    if (!result)
        return;
    const Rect2 after = result->GetBounds();
    // A union that lost more than a quarter of the width or height went
    // wrong; the glyphs stay as they were.
    if (!(after.w >= 0.75f * before.w && after.h >= 0.75f * before.h))
        return;
    std::unique_ptr<PathShape> welded;
    if (result->GetType() == ShapeType::Group) {
        auto* group = static_cast<GroupShape*>(result.get());
        // Each pass takes the first child out of the group, so the loop ends when the group is
        // empty. The first real path becomes the base, and the geometry of later children is
        // appended to it.
        while (group->ChildCount() > 0) {
            std::unique_ptr<Shape> child = group->RemoveChild(group->FirstChild(), false);
            PathShape* path = child ? child->GetPath() : nullptr;
            if (!path)
                continue;
            if (!welded) {
                // The cast below needs an object that is itself a PathShape; a child that merely
                // yields a path cannot be taken over as the base.
                if (child->GetType() != ShapeType::Path)
                    continue;
                welded.reset(static_cast<PathShape*>(child.release()));
            } else {
                welded->AppendPath(*path);
            }
        }
    } else if (result->GetType() == ShapeType::Path) {
        welded.reset(static_cast<PathShape*>(result.release()));
    }
    if (!welded)
        return;
    welded->layer = layer;
    outline = std::move(welded);
}

void TextShape::BuildOutline()
{
    if (fontMissing && backupOutline) {
        // The stored outline stands in for the missing font; bounds and
        // bend handle stay as they were.
        outline = backupOutline->ClonePath();
        outline->transform = transform;
        outline->layer = layer;
        // Returning here also leaves the line count, glyph rectangles and caret lines of the
        // previous layout in place.
        ClearCacheBits(OutlineStale);
        return;
    }
    outline.reset();
    PrepareFont();
    outline = std::make_unique<PathShape>();
    outline->layer = layer;
    glyphRects.clear();

    caretLines.clear();
    const KXFontMetricsF metrics(layoutFont);
    const bool shx = font.IsSHX();
    const float c = GetFitFactor() * height / 100.0f;
    // System glyphs have Y downward, so `sy` is negative unless the Y axis is mirrored.
    const float sx = PreferenceMirrorX() ? -c : c;
    const float sy = PreferenceMirrorY() ? c : -c;
    if (followPath) {
        lineCount = 1 + int(GetDisplayText().count(QLatin1Char('\n')));
        LayOutAlongPath();
    } else {
        // Bend set-up: the circle through the origin, tangent to the
        // baseline there, through the handle.
        bendActive = false;
        bendHandleShown = true;
        Point2 centre;
        if (bend && bendY != 0.0f) {
            // A circle with its centre at (0, r) passes through the origin and the handle when r =
            // (x² + y²) / 2y: a handle at (30, 10) gives 50. The sign of `bendY` puts the centre
            // above or below the baseline. A radius close to zero or extremely large leaves the
            // text straight.
            const double r = (double(bendX) * bendX + double(bendY) * bendY) / (2.0 * bendY);
            if (std::fabs(r) > 0.001 && std::fabs(r) < 10000000.0) {
                bendActive = true;
                centre = Point2(0.0f, float(r));
            }
        } else if (!bend && bounds.w > 0.0f) {
            // A provisional handle from the last known bounds; the end of this method sets it
            // again from the new outline if that has a width.
            bendX = 0.45f * bounds.w;
            bendY = 0.0f;
        }
        const QStringList lines = GetDisplayText().split(QLatin1Char('\n'));
        lineCount = lines.size();
        // Glyph rectangles span the ascent above and the descent below the
        // baseline; system glyphs have Y downward, SHX glyphs upward.
        const float up = shx ? metrics.GetAscent() * -sy : -metrics.GetAscent() * sy;
        const float down = shx ? -metrics.GetDescent() * -sy : metrics.GetDescent() * sy;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines.at(i);
            // A system-font line drawn from its outline is shaped once: the
            // same outline gives the ink that places it.
            const bool fromOutline = !shx && !(bendActive && !bendDistort);
            QPainterPath glyphs;
            if (fromOutline)
                glyphs.addText(0.0, 0.0, layoutFont.Font, line);
            float lineSqueeze = 1.0f;
            const Point2 origin = GetLineOrigin(line, i, -1, lineSqueeze, fromOutline ? &glyphs : nullptr);
            if (bendActive && AppState::DebugLogging)
                qDebug() << "lineRad" << centre.y - origin.y;
            Matrix2x3 m;
            // The squeeze sits in the x scale alone, so the height of the glyphs is kept, and the
            // glyph rectangles below share it by using the same matrix.
            m.m11 = lineSqueeze;
            m.dx = origin.x;
            m.dy = origin.y;
            if (bendActive && !bendDistort) {
                PlaceOnArc(line, centre, origin, lineSqueeze);
            } else if (shx) {
                const QPainterPath glyphs = layoutFont.SHX.LayOutString(line);
                if (bendActive) {
                    // The line goes into a scratch path first, because BendPathShape expects
                    // points that are already scaled and moved to the line's origin.
                    PathShape straight;
                    AppendPainterPath(straight, glyphs, sx, -sy, m);
                    BendPathShape(straight, origin.y, centre);
                } else {
                    AppendPainterPath(*outline, glyphs, sx, -sy, m);
                }
            } else {
                if (bendActive) {
                    BendPainterPath(glyphs, sx, sy, m, origin.y, centre);
                } else {
                    ReserveForLines(*outline, glyphs.elementCount(), int(lines.size()) - 1 - i);
                    AppendPainterPath(*outline, glyphs, sx, sy, m);
                }
            }
            // One rectangle per character, from its advance, for the caret.
            float x = 0.0f;
            for (int k = 0; k < line.size(); ++k) {
                const float advance = metrics.GetWidth(line.at(k));
                // The straight-line matrix is used even for a bent text, so the rectangles
                // describe the unbent line. Line feeds were removed by the split and get none.
                const Point2 a = m.Map(Point2(x * sx, up));
                const Point2 b = m.Map(Point2((x + advance) * sx, down));
                glyphRects.append(Rect2::FromPoints(a, b));
                x += advance;
            }
        }
    }
    WeldOutline();
    // Welding may have replaced the outline object, so attributes, transform and stale bits are
    // set only now, on the one that is kept.
    outline->cutOrder = cutOrder;
    outline->powerScale = powerScale;
    outline->ClearCacheBits(OutlineStale);
    outline->transform = GetWorldMatrix();
    outline->SetCacheBits(ClosedStale | SingleLoopStale | BoundsStale | PathBoundsStale | InverseStale);
    ClearCacheBits(OutlineStale);
    // The outline is fresh now, but the text's own bounds still describe the previous layout.
    SetCacheBits(BoundsStale | PathBoundsStale);

    // The bend handle follows the laid-out width.
    float minX = 0.0f, maxX = 0.0f;
    for (int v = 0; v < outline->verts.Size(); ++v) {
        const float vx = outline->verts[v].x;
        if (v == 0 || vx < minX)
            minX = vx;
        if (v == 0 || vx > maxX)
            maxX = vx;
    }
    const float width = maxX - minX;
    if (!followPath && width > 0.0f) {
        bendHandleShown = true;
        // A handle in use is left alone. Otherwise it rests on the baseline at 45 percent of the
        // width, 45 for a text 100 wide, and its zero `bendY` keeps the text straight if bending
        // is switched on before the handle is moved.
        if (!bend) {
            bendX = 0.45f * width;
            bendY = 0.0f;
        }
    } else {
        bendHandleShown = false;
    }
}

// The text keeps ownership, and a rebuild destroys the old outline, so the pointer must not be
// held across an edit.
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
        // The text may have moved since the layout without the outline going stale, so the current
        // matrix is handed over and the path's cached geometry is marked as changed before its
        // bounds are read.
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
    // Tested before GetPath, so that a text that is filtered out is not laid out for nothing.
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
    // The backup gets `transform`, not `m`, so it loses the offset as well when the text follows a
    // path.
    if (backupOutline)
        backupOutline->SetTransform(transform);
    MarkGeometryDirty();
}

void TextShape::Translate(const Point2& v)
{
    // A text on a path is moved by moving that path, so a shift of its own is ignored.
    if (FollowsPath())
        return;
    if (backupOutline)
        backupOutline->Translate(v);
    Shape::Translate(v);
}

void TextShape::NotifyParents()
{
    fitDirty = true;
    // The outline is kept in local coordinates, so a move needs only the new matrix on it and no
    // new layout.
    if (outline)
        outline->transform = GetWorldMatrix();
    positionStale = true;
    Shape::NotifyParents();
}
