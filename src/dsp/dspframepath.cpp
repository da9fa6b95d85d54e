/*
 * Turns an outline into a closed frame path by shifting a copy, finding the corner nearest to the
 * head and rotating the list to begin there, its direction kept. The distance is measured after
 * the shift, so the start fits the path really traced.
 */
#include "dsp/dspframepath.h"

#include <cmath>

qint32 DspMicrons(float mm) { return static_cast<qint32>(std::lround(static_cast<double>(mm) * 1000.0)); }

QVector<Point2> DspFramePath(const QVector<Point2>& outline, const Point2& head, int mode, const Point2& reference,
                             float originX, float originY)
{
    QVector<Point2> path;
    if (outline.isEmpty())
        return path;
    Point2 offset;
    if (mode == 0 || mode == 1)
        offset = reference - Point2(originX, originY);
    QVector<Point2> moved = outline;
    for (Point2& p : moved)
        p += offset;
    // The first of equal minima wins.
    int nearest = 0;
    float best = 1e20f;
    for (int i = 0; i < moved.size(); ++i) {
        const float d = (moved[i] - head).Length();
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    const int n = moved.size();
    path.reserve(n + 1);
    // The modulo wraps past the last corner: with four corners and nearest 2 the order is 2, 3, 0,
    // 1, and the line after the loop adds 2 again.
    for (int j = 0; j < n; ++j)
        path.append(moved[(nearest + j) % n]);
    path.append(moved[nearest]);
    return path;
}
