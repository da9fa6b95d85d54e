/*
 * Runs the closing passes over the plan list, in the order FinishPlan calls them. Tabs,
 * perforation and dots rewrite the geometry of vector lines, galvo repeats lengthen the list with
 * clones, cylinder correction warps the shapes, and the pause split cuts long prims. They share
 * the builder's shapes list, and new entries go through AdoptEntry. The passes depend on the
 * protocol in different ways: repeats and cylinder correction do nothing without one, while tabs
 * and the pause split still run.
 */
#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>
#include <algorithm>
#include <utility>

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/optimizesettings.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "planning/cutbuilder_finish.h"
#include "planning/cylindercorrection.h"
#include "services/preferences.h"

namespace {

// Burn and skip lengths of the dot pattern: half and half for close dots,
// otherwise a fixed short burn.
std::pair<float, float> DotPattern(float spacing)
{
    // Burn and skip add up to the spacing: 0.04 gives 0.02 and 0.02, while 0.2 gives 0.05 and
    // 0.15. The caller computes the pair for every path but uses it only when the spacing is above
    // zero.
    if (spacing <= 0.05f)
        return {spacing * 0.5f, spacing * 0.5f};
    return {0.05f, spacing - 0.05f};
}

} // namespace

namespace finish {

bool ApplyTabsAndDots(CutBuilder& b, Protocol* protocol, QProgressDialog* progress)
{
    AppState* state = AppState::Current();
    const bool simple = state && state->preferences && state->preferences->SimpleMode;
    const bool galvo = protocol && protocol->IsGalvo();
    for (Shape* entry : std::as_const(b.shapes)) {
        if (!IsVectorLine(entry))
            continue;
        auto* e = static_cast<PathShape*>(entry);
        const CutSetting& s = *e->layer;
        const SubLayer& sub = FirstSubLayer(*e);
        const bool perforate = sub.perforate && sub.perfLen > 0.0f && sub.perfSkip > 0.0f;
        const bool dots = sub.dotMode && sub.dotSpacing > 0.0f;
        const auto [on, off] = DotPattern(sub.dotSpacing);

        std::unique_ptr<PathShape> r;
        const int tabs = e->GetTabs(false, false).size();
        // Simple mode holds tabs back except on a galvo; the path then falls through to plain
        // perforation or dots. Perforation wins over dots in either case.
        if (tabs > 0 && (!simple || galvo)) {
            float pulse = 0.05f;
            if (DeviceProfile* profile = protocol ? protocol->GetDeviceProfile() : nullptr)
                profile->GetFloat(QStringLiteral("TabPulseWidth"), pulse);
            if (perforate)
                r = e->ApplyTabsAndPerforate(s.tabSize, s.tabCutPower, pulse, sub.perfLen, sub.perfSkip, 0.0f);
            else if (dots)
                r = e->ApplyTabsAndPerforate(s.tabSize, s.tabCutPower, pulse, on, off, 0.0f);
            else
                r = e->ApplyTabs(s.tabSize, s.tabCutPower, pulse);
        } else if (perforate) {
            r = e->Perforate(sub.perfLen, sub.perfSkip, 0.0f);
        } else if (dots) {
            r = e->Perforate(on, off, 0.0f);
        }
        // An empty result leaves the entry as it was, so a path is not wiped out when the pattern
        // yields nothing.
        if (r && !r->verts.IsEmpty() && !r->prims.IsEmpty()) {
            e->verts.Replace(r->verts.Items());
            e->prims.Replace(r->prims.Items());
            // The old start vertex number means nothing in the new lists.
            e->startVertex = -1;
            MarkEntryChanged(*e);
        }
        // Paths handled before the cancel keep their edits; the caller marks the whole build as
        // aborted.
        if (progress && progress->wasCanceled())
            return false;
    }
    return true;
}

void RepeatGalvoLayers(CutBuilder& b, Protocol* protocol)
{
    AppState* state = AppState::Current();
    const Document* doc = state ? state->document.get() : nullptr;
    const int byLayer = doc ? doc->optimizeSettings.byLayer : OptimizeSettings().byLayer;
    if (byLayer == -1 || !protocol || !protocol->IsGalvo() || b.shapes.isEmpty())
        return;
    // Built as a new list in one pass: inserting into the plan run by run
    // would move its tail once per run.
    QList<Shape*> plan;
    plan.reserve(b.shapes.size());
    int a = 0;
    const int n = b.shapes.size();
    while (a < n) {
        // A run is a stretch of neighbouring entries with the same layer entry, and it repeats as
        // a block: A1 A2 B1 with three repeats on A gives A1 A2 three times, then B1. The same
        // layer met again further on forms a run of its own.
        const LayerEntry* entry = b.shapes[a]->GetLayerEntry();
        int end = a + 1;
        while (end < n && b.shapes[end]->GetLayerEntry() == entry)
            ++end;
        for (int i = a; i < end; ++i)
            plan.append(b.shapes[i]);
        const CutSetting* layer = b.shapes[a]->layer;
        const int repeats = layer ? layer->globalRepeat : 1;
        // The originals are already in the new list, so counting starts at 1 and a repeat value of
        // 1 or less adds nothing.
        for (int l = 1; l < repeats; ++l) {
            for (int i = a; i < end; ++i) {
                Shape* x = b.shapes[i];
                // A fill entry repeats its stored later pass; one that lacks
                // it repeats its first pass rather than reading past the list.
                const Shape* pattern = x;
                if (x->layer && x->layer->GetCutType() == CutType::Fill) {
                    auto it = b.passCopies.find(x);
                    // The second round (l = 1) uses stored pass 0, hence l - 1.
                    if (it != b.passCopies.end() && it->second && size_t(l - 1) < it->second->shapes.size()
                        && it->second->shapes[size_t(l - 1)])
                        pattern = it->second->shapes[size_t(l - 1)].get();
                }
                // The plan gets a clone owned by the builder, so the stored pass stays in
                // passCopies.
                plan.append(b.AdoptEntry(pattern->Clone()));
            }
        }
        a = end;
    }
    b.shapes = std::move(plan);
}

void CorrectForCylinder(CutBuilder& b, Protocol* protocol, QProgressDialog* progress, int progressEnd)
{
    if (!protocol)
        return;
    bool on = false;
    int axis = 0;
    float diameter = 50.0f;
    float mirrorDistance = 100.0f;
    bool convex = true;
    protocol->GetCylinderCorrection(on, axis, diameter, mirrorDistance, convex);
    if (!on)
        return;
    if (progress) {
        progress->setLabelText(QCoreApplication::translate("CutBuilder", "Calculating cylinder correction warp..."));
        progress->setValue(progressEnd - 500);
    }
    const bool galvo = protocol->IsGalvo();
    float field = 0.0f;
    // The field is the longer side of the bed, and stays 0 for other machines or without a
    // profile.
    if (galvo)
        if (const DeviceProfile* profile = protocol->GetDeviceProfile())
            field = std::max(profile->Width, profile->Height);
    CylinderCorrection correction;
    correction.Setup(galvo, axis, diameter, convex, mirrorDistance, field);
    if (!correction.IsUsable()) {
        // The plan goes out uncorrected; the user must know before the
        // marks land distorted on the cylinder.
        qWarning().noquote() << correction.Problem();
        MessageBoxWarning(QCoreApplication::translate("CutBuilder", "Cylinder correction"),
                          QCoreApplication::translate("CutBuilder",
                                                      "Cylinder correction was skipped: the diameter (%1) and the "
                                                      "mirror distance (%2) must both be greater than zero.")
                              .arg(QString::number(double(diameter)), QString::number(double(mirrorDistance))));
        return;
    }
    float min = 0.0f;
    float max = 0.0f;
    if (!correction.CheckDesign(b.shapes, min, max)) {
        std::vector<std::unique_ptr<Shape>> clipped;
        // Clipping reads the plan, so it runs before the old entries are deleted. The list is
        // emptied before those deletes and refilled afterwards, so it holds no pointer to a
        // deleted shape.
        b.ClipPlanToBand(min, max, axis == 0, clipped);
        const QList<Shape*> old = b.shapes;
        b.shapes.clear();
        for (Shape* e : old)
            b.DeleteEntry(e);
        for (auto& c : clipped)
            b.shapes.append(b.AdoptEntry(std::move(c)));
    }
    correction.ApplyToShapes(b.shapes);
}

void SplitForFastPause(CutBuilder& b)
{
    if (!(b.pauseSegmentTime > 0.0f))
        return;
    for (Shape* e : std::as_const(b.shapes)) {
        if (!e || e->GetType() != ShapeType::Path || !e->layer)
            continue;
        // The longest prim allowed is the distance covered in the pause time: a speed of 100 and a
        // time of 0.5 give 50.
        const float limit = FirstSubLayer(*e).speed * b.pauseSegmentTime;
        auto* path = static_cast<PathShape*>(e);
        const int before = path->prims.Size();
        path->SubdivideLongPrims(limit);
        // Splitting shows up as a higher prim count, so paths that were already short enough are
        // not marked as changed.
        if (path->prims.Size() != before)
            MarkEntryChanged(*path);
    }
}

} // namespace finish
