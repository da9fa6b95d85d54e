/*
 * Scales the shapes when the record is made. Redo saves the state of each handled shape, then
 * either resizes its own dimensions and moves its origin, or multiplies the scale into its matrix.
 * Undo walks the same list with the same Handles test and reads the saved entries by position, so
 * that test must give the same answers in both steps. A pure flip also turns the grid settings of
 * arrays whose sources were all mirrored.
 */
#include "undo/undoscaleshapes.h"

#include <cmath>

#include "document/arrayshape.h"
#include "document/ellipseshape.h"
#include "document/polygonshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapemarks.h"

namespace {

bool HasHalfSizes(int type)
{
    return type == ShapeType::Rect || type == ShapeType::Ellipse || type == ShapeType::Polygon;
}

// The half sizes of a rectangle, ellipse or polygon.
void HalfSizes(Shape* s, float*& w, float*& h)
{
    switch (s->GetType()) {
    case ShapeType::Rect:
        w = &static_cast<RectShape*>(s)->halfWidth;
        h = &static_cast<RectShape*>(s)->halfHeight;
        break;
    case ShapeType::Ellipse:
        w = &static_cast<EllipseShape*>(s)->rx;
        h = &static_cast<EllipseShape*>(s)->ry;
        break;
    // Callers ask HasHalfSizes first, so the type left for this cast is the polygon.
    default:
        w = &static_cast<PolygonShape*>(s)->rx;
        h = &static_cast<PolygonShape*>(s)->ry;
        break;
    }
}

// Standing at about 0 (or 180) degrees rather than 90.
bool NearlyLevel(float angle)
{
    // The angle is in radians; 3.14 lies just under pi, so half a turn in either direction passes,
    // while a quarter turn (about 1.571) fails both tests.
    return std::fabs(angle) < 0.1f || std::fabs(angle) > 3.14f;
}

// The one-shape constructor calls this before null shapes are filtered out, hence the null test.
Point2 BoundsCentre(Shape* shape)
{
    if (!shape)
        return Point2();
    const Rect2 b = shape->GetBounds();
    return Point2(b.x + b.w / 2.0f, b.y + b.h / 2.0f);
}

} // namespace

UndoScaleShapes::UndoScaleShapes(const QVector<Shape*>& list, const Point2& s, const Point2& c)
    : scale(s), centre(c)
{
    // Null shapes are dropped here, so the later loops use the pointers without a test.
    for (Shape* shape : list)
        if (shape)
            shapes.append(shape);
    // Only exact flips count as mirroring: (-1, 1) sets mirrorX, while (-2, 1) sets neither flag
    // and is an ordinary scale.
    mirrorX = scale.x == -1.0f && std::fabs(scale.y) == 1.0f;
    mirrorY = std::fabs(scale.x) == 1.0f && scale.y == -1.0f;
    mirror = mirrorX || mirrorY;
    uniform = !mirror && std::fabs(scale.x - scale.y) < 0.000001f;
    Redo();
}

UndoScaleShapes::UndoScaleShapes(Shape* shape, const Point2& s)
    : UndoScaleShapes(QVector<Shape*>{shape}, s, BoundsCentre(shape))
{
}

UndoScaleShapes::~UndoScaleShapes() = default;

QString UndoScaleShapes::GetName() const
{
    return QStringLiteral("Scale Selection");
}

bool UndoScaleShapes::Handles(const Shape* shape) const
{
    if (shape->locked)
        return false;
    if (shape->GetType() == ShapeType::Text && static_cast<const TextShape*>(shape)->FollowsPath()
        && !uniform)
        return false;
    return true;
}

void UndoScaleShapes::Redo()
{
    // Emptied here and not in Undo, which still needs the members to flip the arrays back.
    mirroredMembers.clear();
    saved.clear();
    for (Shape* shape : qAsConst(shapes)) {
        if (!Handles(shape))
            continue;
        // A set, so a shape listed twice counts once when FlipArrays compares the number with the
        // array's sources.
        if (mirror && shape->arrayOwner)
            mirroredMembers[shape->arrayOwner].insert(shape);

        Saved entry;
        entry.transform = shape->transform;
        const int type = shape->GetType();
        if (HasHalfSizes(type) || type == ShapeType::Text) {
            const Matrix2x3::Decomposition d = shape->transform.Decompose();
            // The angle is turned into degrees and whole quarter turns are taken off: 0 leaves 0
            // and passes, 45 leaves 45 and fails. A skewed shape fails as well, since its sizes do
            // not run along the axes.
            const bool rightAngled = std::fabs(d.skew) < 0.00001f
                && std::fabs(std::fmod(d.angle * 57.29578f, 90.0f)) < 0.00001f;
            if (uniform || rightAngled) {
                // At a quarter turn the shape's width runs along y and takes the y factor. With
                // scale (2, 3), half sizes 5 and 4 become 10 and 12 when level, but 15 and 8 at 90
                // degrees.
                const bool level = NearlyLevel(d.angle);
                if (HasHalfSizes(type)) {
                    float* w = nullptr;
                    float* h = nullptr;
                    HalfSizes(shape, w, h);
                    entry.size0 = *w;
                    entry.size1 = *h;
                    *w *= std::fabs(level ? scale.x : scale.y);
                    *h *= std::fabs(level ? scale.y : scale.x);
                    UndoShapeMarks::MarkResized(shape);
                    entry.resized = true;
                } else {
                    auto* text = static_cast<TextShape*>(shape);
                    // A right angle is not enough for a text: a scale that differs in x and y goes
                    // into its matrix, as does any scale of a text whose font is missing.
                    if (uniform && !text->fontMissing) {
                        const float factor = level ? scale.y : scale.x;
                        entry.size0 = factor;
                        entry.size1 = text->height;
                        // Saved even when the bend is off, because Undo writes both values back
                        // for any resized text.
                        entry.bendX = text->bendX;
                        entry.bendY = text->bendY;
                        text->height *= std::fabs(factor);
                        if (text->bend) {
                            text->bendX *= factor;
                            text->bendY *= factor;
                        }
                        UndoShapeMarks::MarkResized(text);
                        entry.resized = true;
                    }
                }
            }
        }

        // Starts from the saved transform, moved so that the scale's centre lies at the origin.
        Matrix2x3 m = entry.transform;
        m.Translate(-centre);
        if (entry.resized) {
            // The dimensions already hold the scale, so only the position takes it here; scaling
            // the whole matrix would apply it twice. An origin at x = 30 with centre 10 and factor
            // 2 goes to 20, 40, then 50.
            m.dx *= scale.x;
            m.dy *= scale.y;
            m.Translate(centre);
            // The sizes took the factors without their signs, so a negative factor puts its
            // mirroring into the matrix.
            if (scale.x < 0.0f) {
                m.m11 = -m.m11;
                m.m21 = -m.m21;
            }
            if (scale.y < 0.0f) {
                m.m12 = -m.m12;
                m.m22 = -m.m22;
            }
        } else {
            m.ScaleXY(scale.x, scale.y);
            m.Translate(centre);
        }
        shape->SetTransform(m);
        // GetTabs brings the tabs up to date with the change; the shape's own
        // list is kept (GetTabs answers nothing on a layer without lines,
        // which would empty the list on undo).
        shape->GetTabs(false, true);
        entry.tabs = shape->tabPreview ? shape->previewTabs : shape->tabs;
        saved.append(entry);
    }
    // Waits until the loop has gathered all mirrored members, since the arrays are judged by their
    // number.
    if (mirror)
        FlipArrays();
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

void UndoScaleShapes::Undo()
{
    int index = 0;
    for (Shape* shape : qAsConst(shapes)) {
        // A skipped shape has no entry, so the index stays put: with a locked shape second of
        // three, the third reads entry 1.
        if (!Handles(shape))
            continue;
        if (index >= saved.size())
            break;
        const Saved& entry = saved[index++];
        if (entry.resized) {
            const int type = shape->GetType();
            if (HasHalfSizes(type)) {
                float* w = nullptr;
                float* h = nullptr;
                HalfSizes(shape, w, h);
                *w = entry.size0;
                *h = entry.size1;
            } else if (type == ShapeType::Text) {
                // The saved values go back as they were: dividing by the
                // factor would leave rounding residue, or NaN for a factor 0.
                auto* text = static_cast<TextShape*>(shape);
                text->height = entry.size1;
                text->bendX = entry.bendX;
                text->bendY = entry.bendY;
            }
            UndoShapeMarks::MarkChanged(shape);
        }
        const bool manual = shape->tabPreview ? shape->previewManualTabs : shape->manualTabs;
        const QVector<Point2>& active = shape->tabPreview ? shape->previewTabs : shape->tabs;
        // This list was read after the scale, so it is set while the scaled transform still
        // stands. It applies only to manual tabs, and only when the active list is not empty.
        if (manual && !active.isEmpty())
            shape->SetTabs(entry.tabs, true);
        shape->SetTransform(entry.transform);
    }
    if (mirror)
        FlipArrays();
    saved.clear();
    SendLaserEvent(LaserEventId::SelectionModified);
    SendLaserEvent(LaserEventId::ToolRefresh);
}

// Toggling a direction and negating a shift each cancel themselves, so Redo and Undo share this
// step.
void UndoScaleShapes::FlipArrays()
{
    for (auto it = mirroredMembers.constBegin(); it != mirroredMembers.constEnd(); ++it) {
        ArrayShape* array = it.key();
        // An array with three sources of which two were mirrored keeps its grid as it is.
        if (array->sources.size() != it.value().size())
            continue;
        if (mirrorX) {
            array->grid.colReverseDir = !array->grid.colReverseDir;
            array->grid.rowShift = -array->grid.rowShift;
        } else if (mirrorY) {
            array->grid.rowReverseDir = !array->grid.rowReverseDir;
            array->grid.colShift = -array->grid.colShift;
        }
        array->MarkGeometryDirty();
        array->refreshNeeded = true;
    }
}
