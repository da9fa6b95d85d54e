#include "document/shaperasterizer.h"

#include <cmath>

#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

void ShapeRasterizer::SetupArea(const Rect2& area)
{
    const AppState* state = AppState::Current();
    const PreferenceValues* prefs = state ? state->preferences.Values() : nullptr;
    const float tolerance = prefs ? prefs->DisplayTolerance : 1.0f;
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    squaredTolerance = tolerance * tolerance;

    const float perMM = float(DPI) / 25.4f;
    pixelWidth = std::ceil(perMM * area.w);
    pixelHeight = std::ceil(perMM * area.h);

    // The smaller of the two ratios keeps the whole rectangle in the
    // picture; a side of zero length puts no limit on it.
    float scale = perMM;
    if (area.w > 0.0f && area.h > 0.0f)
        scale = std::min(pixelWidth / area.w, pixelHeight / area.h);
    else if (area.w > 0.0f)
        scale = pixelWidth / area.w;
    else if (area.h > 0.0f)
        scale = pixelHeight / area.h;

    const Point2 centre = area.Center();
    documentToPixel = QTransform::fromTranslate(-double(centre.x), -double(centre.y))
        * QTransform::fromScale(mirrorX ? -double(scale) : double(scale),
                                mirrorY ? double(scale) : -double(scale))
        * QTransform::fromTranslate(double(pixelWidth) * 0.5, double(pixelHeight) * 0.5);
    pixelToDocument = documentToPixel.inverted();

    const QPointF a = pixelToDocument.map(QPointF(0.0, 0.0));
    const QPointF b = pixelToDocument.map(QPointF(double(pixelWidth), double(pixelHeight)));
    pixelAreaDocument = Rect2::FromPoints(Point2(float(a.x()), float(a.y())),
                                          Point2(float(b.x()), float(b.y())));
    pixelRect = Rect2(0.0f, 0.0f, pixelWidth, pixelHeight);
}
