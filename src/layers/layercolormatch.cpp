/*
 * Maps an RGB colour to a palette index through one linear search, which both public lookups call
 * with their own range and exclusion mask.
 */
#include "layers/layercolormatch.h"

#include "foundation/appstate.h"
#include "layers/layerpalette.h"
#include "services/preferences.h"

namespace {

int MatchLimit()
{
    const AppState* app = AppState::Current();
    const bool loose = app && app->preferences ? app->preferences->LooseColorMatch : true;
    return loose ? 15360 : 2560;
}

int NearestAmong(const QColor& color, int count, quint64 excluded)
{
    const QRgb want = color.rgb();
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        // The 64-bit one keeps the shift for index 31 clear of the sign bit of an int.
        if (excluded & (quint64(1) << i))
            continue;
        const QRgb have = LayerPaletteColor(i).rgb();
        const int dr = qRed(want) - qRed(have);
        const int dg = qGreen(want) - qGreen(have);
        const int db = qBlue(want) - qBlue(have);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance == 0)
            return i;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // The limit is exclusive: a colour off by 29 in each channel scores 2523 and passes 2560, one
    // off by 30 scores 2700 and gives -1.
    return best >= 0 && bestDistance < MatchLimit() ? best : -1;
}

} // namespace

int GetLayerColorCount()
{
    return 32;
}

int FindNearestLayerColor(const QColor& color, bool includeToolLayers)
{
    return NearestAmong(color, includeToolLayers ? 32 : 30, 0);
}

int FindNearestFreeLayerColor(const QColor& color, quint64 excluded)
{
    return NearestAmong(color, 32, excluded);
}
