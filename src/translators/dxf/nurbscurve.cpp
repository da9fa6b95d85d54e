#include "translators/dxf/nurbscurve.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>

#include "foundation/appstate.h"
#include "foundation/curvemath.h"

bool NurbsCurve::Fits() const
{
    const int n = controlPoints.size();
    return degree >= 1 && degree <= kMaxDegree && n > degree && knots.size() == n + degree + 1;
}

void NurbsCurve::Reset()
{
    degree = 0;
    periodic = false;
    t0 = 0.0;
    span = 0.0;
    controlPoints.clear();
    weights.clear();
    knots.clear();
    flatPoints.clear();
    bezierPoints.clear();
}

void NurbsCurve::Prepare(bool isPeriodic)
{
    periodic = isPeriodic;
    const int d = degree;
    const int k = knots.size();
    const int n = controlPoints.size();
    if (weights.size() != n)
        weights = QVector<double>(n, 1.0);
    if (isPeriodic && d >= 1 && n > d && k == n + d + 1) {
        // A closed periodic curve runs over the knots from `degree` to n,
        // where every point has a full set of basis functions. Writers of
        // such curves repeat the first `degree` points (and weights) after
        // the last: the file's points then define the closed curve as they
        // are. Only a file that leaves them out has them added again, with
        // the knot spacing repeated every n knots. Clamping the ends as for
        // an open curve would cut it open into something else.
        bool repeated = n > 2 * d;
        for (int i = 0; i < d && repeated; ++i) {
            const Vec2d& a = controlPoints[i];
            const Vec2d& b = controlPoints[n - d + i];
            repeated = a.x == b.x && a.y == b.y && weights[i] == weights[n - d + i];
        }
        if (!repeated) {
            for (int i = 0; i < d; ++i) {
                controlPoints.append(controlPoints[i]);
                weights.append(weights[i]);
            }
            for (int i = 0; i < d; ++i) {
                const int next = knots.size();
                knots.append(knots[next - 1] + (knots[next - n] - knots[next - n - 1]));
            }
        }
        t0 = knots[d];
        span = knots[controlPoints.size()] - t0;
        return;
    }
    if (d < k) {
        for (int i = 0; i < d; ++i)
            knots[i] = knots[d];
        for (int i = k - d; i < k; ++i)
            knots[i] = knots[k - d - 1];
    }
    t0 = knots.value(0);
    span = knots.isEmpty() ? 0.0 : knots.last() - t0;
}

namespace {

// One step of Boehm's insertion: the point between two old neighbours.
inline Vec2d NurbsBlendPoint(const Vec2d& prev, const Vec2d& cur, double alpha)
{
    return Vec2d((1.0 - alpha) * prev.x + alpha * cur.x, (1.0 - alpha) * prev.y + alpha * cur.y);
}

inline double NurbsBlendWeight(double prev, double cur, double alpha)
{
    return (1.0 - alpha) * prev + alpha * cur;
}

// A list with a movable hole in it, kept in the curve's own vector: an
// insertion costs the distance from the last one rather than the length of
// the list behind it, so a run of insertions that moves forward costs the
// list once. The vector grows once by the room asked for (within the
// capacity it already has, when it has it) and the hole starts in front.
template <class T>
class NurbsGapList
{
public:
    NurbsGapList(QVector<T>& items, int room) : items_(items), gap_(room)
    {
        const int n = items.size();
        items_.resize(n + room);
        data_ = items_.data();
        std::move_backward(data_, data_ + n, data_ + n + room);
    }
    int Size() const { return items_.size() - gap_; }
    const T& At(int i) const { return data_[i < at_ ? i : i + gap_]; }
    T& Ref(int i) { return data_[i < at_ ? i : i + gap_]; }
    // Needs room left: one insertion per slot given to the constructor.
    void Insert(int i, const T& value)
    {
        MoveGap(i);
        data_[at_++] = value;
        --gap_;
    }
    // Closes the hole: the vector holds the list again.
    void Close()
    {
        const int n = Size();
        MoveGap(n);
        items_.resize(n);
    }

private:
    void MoveGap(int i)
    {
        // Raising a run of knots moves the hole by one item at a time:
        // that is a plain copy, not a call to the library's block move.
        if (i == at_ + 1)
            data_[at_] = data_[at_ + gap_];
        else if (i == at_ - 1)
            data_[i + gap_] = data_[i];
        else if (i > at_)
            std::move(data_ + at_ + gap_, data_ + i + gap_, data_ + at_);
        else if (i < at_)
            std::move_backward(data_ + i, data_ + at_, data_ + at_ + gap_);
        at_ = i;
    }

    QVector<T>& items_;
    T* data_ = nullptr;
    int at_ = 0;
    int gap_ = 0;
};

// How the gaps between the first `count` knots compare with the first gap
// that is not zero (gaps within 1e-7 of zero pass): all equal to it, some
// of them twice it, or neither. `first` is that gap; `uneven` the first
// gap that fits neither.
enum class KnotGaps { Even, SomeDoubled, Uneven };
KnotGaps CompareKnotGaps(const double* u, int count, double& first, double& uneven)
{
    first = uneven = 0.0;
    bool doubled = false;
    for (int i = 1; i < count; ++i) {
        const double diff = u[i] - u[i - 1];
        if (std::fabs(diff) <= 1e-7)
            continue;
        if (first == 0.0) {
            first = diff;
            continue;
        }
        if (std::fabs(diff - first) < 1e-7)
            continue;
        if (std::fabs(diff / first - 2.0) < 1e-7) {
            doubled = true;
            continue;
        }
        uneven = diff;
        return KnotGaps::Uneven;
    }
    return doubled ? KnotGaps::SomeDoubled : KnotGaps::Even;
}

} // namespace

bool NurbsCurve::KnotsAscend() const
{
    for (int j = 0; j < knots.size(); ++j) {
        if (!std::isfinite(knots[j]) || (j > 0 && !(knots[j - 1] <= knots[j])))
            return false;
    }
    return true;
}

bool NurbsCurve::InsertKnot(double x)
{
    const int d = degree;
    const int n = controlPoints.size();
    int i = -1;
    for (int j = 0; j + 1 < knots.size() && j <= d + n; ++j) {
        if (knots[j] < x && x <= knots[j + 1]) {
            i = j;
            break;
        }
    }
    if (i < 0 || n == 0 || weights.size() != n)
        return false;
    // In place, from the end: the points after i move up by one, those from
    // i - d + 1 to i blend their old neighbours (each old point is read
    // before it is overwritten), the rest stay.
    controlPoints.resize(n + 1);
    weights.resize(n + 1);
    Vec2d* p = controlPoints.data();
    double* w = weights.data();
    // Past the last span the new last point repeats the old one.
    p[n] = p[n - 1];
    w[n] = w[n - 1];
    for (int j = n; j >= 0 && j > i; --j) {
        p[j] = p[std::max(j - 1, 0)];
        w[j] = w[std::max(j - 1, 0)];
    }
    for (int j = std::min(i, n); j >= 0 && j > i - d; --j) {
        const double den = knots.value(j + d) - knots.value(j);
        const double alpha = den != 0.0 ? (x - knots[j]) / den : 0.0;
        const Vec2d& prev = p[std::max(j - 1, 0)];
        const Vec2d cur = p[std::min(j, n - 1)];
        p[j] = NurbsBlendPoint(prev, cur, alpha);
        w[j] = NurbsBlendWeight(w[std::max(j - 1, 0)], w[std::min(j, n - 1)], alpha);
    }
    knots.insert(i + 1, x);
    return true;
}

bool NurbsCurve::InsertKnots(const QVector<double>& values)
{
    const int d = degree;
    const int n = controlPoints.size();
    bool inOrder = n > 0 && d >= 1 && d <= kMaxDegree && weights.size() == n && knots.size() == n + d + 1
                   && KnotsAscend();
    for (int j = 0; inOrder && j < values.size(); ++j)
        inOrder = std::isfinite(values[j]) && (j == 0 || values[j - 1] <= values[j]);
    if (!inOrder) {
        for (double x : values) {
            if (!InsertKnot(x))
                return false;
        }
        return true;
    }
    // What InsertKnot does for each value, on lists with a hole that moves
    // along with the values. The knots stay in order, so the span of a
    // value is found by walking on from the last one's.
    const int room = values.size();
    NurbsGapList<Vec2d> p(controlPoints, room);
    NurbsGapList<double> w(weights, room);
    NurbsGapList<double> u(knots, room);
    Vec2d blendP[kMaxDegree + 1];
    double blendW[kMaxDegree + 1];
    bool ok = true;
    int below = 0;  // how many knots lie below the value
    for (double x : values) {
        const int count = p.Size();
        const int knotCount = u.Size();
        while (below < knotCount && u.At(below) < x)
            ++below;
        const int i = below - 1;
        if (i < 0 || below >= knotCount) {
            ok = false;
            break;
        }
        const int lo = std::max(i - d + 1, 0);
        const int hi = std::min(i, count);
        for (int j = hi; j >= lo; --j) {
            const double den = (j + d < knotCount ? u.At(j + d) : 0.0) - u.At(j);
            const double alpha = den != 0.0 ? (x - u.At(j)) / den : 0.0;
            const int before = std::max(j - 1, 0);
            const int at = std::min(j, count - 1);
            blendP[j - lo] = NurbsBlendPoint(p.At(before), p.At(at), alpha);
            blendW[j - lo] = NurbsBlendWeight(w.At(before), w.At(at), alpha);
        }
        // The new point: the old one at i moved up, or past the last span
        // the old last point (blended when the span reaches it).
        Vec2d added = p.At(std::min(i, count - 1));
        double addedW = w.At(std::min(i, count - 1));
        if (hi == count && hi >= lo) {
            added = blendP[hi - lo];
            addedW = blendW[hi - lo];
        }
        for (int j = lo; j <= std::min(hi, count - 1); ++j) {
            p.Ref(j) = blendP[j - lo];
            w.Ref(j) = blendW[j - lo];
        }
        p.Insert(std::min(i + 1, count), added);
        w.Insert(std::min(i + 1, count), addedW);
        u.Insert(i + 1, x);
    }
    p.Close();
    w.Close();
    u.Close();
    return ok;
}

bool NurbsCurve::ToBeziers()
{
    // The time a conversion took is a trace line for the log file.
    const bool trace = AppState::DebugLogging.load();
    QElapsedTimer timer;
    if (trace)
        timer.start();
    if (!UniformToBeziers() && !ToBeziersByInsertion())
        return false;
    if (trace)
        qDebug().noquote() << "NURBS to Bezier:" << timer.nsecsElapsed() / 1000;
    return true;
}

bool NurbsCurve::UniformToBeziers()
{
    const int d = degree;
    const int n = controlPoints.size();
    if (periodic || (d != 2 && d != 3) || !Fits())
        return false;
    for (int i = 0; i < n && i < weights.size(); ++i) {
        if (weights[i] != 1.0)
            return false;
    }
    const double* u = knots.constData();
    const int knotCount = knots.size();
    for (int k = 0; k < knotCount; ++k) {
        if (!std::isfinite(u[k]))
            return false;
    }
    // Clamped ends of exactly degree + 1 knots, and inner knots each a run
    // of its own (further apart than the conversion's knot tolerance).
    for (int k = 1; k <= d; ++k) {
        if (u[k] != u[0] || u[n + k] != u[n])
            return false;
    }
    for (int k = d + 1; k <= n; ++k) {
        if (!(u[k] - u[k - 1] >= 1e-7))
            return false;
    }
    // The spacing test of the general conversion, which leaves a curve
    // with uneven gaps to the approximation and halves doubled ones first.
    double a = 0.0, uneven = 0.0;
    if (CompareKnotGaps(u, std::min(n, knotCount), a, uneven) != KnotGaps::Even)
        return false;
    // Boehm's insertion of each inner knot, d times, in order. Every
    // insertion of a value x at span i reads the points i - d .. i and the
    // knots i - d + 1 .. i + d of the current lists and inserts after i;
    // i only grows. The current points are the work list (everything up to
    // the window, and the window) followed by the rest of the file's, moved
    // over as the window reaches them. Of the current knots only those up
    // to i are kept: the ones after it are the copies of x inserted so far
    // and then the file's knots from x on.
    const int inner = n - d - 1;
    pointWork.resize(n + inner * d);
    knotWork.resize(knotCount + inner * d);
    Vec2d* out = pointWork.data();
    double* before = knotWork.data();
    const Vec2d* in = controlPoints.constData();
    int m = 0, read = 0;  // points in the work list, points taken
    for (int t = 0; t <= d; ++t)
        before[t] = u[t];
    Vec2d blend[3];
    for (int k = d + 1; k < n; ++k) {
        const double x = u[k];
        const int inserted = (k - d - 1) * d;
        const int i = k - 1 + inserted;
        while (m <= i)
            out[m++] = in[read++];
        for (int repeat = 0; repeat < d; ++repeat) {
            for (int j = i; j > i - d; --j) {
                const int t = j + d;
                const double upper = t <= i + repeat ? x : u[t - inserted - repeat];
                const double den = upper - before[j];
                const double alpha = den != 0.0 ? (x - before[j]) / den : 0.0;
                blend[i - j] = NurbsBlendPoint(out[j - 1], out[j], alpha);
            }
            // The points after i move up by one (at most d of them).
            switch (m - i) {
            case 3: out[i + 3] = out[i + 2]; [[fallthrough]];
            case 2: out[i + 2] = out[i + 1]; [[fallthrough]];
            default: out[i + 1] = out[i]; break;
            }
            ++m;
            for (int j = i; j > i - d; --j)
                out[j] = blend[i - j];
        }
        // x now d + 1 times after i: the knots before the next span.
        for (int t = i + 1; t <= i + d + 1; ++t)
            before[t] = x;
    }
    while (read < n)
        out[m++] = in[read++];
    return PolygonToBeziers(out, m);
}

bool NurbsCurve::PolygonToBeziers(const Vec2d* p, int count)
{
    bezierPoints.clear();
    auto point = [](const Vec2d& v) { return Point2(float(v.x), float(v.y)); };
    if (degree == 3) {
        bezierPoints.resize(count / 4 * 4);
        Point2* b = bezierPoints.data();
        for (int i = 0; i + 3 < count; i += 4) {
            *b++ = point(p[i]);
            *b++ = point(p[i + 1]);
            *b++ = point(p[i + 2]);
            *b++ = point(p[i + 3]);
        }
    } else if (degree == 2) {
        bezierPoints.resize(count / 3 * 4);
        Point2* b = bezierPoints.data();
        for (int i = 0; i + 2 < count; i += 3) {
            const Vec2d& p0 = p[i];
            const Vec2d& p1 = p[i + 1];
            const Vec2d& p2 = p[i + 2];
            const double mx = (p0.x + p2.x) / 2.0, my = (p0.y + p2.y) / 2.0;
            if (std::hypot(p1.x - mx, p1.y - my) <= 1e-4) {
                *b++ = point(p0);
                *b++ = point(p0);
                *b++ = point(p2);
                *b++ = point(p2);
            } else {
                const Vec2d c1(p0.x + (p1.x - p0.x) * 2.0 / 3.0, p0.y + (p1.y - p0.y) * 2.0 / 3.0);
                const Vec2d c2(p2.x + (p1.x - p2.x) * 2.0 / 3.0, p2.y + (p1.y - p2.y) * 2.0 / 3.0);
                *b++ = point(p0);
                *b++ = point(c1);
                *b++ = point(c2);
                *b++ = point(p2);
            }
        }
    } else {
        return false;
    }
    return true;
}

bool NurbsCurve::ToBeziersByInsertion()
{
    // Why a curve is not converted directly is a trace line for the log
    // file: a drawing of thousands of splines would otherwise pass as many
    // lines on to the console.
    const bool trace = AppState::DebugLogging.load();
    const int d = degree;
    // A periodic curve's knots are not clamped: its pieces are found by
    // sampling.
    if (periodic) {
        if (trace)
            qDebug().noquote() << "periodic";
        return false;
    }
    if (d >= 4) {
        if (trace)
            qDebug().noquote() << "degree ==" << d;
        return false;
    }
    const int n = controlPoints.size();
    for (int i = 0; i < n && i < weights.size(); ++i) {
        if (weights[i] != 1.0) {
            if (trace)
                qDebug().noquote() << "non-uniform weights";
            return false;
        }
    }
    double a = 0.0, uneven = 0.0;
    const KnotGaps gaps = CompareKnotGaps(knots.constData(), std::min(n, knots.size()), a, uneven);
    if (gaps == KnotGaps::Uneven) {
        if (trace)
            qDebug().noquote() << "uneven knot spacing, " << a << "vs" << uneven << "==" << std::fabs(uneven - a);
        return false;
    }
    const bool doubled = gaps == KnotGaps::SomeDoubled;
    // Knots in order take all their insertions of a kind in one pass (one
    // at a time, every insertion moved the whole tail of the lists: a
    // spline of many points took the square of them). The one-at-a-time
    // walk stays for knots out of order, where an insertion may land
    // anywhere.
    const bool ascending = KnotsAscend();
    if (doubled) {
        auto isDoubled = [a](double diff) { return std::fabs(diff / a - 2.0) < 1e-7; };
        // Every doubled gap gets its middle, once, unless rounding would
        // leave a half that counts as doubled again.
        QVector<double> middles;
        bool once = ascending;
        for (int k = 1; once && k < n && k < knots.size(); ++k) {
            if (!isDoubled(knots[k] - knots[k - 1]))
                continue;
            const double x = knots[k - 1] + a;
            once = knots[k - 1] < x && x < knots[k] && !isDoubled(x - knots[k - 1]) && !isDoubled(knots[k] - x);
            middles.append(x);
        }
        if (once) {
            if (!InsertKnots(middles))
                return false;
        } else {
            for (int k = 1; k < controlPoints.size() && k < knots.size(); ++k) {
                if (isDoubled(knots[k] - knots[k - 1])) {
                    if (!InsertKnot(knots[k - 1] + a))
                        return false;
                    --k;  // the same place again: the gap is now two of a
                }
            }
        }
    }
    // Every run of equal knots raised to degree + 1: the control polygon
    // then falls apart into Bezier pieces.
    if (ascending) {
        QVector<double> raises;
        for (int k = 0; k < knots.size();) {
            int run = 1;
            while (k + run < knots.size() && std::fabs(knots[k + run] - knots[k]) < 1e-7)
                ++run;
            for (int m = run; m < d + 1; ++m)
                raises.append(knots[k]);
            k += run;
        }
        if (!InsertKnots(raises))
            return false;
    } else {
        for (int k = 0; k < knots.size();) {
            int run = 1;
            while (k + run < knots.size() && std::fabs(knots[k + run] - knots[k]) < 1e-7)
                ++run;
            const double value = knots[k];
            for (int m = run; m < d + 1; ++m) {
                if (!InsertKnot(value))
                    return false;
            }
            k += std::max(run, d + 1);
        }
    }
    return PolygonToBeziers(controlPoints.constData(), controlPoints.size());
}

bool NurbsCurve::InterpolateFitPoints(QVector<Vec2d> fit, bool closed, Vec2d startTangent, Vec2d endTangent)
{
    bezierPoints.clear();
    // Repeated points have no chord to parametrise by.
    for (int i = fit.size() - 1; i > 0; --i) {
        if (fit[i] == fit[i - 1])
            fit.removeAt(i);
    }
    if (closed && fit.size() > 1 && fit.first() == fit.last())
        fit.removeLast();
    if (fit.size() < 2)
        return false;
    if (closed && fit.size() > 2) {
        // The tangent at the seam: across its neighbours on both sides.
        const Vec2d across = fit[1] - fit.last();
        startTangent = endTangent = across;
        fit.append(fit.first());
    }
    const int n = fit.size();
    QVector<double> h(n - 1);
    for (int i = 0; i + 1 < n; ++i)
        h[i] = (fit[i + 1] - fit[i]).Length();
    const bool clampStart = startTangent.LengthSquared() > 0.0;
    const bool clampEnd = endTangent.LengthSquared() > 0.0;
    // The tangents D_i of the pieces (per unit of chord length): the
    // tridiagonal system of equal second derivatives at the inner points,
    // solved by elimination from the start.
    QVector<double> lower(n, 0.0), diagonal(n, 0.0), upper(n, 0.0);
    QVector<Vec2d> right(n);
    if (clampStart) {
        diagonal[0] = 1.0;
        right[0] = startTangent.Normalized();
    } else {
        diagonal[0] = 2.0;
        upper[0] = 1.0;
        right[0] = (fit[1] - fit[0]) * (3.0 / h[0]);
    }
    for (int i = 1; i + 1 < n; ++i) {
        lower[i] = h[i];
        diagonal[i] = 2.0 * (h[i - 1] + h[i]);
        upper[i] = h[i - 1];
        right[i] = ((fit[i] - fit[i - 1]) * (h[i] / h[i - 1]) + (fit[i + 1] - fit[i]) * (h[i - 1] / h[i])) * 3.0;
    }
    if (clampEnd) {
        diagonal[n - 1] = 1.0;
        right[n - 1] = endTangent.Normalized();
    } else {
        lower[n - 1] = 1.0;
        diagonal[n - 1] = 2.0;
        right[n - 1] = (fit[n - 1] - fit[n - 2]) * (3.0 / h[n - 2]);
    }
    for (int i = 1; i < n; ++i) {
        const double f = lower[i] / diagonal[i - 1];
        diagonal[i] -= f * upper[i - 1];
        right[i] -= right[i - 1] * f;
    }
    QVector<Vec2d> tangent(n);
    tangent[n - 1] = right[n - 1] / diagonal[n - 1];
    for (int i = n - 2; i >= 0; --i)
        tangent[i] = (right[i] - tangent[i + 1] * upper[i]) / diagonal[i];
    for (int i = 0; i + 1 < n; ++i) {
        const Vec2d c1 = fit[i] + tangent[i] * (h[i] / 3.0);
        const Vec2d c2 = fit[i + 1] - tangent[i + 1] * (h[i] / 3.0);
        bezierPoints << fit[i].ToPoint2() << c1.ToPoint2() << c2.ToPoint2() << fit[i + 1].ToPoint2();
    }
    return true;
}

int FindKnotIndex(double t, const QVector<double>& knots, int low, int high)
{
    low = std::max(low, 0);
    high = std::min(high, knots.size());
    // The first index whose knot is not below t.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (knots[mid] < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

double NurbsCurve::Basis(int i, int p, double t) const
{
    const int k = knots.size();
    if (i < 0 || i + p + 1 >= k)
        return 0.0;
    if (p == 0)
        return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
    double value = 0.0;
    const double d1 = knots[i + p] - knots[i];
    if (std::fabs(d1) >= 1e-20)
        value += (t - knots[i]) / d1 * Basis(i, p - 1, t);
    const double d2 = knots[i + p + 1] - knots[i + 1];
    if (std::fabs(d2) >= 1e-20)
        value += (knots[i + p + 1] - t) / d2 * Basis(i + 1, p - 1, t);
    return value;
}

Vec2d NurbsCurve::Evaluate(double x) const
{
    const double t = x * span + t0;
    const int d = degree;
    const int n = controlPoints.size();
    const int s = FindKnotIndex(t, knots, 0, knots.size() - d - 1);
    double sx = 0.0, sy = 0.0, sumN = 0.0, sumWN = 0.0;
    auto add = [&](int from, int to) {
        sx = sy = sumN = sumWN = 0.0;
        for (int i = from; i <= to && i < n; ++i) {
            const double N = Basis(i, d, t);
            if (N == 0.0)
                continue;
            const double w = weights.value(i, 1.0);
            sx += w * controlPoints[i].x * N;
            sy += w * controlPoints[i].y * N;
            sumN += N;
            sumWN += w * N;
        }
    };
    add(d < s ? std::max(0, s - d - 1) : 0, s + d);
    if (std::fabs(sumN) < 1e-9)
        add(0, n - 1);
    if (std::fabs(sumN) < 1e-9 || float(sumWN) == 0.0f)
        return Vec2d(0.0, 0.0);
    const double wn = double(float(sumWN));
    return Vec2d(sx / wn / sumN, sy / wn / sumN);
}

void NurbsCurve::FlattenSpan(const Vec2d& a, const Vec2d& b, double u0, double u1, double tolerance, int depth)
{
    if (subdivisionLeft_ < evaluationCost_)
        return;
    subdivisionLeft_ -= evaluationCost_;
    const double m = (u0 + u1) / 2.0;
    const Vec2d p = Evaluate(m);
    if (depth >= kMaxDepth) {
        flatPoints.append(Point2(float(p.x), float(p.y)));
        return;
    }
    if (u1 - u0 <= 0.33) {
        if (std::hypot(p.x - (a.x + b.x) / 2.0, p.y - (a.y + b.y) / 2.0) <= tolerance) {
            flatPoints.append(Point2(float(p.x), float(p.y)));
            return;
        }
        if (DistancePointToLineD(p, a, b) <= 0.15 * tolerance)
            return;
    }
    FlattenSpan(a, p, u0, m, tolerance, depth + 1);
    flatPoints.append(Point2(float(p.x), float(p.y)));
    FlattenSpan(p, b, m, u1, tolerance, depth + 1);
}

std::int64_t NurbsCurve::Flatten(double tolerance, bool isPeriodic, std::int64_t budget)
{
    if (!(tolerance >= kMinTolerance))
        tolerance = kMinTolerance;
    flatPoints.clear();
    const int n = controlPoints.size();
    if (n == 0)
        return 0;
    evaluationCost_ = std::int64_t(1) << std::max(0, degree - 3);
    subdivisionLeft_ = std::max<std::int64_t>(budget, 0);
    const Vec2d start = Evaluate(0.0);
    Vec2d previous = start;
    for (int i = 1; i <= 2 * n; ++i) {
        const Vec2d current = i == 2 * n ? (isPeriodic ? start : controlPoints.last()) : Evaluate(double(i) / (2 * n));
        flatPoints.append(Point2(float(previous.x), float(previous.y)));
        FlattenSpan(previous, current, double(i - 1) / (2 * n), double(i) / (2 * n), tolerance, 0);
        previous = current;
    }
    flatPoints.append(Point2(float(previous.x), float(previous.y)));
    return std::max<std::int64_t>(budget, 0) - subdivisionLeft_;
}
