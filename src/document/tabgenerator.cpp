/*
 * Spreads tabs along the outlines of a set of shapes. The constructor copies the settings once, so
 * later changes to the layer do not reach an existing generator. Run clears the old tabs, flattens
 * all the shapes, then works out a step and a first offset for each outline and adds the points to
 * the shape it came from. Flattening comes first as a whole because the inner test compares an
 * outline with all the others.
 */
#include "document/tabgenerator.h"

#include <cmath>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "document/tabpoints.h"

TabGenerator::TabGenerator(CutSetting* l, QVector<Shape*> list, bool skipInner)
    : layer(l)
    , shapes(std::move(list))
    , skipInnerTabs(skipInner)
{
    // Without a layer the member defaults stay in force.
    if (!layer)
        return;
    if (layer->previewTabsActive) {
        const CutTabBlock& t = layer->previewTabs;
        useSpacing = t.tabsUseSpacing;
        spacing = t.tabSpacing;
        count = t.tabCount;
        countMax = t.tabCountMax;
        limitMax = t.limitMaxTabs;
    } else {
        useSpacing = layer->tabsUseSpacing;
        spacing = layer->tabSpacing;
        count = layer->tabCount;
        countMax = layer->tabCountMax;
        limitMax = layer->limitMaxTabs;
    }
}

TabGenerator::~TabGenerator() = default;

namespace {

// Empties only the list in use, so a preview run leaves the stored tabs alone.
void ClearActive(Shape* s)
{
    if (s->tabPreview)
        s->previewTabs.clear();
    else
        s->tabs.clear();
}

// Whether the outline lies inside another closed outline of the run.
bool IsInner(PathShape* path, const std::vector<std::unique_ptr<PathShape>>& all)
{
    if (path->verts.IsEmpty())
        return false;
    const Rect2 b = path->GetBounds();
    // A single point stands for the whole outline, here the start of its first prim. The bounds
    // check in the loop rejects most candidates before the costlier point test.
    const Point2 probe = path->verts[path->prims.IsEmpty() ? 0 : path->prims[0].p0].Pos();
    for (const auto& other : all) {
        PathShape* o = other.get();
        if (o == path || !o->IsClosed() || !o->GetBounds().ContainsRect(b))
            continue;
        if (o->ContainsPoint(probe))
            return true;
    }
    return false;
}

} // namespace

void TabGenerator::Run()
{
    for (Shape* s : shapes)
        ClearActive(s);
    // Checked after the clearing, so a spacing or count of zero or less removes the old tabs and
    // adds none.
    if (useSpacing ? !(spacing > 0.0f) : !(count > 0))
        return;

    paths.clear();
    shapeOf.clear();
    const float tolerance = PathShape::CurveTolerance();
    for (Shape* s : shapes) {
        const size_t before = paths.size();
        s->AppendFlatSubpaths(paths, tolerance, Matrix2x3::Identity);
        // The raw pointers remain valid as keys while the vector grows, since only the owning
        // pointers move.
        for (size_t i = before; i < paths.size(); ++i)
            shapeOf.insert(paths[i].get(), s);
    }

    for (const auto& owned : paths) {
        PathShape* path = owned.get();
        Shape* shape = shapeOf.value(path);
        if (!shape || shape->GetType() == ShapeType::Group)
            continue;
        if (skipInnerTabs && IsInner(path, paths))
            continue;
        const double length = path->GetLength(&Matrix2x3::Identity);
        double h = 0.0;
        double offset = 0.0;
        if (!useSpacing) {
            // An outline of length 100 with a count of 4 gets a step of 25 and a first offset of
            // 12.5.
            h = length / count;
            offset = h / 2;
        } else {
            h = spacing;
            // In spacing mode count acts as a minimum and countMax as a maximum, which wins if
            // both apply. With length 180 and spacing 50, n is 4: a count of 6 refits the step to
            // 30 with offset 15, while a limit of 3 gives 60 and 30. Without a refit the offset
            // stays 0.
            if (count > 1 || limitMax) {
                const double n = std::ceil(length / h);
                qint32 wanted = count;
                bool refit = n < count;
                if (limitMax && countMax < n) {
                    wanted = countMax;
                    refit = true;
                }
                if (refit && wanted > 0) {
                    h = length / wanted;
                    offset = h / 2;
                }
            }
        }
        // An outline of zero length divided by a count gives a step of 0 and is passed over.
        if (!(h > 0.0))
            continue;
        const Matrix2x3 toLocal = shape->GetWorldMatrix().Inverted();
        const QVector<Point2> points = PointsAlongPath(path, float(h), float(offset), toLocal);
        // Points are appended because one shape can own several outlines; the clearing at the
        // start of Run keeps repeated runs from piling up.
        if (shape->tabPreview) {
            shape->previewTabs += points;
            shape->previewManualTabs = 0;
        } else {
            shape->tabs += points;
            shape->manualTabs = 0;
        }
        shape->changed = 0;
    }
}
