#pragma once

#include <QStringList>
#include <QTransform>
#include <map>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "testselection.h"
#include "undotestsupport.h"

// An undo fixture with a document of named shapes and a main-window
// selection.
class ShapeRecordFixture : public UndoFixture
{
protected:
    ShapeRecordFixture()
    {
        state.document = MakeOwned<Document>();
        state.selection = &selection;
    }
    ~ShapeRecordFixture() override
    {
        // Records may own shapes; they go before the document.
        state.undoList.reset();
        state.selection = nullptr;
    }

    Document& doc() { return *state.document; }
    // Starts again with no records, an empty selection and an empty document.
    void ResetDocument()
    {
        list().Clear();
        selection.list.Clear();
        state.document = MakeOwned<Document>();
    }

    template <class T = RectShape, class... Args>
    T* Make(const QString& name, Args&&... args)
    {
        auto shape = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = shape.get();
        names[raw] = name;
        pending = std::move(shape);
        return raw;
    }
    // A rectangle added at the top of the document.
    template <class T = RectShape, class... Args>
    T* Add(const QString& name, Args&&... args)
    {
        T* raw = Make<T>(name, std::forward<Args>(args)...);
        doc().AddShape(std::move(pending), false);
        return raw;
    }
    // A shape added to a group.
    template <class T = RectShape, class... Args>
    T* AddChild(GroupShape* group, const QString& name, Args&&... args)
    {
        T* raw = Make<T>(name, std::forward<Args>(args)...);
        group->AddChild(std::move(pending), false);
        return raw;
    }

    QString NameOf(const Shape* s) const
    {
        auto it = names.find(s);
        return it == names.end() ? QStringLiteral("?") : it->second;
    }
    QString Names(const QVector<Shape*>& shapes) const
    {
        QStringList out;
        for (Shape* s : shapes)
            out.append(NameOf(s));
        return out.join(QLatin1Char(','));
    }
    // The document's drawing order, bottom first, as "A,B,C".
    QString Order() const
    {
        QVector<Shape*> shapes;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            shapes.append(s);
        return Names(shapes);
    }
    QString Children(const GroupShape* g) const
    {
        QVector<Shape*> shapes;
        for (Shape* s = g->FirstChild(); s; s = s->Next())
            shapes.append(s);
        return Names(shapes);
    }
    QString Selected() const { return Names(selection.list.Shapes()); }

    TestSelection selection;
    std::map<const Shape*, QString> names;
    std::unique_ptr<Shape> pending;
};

inline Matrix2x3 Placement(float angle, float dx, float dy)
{
    Matrix2x3 m;
    m.Rotate(angle);
    m.Translate({dx, dy});
    return m;
}

// Where a world matrix puts two probe points: an independent check of
// matrices rebuilt from other matrices.
inline ::testing::AssertionResult SamePlacement(const Matrix2x3& a, const Matrix2x3& b)
{
    const QTransform qa = a.ToQTransform();
    const QTransform qb = b.ToQTransform();
    for (const QPointF p : {QPointF(0, 0), QPointF(3, -2)}) {
        const QPointF d = qa.map(p) - qb.map(p);
        if (std::abs(d.x()) > 1e-4 || std::abs(d.y()) > 1e-4)
            return ::testing::AssertionFailure() << "placements differ at (" << p.x() << ", " << p.y() << ")";
    }
    return ::testing::AssertionSuccess();
}
