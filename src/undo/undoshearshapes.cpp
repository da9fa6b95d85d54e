/*
 * Shears a list of shapes about a fixed centre and takes it back. Redo rebuilds three parallel
 * lists, the changed shapes, their transforms and their tabs, which Undo reads by a shared index
 * and then clears.
 */
#include "undo/undoshearshapes.h"

#include "document/shape.h"
#include "foundation/laserevent.h"

namespace {

bool SkippedByShear(const Shape* s)
{
    return !s || s->locked || (s->GetType() == ShapeType::Text && s->usesOther);
}

// The tab list in use and whether it is manual (the preview list while the
// preview is on).
const QVector<Point2>& ActiveTabs(const Shape* s)
{
    return s->tabPreview ? s->previewTabs : s->tabs;
}

bool ActiveManual(const Shape* s)
{
    return s->tabPreview ? s->previewManualTabs : s->manualTabs;
}

} // namespace

UndoShearShapes::UndoShearShapes(const QVector<Shape*>& list, const Point2& amount, const Point2& about)
    : shear(amount)
    , centre(about)
    , shapes(list)
{
    Redo();
}

UndoShearShapes::~UndoShearShapes() = default;

QString UndoShearShapes::GetName() const
{
    return QStringLiteral("Shear Selection");
}

void UndoShearShapes::Redo()
{
    Matrix2x3 shearMatrix;
    shearMatrix.SetShear(shear);
    changed.clear();
    savedTransforms.clear();
    savedTabs.clear();
    for (Shape* s : shapes) {
        // A shape listed twice must be sheared once only: a second entry would save the already
        // sheared transform, and undo would end on that.
        if (SkippedByShear(s) || changed.contains(s))
            continue;
        changed.append(s);
        savedTransforms.append(s->transform);
        Matrix2x3 m = s->transform;
        // Shearing works about the origin, so the centre is moved there and back. For a centre of
        // (10, 5), that point goes to (0, 0), which a shear leaves alone, and returns to (10, 5).
        m.Translate({-centre.x, -centre.y});
        m = m.Multiply(shearMatrix);
        m.Translate(centre);
        s->SetTransform(m);
        savedTabs.append(ActiveTabs(s));
    }
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoShearShapes::Undo()
{
    for (int i = 0; i < changed.size(); ++i) {
        Shape* s = changed[i];
        if (ActiveManual(s) && !ActiveTabs(s).isEmpty())
            s->SetTabs(savedTabs[i], true);
        s->SetTransform(savedTransforms[i]);
    }
    changed.clear();
    savedTransforms.clear();
    savedTabs.clear();
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}
