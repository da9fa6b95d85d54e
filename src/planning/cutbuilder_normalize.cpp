/*
 * Adapts the plan's own setting copies to the machine and the user mode. NormalizeSettings notes
 * which source settings have tabs, strips switched-off sub-layers, discards settings left empty,
 * and then lets NormalizeSetting turn off options that do not apply. The tab notes must come first
 * because NormalizeSetting reads them.
 */
#include <algorithm>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"

namespace {

bool IsAreaFill(int type)
{
    return type == CutType::Fill || type == CutType::OffsetFill;
}

} // namespace

void CutBuilder::DropEntriesOn(const CutSetting* setting)
{
    for (QList<Shape*>* list : {&shapes, &pending, &finished}) {
        for (Shape*& e : *list) {
            // The slot is set to null instead of being removed, so the other entries keep their
            // positions and readers of these lists have to expect gaps.
            if (e && e->layer == setting) {
                DeleteEntry(e);
                e = nullptr;
            }
        }
    }
}

void CutBuilder::NormalizeSettings(Protocol* protocol)
{
    AppState* state = AppState::Current();
    const Preferences* prefs = state ? state->preferences.get() : nullptr;
    const bool simple = prefs && prefs->SimpleMode;

    // Simple mode needs no tab notes, since NormalizeSetting then resets the extended parameters
    // without looking at them.
    if (!simple) {
        Document* doc = state ? state->document.get() : nullptr;
        for (const CutSetting* l : std::as_const(sourceSettings)) {
            bool tabs = false;
            if (doc && l) {
                for (Shape* s : doc->GetShapesOnLayer(l->GetLayerEntry())) {
                    if (!s->GetTabs(true, false).isEmpty()) {
                        tabs = true;
                        break;
                    }
                }
            }
            layerHasTabs.insert(l, tabs);
        }
    }

    // Switched-off sub-layers leave every plan setting. A setting left with
    // none has no entries that could be burned: it leaves the plan, so that
    // no reader ever meets a setting without a first sub-layer.
    QVector<CutSetting*> empty;
    for (auto it = settings.rbegin(); it != settings.rend(); ++it) {
        CutSetting* s = it->get();
        if (!s)
            continue;
        // Counts down because a removal shifts the later sub-layers: with 1 and 2 switched off, 2
        // goes first and 1 keeps its number.
        for (int i = s->subLayers.size() - 1; i >= 0; --i)
            if (!s->subLayers.at(i).suboutput)
                RemovePlanSubLayer(s, i);
        if (s->subLayers.isEmpty())
            empty.append(s);
    }
    settings.erase(std::remove(settings.begin(), settings.end(), nullptr), settings.end());
    for (CutSetting* s : empty) {
        // Entries go before their setting, so none is left pointing at a removed one.
        DropEntriesOn(s);
        RemoveSetting(s);
    }

    for (const auto& s : settings)
        NormalizeSetting(*s, protocol);
    normalized = true;
    normalizedFor = protocol;
}

void CutBuilder::NormalizeSetting(CutSetting& s, Protocol* protocol)
{
    if (s.subLayers.isEmpty())
        return;
    SubLayer& sub = s.GetSubLayer();
    const bool image = s.IsImage();
    const int mode = s.ditherMode;
    const bool galvo = protocol && protocol->IsGalvo();

    if (protocol) {
        // A galvo drops dot correction only for grayscale and dot mode images; other machines keep
        // it only for images that are not grayscale. Clearing dotMode on galvo lines also means
        // ApplyTabsAndDots adds no dots there.
        if (galvo) {
            if (image && (mode == ImageMode::Grayscale || mode == ImageMode::DotMode))
                sub.useDotCorrection = false;
            if (s.HasLine() && sub.dotMode)
                sub.dotMode = false;
        } else if (!(image && mode != ImageMode::Grayscale)) {
            sub.useDotCorrection = false;
        }
    }
    if (image && (mode == ImageMode::Grayscale || mode == ImageMode::DotMode))
        sub.scanOpt = 0;

    AppState* state = AppState::Current();
    if (state && state->preferences) {
        if (state->preferences->SimpleMode)
            s.ResetExtendedParameters();
        else if (layerHasTabs.value(s.sourceSetting, false))
            s.GetSubLayer().overcut = 0.0f;
    }

    SubLayer& p = s.GetSubLayer();
    if (protocol) {
        if (!image && !protocol->SupportsMinPower()) {
            p.minPower = 0.0f;
            p.minPower2 = 0.0f;
        }
        if (!galvo)
            p.anglePerPass = 0.0f;
    }

    if (s.HasLine()) {
        s.manualTabs = true;
    } else {
        // Perforation, leads and cut-through belong to lines, so a setting without a line loses
        // them.
        p.perforate = false;
        p.dotMode = false;
        s.manualTabs = true;
        s.previewTabs.manualTabs = true;
        p.leadIn = false;
        p.leadOut = false;
        p.enableCutThroughStart = false;
        p.enableCutThroughEnd = false;
        p.throughPower = 0.0f;
        p.throughPower2 = 0.0f;
        // Only dot mode images keep their delays here.
        if (!(image && mode == ImageMode::DotMode)) {
            p.startDelay = 0.0f;
            p.endDelay = 0.0f;
        }
        if (p.type == CutType::OffsetFill)
            p.scanOpt = 0;
    }
    // Without a protocol the flood fill choice stands, as there is no machine to ask.
    if ((p.type == CutType::Fill || p.type == CutType::ScanPlusCut) && p.floodFill && protocol
        && !protocol->SupportsFloodFill())
        p.floodFill = false;
    if (!s.HasLine() && !IsAreaFill(p.type))
        p.enablePPI = false;
}
