/*
 * Stores a new count, maximum or limit switch and adjusts the partner value, so that with the
 * limit on the count does not exceed the maximum.
 */
#include "layers/tabpreviewrules.h"

#include "document/cuttabblock.h"

bool ApplyTabCount(CutTabBlock& preview, int n)
{
    preview.tabCount = n;
    if (preview.limitMaxTabs && preview.tabCountMax < n) {
        preview.tabCountMax = n;
        return true;
    }
    return false;
}

bool ApplyTabCountMax(CutTabBlock& preview, int n)
{
    preview.tabCountMax = n;
    if (n < preview.tabCount) {
        preview.tabCount = n;
        return true;
    }
    return false;
}

bool ApplyTabLimit(CutTabBlock& preview, bool on)
{
    preview.limitMaxTabs = on;
    if (on && !(preview.tabCount < preview.tabCountMax)) {
        // Equal values get here too: 5 and 5 report false, 8 over 5 reports true.
        const bool changed = preview.tabCountMax != preview.tabCount;
        preview.tabCountMax = preview.tabCount;
        return changed;
    }
    return false;
}

double TabSpacingMinimumMm(double tabSizeMm)
{
    return tabSizeMm + 1.0;
}
