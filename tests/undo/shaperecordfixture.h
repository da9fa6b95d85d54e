#pragma once

// ShapeRecordFixture: a document of named shapes, a main-window selection and
// an undo list whose clock the test sets (`now`, in milliseconds).
//
// Round trips of a record, for any record class:
//   1. Build the shapes with Add/AddChild (or BuildScene(), a standard scene
//      with a locked shape, a text on a path, a cropped bitmap and an array
//      source on one layer);
//   2. ExpectRoundTrip(factory): the factory builds the record (which makes
//      its change); the harness pushes it, then runs undo, redo, undo and
//      compares TakeSnapshot() and the saved project (ProjectText()) each
//      time: each undo must give back the state before the record exactly,
//      and the redo the state after it.
//   3. ExpectCleanTeardown(sceneBuilder, factory): builds the scene, applies
//      the record, destroys the undo list right after the application (and,
//      in a second run, right after an undo), then the document, and checks
//      that every shape made is freed exactly once (the sanitizer tree also
//      catches a use after free).
// A snapshot holds the drawing order with parents, transforms, lock and
// selection bits, vertices and prims with StartV, link bits and the link map,
// owner arrays with their sources, tabs, text strings, the selection in
// order and the layer use counts. Shapes the test did not name get "new1",
// "new2" ... in order of first sight, so identity is still compared.
// The saved project holds what the snapshot leaves out: every field of every
// kind of shape (sizes, radii, corner radius, sides, text height and bend,
// bitmap size ...) and, since `layer` is entry 0 of the layer table and the
// only vector layer, the layer's own settings too.

#include <QBuffer>
#include <QRegularExpression>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <map>

#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/layerrefcounts.h"
#include "document/layertable.h"
#include "document/modelshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "testselection.h"
#include "undo/undoshapelinks.h"
#include "undotestsupport.h"

inline Matrix2x3 Placement(float angle, float dx, float dy)
{
    Matrix2x3 m;
    m.Rotate(angle);
    m.Translate({dx, dy});
    return m;
}

// An undo fixture with a document of named shapes and a main-window
// selection.
class ShapeRecordFixture : public UndoFixture
{
protected:
    ShapeRecordFixture()
    {
        state.document = MakeOwned<Document>();
        state.selection = &selection;
        // `layer` is the one vector layer, on entry 0 of the layer table, so
        // that the saved project carries its settings. The list only points
        // at it: the fixture owns it.
        state.layerTable = MakeOwned<LayerTable>();
        auto entry = std::make_unique<LayerEntry>();
        entry->index = 0;
        entry->kind = 1;
        entry->color = Qt::black;
        layer.SetLayerEntry(entry.get());
        state.layerTable->entries.push_back(std::move(entry));
        state.vectorLayers.push_back(Owned<CutSetting>(&layer, [](CutSetting*) {}));
    }
    ~ShapeRecordFixture() override
    {
        // Records may own shapes; they go before the document.
        state.undoList.reset();
        selection.list.Clear();
        state.document.reset();
        state.selection = nullptr;
        state.vectorLayers.clear();
        layer.SetLayerEntry(nullptr);
        state.layerTable.reset();
    }

    Document& doc() { return *state.document; }
    // Starts again with no records, an empty selection and an empty document.
    void ResetDocument()
    {
        list().Clear();
        selection.list.Clear();
        state.document = MakeOwned<Document>();
        names.clear();
        unnamedCount = 0;
        layer.useCount = 0;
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
    // The shape the test named so; null when there is none.
    Shape* Named(const QString& name) const
    {
        for (const auto& entry : names)
            if (entry.second == name)
                return const_cast<Shape*>(entry.first);
        return nullptr;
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

    // ---- round trips ---------------------------------------------------------
public:
    using RecordFactory = std::function<std::unique_ptr<UndoNode>()>;

    // The standard scene, on `layer` with use counts:
    //   A (rect), L (locked rect), P (path, followed by T), T (text on P),
    //   C (crop rect of B), B (bitmap cropped by C), S (rect, the only source
    //   of V), V (virtual array of S), G (group of N and O, two rects),
    //   M (3-D model).
    struct Scene
    {
        RectShape* a = nullptr;
        RectShape* locked = nullptr;
        PathShape* path = nullptr;
        TextShape* text = nullptr;
        RectShape* crop = nullptr;
        BitmapShape* bitmap = nullptr;
        RectShape* source = nullptr;
        ArrayShape* array = nullptr;
        GroupShape* group = nullptr;
        RectShape* member = nullptr;   // N
        RectShape* member2 = nullptr;  // O
        ModelShape* model = nullptr;
        CutSetting* layer = nullptr;   // the layer of every shape but V
    };
    Scene BuildScene()
    {
        Scene sc;
        sc.a = AddCounted<RectShape>("A", 2.0f, 1.0f);
        sc.a->SetTransform(Placement(0.25f, 3, 4));
        sc.locked = AddCounted<RectShape>("L", 1.0f, 1.0f);
        sc.locked->locked = 1;
        sc.path = AddCounted<PathShape>("P");
        sc.path->AddVertex(PathVertex::Line(0, 0));
        sc.path->AddVertex(PathVertex::Line(10, 0));
        sc.path->AddVertex(PathVertex::Line(10, 5));
        sc.path->AddPrim(PathPrim::LineType, 0, 1);
        sc.path->AddPrim(PathPrim::LineType, 1, 2);
        sc.text = AddCounted<TextShape>("T");
        sc.text->SetText(QStringLiteral("Hi"));
        UndoShapeLinks::Link(&doc(), sc.text, sc.path);
        sc.crop = AddCounted<RectShape>("C", 3.0f, 3.0f);
        sc.bitmap = AddCounted<BitmapShape>("B");
        UndoShapeLinks::Link(&doc(), sc.bitmap, sc.crop);
        sc.source = AddCounted<RectShape>("S", 1.0f, 2.0f);
        sc.source->SetTransform(Placement(0.0f, -5, 1));
        sc.array = AddCounted<ArrayShape>("V");
        sc.array->AddSources({sc.source});
        sc.group = AddCounted<GroupShape>("G");
        sc.group->SetTransform(Placement(0.5f, 7, -2));
        sc.member = AddChildCounted("N", sc.group, 1.0f, 0.5f);
        sc.member->SetTransform(Placement(0.0f, 1, 1));
        sc.member2 = AddChildCounted("O", sc.group, 0.5f, 0.5f);
        sc.model = AddCounted<ModelShape>("M");
        sc.layer = &layer;
        return sc;
    }

protected:
    RectShape* AddChildCounted(const QString& name, GroupShape* group, float hw, float hh)
    {
        RectShape* raw = Make<RectShape>(name, hw, hh);
        raw->layer = &layer;
        group->AddChild(std::move(pending), false);
        AdjustLayerRefCounts(raw, +1);
        return raw;
    }
    template <class T = RectShape, class... Args>
    T* AddCounted(const QString& name, Args&&... args)
    {
        T* raw = Make<T>(name, std::forward<Args>(args)...);
        if (raw->GetType() != ShapeType::Array && raw->GetType() != ShapeType::Group)
            raw->layer = &layer;
        doc().AddShape(std::move(pending), true);
        return raw;
    }

    // A short, exact text of everything a record may touch.
    std::string TakeSnapshot()
    {
        QStringList out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            SnapshotShape(s, 0, out);
        out.append("selection=" + Names(selection.list.Shapes()));
        out.append("links=" + QString::number(state.document->LinkCount()));
        out.append("layer use=" + QString::number(layer.useCount));
        return out.join(QLatin1Char('\n')).toStdString();
    }

    // The document saved as a project, without its thumbnail (a picture of
    // the shapes that says nothing a field of theirs does not).
    QString ProjectText()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteProject(&buffer, 1, QStringLiteral("Bench")));
        QString text = QString::fromUtf8(bytes);
        text.remove(QRegularExpression(QStringLiteral("<Thumbnail [^>]*/>")));
        return text;
    }
    // Equal project texts; else the first line that differs, in context.
    static ::testing::AssertionResult SameProject(const QString& expected, const QString& actual)
    {
        if (expected == actual)
            return ::testing::AssertionSuccess();
        const QStringList a = expected.split(QLatin1Char('\n'));
        const QStringList b = actual.split(QLatin1Char('\n'));
        int i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        return ::testing::AssertionFailure() << "the saved projects differ at line " << i + 1 << ":\n  expected "
                                             << a.value(i).trimmed().toStdString() << "\n  actual   "
                                             << b.value(i).trimmed().toStdString();
    }

    // Push, undo, redo, undo: each undo gives back the state before the
    // record, the redo the state after its first application, in the
    // snapshot and in the saved project. Answers the record's name.
    QString ExpectRoundTrip(const RecordFactory& make)
    {
        const std::string before = TakeSnapshot();
        const QString projectBefore = ProjectText();
        std::unique_ptr<UndoNode> record = make();
        if (!record) {
            ADD_FAILURE() << "the factory made no record";
            return {};
        }
        const QString name = record->GetName();
        list().Push(std::move(record));
        const std::string applied = TakeSnapshot();
        const QString projectApplied = ProjectText();
        list().Undo();
        EXPECT_EQ(TakeSnapshot(), before) << "first undo";
        EXPECT_TRUE(SameProject(projectBefore, ProjectText())) << "first undo";
        list().Redo();
        EXPECT_EQ(TakeSnapshot(), applied) << "redo";
        EXPECT_TRUE(SameProject(projectApplied, ProjectText())) << "redo";
        list().Undo();
        EXPECT_EQ(TakeSnapshot(), before) << "second undo";
        EXPECT_TRUE(SameProject(projectBefore, ProjectText())) << "second undo";
        return name;
    }

    // Builds a scene, applies the record and destroys the undo list right
    // after the application, and in a second run right after an undo; then
    // the document goes. Every shape made must be freed.
    void ExpectCleanTeardown(const std::function<void()>& buildScene, const RecordFactory& make)
    {
        for (bool undoFirst : {false, true}) {
            SCOPED_TRACE(undoFirst ? "destroyed after undo" : "destroyed after apply");
            ResetDocument();
            const int baseline = Shape::LiveCount();
            buildScene();
            list().Push(make());
            if (undoFirst)
                list().Undo();
            state.undoList.reset();
            selection.list.Clear();
            state.document = MakeOwned<Document>();
            EXPECT_EQ(Shape::LiveCount(), baseline) << "shapes leaked or freed twice";
            state.undoList = MakeOwned<UndoList>();
            list().SetClock([this] { return now; });
        }
    }

    static QString Num(float v) { return QString::number(double(v), 'g', 9); }
    static QString Mat(const Matrix2x3& m)
    {
        return QStringLiteral("[%1 %2 %3 %4 %5 %6]")
            .arg(Num(m.m11), Num(m.m12), Num(m.m21), Num(m.m22), Num(m.dx), Num(m.dy));
    }

    TestSelection selection;
    std::map<const Shape*, QString> names;
    std::unique_ptr<Shape> pending;
    CutSetting layer;

private:
    QString Label(const Shape* s)
    {
        if (!s)
            return QStringLiteral("-");
        auto it = names.find(s);
        if (it != names.end())
            return it->second;
        const QString label = "new" + QString::number(++unnamedCount);
        names[s] = label;
        return label;
    }
    void SnapshotShape(Shape* s, int depth, QStringList& out)
    {
        QString line = QString(depth * 2, QLatin1Char(' ')) + Label(s);
        line += " type=" + QString::number(s->GetType()) + " parent=" + Label(s->parent);
        line += " M=" + Mat(s->transform);
        line += QStringLiteral(" lk=%1 sel=%2").arg(s->locked).arg(s->selected);
        line += QStringLiteral(" uses=%1:%2 usedBy=%3:%4 link=%5")
                    .arg(s->usesOther)
                    .arg(Label(UndoShapeLinks::UsedShapeOf(s)))
                    .arg(s->usedByOther)
                    .arg(Label(s->usedBy))
                    .arg(Label(state.document->GetLinkedShape(s)));
        line += " owner=" + Label(s->arrayOwner);
        line += QStringLiteral(" layer=%1").arg(s->layer == &layer ? 1 : s->layer ? 2 : 0);
        if (!s->tabs.isEmpty() || s->manualTabs) {
            line += QStringLiteral(" tabs(%1)=").arg(s->manualTabs);
            for (const Point2& p : s->tabs)
                line += Num(p.x) + "," + Num(p.y) + ";";
        }
        if (s->GetType() == ShapeType::Path) {
            auto* path = static_cast<PathShape*>(s);
            line += " start=" + QString::number(path->startVertex) + " V=";
            for (const PathVertex& v : path->verts)
                line += QStringLiteral("(%1 %2 %3 %4 %5 %6 %7)")
                            .arg(Num(v.x), Num(v.y), Num(v.c0x), Num(v.c0y), Num(v.c1x), Num(v.c1y))
                            .arg(v.sm);
            line += " P=";
            for (const PathPrim& p : path->prims)
                line += QStringLiteral("(%1 %2 %3)").arg(p.type).arg(p.p0).arg(p.p1);
        } else if (s->GetType() == ShapeType::Text) {
            auto* text = static_cast<TextShape*>(s);
            line += " text='" + text->text + "' backup=" + Label(text->backupOutline.get());
            line += QStringLiteral(" missing=%1 '%2' %3")
                        .arg(text->fontMissing)
                        .arg(text->fileFont)
                        .arg(text->fileFontFlags);
        } else if (s->GetType() == ShapeType::Model) {
            line += " M3=";
            for (float v : static_cast<ModelShape*>(s)->GetTransform3D().m)
                line += Num(v) + " ";
        } else if (s->GetType() == ShapeType::Array) {
            line += " sources=";
            for (Shape* src : static_cast<ArrayShape*>(s)->sources)
                line += Label(src) + (src->auxiliarySource ? "*" : "") + ";";
        }
        out.append(line);
        if (s->GetType() == ShapeType::Group)
            for (Shape* c = static_cast<GroupShape*>(s)->FirstChild(); c; c = c->Next())
                SnapshotShape(c, depth + 1, out);
    }

    int unnamedCount = 0;
};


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
