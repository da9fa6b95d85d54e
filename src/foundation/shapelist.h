#pragma once

#include <utility>

#include <QSet>
#include <QVector>

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class Shape;

// A vector of shape pointers with one of two behaviours:
//  - a selection list (kind 0) keeps its members' `selected` bit set and never deletes;
//  - an owning list (kind 1) deletes a member that leaves by Remove or Clear, and all
//    members at destruction.
// Written for any shape type S with a writable `selected` bit, `GetBounds()` and
// `AccumulateBounds(extra, bounds, outputValid, includeNonOutput, includeUnframed)`, so
// that this header needs only a declaration of Shape; the members are compiled where
// they are used, with the full Shape in sight.
// A pointer is never held twice: an owning list would otherwise delete it twice.
template <class S>
class ShapeListOf
{
public:
    enum Kind { Selection = 0, Owning = 1 };

    explicit ShapeListOf(int listKind = Selection) : kind(listKind == Owning ? Owning : Selection) {}
    ShapeListOf(const ShapeListOf&) = delete;
    ShapeListOf& operator=(const ShapeListOf&) = delete;
    ~ShapeListOf() { Clear(); }

    int GetKind() const { return kind; }
    bool IsOwning() const { return kind == Owning; }
    int Count() const { return shapes.size(); }
    bool IsEmpty() const { return shapes.isEmpty(); }
    S* At(int i) const { return shapes.at(i); }
    const QVector<S*>& Shapes() const { return shapes; }
    typename QVector<S*>::const_iterator begin() const { return shapes.cbegin(); }
    typename QVector<S*>::const_iterator end() const { return shapes.cend(); }

    // False for null or a shape already present.
    bool Add(S* shape)
    {
        if (!shape || shapes.contains(shape))
            return false;
        shapes.append(shape);
        if (kind == Selection)
            shape->selected = true;
        return true;
    }

    // Marks the shape selected whatever the kind. False for a bad index, a null shape or
    // one already present.
    bool InsertAt(int index, S* shape)
    {
        if (index < 0 || index > shapes.size() || !shape || shapes.contains(shape))
            return false;
        shapes.insert(index, shape);
        shape->selected = true;
        return true;
    }

    // newShape takes old's position; nothing when old is not a member, or when newShape
    // is null or already elsewhere in the list.
    void Replace(S* oldShape, S* newShape)
    {
        const int i = shapes.indexOf(oldShape);
        if (i < 0 || !newShape || (newShape != oldShape && shapes.contains(newShape)))
            return;
        if (oldShape)
            oldShape->selected = false;
        shapes[i] = newShape;
        newShape->selected = true;
    }

    bool Remove(S* shape)
    {
        const int i = shapes.indexOf(shape);
        if (i < 0)
            return false;
        shapes.remove(i);
        if (kind == Owning)
            delete shape;
        else if (shape)
            shape->selected = false;
        return true;
    }

    // Never deletes, whatever the kind: the caller takes the shape.
    bool RemoveAt(int index)
    {
        if (index < 0 || index >= shapes.size())
            return false;
        S* shape = shapes.at(index);
        if (shape)
            shape->selected = false;
        shapes.remove(index);
        return true;
    }

    void Clear()
    {
        // Empty the vector first so that a destructor never sees a half-cleared list.
        const QVector<S*> old = std::move(shapes);
        shapes.clear();
        for (S* shape : old) {
            if (!shape)
                continue;
            if (kind == Owning)
                delete shape;
            else
                shape->selected = false;
        }
    }

    void SetShapes(const QVector<S*>& list)
    {
        Clear();
        QSet<S*> seen;
        seen.reserve(list.size());
        for (S* shape : list) {
            if (!shape || seen.contains(shape))
                continue;
            seen.insert(shape);
            shapes.append(shape);
            if (kind == Selection)
                shape->selected = true;
        }
    }

    bool Contains(const S* shape) const { return shapes.contains(const_cast<S*>(shape)); }

    // Union of the members' bounds; {0, 0, 0, 0} for an empty list.
    Rect2 GetBounds() const
    {
        Rect2 r;
        bool first = true;
        for (S* shape : shapes) {
            if (!shape)
                continue;
            const Rect2 b = shape->GetBounds();
            if (first) {
                r = b;
                first = false;
            } else {
                r.IncludePoint(b.Min());
                r.IncludePoint(b.Max());
            }
        }
        return r;
    }

    void AccumulateBounds(const Matrix2x3& extra, Rect2& bounds, bool& outputValid,
                          bool includeNonOutput) const
    {
        for (S* shape : shapes)
            if (shape)
                shape->AccumulateBounds(extra, bounds, outputValid, includeNonOutput, false);
    }

private:
    QVector<S*> shapes;
    int kind = Selection;
};

using ShapeList = ShapeListOf<Shape>;
