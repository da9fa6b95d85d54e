/*
 * Turns the bytes of a G-code program into one PathShape by walking a virtual laser head through
 * it line by line. Import resets the controller state and hands each line to Line. There ReadWords
 * applies the G and M words to the state that outlasts the line and gathers coordinates and powers
 * in a Words, and then the head moves, drawing through DrawMove or Arc. Both call StartAt before
 * they append, so cuts that meet share a vertex and travel between them leaves a gap. False from a
 * drawing step means the vertex limit is used up, and ends the import without a shape.
 */
#include "translators/gcode/gcodetranslator.h"

#include <QCoreApplication>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "document/layerlists.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

bool Contains(const char* begin, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = begin; p + n <= end; ++p) {
        if (std::memcmp(p, word, n) == 0)
            return true;
    }
    return false;
}

bool IsNumberChar(char c)
{
    // Only a small e belongs to a number; a capital E ends the run and is taken as the letter of
    // the next word.
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'e';
}

// The run of number characters at p, converted as a float; false when it
// is empty or no number.
bool ReadNumber(const char*& p, const char* end, double& value)
{
    const char* q = p;
    while (q < end && IsNumberChar(*q))
        ++q;
    double v = 0.0;
    const bool ok = PlotImportLimits::ParseNumber(p, q, v) && std::fabs(v) <= double(FLT_MAX);
    p = q;
    // The value is rounded to float precision but kept as a double; the FLT_MAX test above keeps
    // the cast in range.
    if (ok)
        value = double(float(v));
    return ok;
}

constexpr double kTwoPi = 6.283185307179586;

} // namespace

Translator* CreateGCodeTranslator()
{
    // Nothing here keeps the pointer, so the caller owns the translator.
    return new GCodeTranslator;
}

GCodeTranslator::GCodeTranslator() = default;
// Defined here because the header only declares PathShape, and the unique_ptr needs the full type
// to delete it.
GCodeTranslator::~GCodeTranslator() = default;

QString GCodeTranslator::GetName() const
{
    return QStringLiteral("GCode File");
}

Shape* GCodeTranslator::Import(const char* bytes, qint64 length)
{
    cursor = 0;
    size = length > 0 ? quint64(length) : 0;
    data = bytes;
    // One translator can import several files, so the whole controller state starts anew. With
    // metric at 0 the units are inches: until a G21 comes, X1 means 25.4 mm.
    motionMode = relative = metric = laserState = 0;
    power = 0.0f;
    x = y = z = 0.0;
    marlin = false;
    flavourScanEnded = false;
    limits = PlotImportLimits(maxVertices);
    if (size == 0)
        return nullptr;
    path = std::make_unique<PathShape>();
    path->layer = GetCutSetting(0, false);

    while (cursor < size) {
        quint64 stop = cursor;
        while (stop < size && data[stop] != '\n' && data[stop] != '\r')
            ++stop;
        quint64 start = cursor;
        while (start < stop && std::isspace(static_cast<unsigned char>(data[start])))
            ++start;
        // A line is read up to a length no real controller accepts.
        const quint64 cut = std::min<quint64>(stop, start + PlotImportLimits::MaxInstructionBytes);
        // Blank lines never reach Line. What lies beyond the cut is dropped, since the cursor goes
        // on from stop and not from cut.
        if (start < cut && !Line(data + start, data + cut)) {
            limits.ReportExceeded(QCoreApplication::translate("GCodeTranslator", "G-code import"), sourcePath,
                                  quiet);
            MarkTold();
            path.reset();
            return nullptr;
        }
        cursor = stop;
        while (cursor < size && (data[cursor] == '\n' || data[cursor] == '\r'))
            ++cursor;
    }
    // A program that only travels has no primitives and gives null without a report.
    if (path->verts.Size() >= 1 && path->prims.Size() >= 1) {
        path->MarkGeometryDirty();
        return path.release();
    }
    path.reset();
    return nullptr;
}

// Decides from comment text whether M106 and M107 switch the laser. Once set, the flag holds for
// the rest of the import, but it acts only on words read after the comment.
void GCodeTranslator::ScanFlavour(const char* begin, const char* end)
{
    if (flavourScanEnded)
        return;
    // These names are tested first: a comment that also holds one of the names below changes
    // nothing, though a later comment still can.
    if (Contains(begin, end, "Smoothieware") || Contains(begin, end, "Tarnix 2") || Contains(begin, end, "FabKit"))
        return;
    if (Contains(begin, end, "Marlin") || Contains(begin, end, "LinuxCNC"))
        marlin = true;
    else if (Contains(begin, end, "Bounds: X"))
        flavourScanEnded = true;
}

// Reads up to a comment, the end, or the first thing that is no word, such as a small letter or a
// bracket; the words before it still count. Words may touch: G1X10Y5 splits because a number run
// stops at the next capital letter.
void GCodeTranslator::ReadWords(const char* p, const char* end, Words& w)
{
    while (p < end) {
        const char c = *p;
        if (c == ';') {
            ScanFlavour(p + 1, end);
            return;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++p;
            continue;
        }
        if (c < 'A' || c > 'Z')
            return;
        ++p;
        double v = 0.0;
        if (!ReadNumber(p, end, v))
            return;
        // Truncation makes G1.0 the same as G1. A number too large for an int becomes -1, which
        // matches no code below.
        const int code = std::fabs(v) < 1e9 ? int(v) : -1;
        switch (c) {
        case 'G':
            if (code >= 0 && code <= 4)
                motionMode = quint8(code);
            else if (code == 20)
                metric = 0;
            else if (code == 21)
                metric = 1;
            else if (code == 90)
                relative = 0;
            else if (code == 91)
                relative = 1;
            break;
        case 'M':
            if (code == 3)
                laserState = 3;
            else if (code == 4)
                laserState = 4;
            else if (code == 5)
                laserState = 0;
            else if (code == 106 && marlin)
                laserState = 3;
            else if (code == 107 && marlin)
                laserState = 0;
            break;
        case 'S': {
            w.powerGiven = true;
            // Further powers follow with colons, as in S10:0:10. A value that is no number, or
            // finds the list full, closes the list; a colon left over then ends the reading of the
            // line.
            bool listOpen = w.powerCount < MaxPowerValues;
            if (listOpen)
                w.powers[w.powerCount++] = v;
            while (listOpen && p < end && *p == ':') {
                ++p;
                double next = 0.0;
                if (!ReadNumber(p, end, next) || w.powerCount >= MaxPowerValues)
                    listOpen = false;
                else
                    w.powers[w.powerCount++] = next;
            }
            break;
        }
        case 'X':
        case 'Y':
        case 'Z':
            // The difference of the letters gives index 0 to 2; an axis given twice keeps its last
            // value.
            w.axis[c - 'X'] = v;
            w.given[c - 'X'] = true;
            break;
        case 'I':
            w.i = v;
            w.centreGiven = true;
            break;
        case 'J':
            w.j = v;
            w.centreGiven = true;
            break;
        case 'R':
            w.r = v;
            w.radiusGiven = true;
            break;
        default:
            break;
        }
    }
}

// The whole line is read before the head moves, so an S after the X still applies to this move.
// Power is taken before the first return, so a line with S alone acts on later moves.
bool GCodeTranslator::Line(const char* begin, const char* end)
{
    Words w;
    ReadWords(begin, end, w);
    if (w.powerGiven && w.powerCount > 0)
        power = float(w.powers[0]);
    // An arc may give its centre alone: G2 I5 without an end point is a full circle about a point
    // 5 units to the right.
    const bool arc = motionMode == 2 || motionMode == 3;
    if (!w.given[0] && !w.given[1] && !w.given[2] && !(arc && w.centreGiven))
        return true;
    const double scale = metric ? 1.0 : 25.4;
    // The target is built in a copy, so a line dropped for a coordinate off the sheet leaves the
    // head where it was, with no axis half moved.
    double next[3] = {x, y, z};
    double* current[3] = {&x, &y, &z};
    for (int k = 0; k < 3; ++k) {
        if (!w.given[k])
            continue;
        const double v = w.axis[k] * scale;
        next[k] = relative ? *current[k] + v : v;
        // A coordinate off any sheet ends the line.
        if (!PlotImportLimits::FitsSheet(next[k]))
            return true;
    }
    w.i *= scale;
    w.j *= scale;
    w.r *= scale;
    if (!PlotImportLimits::FitsSheet(w.i) || !PlotImportLimits::FitsSheet(w.j) || !PlotImportLimits::FitsSheet(w.r))
        return true;

    // Both ends are narrowed to float in the same way, so the end of one move equals the start of
    // the next exactly. StartAt's comparison rests on this.
    const Point2 from{float(x), float(y)};
    const Point2 to{float(next[0]), float(next[1])};
    bool ok = true;
    if (motionMode == 0 || motionMode == 1) {
        if (motionMode == 1 && laserState != 0 && (from.x != to.x || from.y != to.y))
            ok = DrawMove(from, to, w);
    } else if (arc) {
        // The head follows the arc to its end; with the laser on it draws.
        if (laserState != 0 && power > 0.0f)
            ok = Arc(from, to, w, motionMode == 2);
    } else {
        return true; // dwell: the head stays
    }
    x = next[0];
    y = next[1];
    z = next[2];
    return ok;
}

// A cut that goes on from the last vertex adds nothing; otherwise a loose vertex begins a new
// piece, with no primitive joining it to the one before.
bool GCodeTranslator::StartAt(const Point2& p)
{
    const int n = path->verts.Size();
    if (n > 0 && path->verts[n - 1].x == p.x && path->verts[n - 1].y == p.y)
        return true;
    if (!limits.TakeVertices(1))
        return false;
    path->AddVertex(PathVertex::Line(p));
    return true;
}

bool GCodeTranslator::AppendLine(const Point2& p)
{
    if (!limits.TakeVertices(1))
        return false;
    // StartAt must have run before: on an empty path this index would be -1.
    const int from = path->verts.Size() - 1;
    const int added = path->AddVertex(PathVertex::Line(p));
    path->AddPrim(PathPrim::LineType, from, added);
    return true;
}

// With S50:50:0:50 a move from X0 to X8 has four steps of 2: the two equal powers merge into one
// line from 0 to 4, the zero skips 4 to 6, and the last draws 6 to 8.
bool GCodeTranslator::DrawMove(const Point2& from, const Point2& to, const Words& w)
{
    const int n = w.powerCount;
    if (n < 2) {
        if (power <= 0.0f)
            return true;
        return StartAt(from) && AppendLine(to);
    }
    // A list of powers cuts the move into equal steps: a dashed line.
    const Point2 step((to.x - from.x) / float(n), (to.y - from.y) / float(n));
    auto at = [&](int k) { return Point2(from.x + step.x * float(k), from.y + step.y * float(k)); };
    int k = 0;
    while (k < n) {
        const double v = w.powers[k];
        int steps = 1;
        if (v > 0.0) {
            while (k + steps < n && w.powers[k + steps] == v)
                ++steps;
            if (!StartAt(at(k)) || !AppendLine(k + steps == n ? to : at(k + steps)))
                return false;
        }
        // The last power of the list stays in force for later lines without an S.
        power = float(v);
        k += steps;
    }
    return true;
}

bool GCodeTranslator::Arc(const Point2& from, const Point2& to, const Words& w, bool clockwise)
{
    double cx = 0.0;
    double cy = 0.0;
    const double sx = from.x, sy = from.y, ex = to.x, ey = to.y;
    if (w.radiusGiven && !w.centreGiven) {
        // Radius form: the centre lies on the chord's bisector; a negative
        // radius asks for the longer way round.
        const double dx = ex - sx, dy = ey - sy;
        const double d = std::hypot(dx, dy);
        if (d == 0.0)
            return StartAt(from) && AppendLine(to);
        // For a chord from (0,0) to (10,0) and R13, h is the root of 169 - 25, so 12: the
        // clockwise centre is (5,-12), the other (5,12). A radius too short for the chord gives h
        // = 0, a centre in the middle of the chord.
        const double h2 = w.r * w.r - d * d / 4.0;
        double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
        if ((w.r < 0.0) != clockwise)
            h = -h;
        // Counter-clockwise minor arcs have their centre left of the chord.
        cx = (sx + ex) / 2.0 - h * dy / d;
        cy = (sy + ey) / 2.0 + h * dx / d;
    } else {
        cx = sx + w.i;
        cy = sy + w.j;
    }
    // Measured from the start and not taken from R, so the arc begins on the start point even when
    // R was too short. With neither centre nor radius given it is 0, and a straight line is drawn
    // below.
    const double r = std::hypot(sx - cx, sy - cy);
    const double a0 = std::atan2(sy - cy, sx - cx);
    double a1 = std::atan2(ey - cy, ex - cx);
    // Equal ends mean a full turn. Otherwise the end angle is moved to the side the direction asks
    // for: counter-clockwise from 170 to -170 degrees becomes 170 to 190.
    if (sx == ex && sy == ey)
        a1 = clockwise ? a0 - kTwoPi : a0 + kTwoPi;
    else if (clockwise && a1 > a0)
        a1 -= kTwoPi;
    else if (!clockwise && a1 < a0)
        a1 += kTwoPi;
    QVector<Point2> pieces;
    const int count = r > 0.0 ? ArcToBeziers(Point2(float(cx), float(cy)), float(r), float(a0), float(a1), pieces) : 0;
    if (!StartAt(from))
        return false;
    if (count == 0)
        return (from.x == to.x && from.y == to.y) || AppendLine(to);
    // The computed end may differ from the target by rounding, and the next StartAt would then see
    // a gap.
    pieces[4 * count - 1] = to;
    if (!limits.TakeVertices(count))
        return false;
    int last = path->verts.Size() - 1;
    for (int k = 0; k < count; ++k) {
        // The inner control points go to the vertices at either side of the piece; its first point
        // is not read, being the vertex already there.
        path->verts.Edit()[last].SetC0(pieces[4 * k + 1]);
        PathVertex v = PathVertex::Line(pieces[4 * k + 3]);
        v.SetC1(pieces[4 * k + 2]);
        const int added = path->AddVertex(v);
        path->AddPrim(PathPrim::BezierType, last, added);
        last = added;
    }
    return true;
}
