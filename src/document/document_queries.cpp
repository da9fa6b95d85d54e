/*
 * Finds shapes by rectangle, point or layer, and runs document-wide updates for variable text and
 * mirroring. Rectangle and point queries follow the document's own chain of shapes, while the
 * layer and variable text passes use ShapeIterator to go down into groups. The rectangle queries
 * and GetShapesAtPoint append to the caller's list without clearing it, so entries already there
 * make the result true. CollectGrouped does the work of both grouped layer queries.
 */
#include <QFileInfo>
#include <QSet>

#include "document/arrayshape.h"
#include "document/barcodeshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shapeiterator.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"
#include "text/variabletextsettings.h"

namespace {

// A filled shape under the point: closed, on a filled layer of a priority
// above `best`, its outline containing the point.
bool QualifiesAsFilled(Shape* s, const Point2& p, qint32 best, bool includeHidden)
{
    if (!includeHidden && s->IsLayerHidden())
        return false;
    if (!s->GetBounds().ContainsPoint(p))
        return false;
    // The priority must be strictly higher, so among equal layers the shape met first keeps its
    // place: with `best` at 5, another shape of priority 5 is turned down.
    if (!s->layer || !s->layer->HasAnyFill() || !(s->layer->priority > best) || !s->IsClosed())
        return false;
    PathShape* outline = s->GetPath();
    if (!outline)
        return false;
    // The outline holds the shape's local geometry; the shape's world matrix
    // places it, group transforms included.
    const Matrix2x3 world = s->GetWorldMatrix();
    return outline->ContainsPoint(p, &world);
}

// Gives a whole group in place of its members when every member with an outline matches. A group
// with matching A and B and an outline-less C comes back as one entry; if B fails, the walk goes
// into the group and returns A alone.
template <class Match>
QVector<Shape*> CollectGrouped(Shape* first, const Match& matches, QVector<Shape*>* nested)
{
    QVector<Shape*> result;
    QVector<Shape*> inside;
    ShapeIterator it(first);
    Shape* s = it.Current();
    while (s) {
        bool descend = true;
        if (s->GetType() == ShapeType::Group) {
            int withOutline = 0;
            bool stopped = false;
            ShapeIterator members(static_cast<GroupShape*>(s)->FirstChild());
            for (Shape* m = members.Current(); m && !stopped; m = members.Next(true) ? members.Current() : nullptr) {
                if (m->GetType() == ShapeType::Group || !m->GetPath())
                    continue;
                ++withOutline;
                stopped = !matches(m);
            }
            // With no outlined member there is nothing to judge, so such a group is walked into
            // instead of being returned. A group that was taken must not be entered, or its
            // members would be listed as well.
            if (!stopped && withOutline > 0) {
                result.append(s);
                if (s->parent)
                    inside.append(s);
                descend = false;
            }
        } else if (s->GetPath() && matches(s)) {
            result.append(s);
            if (s->parent)
                inside.append(s);
        }
        s = it.Next(descend) ? it.Current() : nullptr;
    }
    if (nested)
        *nested = inside;
    return result;
}

} // namespace

bool Document::GetShapesInsideRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const
{
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        if (!includeHidden && s->IsLayerHidden())
            continue;
        if (r.ContainsRect(s->GetBounds()))
            out.append(s);
    }
    return !out.isEmpty();
}

bool Document::GetShapesCrossingRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const
{
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        if (!includeHidden && s->IsLayerHidden())
            continue;
        if (r.Intersects(s->GetBounds()) && s->HitTestRect(r, includeHidden))
            out.append(s);
    }
    return !out.isEmpty();
}

bool Document::GetShapesTouchingRect(const Rect2& r, QVector<Shape*>& out, bool includeHidden) const
{
    // One walk, so that a shape both inside and crossing comes back once.
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        if (!includeHidden && s->IsLayerHidden())
            continue;
        const Rect2 b = s->GetBounds();
        if (r.ContainsRect(b) || (r.Intersects(b) && s->HitTestRect(r, includeHidden)))
            out.append(s);
    }
    return !out.isEmpty();
}

bool Document::GetShapesAtPoint(const Point2& p, float tolerance, QVector<Shape*>& out, bool includeHidden,
                                bool stopAtFirst) const
{
    // Walks from the last shape to the first, so `out` lists later shapes ahead of earlier ones
    // and stopAtFirst keeps the last shape in the chain that is hit.
    for (Shape* s = GetLastShape(); s; s = s->Prev()) {
        if (!includeHidden && s->IsLayerHidden())
            continue;
        if (!s->HitTest(p, tolerance, nullptr, includeHidden))
            continue;
        out.append(s);
        if (stopAtFirst)
            break;
    }
    return !out.isEmpty();
}

// Raises `best` as it goes, which makes it both the threshold and the winning priority: entering
// with 1, a shape of priority 2 and then a group member of priority 4 leave 4, and the group is
// returned. When nothing qualifies the result is null and `best` keeps the caller's value.
Shape* Document::GetFilledShapeAtPoint(const Point2& p, qint32& best, bool includeHidden) const
{
    Shape* result = nullptr;
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        if (s->GetType() == ShapeType::Array)
            continue;
        if (!includeHidden && s->IsLayerHidden())
            continue;
        if (!s->GetBounds().ContainsPoint(p))
            continue;
        if (s->GetType() != ShapeType::Group) {
            if (QualifiesAsFilled(s, p, best, includeHidden)) {
                best = s->layer->priority;
                result = s;
            }
            continue;
        }
        bool memberHit = false;
        ShapeIterator members(static_cast<GroupShape*>(s)->FirstChild());
        for (Shape* m = members.Current(); m; m = members.Next(true) ? members.Current() : nullptr) {
            if (m->GetType() == ShapeType::Group || m->GetType() == ShapeType::Array)
                continue;
            if (QualifiesAsFilled(m, p, best, includeHidden)) {
                best = m->layer->priority;
                memberHit = true;
            }
        }
        if (memberHit)
            result = s;
    }
    return result;
}

QVector<Shape*> Document::GetShapesOnLayer(const LayerEntry* entry) const
{
    QVector<Shape*> out;
    if (!entry)
        return out;
    ShapeIterator it(GetFirstShape());
    Shape* s = it.Current();
    while (s) {
        bool descend = true;
        // GetLeafShapes already supplies the shapes of this group, so the iterator must not
        // descend as well, or they would be added twice.
        if (s->GetType() == ShapeType::Group) {
            for (Shape* leaf : static_cast<GroupShape*>(s)->GetLeafShapes())
                if (leaf->GetPath() && leaf->GetLayerEntry() == entry)
                    out.append(leaf);
            descend = false;
        } else if (s->GetPath() && s->GetLayerEntry() == entry) {
            out.append(s);
        }
        s = it.Next(descend) ? it.Current() : nullptr;
    }
    return out;
}

QVector<Shape*> Document::GetShapesOnLayerGrouped(const LayerEntry* entry, QVector<Shape*>* nested) const
{
    if (!entry) {
        if (nested)
            nested->clear();
        return {};
    }
    return CollectGrouped(GetFirstShape(), [entry](Shape* s) { return s->GetLayerEntry() == entry; },
                          nested);
}

QVector<Shape*> Document::GetShapesWithCutSettingGrouped(const CutSetting* setting,
                                                         QVector<Shape*>* nested) const
{
    // Null is turned away here because the matcher compares pointers and would otherwise pick up
    // shapes that have no layer. `nested` is cleared so that it agrees with the empty result.
    if (!setting) {
        if (nested)
            nested->clear();
        return {};
    }
    return CollectGrouped(GetFirstShape(), [setting](Shape* s) { return s->layer == setting; }, nested);
}

void Document::MarkLayerShapesChanged(const LayerEntry* entry)
{
    for (Shape* s : GetShapesOnLayer(entry))
        s->MarkChanged();
}

namespace {

bool HasVariableText(const Shape* s)
{
    if (s->GetType() == ShapeType::Text)
        return static_cast<const TextShape*>(s)->variableMode != 0;
    if (s->GetType() == ShapeType::BarCode)
        return static_cast<const BarCodeShape*>(s)->variableMode != 0;
    return false;
}

} // namespace

bool Document::HasOutputVariableText() const
{
    ShapeIterator it(GetFirstShape());
    for (Shape* s = it.Current(); s; s = it.Next(true) ? it.Current() : nullptr) {
        if (HasVariableText(s) && s->IsLayerOutput())
            return true;
    }
    return false;
}

void Document::RefreshVariableText()
{
    ShapeIterator it(GetFirstShape());
    for (Shape* s = it.Current(); s; s = it.Next(true) ? it.Current() : nullptr) {
        if (!HasVariableText(s))
            continue;
        // The marks go before GetPath, since an outline still held as current could be handed back
        // with the old text.
        s->MarkGeometryDirty();
        s->SetCacheBits(Shape::ContentChangeBits);
        s->MarkChanged();
        s->NotifyParents();
        // Build now, while the values the caller set up (job output,
        // current serial and CSV row) are in force.
        s->GetPath();
    }
}

QString Document::VariableTextFolder() const
{
    // readingFrom wins over projectPath when set; /jobs/a/plate gives /jobs/a, and with both empty
    // the folder is an empty string.
    const QString& file = readingFrom.isEmpty() ? projectPath : readingFrom;
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

int Document::ReloadVariableTextTable(bool resetRange) const
{
    VariableTextSettings* vars = VariableTextSettings::Program();
    return vars ? vars->LoadCSV(resetRange, VariableTextFolder()) : VariableTextSettings::Loaded;
}

void Document::AdjustForMirrorSettings()
{
    if (!mirrorDeclared)
        return;
    const AppState* state = AppState::Current();
    const PreferenceValues* prefs = state ? state->preferences.Values() : nullptr;
    const bool deviceX = prefs && prefs->MirrorX;
    const bool deviceY = prefs && prefs->MirrorY;
    // A flip is needed only where file and device disagree; if both are mirrored, nothing moves.
    // Missing preferences count as not mirrored.
    const bool flipX = fileMirrorX != deviceX;
    const bool flipY = fileMirrorY != deviceY;
    if (!flipX && !flipY)
        return;

    // The union has to be complete before any shape moves, since the centre taken from it serves
    // all of them.
    Rect2 all;
    bool started = false;
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        const Rect2 b = s->GetBounds();
        if (!started) {
            all = b;
            started = true;
        } else {
            all.IncludeRect(b);
        }
    }
    const Point2 c = all.Center();
    // Applied left to right: move the centre to the origin, negate, move back. With c.x at 100, x
    // = 30 becomes -70, then 70, then 170, so the drawing keeps its overall place.
    const Matrix2x3 mirror = Matrix2x3::FromTranslation(Point2(-c.x, -c.y))
                                 .Multiply(Matrix2x3(flipX ? -1.0f : 1.0f, 0, 0, flipY ? -1.0f : 1.0f, 0, 0))
                                 .Multiply(Matrix2x3::FromTranslation(c));
    QVector<ArrayShape*> arrays;
    for (Shape* s = GetFirstShape(); s; s = s->Next()) {
        // A text set along a path follows its path.
        if (s->GetType() == ShapeType::Text && s->usesOther)
            continue;
        s->SetTransform(s->transform.Multiply(mirror));
        // Several shapes may share one array owner; it is listed once because a second toggle
        // below would undo the first.
        if (s->arrayOwner && !arrays.contains(s->arrayOwner))
            arrays.append(s->arrayOwner);
    }
    for (ArrayShape* a : arrays) {
        GridArray& g = a->grid;
        // Mirroring in X makes the columns run the other way and turns the row offset around, so a
        // rowShift of 5 becomes -5; Y does the same for rows and colShift.
        if (flipX) {
            g.colReverseDir = !g.colReverseDir;
            g.rowShift = -g.rowShift;
        }
        if (flipY) {
            g.rowReverseDir = !g.rowReverseDir;
            g.colShift = -g.colShift;
        }
    }
    // Each toggled flag now equals the device's, so a second call finds no difference and leaves
    // the shapes alone.
    if (flipX)
        fileMirrorX = !fileMirrorX;
    if (flipY)
        fileMirrorY = !fileMirrorY;
    modified = true;
}
