// Geometry elements: path, polygon, polyline, circle, ellipse, rect, line.
#include <algorithm>
#include <cmath>

#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "translators/svg/svgpathdata.h"
#include "translators/svg/svgtranslator.h"

namespace {

// Ends closer than this (millimetres) close the ring without a segment.
constexpr float kRingClose = 0.001f;

// A command letter in upper case: ASCII here, the rest by Qt's tables
// (called for every command of every path).
inline QChar Upper(QChar c)
{
    // The letters a to z lie 32 above A to Z, so 'm' (109) becomes 'M' (77).
    const ushort u = c.unicode();
    if (u < 128)
        return QChar(ushort(u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u));
    return c.toUpper();
}

// How many numbers one repetition of a command takes. Z takes none, and -1 marks a letter that is
// no path command, which callers must test before using the result as a count.
int GroupSize(QChar command)
{
    switch (Upper(command).unicode()) {
    case 'M': case 'L': case 'T': return 2;
    case 'S': case 'Q': return 4;
    case 'C': return 6;
    case 'A': return 7;
    case 'H': case 'V': return 1;
    case 'Z': return 0;
    default: return -1;
    }
}

// The segments of the sub-path whose move-to numbers start at tokens[from]:
// one for each group of numbers, and for an arc the pieces it is cut into
// at most, quarter turns: four for a large arc, two for a small one, which
// turns through half a turn at most. The path's lists are sized once from
// it instead of growing a vertex at a time, and sized so, most paths'
// lists need not be cut down to what they hold at the end.
int SubpathSegments(const SvgToken* tokens, int count, int from)
{
    // For "M0 0 10 0 10 10" the count starts at the first 0. The fourth number brings left to zero
    // and makes one segment, left is set to 2, and the sixth number makes the second. A command
    // letter resets left, so "L" right after the first pair gives the same total.
    int segments = 0;
    int need = 2;
    // Numbers still to come before the group under way is complete; the
    // move-to's own pair makes no segment. 0 where no group ever completes.
    int left = 4;
    bool arc = false;
    for (int k = from; k < count; ++k) {
        const SvgToken& t = tokens[k];
        if (!t.IsLetter()) {
            if (left > 0 && --left == 0) {
                // An arc's group ends with its flags and end: the large-arc
                // flag is the fourth number from the end.
                segments += arc ? (tokens[k - 3].value != 0.0f ? 4 : 2) : 1;
                left = need;
            }
            continue;
        }
        const ushort u = Upper(t.letter).unicode();
        if (u == 'M' || u == 'Z')
            break;
        // An unknown letter yields -1, which becomes 0 here, so numbers after it are not counted
        // as segments.
        need = std::max(0, GroupSize(t.letter));
        arc = u == 'A';
        left = need;
    }
    return segments;
}

} // namespace

// The shared start of the element readers: it combines the transforms, the element's own first and
// the inherited matrix after it, and settles the colour. The caller puts the inherited colour into
// color beforehand. False means that the element paints nothing and the reader should make no
// shape.
bool SVGTranslator::OpenElement(int element, const Matrix2x3& matrix, QColor& color, Matrix2x3& world,
                                bool& found) const
{
    world = OwnTransform(element).Multiply(matrix);
    bool noPaint = false;
    found = ResolveColor(element, color, noPaint);
    return !noPaint;
}

bool SVGTranslator::FinishPath(PathShape* path, const QColor& color, bool found)
{
    if (path->prims.IsEmpty()) {
        // ReadPath registers a path before it has any segments, and a path refused here is about
        // to be destroyed. Its entry has to go first, or colorMap would keep a pointer to a
        // deleted shape.
        if (!readingDefinitions || found)
            colorMap.RemoveShape(color, path);
        return false;
    }
    const int first = path->prims[0].p0;
    const int last = path->prims.Last().p1;
    // A path whose end lies within the tolerance of its start is closed by pointing the last
    // segment at the first vertex. An end 0.0005 away is joined, one 0.002 away stays open. The
    // arriving handle is copied over, because a closing curve would otherwise change its shape.
    if (first != last && (path->verts[first].Pos() - path->verts[last].Pos()).Length() < kRingClose) {
        const Point2 c1 = path->verts[last].C1();
        path->verts.Edit(first).SetC1(c1);
        path->prims.Edit().last().p1 = first;
    }
    // The lists were sized for arcs cut into the most pieces: what they did
    // not use is given back before the next path is made.
    if (path->verts.Items().capacity() > path->verts.Size() + 4)
        path->verts.Edit().squeeze();
    if (path->prims.Items().capacity() > path->prims.Size() + 4)
        path->prims.Edit().squeeze();
    return true;
}

// Makes one PathShape for each sub-path. A new move-to, or drawing on after a close, finishes the
// shape before it and hands it to parent; the last one is finished after the loop and goes through
// Attach.
void SVGTranslator::ReadPath(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    // The token list is a member reused from path to path, so the pointer holds only until the
    // next call that tokenizes. The attribute is not read again below, which is why it may be
    // dropped once this is done.
    const int n = TokenizeSvgPathData(El(element).AttributeBytes(QLatin1String("d")), pathTokens);
    const SvgToken* const tokens = pathTokens.data();
    // Path data is most of a file: what the drawing walk has read and no
    // reference can read again is let go while the shapes grow.
    if (!readingDefinitions && El(element).anonymous)
        tree.DropAttribute(element, QLatin1String("d"));
    // Path data has to open with a move-to; without one there is no starting point, and nothing is
    // made.
    if (n == 0 || !tokens[0].IsLetter() || Upper(tokens[0].letter) != QLatin1Char('M'))
        return;

    std::unique_ptr<PathShape> path;
    SvgPathLists lists;
    // These points stay in the element's own coordinates and are mapped through world only when
    // they are appended. Relative commands and reflected handles would come out wrong if they were
    // computed from mapped points.
    Point2 current, start, lastCubic, lastQuad;
    QChar previous;
    bool afterClose = false;
    auto finish = [&]() {
        if (!path)
            return;
        if (FinishPath(path.get(), color, found) && parent)
            parent->AddChild(std::move(path), false);
        path.reset();
    };
    // `from` is the token where the move-to's numbers start, -1 when the
    // sub-path begins anywhere else (drawing on after a close).
    auto begin = [&](const Point2& p, int from) {
        finish();
        // When the budget refuses, path is left null, since finish has just emptied it. That is
        // why the drawing steps below test path before they append.
        if (!Budget(1))
            return;
        path = std::make_unique<PathShape>();
        if (from >= 0) {
            // A sub-path of n segments needs n + 1 vertices. The cap of 65536 limits what a single
            // reservation can ask for; a longer path still grows as it is read.
            const int segments = std::min(SubpathSegments(tokens, n, from), 1 << 16);
            path->verts.Edit().reserve(segments + 1);
            path->prims.Edit().reserve(segments + 1);
        }
        Register(path.get(), color, found);
        // The lists must be switched to the new path before the first append, as they still refer
        // to the one before.
        lists.Hold(*path);
        lists.Verts().append(PathVertex::Line(world.Map(p)));
        afterClose = false;
    };
    auto lineTo = [&](const Point2& p) {
        if (afterClose)
            begin(start, -1); // drawing on after Z starts a new sub-path at its start point
        if (path)
            AppendSvgLine(p, world, lists);
        current = p;
    };
    auto cubicTo = [&](const Point2& c1, const Point2& c2, const Point2& end) {
        if (afterClose)
            begin(start, -1);
        // A curve whose four points coincide has no length or direction and adds no segment.
        const bool degenerate = current == c1 && current == c2 && current == end;
        if (path && !degenerate)
            AppendSvgCubic(c1, c2, end, world, lists);
        current = end;
    };

    int i = 0;
    while (i < n && !refused) {
        if (!tokens[i].IsLetter()) {
            // Numbers that complete no group are skipped. The neutral character makes a following
            // S or T start without a reflected handle.
            previous = QLatin1Char('0');
            ++i;
            continue;
        }
        const QChar c = tokens[i].letter;
        const QChar C = Upper(c);
        const bool relative = c.isLower();
        const int need = GroupSize(c);
        ++i;
        if (need < 0) {
            previous = c;
            continue;
        }
        if (C == QLatin1Char('Z')) {
            if (path && !path->prims.IsEmpty() && !afterClose) {
                const PathPrim lastPrim = path->prims.Last();
                const int first = path->prims[0].p0;
                // If the ring does not yet end on its first vertex, there are two cases. "M0 0 L10
                // 0 L10 10 L0 0 z" has a fourth vertex repeating the first, which is dropped so
                // that the last segment ends on vertex 0. "M0 0 L10 0 L10 10 z" gets an added line
                // from vertex 2 to vertex 0.
                if (lastPrim.p1 != first) {
                    if (current == start && path->verts.Size() > 1) {
                        // The last vertex repeats the start: drop it and end on the start.
                        const Point2 c1 = path->verts.Last().C1();
                        path->verts.Edit(first).SetC1(c1);
                        path->verts.Edit().removeLast();
                        path->prims.Edit().last().p1 = first;
                    } else {
                        path->AddPrim(PathPrim::LineType, path->verts.Size() - 1, first);
                    }
                }
            }
            // Closing returns the pen to the sub-path's start, so a relative command after Z
            // counts from there. The new sub-path is begun only once something is drawn.
            current = start;
            afterClose = true;
            previous = c;
            continue;
        }
        bool firstGroup = true;
        // One letter may be followed by several groups. The loop stops when too few tokens remain
        // or a letter interrupts the group, and the outer loop then skips leftover numbers.
        while (i + need <= n && !refused) {
            bool numbers = true;
            for (int k = 0; k < need && numbers; ++k)
                numbers = !tokens[i + k].IsLetter();
            if (!numbers || (need == 0))
                break;
            auto at = [&](int k) { return tokens[i + k].value; };
            // Within a group all points are relative to the position before the group, including
            // both handles of a curve, so base is fixed before current changes.
            const Point2 base = relative ? current : Point2(0.0f, 0.0f);
            switch (C.unicode()) {
            case 'M': {
                const Point2 p = Point2(at(0), at(1)) + base;
                // Further pairs after a move-to are lines: "M0 0 10 0 10 10" moves once and draws
                // twice. The index passed to begin must be that of the first number, where
                // SubpathSegments starts counting.
                if (firstGroup) {
                    begin(p, i);
                    start = current = p;
                } else {
                    lineTo(p);
                }
                break;
            }
            case 'L':
                lineTo(Point2(at(0), at(1)) + base);
                break;
            case 'H':
                lineTo(Point2(at(0) + (relative ? current.x : 0.0f), current.y));
                break;
            case 'V':
                lineTo(Point2(current.x, at(0) + (relative ? current.y : 0.0f)));
                break;
            case 'C': {
                const Point2 c1 = Point2(at(0), at(1)) + base;
                const Point2 c2 = Point2(at(2), at(3)) + base;
                const Point2 end = Point2(at(4), at(5)) + base;
                cubicTo(c1, c2, end);
                lastCubic = c2;
                break;
            }
            case 'S': {
                const ushort p = previous.unicode();
                // The first handle mirrors the last one of the curve before: at (10, 0) with the
                // last handle at (8, 3) it becomes (12, -3). After any other command it is the
                // current point. From the second group on, the curve before is this same command.
                const bool reflect = !firstGroup || p == 'C' || p == 'c' || p == 'S' || p == 's';
                const Point2 c1 = reflect ? current * 2.0f - lastCubic : current;
                const Point2 c2 = Point2(at(0), at(1)) + base;
                const Point2 end = Point2(at(2), at(3)) + base;
                cubicTo(c1, c2, end);
                lastCubic = c2;
                break;
            }
            case 'Q':
            case 'T': {
                Point2 q;
                Point2 end;
                if (C == QLatin1Char('Q')) {
                    q = Point2(at(0), at(1)) + base;
                    end = Point2(at(2), at(3)) + base;
                } else {
                    const ushort p = previous.unicode();
                    const bool reflect = !firstGroup || p == 'Q' || p == 'q' || p == 'T' || p == 't';
                    q = reflect ? current * 2.0f - lastQuad : current;
                    end = Point2(at(0), at(1)) + base;
                }
                // T stores the handle it worked out too, so a chain of T commands keeps reflecting
                // from one to the next.
                lastQuad = q;
                // Raises the quadratic curve to an equal cubic by moving two thirds of the way
                // from each end to the handle. From (0, 0) over (3, 3) to (6, 0) the handles
                // become (2, 2) and (4, 2).
                const Point2 c1 = current + (q - current) * (2.0f / 3.0f);
                const Point2 c2 = end + (q - end) * (2.0f / 3.0f);
                cubicTo(c1, c2, end);
                break;
            }
            case 'A': {
                const Point2 end = Point2(at(5), at(6)) + base;
                // Arcs do not pass through lineTo or cubicTo, so the restart after a close has to
                // be done here.
                if (afterClose)
                    begin(start, -1);
                Point2 radii(at(0), at(1));
                if (path)
                    AppendSvgArc(current, end, radii, at(2), at(3), at(4), world, lists);
                // Takes the end from the file rather than from the last arc piece, so rounding
                // does not build up over relative commands.
                current = end;
                break;
            }
            default:
                break;
            }
            i += need;
            firstGroup = false;
            if (i < n && tokens[i].IsLetter())
                break;
        }
        previous = c;
    }
    if (!path || refused)
        return;
    if (!FinishPath(path.get(), color, found))
        return;
    path->JoinSegmentGaps(kRingClose, false);
    Attach(element, path.release(), parent);
}

void SVGTranslator::ReadPolyline(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited,
                                 bool closed)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    // The points attribute goes through the same tokenizer as path data, and the tokens are then
    // taken in pairs.
    const int n = TokenizeSvgPathData(El(element).AttributeBytes(QLatin1String("points")), pathTokens);
    const SvgToken* const tokens = pathTokens.data();
    if (n <= 1 || !Budget(1))
        return;
    auto path = std::make_unique<PathShape>();
    SvgPathLists lists(*path);
    lists.Verts().reserve(n / 2);
    lists.Prims().reserve(n / 2);
    const Point2 firstRead(tokens[0].value, tokens[1].value);
    Point2 lastRead = firstRead;
    lists.Verts().append(PathVertex::Line(world.Map(firstRead)));
    // An odd number at the end is ignored: seven numbers give three points.
    for (int i = 2; i + 1 < n; i += 2) {
        lastRead = Point2(tokens[i].value, tokens[i + 1].value);
        AppendSvgLine(lastRead, world, lists);
    }
    if (path->prims.IsEmpty() || path->verts.Size() < 2)
        return;
    // Registered only once there is a segment to keep, so the early returns above have nothing to
    // undo.
    Register(path.get(), color, found);
    // A last point equal to the first closes the ring even for a polyline: of vertices 0 to 3, the
    // last segment 2-3 becomes 2-0. Otherwise the closing line is added only when closed is set.
    if (lastRead == firstRead)
        path->prims.Edit().last().p1 = 0;
    else if (closed)
        path->AddPrim(PathPrim::LineType, path->verts.Size() - 1, 0);
    Attach(element, path.release(), parent);
}

void SVGTranslator::ReadCircle(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    float r = 0.0f;
    // The number passed with an attribute follows its axis: 0 for horizontal, 1 for vertical, and
    // 2 for a radius, which belongs to neither.
    if (!LengthToUser(Attr(element, "r"), 2, r, element) || r == 0.0f)
        return;
    float cx = 0.0f, cy = 0.0f;
    const QString xs = Attr(element, "cx");
    const QString ys = Attr(element, "cy");
    // An absent centre coordinate counts as 0, but one that is present and cannot be converted
    // drops the circle.
    if ((!xs.isEmpty() && !LengthToUser(xs, 0, cx, element)) || (!ys.isEmpty() && !LengthToUser(ys, 1, cy, element)))
        return;
    if (!Budget(1))
        return;
    auto shape = std::make_unique<EllipseShape>(r, r);
    Register(shape.get(), color, found);
    // The ellipse is centred on its origin, so it is moved to its centre first and mapped through
    // world afterwards. With cx = 10 and a world scale of 2 the centre lands at 20; in the other
    // order it would land at 10.
    shape->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)).Multiply(world));
    Attach(element, shape.release(), parent);
}

void SVGTranslator::ReadEllipse(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    float cx = 0.0f, cy = 0.0f;
    const QString xs = Attr(element, "cx");
    const QString ys = Attr(element, "cy");
    if ((!xs.isEmpty() && !LengthToUser(xs, 0, cx, element)) || (!ys.isEmpty() && !LengthToUser(ys, 1, cy, element)))
        return;
    float rx = 0.0f, ry = 0.0f;
    LengthToUser(Attr(element, "rx"), 0, rx, element);
    LengthToUser(Attr(element, "ry"), 1, ry, element);
    // Written as "not greater than zero" so that NaN is refused as well. The budget is asked last,
    // so a refused ellipse uses none of it.
    if (!(rx > 0.0f) || !(ry > 0.0f) || !Budget(1))
        return;
    auto shape = std::make_unique<EllipseShape>(rx, ry);
    Register(shape.get(), color, found);
    shape->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)).Multiply(world));
    Attach(element, shape.release(), parent);
}

void SVGTranslator::ReadRect(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    float x = 0, y = 0, w = 0, h = 0;
    LengthToUser(Attr(element, "x"), 0, x, element);
    LengthToUser(Attr(element, "y"), 1, y, element);
    LengthToUser(Attr(element, "width"), 0, w, element);
    LengthToUser(Attr(element, "height"), 1, h, element);
    // -1 stands for a radius that was not given. If just one is given, the other takes its value;
    // if neither is, the corners are square.
    float rx = -1.0f, ry = -1.0f;
    if (!LengthToUser(Attr(element, "rx"), 0, rx, element) || rx < 0.0f)
        rx = -1.0f;
    if (!LengthToUser(Attr(element, "ry"), 1, ry, element) || ry < 0.0f)
        ry = -1.0f;
    if (rx < 0.0f)
        rx = ry;
    if (ry < 0.0f)
        ry = rx;
    // The shape holds a single corner radius, so two different ones are averaged: 4 and 2 give 3.
    // On a rectangle of 10 by 4 the limit below then reduces that to 2.
    float corner = rx >= 0.0f ? (rx + ry) / 2.0f : 0.0f;
    // SVG clamps the corner radius to half of each side.
    corner = std::min(corner, std::max(0.0f, std::min(w, h) / 2.0f));
    // Only a rectangle without extent in both directions is dropped; one with a single positive
    // side is kept.
    if ((!(w > 0.0f) && !(h > 0.0f)) || !Budget(1))
        return;
    auto shape = std::make_unique<RectShape>(w / 2.0f, h / 2.0f, corner);
    Register(shape.get(), color, found);
    shape->SetTransform(Matrix2x3::FromTranslation(Point2(x + w / 2.0f, y + h / 2.0f)).Multiply(world));
    Attach(element, shape.release(), parent);
}

void SVGTranslator::ReadLine(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    QColor color = inherited;
    Matrix2x3 world;
    bool found = false;
    if (!OpenElement(element, matrix, color, world, found))
        return;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // All four coordinates have to convert, since a line with one unknown end has no defined
    // course.
    if (!LengthToUser(Attr(element, "x1"), 0, x1, element) || !LengthToUser(Attr(element, "y1"), 1, y1, element)
        || !LengthToUser(Attr(element, "x2"), 0, x2, element) || !LengthToUser(Attr(element, "y2"), 1, y2, element))
        return;
    if (!Budget(1))
        return;
    auto path = std::make_unique<PathShape>();
    Register(path.get(), color, found);
    // The ends are mapped through world here, so the path needs no transform of its own, unlike
    // the circle, ellipse and rectangle above.
    path->AddVertex(PathVertex::Line(world.Map(Point2(x1, y1))));
    path->AddVertex(PathVertex::Line(world.Map(Point2(x2, y2))));
    path->AddPrim(PathPrim::LineType, 0, 1);
    Attach(element, path.release(), parent);
}
