/*
 * Derives the paths that are actually cut: dashed by Perforate, extended by AddLeads, or split at
 * tabs and joined again by ApplyTabsAndPerforate. Perforate and the tab methods return a new path
 * and leave the source's geometry to the caller, whereas AddLeads changes the path itself.
 * Perforate walks the prims as straight chords in world coordinates and carries the unfinished
 * dash from one prim to the next. The tab methods run it piece by piece, so the dash pattern
 * starts anew on each perforated piece.
 */
#include <cmath>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

// A new path with the source's common data and its own path settings.
std::unique_ptr<PathShape> NewLike(const PathShape& source)
{
    // Geometry is left to the callers, which also set `transform` to suit the coordinates they put
    // in.
    auto out = std::make_unique<PathShape>();
    out->CopyBaseFrom(source);
    out->cutDirection = source.cutDirection;
    out->planFlags = source.planFlags;
    out->scanAngle = source.scanAngle;
    out->planIndex = source.planIndex;
    out->planFlags2 = source.planFlags2;
    out->planWord = source.planWord;
    return out;
}

// Adds a straight stretch, reusing the path's last vertex when the stretch
// starts there.
void AddStretch(PathShape& path, const Point2& from, const Point2& to, float power)
{
    const PathVertex start{from.x, from.y, power, 0.0f, power, 0.0f, 0};
    int a;
    // The match is exact. A stretch that carries on over a corner shares the vertex, while one
    // after a gap starts elsewhere and gets its own.
    if (!path.verts.IsEmpty() && path.verts.Last().Pos() == from)
        a = path.verts.Size() - 1;
    else
        a = path.AddVertex(start);
    const int b = path.AddVertex(PathVertex{to.x, to.y, power, 0.0f, power, 0.0f, 0});
    path.AddPrim(PathPrim::LineType, a, b);
}

} // namespace

// Adds up chord lengths and stops as soon as the limit is reached, so a path of exactly `length`
// also counts as longer.
bool PathShape::IsLongerThan(float length) const
{
    const Matrix2x3 w = GetWorldMatrix();
    double sum = 0.0;
    for (const PathPrim& p : prims) {
        sum += (w.Map(verts[p.p1].Pos()) - w.Map(verts[p.p0].Pos())).Length();
        if (sum >= length)
            return true;
    }
    return false;
}

std::unique_ptr<PathShape> PathShape::Perforate(float on, float off, float firstOn) const
{
    auto out = NewLike(*this);
    out->tabs.clear();
    if (!(on > 0.0f) || !(off > 0.0f)) {
        // A stretch that is not longer than zero (or NaN) would never
        // advance along the path: the pattern is refused and the whole path
        // is cut.
        out->AppendPath(*this);
        out->transform = transform;
        return out;
    }
    bool cutting = true;
    // A first length that is zero, negative or NaN falls back to `on`.
    double remaining = firstOn > 0.0f ? firstOn : on;
    // A path too short for one full dash and gap, yet with room for two gaps, starts with the gap.
    // With on = 5, off = 2 and length 6 it skips 2 and cuts 4, instead of cutting 5 and leaving a
    // gap of 1 at the end.
    if (!IsLongerThan(on + off) && IsLongerThan(2.0f * off)) {
        cutting = false;
        remaining = off;
    }
    auto flip = [&]() {
        cutting = !cutting;
        remaining = cutting ? on : off;
    };
    const Matrix2x3 w = GetWorldMatrix();
    for (const PathPrim& prim : prims) {
        const Point2 a = w.Map(verts[prim.p0].Pos());
        const Point2 b = w.Map(verts[prim.p1].Pos());
        // The power is read from c0x of the prim's end vertex, so c0x is not used as a handle
        // here.
        const float power = verts[prim.p1].c0x;
        const double e = (b - a).Length();
        // Skips prims without length, which would divide by zero below, and those whose length is
        // NaN.
        if (!(e > 0.0))
            continue;
        Point2 current = a;
        double f = e;
        while (f > 0.0) {
            // `f` is what is left of this prim. The stretch reaches its end, and whatever remains
            // of the dash or gap goes on into the next prim; one that ends exactly here flips at
            // once.
            if (remaining >= f) {
                if (cutting)
                    AddStretch(*out, current, b, power);
                remaining -= f;
                f = 0.0;
                if (remaining <= 0.0)
                    flip();
            } else {
                // The fraction is taken from the prim's start each time, so rounding does not
                // build up. With e = 10, f = 6 and remaining = 2 it is (10 - 6 + 2) / 10 = 0.6.
                const double at = (e - f + remaining) / e;
                const Point2 q(float(a.x + (b.x - a.x) * at), float(a.y + (b.y - a.y) * at));
                if (cutting)
                    AddStretch(*out, current, q, power);
                f -= remaining;
                current = q;
                flip();
            }
        }
    }
    // The points were already mapped to world coordinates; keeping the source's transform would
    // apply it twice.
    out->transform = Matrix2x3::Identity;
    out->MarkGeometryDirty();
    return out;
}

void PathShape::AddLeads(bool leadIn, bool leadOut, float length, float angle, int style)
{
    if (prims.IsEmpty() || (!leadIn && !leadOut))
        return;
    // The area's sign tells which way the outline runs. Flipping the angle with it keeps the leads
    // on the same side of the outline for either direction.
    if (GetSignedArea() >= 0.0f)
        angle = -angle;
    const double a = angle * 0.017453292;
    // Near zero degrees an arc's radius, length / a, grows without bound: at 0.1 degrees and
    // length 10 it is already about 5730. Such leads are drawn as lines.
    const bool asLine = style == 0 || std::fabs(angle) < 0.1f;
    const float tolerance = CurveTolerance();
    constexpr double halfPi = 1.5707963267948966;

    // The first quarter-turn piece of an arc of radius L / a, flattened.
    auto arcPoints = [&](double from, double to) {
        QVector<Point2> bez;
        QVector<Point2> flat;
        if (ArcToBeziers(Point2(), float(length / a), float(from), float(to), bez) > 0)
            FlattenBezier(bez[0], bez[1], bez[2], bez[3], tolerance, flat);
        return flat;
    };

    if (leadIn) {
        const PathPrim first = prims[0];
        const Point2 p0 = verts[first.p0].Pos();
        const Point2 d = (verts[first.p1].Pos() - p0).Normalized();
        // With x negated here and y negated where the point is computed, an angle of `theta` alone
        // points straight back from the first prim; adding `a` swings the lead aside.
        const double theta = std::atan2(double(d.y), -double(d.x));
        QVector<Point2> lead;
        if (asLine) {
            const double t = theta + a;
            lead.append(Point2(float(p0.x + length * std::cos(t)), float(p0.y - length * std::sin(t))));
        } else {
            QVector<Point2> arc = arcPoints(halfPi - theta - a, halfPi - theta);
            if (!arc.isEmpty()) {
                // The arc is built around the origin and then moved so that its end falls on the
                // path's start. That last point is dropped because the existing vertex takes its
                // place.
                const Point2 shift = p0 - arc.last();
                arc.removeLast();
                for (const Point2& q : arc)
                    lead.append(q + shift);
            }
        }
        QVector<PathPrim> newPrims;
        for (int i = 0; i < lead.size(); ++i) {
            const int v = AddVertex(PathVertex::Line(lead[i]));
            // Relies on AddVertex numbering new vertices one after another: v + 1 is the vertex
            // the next pass will add. The last lead line ends on the path's old start vertex.
            newPrims.append(PathPrim{PathPrim::LineType, v, i + 1 < lead.size() ? v + 1 : first.p0});
        }
        // The lead-in goes in front of the old prims so that it is travelled first.
        if (!newPrims.isEmpty())
            prims.Replace(newPrims + prims.Items());
    }
    if (leadOut) {
        const PathPrim last = prims.Last();
        const Point2 pn = verts[last.p1].Pos();
        const Point2 d = (verts[last.p0].Pos() - pn).Normalized();
        const double theta = std::atan2(double(d.y), -double(d.x));
        QVector<Point2> lead;
        if (asLine) {
            // `d` points backwards along the last prim, so `theta` alone continues the path.
            // Subtracting `a`, where the lead-in adds it, puts both leads on the same side.
            const double t = theta - a;
            lead.append(Point2(float(pn.x + length * std::cos(t)), float(pn.y - length * std::sin(t))));
        } else {
            QVector<Point2> arc = arcPoints(-theta - halfPi, a - theta - halfPi);
            if (!arc.isEmpty()) {
                // Mirrors the lead-in: the arc's first point is moved onto the path's end and then
                // dropped, as that vertex exists already.
                const Point2 shift = pn - arc.first();
                arc.removeFirst();
                for (const Point2& q : arc)
                    lead.append(q + shift);
            }
        }
        int previous = last.p1;
        for (const Point2& q : lead) {
            const int v = AddVertex(PathVertex::Line(q));
            AddPrim(PathPrim::LineType, previous, v);
            previous = v;
        }
    }
    MarkGeometryDirty();
}

std::unique_ptr<PathShape> PathShape::ApplyTabs(float tabWidth, float tabCutPower, float tabPulseWidth)
{
    return ApplyTabsAndPerforate(tabWidth, tabCutPower, tabPulseWidth, 0.0f, 0.0f, -1.0f);
}

std::unique_ptr<PathShape> PathShape::ApplyTabsAndPerforate(float tabWidth, float tabCutPower,
                                                            float tabPulseWidth, float on, float off,
                                                            float firstOn)
{
    // A negative first-on length stands for "no perforation" (ApplyTabs).
    const bool perforate = firstOn >= 0.0f;
    std::vector<std::unique_ptr<PathShape>> pieces = SplitAtTabs(tabWidth, tabCutPower, tabPulseWidth);
    auto out = NewLike(*this);
    out->transform = Matrix2x3::Identity;
    for (auto& piece : pieces) {
        // Pieces flagged as tabs are appended whole, so the dash pattern cuts no gaps into them.
        if (perforate && (piece->planFlags & TabPieceFlag) == 0)
            out->AppendPath(*piece->Perforate(on, off, firstOn));
        else
            out->AppendPath(*piece);
    }
    out->MarkGeometryDirty();
    return out;
}
