/*
 * Turns a design into the ordered slices a rotary job marks, one motor position per slice, and
 * into convex outlines for framing. Settings become a geometry first; planning then takes the
 * extent of the path shapes, cuts it into bands or keeps shapes whole, snaps each slice centre to
 * a motor step and finally merges neighbours that share a position. Slices point at the caller's
 * shapes as well as at cut pieces they own, so the input shapes must outlive the plan. Nothing
 * here moves the motor: the geometry's position is a snapshot, and all slice targets are worked
 * out from it.
 */
#include "galvo/rotaryslice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "document/pathshape.h"
#include "document/shape.h"
#include "geometry/convexhull.h"
#include "gcode/galvorotarysettings.h"
#include "planning/bandclip.h"

namespace {

// A shape's extent along the rotary axis.
struct RsExtent
{
    float lower = 0;
    float upper = 0;
};

RsExtent RsExtentOf(Shape* shape, bool alongX)
{
    const Rect2 b = shape->GetBounds();
    return alongX ? RsExtent{b.x, b.Right()} : RsExtent{b.y, b.Bottom()};
}

// The shapes of a group that can reach into a band, in group order: a band
// of a long job meets few of its shapes, and clipping every shape against
// every band would cost bands × shapes.
class RsBandIndex
{
public:
    // Null and non-path entries get the inverted extent 1 to 0. They keep their place, so an index
    // into the extents is also an index into the source list, and the lower <= upper tests leave
    // them out of the reach and of the hits.
    RsBandIndex(const QList<Shape*>& shapes, bool alongX) : source(shapes)
    {
        extents.reserve(size_t(shapes.size()));
        for (Shape* s : shapes)
            extents.push_back(s && s->GetType() == ShapeType::Path ? RsExtentOf(s, alongX) : RsExtent{1, 0});
        byLower.resize(extents.size());
        for (size_t i = 0; i < byLower.size(); ++i)
            byLower[i] = int(i);
        std::stable_sort(byLower.begin(), byLower.end(),
                         [this](int a, int b) { return extents[size_t(a)].lower < extents[size_t(b)].lower; });
        // The widest reach below each position of the sorted list, so that
        // the scan can stop once nothing before it reaches the band.
        reach.resize(byLower.size());
        float widest = -INFINITY;
        for (size_t i = 0; i < byLower.size(); ++i) {
            const RsExtent& e = extents[size_t(byLower[i])];
            if (e.lower <= e.upper)
                widest = std::max(widest, e.upper);
            reach[i] = widest;
        }
    }

    // The same test as ClipShapesToBand: a shape takes part unless
    // min > upper or max <= lower.
    QList<Shape*> Candidates(float min, float max) const
    {
        // First sorted position whose lower is >= max: nothing from there on.
        const auto endIt = std::lower_bound(byLower.begin(), byLower.end(), max, [this](int i, float v) {
            return extents[size_t(i)].lower < v;
        });
        // Walks back from the last shape that starts below max. The reach never falls along the
        // sorted list, so once it is below min, no earlier shape can touch the band and the scan
        // may stop.
        std::vector<int> hits;
        for (auto it = endIt; it != byLower.begin();) {
            --it;
            const size_t pos = size_t(it - byLower.begin());
            if (reach[pos] < min)
                break;
            const RsExtent& e = extents[size_t(*it)];
            if (e.lower <= e.upper && !(min > e.upper))
                hits.push_back(*it);
        }
        // The hits were gathered by position along the axis; sorting the indices restores group
        // order, which is the order of marking.
        std::sort(hits.begin(), hits.end());
        QList<Shape*> out;
        out.reserve(int(hits.size()));
        for (int i : hits)
            out.append(source.at(i));
        return out;
    }

private:
    // Held by reference: the list must outlive the index and stay unchanged while it is in use.
    const QList<Shape*>& source;
    std::vector<RsExtent> extents;
    std::vector<int> byLower;
    std::vector<float> reach;
};

void RsTakePieces(RotarySlice& slice, std::vector<std::unique_ptr<Shape>>& pieces)
{
    for (auto& piece : pieces) {
        // The raw pointer is taken before the move empties the unique_ptr. It stays valid
        // afterwards, because moving ownership does not move the shape itself.
        slice.shapes.append(piece.get());
        slice.ownedShapes.push_back(std::move(piece));
    }
    pieces.clear();
}

bool RsNested(const RotarySlice& a, const RotarySlice& b)
{
    // Equal bands count as nested; bands that merely overlap at one side do not.
    return (b.start >= a.start && b.end <= a.end) || (b.start <= a.start && b.end >= a.end);
}

void RsBandSlices(const QList<Shape*>& group, const RotaryGeometry& g, const RotaryPlanning::PlanOptions& o,
                  float boundsStart, float boundsLength, std::vector<RotarySlice>& out)
{
    const RsBandIndex index(group, g.alongX);
    // With a split of 5, an overlap of 0.1 and a length of 12.05 this gives 3 bands, starting at
    // 0, 5 and 10 from the first edge and each 5.1 wide. The overlap is added at the far end only.
    const int n = int(std::ceil(boundsLength / o.split));
    const float s = boundsStart - g.workCentre;
    for (int j = 0; j < n; ++j) {
        RotarySlice slice;
        slice.start = s + float(j) * o.split;
        slice.end = slice.start + o.split + o.overlap;
        // Must run before the clip limits are formed: the window is shifted by the snap offset so
        // that it lies centred on the position the motor can really reach.
        RotaryPlanning::ComputeSlicePosition(slice, g);
        const float min = g.workCentre + slice.start + slice.snapOffset;
        const float max = g.workCentre + slice.end + slice.snapOffset;
        std::vector<std::unique_ptr<Shape>> pieces;
        ClipShapesToBand(index.Candidates(min, max), min, max, g.alongX, pieces);
        if (pieces.empty())
            continue;
        RsTakePieces(slice, pieces);
        out.push_back(std::move(slice));
    }
}

// Expects a list of non-null path shapes, as PlanSlices filters it. Each shape starts as its own
// slice, too wide ones are cut up, and nested ones are then joined.
void RsWholeShapeSlices(const QList<Shape*>& group, const RotaryGeometry& g, const RotaryPlanning::PlanOptions& o,
                        std::vector<RotarySlice>& out)
{
    std::vector<RotarySlice> slices;
    for (Shape* shape : group) {
        const RsExtent e = RsExtentOf(shape, g.alongX);
        RotarySlice slice;
        slice.start = e.lower - g.workCentre;
        slice.end = e.upper - g.workCentre;
        slice.shapes.append(shape);
        RotaryPlanning::ComputeSlicePosition(slice, g);
        slices.push_back(std::move(slice));
    }
    // Shapes too wide to mark whole become pieces, in descending order.
    for (int i = int(slices.size()) - 1; i >= 0; --i) {
        const float w = slices[size_t(i)].end - slices[size_t(i)].start;
        if (w <= o.maxShapeSize)
            continue;
        RotarySlice wide = std::move(slices[size_t(i)]);
        slices.erase(slices.begin() + i);
        // Here the pieces are equal parts of the shape, not fixed bands: a width of 42 with a
        // split of 5 gives 9 pieces of about 4.67, each widened by half the overlap at both ends.
        const int n = int(std::ceil(w / o.split));
        const float p = w / float(n);
        for (int k = 0; k < n; ++k) {
            RotarySlice piece;
            piece.start = wide.start + float(k) * p - o.overlap / 2;
            piece.end = wide.start + float(k) * p + p + o.overlap / 2;
            std::vector<std::unique_ptr<Shape>> pieces;
            ClipShapesToBand(wide.shapes, g.workCentre + piece.start, g.workCentre + piece.end, g.alongX, pieces);
            RsTakePieces(piece, pieces);
            RotaryPlanning::ComputeSlicePosition(piece, g);
            // Inserting at the same index each time leaves the pieces in reverse order, the last
            // one first. The sort by centre below puts them in ascending order unless the run is
            // whole-slice.
            slices.insert(slices.begin() + i, std::move(piece));
        }
    }
    // A slice whose band nests with an earlier one's is marked with it.
    for (size_t i = 1; i < slices.size(); ++i) {
        RotarySlice& a = slices[i - 1];
        for (size_t j = i; j < slices.size();) {
            // After a merge j stays put, since the erase has moved the next slice into its place.
            // The reference a remains valid because only elements behind it are erased.
            if (RsNested(a, slices[j])) {
                a.Absorb(slices[j]);
                slices.erase(slices.begin() + long(j));
            } else {
                ++j;
            }
        }
    }
    if (!o.runWholeSlice)
        std::stable_sort(slices.begin(), slices.end(),
                         [](const RotarySlice& a, const RotarySlice& b) { return a.centre < b.centre; });
    for (auto& s : slices)
        out.push_back(std::move(s));
}

} // namespace

// Only shapes and ownership move. This slice keeps its own band, centre and motor target, so the
// absorbed shapes are marked at its position.
void RotarySlice::Absorb(RotarySlice& other)
{
    shapes.append(other.shapes);
    other.shapes.clear();
    for (auto& s : other.ownedShapes)
        ownedShapes.push_back(std::move(s));
    other.ownedShapes.clear();
}

namespace RotaryPlanning {

QString SettingsProblem(const GalvoRotarySettings& s)
{
    // The negated comparison also catches NaN, which fails each comparison; the finite test then
    // catches infinity.
    if (!(s.steps >= 1.0f) || !std::isfinite(s.steps))
        return QCoreApplication::translate("RotaryRunner_Galvo",
                                           "The rotary needs at least one motor step per rotation.\nCheck the "
                                           "steps per rotation in the rotary setup.");
    if (!(s.diameter > 0.0f) || !std::isfinite(s.diameter))
        return QCoreApplication::translate("RotaryRunner_Galvo",
                                           "The rotary diameter must be larger than zero.\nCheck the diameter in "
                                           "the rotary setup.");
    return QString();
}

int32_t WrapModulus(float stepsPerRev)
{
    // NaN ends here too, and the upper limit keeps the conversion to a 32-bit integer in range.
    if (!(stepsPerRev >= 1.0f) || stepsPerRev > 2.0e9f)
        return 0;
    const int32_t whole = int32_t(stepsPerRev);
    // For 12800 steps, 131072 / 12800 is 10.24, rounded to 10, so the modulus is 128000. For
    // 1000000 steps the ratio rounds to 0 and is raised to 1, giving one full revolution.
    long long r = std::llround(131072.0 / double(whole));
    if (r == 0)
        r = 1;
    const long long m = (long long)whole * r;
    return m > INT32_MAX ? INT32_MAX : int32_t(m);
}

RotaryGeometry MakeGeometry(const GalvoRotarySettings& s, int32_t position, float workWidth, float workHeight)
{
    RotaryGeometry g;
    g.circumference = kPi * s.diameter;
    g.stepsPerRev = s.steps;
    g.reverse = s.reverse;
    g.position = position;
    g.wrapModulus = WrapModulus(s.steps);
    g.alongX = s.axis == 0;
    g.workCentre = (g.alongX ? workWidth : workHeight) / 2;
    return g;
}

// Example: with circumference 100, 1000 steps and a band from 10 to 15.1, the centre is 12.55, or
// 125.5 steps. That truncates to 125, so the snapped centre is 12.5 and the offset -0.05.
void ComputeSlicePosition(RotarySlice& slice, const RotaryGeometry& g)
{
    slice.centre = (slice.start + slice.end) * 0.5f;
    long long k = 0;
    if (g.circumference > 0 && g.stepsPerRev > 0) {
        const double raw = double(slice.centre / g.circumference * g.stepsPerRev);
        // Converting an out-of-range double to an integer is undefined, hence the clamp; its limit
        // also leaves room to add the position without overflow. A non-finite value leaves k at 0.
        if (std::isfinite(raw))
            k = (long long)std::trunc(std::max(-4.0e18, std::min(4.0e18, raw)));
        slice.snappedCentre = float(k) * g.circumference / g.stepsPerRev;
    } else {
        slice.snappedCentre = slice.centre;
    }
    slice.snapOffset = slice.snappedCentre - slice.centre;
    // The sign flips only after the snapped centre is set: reversal changes the motor's direction,
    // not where the slice lies in the design.
    if (g.reverse)
        k = -k;
    long long steps = k + g.position;
    // Keep the target within one modulus of zero by whole revolutions; the
    // remainder gives what subtracting M over and over would.
    if (g.wrapModulus > 0)
        steps %= g.wrapModulus;
    slice.steps = int32_t(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, steps)));
}

float MarkingCentre(const RotarySlice& slice, const RotaryGeometry& g, float outputCentre)
{
    // With a work centre of 50, a snapped centre of 12.5 and an output centre of 60, the result is
    // 52.5. Design coordinate 62.5 then lies 10 beyond the field centre, which is at 60.
    return (g.workCentre + slice.snappedCentre) - (outputCentre - g.workCentre);
}

Plan PlanSlices(const QList<Shape*>& shapes, const RotaryGeometry& g, const PlanOptions& o)
{
    Plan plan;
    Rect2 bounds;
    for (Shape* s : shapes) {
        if (!s || s->GetType() != ShapeType::Path)
            continue;
        const Rect2 b = s->GetBounds();
        if (!plan.hasExtent)
            bounds = b;
        else
            bounds.IncludeRect(b);
        plan.hasExtent = true;
    }
    // A split of zero or NaN also stops here, before it is used as a divisor; hasExtent then stays
    // true although there are no slices.
    if (!plan.hasExtent || !(o.split > 0))
        return plan;
    // The margin of 0.025 on both sides gives a flat line, whose extent on the axis is zero, a
    // length of 0.05 and so at least one band.
    plan.boundsStart = (g.alongX ? bounds.x : bounds.y) - 0.025f;
    plan.boundsLength = (g.alongX ? bounds.w : bounds.h) + 0.05f;

    // Groups: runs of the same layer-order group, or the whole list.
    std::vector<QList<Shape*>> groups;
    int lastGroup = 0;
    for (Shape* s : shapes) {
        if (!s)
            continue;
        const int group = (o.runWholeSlice || !o.groupOf) ? 0 : o.groupOf(s);
        // A new group starts whenever the number changes, so 1, 1, 2, 1 makes three groups and the
        // layer order is kept.
        if (groups.empty() || group != lastGroup)
            groups.emplace_back();
        groups.back().append(s);
        lastGroup = group;
    }
    for (const QList<Shape*>& group : groups) {
        if (o.splitByShape) {
            QList<Shape*> paths;
            for (Shape* s : group)
                if (s->GetType() == ShapeType::Path)
                    paths.append(s);
            RsWholeShapeSlices(paths, g, o, plan.slices);
        } else {
            RsBandSlices(group, g, o, plan.boundsStart, plan.boundsLength, plan.slices);
        }
    }
    // Neighbours at the same motor position are marked as one slice.
    for (int i = int(plan.slices.size()) - 2; i >= 0; --i) {
        RotarySlice& a = plan.slices[size_t(i)];
        RotarySlice& b = plan.slices[size_t(i) + 1];
        if (std::fabs(a.snappedCentre - b.snappedCentre) < 0.0001f) {
            a.Absorb(b);
            plan.slices.erase(plan.slices.begin() + i + 1);
        }
    }
    return plan;
}

int FrameSegments(float diameter)
{
    const float r = diameter / 2;
    int n = 3;
    // The half angle a of a chord straying 1.5 from radius r satisfies cos a = (r - 1.5) / r.
    // Diameter 100 gives a of about 0.2456 and 12.8 segments, rounded up to 13. At a radius of 1.5
    // or less the minimum of 3 applies.
    if (r > 1.5f) {
        const float a = std::acos((r - 1.5f) / r);
        n = std::max(3, int(std::ceil(6.2831855f / (2 * a))));
    }
    return n;
}

float FrameBandWidth(float diameter, float splitSize)
{
    // For diameter 100 and a split of 5, the arc of 314.16 / 13, about 24.17, wins over the split.
    return std::max(splitSize, kPi * diameter / float(FrameSegments(diameter)));
}

std::vector<FrameSlice> PlanFrameSlices(const QList<Shape*>& paths, const RotaryGeometry& g, float bandWidth,
                                        float outputCentre)
{
    std::vector<FrameSlice> out;
    bool any = false;
    Rect2 bounds;
    for (Shape* s : paths) {
        if (!s || s->GetType() != ShapeType::Path)
            continue;
        if (any)
            bounds.IncludeRect(s->GetBounds());
        else
            bounds = s->GetBounds();
        any = true;
    }
    if (!any || !(bandWidth > 0))
        return out;
    const float start = (g.alongX ? bounds.x : bounds.y) - 0.025f;
    const float length = (g.alongX ? bounds.w : bounds.h) + 0.05f;
    const int count = int(std::ceil(length / bandWidth));
    const RsBandIndex index(paths, g.alongX);
    for (int i = 0; i < count; ++i) {
        FrameSlice frame;
        RotarySlice& slice = frame.slice;
        slice.start = (start - g.workCentre) + float(i) * bandWidth;
        slice.end = slice.start + bandWidth;
        ComputeSlicePosition(slice, g);
        const float min = g.workCentre + slice.start + slice.snapOffset;
        const float max = g.workCentre + slice.end + slice.snapOffset;
        std::vector<std::unique_ptr<Shape>> pieces;
        ClipShapesToBand(index.Candidates(min, max), min, max, g.alongX, pieces);
        ConvexHull hull;
        for (auto& piece : pieces) {
            // The cast relies on the index passing on path shapes only, so the clipped pieces are
            // paths as well.
            auto* path = static_cast<PathShape*>(piece.get());
            for (int v = 0; v < path->verts.Size(); ++v)
                hull.AddVertices(&path->verts[v], 1);
        }
        pieces.clear();
        hull.Compute();
        // Centre plus snap offset is the snapped centre, so a point at that design position lands
        // exactly on outputCentre. Only the rotary axis is shifted; the other coordinate stays as
        // designed.
        const float shift = -(slice.centre + slice.snapOffset + g.workCentre - outputCentre);
        for (Point2 p : hull.hull) {
            (g.alongX ? p.x : p.y) += shift;
            frame.outline.append(p);
        }
        out.push_back(std::move(frame));
    }
    return out;
}

} // namespace RotaryPlanning
