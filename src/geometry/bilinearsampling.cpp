#include "geometry/bilinearsampling.h"

#include <QCoreApplication>

#include <cmath>

#include "document/bitmapshape.h"

namespace BilinearSampling {

namespace {

QString SamplingText(const char* text) { return QCoreApplication::translate("ShapeWarper", text); }

// s from the component whose denominator is larger: the other one vanishes
// for a cell turned by a right angle.
bool SolveS(const Point2& q, const Point2& ex, const Point2& ey, const Point2& g, float t, float& s)
{
    const double dx = double(t) * g.x + ex.x;
    const double dy = double(t) * g.y + ex.y;
    if (std::fabs(dx) >= std::fabs(dy)) {
        if (dx == 0.0)
            return false;
        s = float((q.x - double(t) * ey.x) / dx);
    } else {
        s = float((q.y - double(t) * ey.y) / dy);
    }
    return std::isfinite(s);
}

} // namespace

bool Solve(const Point2& q, const Point2& ex, const Point2& ey, const Point2& g, float& s, float& t)
{
    const double a2 = double(g.x) * ey.y - double(g.y) * ey.x;
    const double c0 = double(q.x) * ex.y - double(q.y) * ex.x;
    const double b1 = double(q.x) * g.y - double(q.y) * g.x + (double(ey.y) * ex.x - double(ey.x) * ex.y);
    if (std::fabs(a2) < 0.001) {
        if (b1 == 0.0)
            return false;
        t = float(-c0 / b1);
        return std::isfinite(t) && SolveS(q, ex, ey, g, t, s);
    }
    const double disc = b1 * b1 - 4.0 * a2 * c0;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    t = float((-b1 - root) / (2.0 * a2));
    bool ok = SolveS(q, ex, ey, g, t, s);
    if (!ok || s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
        t = float((root - b1) / (2.0 * a2));
        ok = SolveS(q, ex, ey, g, t, s);
    }
    return ok && std::isfinite(t);
}

double QuadArea2(Point2 a, Point2 b, const Point2& c, const Point2& d)
{
    auto turn = [](const Point2& p, const Point2& q, const Point2& r) {
        return (double(q.x) - p.x) * (double(r.y) - q.y) - (double(q.y) - p.y) * (double(r.x) - q.x);
    };
    const double t0 = turn(a, b, c), t1 = turn(b, c, d), t2 = turn(c, d, a), t3 = turn(d, a, b);
    const bool allLeft = t0 >= 0 && t1 >= 0 && t2 >= 0 && t3 >= 0;
    const bool allRight = t0 <= 0 && t1 <= 0 && t2 <= 0 && t3 <= 0;
    if (!allLeft && !allRight)
        std::swap(a, b);
    const Point2 p[4] = {a, b, c, d};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const Point2& u = p[i];
        const Point2& v = p[(i + 1) % 4];
        sum += double(u.x) * v.y - double(v.x) * u.y;
    }
    return std::fabs(sum);
}

bool PlanTarget(int sourceWidth, int sourceHeight, double area2, double spanX, double spanY, double& k,
                int& width, int& height, QString& reason)
{
    if (!(area2 > 0.0) || !std::isfinite(area2) || sourceWidth <= 0 || sourceHeight <= 0) {
        reason = SamplingText("The picture would have no area after the change.");
        return false;
    }
    k = std::sqrt(2.0 * double(sourceWidth) * double(sourceHeight) / area2);
    const double w = std::round(k * spanX);
    const double h = std::round(k * spanY);
    if (!std::isfinite(k) || !std::isfinite(w) || !std::isfinite(h) || w > MaxTargetSide || h > MaxTargetSide
        || w * h > double(MaxTargetPixels)) {
        reason = SamplingText("The changed picture would be too large (%1 x %2 pixels).")
                     .arg(std::isfinite(w) ? QString::number(w, 'f', 0) : QStringLiteral("?"))
                     .arg(std::isfinite(h) ? QString::number(h, 'f', 0) : QStringLiteral("?"));
        return false;
    }
    if (w < 1.0 || h < 1.0) {
        reason = SamplingText("The picture would have no area after the change.");
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

bool AllocateTarget(int width, int height, QImage& target, QString& reason)
{
    target = QImage(width, height, QImage::Format_ARGB32);
    if (target.isNull()) {
        reason = SamplingText("There is not enough memory for the changed picture (%1 x %2 pixels).").arg(width).arg(height);
        return false;
    }
    target.fill(0);
    return true;
}

QImage SourcePixels(BitmapShape& bitmap)
{
    QImage image = bitmap.GetProcessedImage();
    if (image.isNull())
        image = bitmap.sourceImage;
    if (image.isNull())
        return QImage();
    return image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
}

std::unique_ptr<BitmapShape> MakeResult(QImage target, double spanX, double spanY, const Point2& centre,
                                        CutSetting* layer)
{
    target.setDotsPerMeterX(int(std::lround(target.width() / (spanX / 1000.0))));
    target.setDotsPerMeterY(int(std::lround(target.height() / (spanY / 1000.0))));
    auto result = std::make_unique<BitmapShape>();
    result->layer = layer;
    if (!result->SetImage(std::move(target), false, false, false))
        return nullptr;
    Matrix2x3 m = result->transform;
    m.SetTranslation(centre);
    result->SetTransform(m);
    return result;
}

} // namespace BilinearSampling
