#pragma once

#if defined(__SSE2__)
#include <xmmintrin.h>

#include "foundation/rect2.h"

// A rectangle kept in vector registers while many points widen it: its near
// corner and its far edges (x + w and y + h, what every containment test of
// Rect2 compares with), each twice over, and its size. A point that widens
// it takes Rect2::IncludePoint's own steps lane by lane (minps and maxps
// choose as std::min and std::max do, a NaN included), so the rectangle
// written back is the very floats IncludePoint gives point by point,
// without passing through memory at each widening.
struct Rect2Lanes {
    __m128 low;   // x, y, x, y
    __m128 high;  // x + w, y + h, x + w, y + h
    __m128 size;  // w, h in the low lanes

    explicit Rect2Lanes(const Rect2& r)
        : low(_mm_setr_ps(r.x, r.y, r.x, r.y))
        , high(_mm_setr_ps(r.Right(), r.Bottom(), r.Right(), r.Bottom()))
        , size(_mm_setr_ps(r.w, r.h, 0.0f, 0.0f))
    {
    }

    // The point in the low two lanes; the upper two are not looked at.
    void Include(__m128 p)
    {
        const __m128 in = _mm_and_ps(_mm_cmple_ps(low, p), _mm_cmple_ps(p, high));
        if ((_mm_movemask_ps(in) & 3) == 3)
            return;
        // nx = min(x, px): (px < x) ? px : x; far = max(px, right):
        // (px < right) ? right : px; nw = far - nx; right = nx + nw.
        const __m128 corner = _mm_min_ps(p, low);
        size = _mm_sub_ps(_mm_max_ps(high, p), corner);
        const __m128 far = _mm_add_ps(corner, size);
        low = _mm_movelh_ps(corner, corner);
        high = _mm_movelh_ps(far, far);
    }

    void WriteTo(Rect2& r) const
    {
        r.x = _mm_cvtss_f32(low);
        r.y = _mm_cvtss_f32(_mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1)));
        r.w = _mm_cvtss_f32(size);
        r.h = _mm_cvtss_f32(_mm_shuffle_ps(size, size, _MM_SHUFFLE(1, 1, 1, 1)));
    }
};
#endif
