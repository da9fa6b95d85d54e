/*
 * Gathers the shapes of one import by colour and gives each colour a cut layer once reading is
 * done. Registration fills three linked records: colorIndex leads from a colour to its group
 * index, the group lists its shapes, and shapeIndex leads from a shape back to its group. Groups
 * are appended and never taken out here, because those indices, the shapes' tags and the numbers
 * AddRecord answers all point into the list. AssignLayers belongs at the end, since it serves only
 * what is registered by then and clears the tags that AddClonedShape relies on.
 */
#include "translators/importcolormap.h"

#include <algorithm>
#include <vector>

#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "layers/layercolormatch.h"
#include "services/preferences.h"

namespace {

bool MatchToolLayers()
{
    const AppState* app = AppState::Current();
    return app && app->preferences && app->preferences->MatchToolLayerColors;
}

void GiveLayer(Shape* shape, int layerIndex)
{
    shape->layer = GetCutSetting(layerIndex, shape->GetType() == ShapeType::Bitmap);
    // With the tag back at 0, AddClonedShape passes over a clone made after this.
    shape->colorGroupTag = 0;
}

} // namespace

void ImportColorMap::Enter(Shape* shape, int group)
{
    shapeIndex.insert(shape, group);
    groups[group].shapes.append(shape);
    shape->colorGroupTag = quint64(group) + 1;
}

int ImportColorMap::GroupOf(const QColor& color)
{
    // The mask drops the alpha byte, so the key is red, green and blue alone; RemoveShape has to
    // mask the same way to find the group.
    const QRgb key = color.rgb() & 0xffffff;
    const auto found = colorIndex.constFind(key);
    if (found != colorIndex.constEnd())
        return found.value();
    ImportColorGroup group;
    group.red = quint8(qRed(key));
    group.green = quint8(qGreen(key));
    group.blue = quint8(qBlue(key));
    // Only a first claim: AssignLayers sets it back to -1 when an earlier group already holds that
    // layer.
    group.layerIndex = FindNearestLayerColor(QColor(key), MatchToolLayers());
    const int n = groups.size();
    groups.append(group);
    colorIndex.insert(key, n);
    return n;
}

void ImportColorMap::AddShape(const QColor& color, Shape* shape)
{
    Enter(shape, GroupOf(color));
}

int ImportColorMap::AddRecord(const QColor& color)
{
    const int n = GroupOf(color);
    // A count above 0 keeps the colour in the running for a layer even while its shape list is
    // empty.
    ++groups[n].records;
    return n;
}

void ImportColorMap::RemoveShape(const QColor& color, Shape* shape)
{
    const auto found = colorIndex.constFind(color.rgb() & 0xffffff);
    if (found != colorIndex.constEnd())
        groups[found.value()].shapes.removeOne(shape);
    shapeIndex.remove(shape);
}

void ImportColorMap::AddClonedShape(Shape* shape)
{
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            AddClonedShape(c);
        return;
    }
    // A fresh clone is not in shapeIndex, so the tag is its only way to a group: tag 3 leads to
    // group 2. A tag beyond the list is ignored.
    const quint64 tag = shape->colorGroupTag;
    if (tag == 0 || tag > quint64(groups.size()))
        return;
    Enter(shape, int(tag - 1));
}

bool ImportColorMap::AddCopyOf(const Shape* source, Shape* copy)
{
    const auto found = shapeIndex.constFind(const_cast<Shape*>(source));
    if (found == shapeIndex.constEnd())
        return false;
    // The index is passed by value, so the insert in Enter may rehash shapeIndex without harm to
    // it.
    Enter(copy, found.value());
    return true;
}

void ImportColorMap::ForgetTree(Shape* shape)
{
    ForgetTrees({shape});
}

void ImportColorMap::ForgetTrees(const QVector<Shape*>& roots)
{
    // The shapes leave the index first; then each colour that lost any keeps
    // the rest in one pass, rather than a search of its list per shape.
    QSet<Shape*> gone;
    QVector<bool> touched(groups.size(), false);
    // An explicit stack keeps deep nesting off the call stack. Children are read from the shapes,
    // so the trees must still be alive and linked.
    std::vector<Shape*> stack(roots.cbegin(), roots.cend());
    while (!stack.empty()) {
        Shape* shape = stack.back();
        stack.pop_back();
        if (!shape)
            continue;
        if (shape->GetType() == ShapeType::Group) {
            for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
                stack.push_back(c);
        }
        const auto found = shapeIndex.find(shape);
        // A shape reached twice, as when one root lies below another, has left the index by the
        // second visit.
        if (found == shapeIndex.end())
            continue;
        if (found.value() >= 0 && found.value() < touched.size())
            touched[found.value()] = true;
        gone.insert(shape);
        shapeIndex.erase(found);
    }
    if (gone.isEmpty())
        return;
    for (int i = 0; i < groups.size(); ++i) {
        if (!touched[i])
            continue;
        QVector<Shape*>& list = groups[i].shapes;
        list.erase(std::remove_if(list.begin(), list.end(), [&](Shape* s) { return gone.contains(s); }), list.end());
    }
}

void ImportColorMap::ForgetShapes(const QSet<Shape*>& shapes)
{
    bool any = false;
    // The removal stands before the "||" because the other order would skip it once one shape had
    // been found.
    for (Shape* s : shapes)
        any = shapeIndex.remove(s) > 0 || any;
    if (!any)
        return;
    for (ImportColorGroup& group : groups) {
        group.shapes.erase(std::remove_if(group.shapes.begin(), group.shapes.end(),
                                          [&](Shape* s) { return shapes.contains(s); }),
                           group.shapes.end());
    }
}

void ImportColorMap::AssignLayers()
{
    int count = 32;
    quint64 taken = 0;
    const AppState* app = AppState::Current();
    if (app && app->preferences && !app->preferences->MatchToolLayerColors) {
        // Marking both bits from the start keeps these layers out of the mask's free ones, and the
        // lower count keeps them out of freeLayers.
        taken = (quint64(1) << 30) | (quint64(1) << 31);
        count = 30; // tool layers are never given to an import
    }

    // First pass: each group takes the layer of its matching colour unless
    // an earlier group took it.
    for (ImportColorGroup& group : groups) {
        const int layer = group.layerIndex;
        group.givenLayer = -1;
        if (group.shapes.isEmpty() && group.records == 0) {
            // Every shape of it was discarded: the colour claims nothing.
            group.layerIndex = -1;
            continue;
        }
        // If groups 0 and 4 both match layer 3, group 0 keeps it and group 4 waits for the second
        // pass with -1.
        if (layer < 0 || layer >= count || (taken & (quint64(1) << layer))) {
            group.layerIndex = -1;
            continue;
        }
        taken |= quint64(1) << layer;
    }
    QVector<int> freeLayers;
    for (int i = 0; i < count; ++i) {
        if (!(taken & (quint64(1) << i)))
            freeLayers.append(i);
    }
    for (ImportColorGroup& group : groups) {
        if (group.layerIndex < 0)
            continue;
        group.givenLayer = group.layerIndex;
        for (Shape* shape : group.shapes)
            GiveLayer(shape, group.layerIndex);
    }

    // Second pass: the other colours get the nearest free layer, else the
    // lowest free one. Every layer given out is marked, so that two colours
    // share a layer only once no layer is free.
    int running = 29;
    for (ImportColorGroup& group : groups) {
        // An emptied colour also stands at -1 by now, so it is tested again lest it use up a free
        // layer.
        if (group.layerIndex >= 0 || (group.shapes.isEmpty() && group.records == 0))
            continue;
        if (!freeLayers.isEmpty()) {
            int layer = FindNearestFreeLayerColor(QColor(group.red, group.green, group.blue), taken);
            // The answer counts only if it is still in freeLayers.
            if (layer < 0 || !freeLayers.contains(layer))
                layer = freeLayers.first();
            freeLayers.removeOne(layer);
            taken |= quint64(1) << layer;
            group.layerIndex = layer;
            running = layer;
        }
        // Once no layer is free, running still holds the last one given: with only layer 5 left
        // and three colours waiting, all three get 5. The later two keep layerIndex -1, so
        // givenLayer is the field to read.
        group.givenLayer = running;
        for (Shape* shape : group.shapes)
            GiveLayer(shape, running);
    }
}
