#pragma once

#include <QtGlobal>

// The tab parameters of a layer as one block: the layer settings keep a
// second copy of them for the editor's unapplied tab preview.
struct CutTabBlock {
    bool tabsEnabled = false;
    bool manualTabs = true;
    float tabSize = 0.5f;
    bool tabsUseSpacing = true;
    qint32 tabCount = -1;
    qint32 tabCountMax = -1;
    bool limitMaxTabs = false;
    float tabSpacing = 50.0f;
    bool skipInnerTabs = false;
    float tabCutPower = 0.0f;
};

// Copies the tab layout parameters (everything but the enabled flag) between
// two records that both carry the tab members by these names.
template <class To, class From>
void CopyTabLayout(To& to, const From& from)
{
    to.manualTabs = from.manualTabs;
    to.tabSize = from.tabSize;
    to.tabsUseSpacing = from.tabsUseSpacing;
    to.tabCount = from.tabCount;
    to.tabCountMax = from.tabCountMax;
    to.limitMaxTabs = from.limitMaxTabs;
    to.tabSpacing = from.tabSpacing;
    to.skipInnerTabs = from.skipInnerTabs;
    to.tabCutPower = from.tabCutPower;
}
