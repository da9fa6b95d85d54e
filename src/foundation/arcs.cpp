// Circular arcs as Beziers and circle fitting (declared in curvemath.h).

#include "foundation/curvemath.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

int ArcToBeziers(const Point2& centre, float radius, float startAngle, float endAngle, QVector<Point2>& out)
{
    const float dir = startAngle < endAngle ? 1.0f : -1.0f;
    const float sweep = std::min(std::fabs(endAngle - startAngle), 6.2831855f);

    const int pieces = ArcPieceCount(sweep);
    if (pieces == 0)
        return out.size() / 4;
    // Bookkeeping in double so that rounding never leaves a sliver piece behind.
    const double step = double(sweep) / pieces + 1e-10;

    float a0 = startAngle;
    for (double remaining = sweep; remaining > 1e-5; remaining -= step) {
        const float a1 = a0 + dir * float(std::min(remaining, step));
        const float h = (a1 - a0) * 0.5f;
        const float m = a0 + h;
        const float k = (1.0f - std::cos(h)) * 1.3333334f / std::sin(h);
        const float ch = std::cos(h), sh = std::sin(h);
        const float cm = std::cos(m), sm = std::sin(m);
        auto rotated = [&](float x, float y) { return centre + Point2(x * cm - y * sm, x * sm + y * cm); };
        const float hx = radius * ch + k * radius * sh;
        const float hy = k * radius * ch - radius * sh;
        out.append(centre + Point2(radius * std::cos(a0), radius * std::sin(a0)));
        out.append(rotated(hx, hy));
        out.append(rotated(hx, -hy));
        out.append(centre + Point2(radius * std::cos(a1), radius * std::sin(a1)));
        a0 = a1;
    }
    return out.size() / 4;
}

namespace {

// Point2::Length of a - b, operation for operation: the fit runs for every
// point a growing run adds, and the call would cost as much as the sum.
inline float Distance(const Point2& a, const Point2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float sq = dx * dx + dy * dy;
    if (static_cast<double>(sq) < 1e-11)
        return 0.0f;
    return std::sqrt(sq);
}

} // namespace

float FitCircleToPoints(const QVector<Point2>& points, Point2& centre, float& radius, float& deviation)
{
    const int n = points.size();
    if (n < 3) {
        // No circle runs through fewer than three points.
        centre = Point2(0, 0);
        radius = 0.0f;
        deviation = 0.0f;
        return kNoCircleFit;
    }
    const Point2 first = points.first();
    const Point2 middle = points[n / 2];
    const Point2 last = points.last();

    Point2 c(0, 0);
    float r = 0.0f;
    float dev = 0.0f;
    bool fitted = false;

    // Centre: the point equally far from first and middle, and from middle and last.
    const Point2 d1 = middle - first;
    const Point2 d2 = last - middle;
    const float det = d1.x * d2.y - d1.y * d2.x;
    if (det != 0.0f) {
        const Point2 m1 = (first + middle) * 0.5f;
        const Point2 m2 = (middle + last) * 0.5f;
        const float e1 = d1.Dot(m1);
        const float e2 = d2.Dot(m2);
        c = Point2((e1 * d2.y - e2 * d1.y) / det, (d1.x * e2 - d2.x * e1) / det);

        // The distances of the points are summed first and compared with
        // the mean radius after; runs are short, so they wait on the stack.
        constexpr int kKept = 64;
        float kept[kKept];
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const float d = Distance(points[i], c);
            if (i < kKept)
                kept[i] = d;
            sum += d;
        }
        r = float(sum / n);
        for (int i = 0; i < n; ++i) {
            dev = std::max(dev, std::fabs((i < kKept ? kept[i] : Distance(points[i], c)) - r));
            if (i + 1 < n)
                dev = std::max(dev, std::fabs(Distance((points[i] + points[i + 1]) * 0.5f, c) - r));
        }
        fitted = dev < kNoCircleFit;
    }
    if (!fitted) {
        c = Point2(0, 0);
        r = 0.0f;
        dev = 0.0f;
    }

    // Every step must turn the same way around the centre.
    auto turn = [&](int k) {
        const Point2 step = points[k] - points[k - 1];
        const Point2 rel = points[k - 1] - c;
        return step.y * rel.x - step.x * rel.y;
    };
    const bool firstNegative = turn(1) < 0.0f;
    for (int k = 2; k < n; ++k) {
        if ((turn(k) < 0.0f) != firstNegative) {
            deviation = kNoCircleFit;
            return kNoCircleFit;
        }
    }
    centre = c;
    radius = r;
    deviation = dev;
    return fitted ? dev : kNoCircleFit;
}

namespace {

template <class P, class F>
bool FitCircleToBezierT(const P& p0, const P& c1, const P& c2, const P& p3, P& centre, F& radius, F distances[5])
{
    // Crossing of the normals at both ends: (c - p0).t0 = 0 and (c - p3).t3 = 0.
    const P t0 = c1 - p0;
    const P t3 = p3 - c2;
    const F det = t0.x * t3.y - t0.y * t3.x;
    if (det == F(0))
        return false;
    const F e0 = t0.Dot(p0);
    const F e3 = t3.Dot(p3);
    const P c((e0 * t3.y - e3 * t0.y) / det, (t0.x * e3 - t3.x * e0) / det);

    const F r0 = (c - p0).Length();
    const F r3 = (c - p3).Length();
    distances[0] = r0;
    distances[1] = r3;
    distances[2] = distances[3] = distances[4] = F(0);
    if (std::fabs(r0 - r3) > F(0.025))
        return false;
    const F tol = std::max(F(0.025), (r0 + r3) / F(2) * F(1e-4));

    const P q1 = (p0 * F(27) + c1 * F(27) + c2 * F(9) + p3) / F(64);
    const P q2 = (p0 + c1 * F(3) + c2 * F(3) + p3) / F(8);
    const P q3 = (p0 + c1 * F(9) + c2 * F(27) + p3 * F(27)) / F(64);
    distances[2] = (c - q1).Length();
    distances[3] = (c - q2).Length();
    distances[4] = (c - q3).Length();
    if (std::fabs(distances[2] - r0) > F(5) * tol || std::fabs(distances[3] - r0) > tol ||
        std::fabs(distances[4] - r0) > F(5) * tol)
        return false;
    centre = c;
    radius = r0;
    return true;
}

} // namespace

bool FitCircleToBezier(const Vec2d& p0, const Vec2d& c1, const Vec2d& c2, const Vec2d& p3, Vec2d& centre,
                       double& radius)
{
    double distances[5] = {};
    return FitCircleToBezierT(p0, c1, c2, p3, centre, radius, distances);
}

bool FitCircleToBezierF(const Point2& p0, const Point2& c1, const Point2& c2, const Point2& p3, Point2& centre,
                        float& radius)
{
    float distances[5] = {};
    Point2 c;
    float r = 0.0f;
    const bool ok = FitCircleToBezierT(p0, c1, c2, p3, c, r, distances);
    qDebug() << c.x << c.y << p0.x << p0.y << p3.x << p3.y;
    qDebug() << distances[0] << distances[1] << distances[2] << distances[3] << distances[4];
    if (ok) {
        centre = c;
        radius = r;
    }
    return ok;
}
