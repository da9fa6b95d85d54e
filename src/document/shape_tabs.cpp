#include <algorithm>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "document/tabgenerator.h"
#include "foundation/appstate.h"

namespace {

QVector<Point2>& ActiveList(Shape& s)
{
    return s.tabPreview ? s.previewTabs : s.tabs;
}

void SetActiveManual(Shape& s, bool manual)
{
    if (s.tabPreview)
        s.previewManualTabs = manual;
    else
        s.manualTabs = manual;
}

} // namespace

void Shape::AddTab(const Point2& p, bool setManual)
{
    if (setManual)
        SetActiveManual(*this, true);
    ActiveList(*this).append(p);
}

void Shape::RemoveTab(const Point2& p, bool setManual)
{
    if (setManual)
        SetActiveManual(*this, true);
    QVector<Point2>& list = ActiveList(*this);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&p](const Point2& q) { return q.x == p.x && q.y == p.y; }),
               list.end());
}

void Shape::ClearTabs()
{
    SetActiveManual(*this, true);
    ActiveList(*this).clear();
}

void Shape::SetTabs(QVector<Point2> points, bool manual)
{
    ActiveList(*this) = std::move(points);
    SetActiveManual(*this, manual);
}

void Shape::SetTabType(bool automatic)
{
    SetActiveManual(*this, !automatic);
    if (tabPreview && !automatic)
        previewTabs = tabs;
    MarkChanged();
}

void Shape::SetTabPreview(bool on, bool carry)
{
    tabPreview = on;
    if (carry) {
        if (on) {
            previewTabs = tabs;
            previewManualTabs = manualTabs;
        } else {
            tabs = previewTabs;
            manualTabs = previewManualTabs;
        }
    }
    MarkChanged();
}

QVector<Point2> Shape::GetTabs(bool mainList, bool evenIfDisabled)
{
    const bool usePreview = !mainList && tabPreview;
    auto listInUse = [this, usePreview]() -> QVector<Point2>& { return usePreview ? previewTabs : tabs; };
    auto manualInUse = [this, usePreview]() { return usePreview ? bool(previewManualTabs) : bool(manualTabs); };

    CutSetting* l = layer;
    if (l) {
        if (!l->previewTabsActive && !l->HasLine())
            return {};
        bool enabled = false;
        bool layerManual = true;
        if (usePreview) {
            enabled = l->previewTabs.tabsEnabled;
            layerManual = l->previewTabs.manualTabs;
        } else {
            enabled = l->HasTabs();
            layerManual = l->manualTabs;
        }
        if (!evenIfDisabled && !enabled)
            return {};
        if (manualInUse() != layerManual) {
            if (usePreview)
                previewManualTabs = layerManual;
            else
                manualTabs = layerManual;
            MarkChanged();
        }
    }

    if (changed || (l && l->changed)) {
        if (!manualInUse()) {
            if (l) {
                // Automatic tabs are placed for the whole layer at once.
                QVector<Shape*> shapes;
                AppState* state = AppState::Current();
                if (state && state->document)
                    shapes = state->document->GetShapesOnLayer(l->GetLayerEntry());
                if (!shapes.contains(this))
                    shapes.append(this);
                const bool preview = l->previewTabsActive;
                TabGenerator generator(l, shapes, preview ? l->previewTabs.skipInnerTabs : l->skipInnerTabs);
                generator.Run();
            }
        } else if (!tabs.isEmpty() && l && GetType() == ShapeType::Path) {
            static_cast<PathShape*>(this)->ResnapTabs(false, 0.0f);
        }
        ClearChanged();
    }
    return listInUse();
}
