/*
 * Runs a broad set of undo records through the same two checks: apply, undo and redo on a standard
 * scene, and destruction of the list after an apply or an undo. ShapeAndPathCases() supplies a
 * table in which each case can build its record from a scene and may first change that scene. Both
 * tests build the scene, set a selection, run the optional preparation and then hand the make
 * function to a fixture helper. That order matters, because the records take pointers and indices
 * from the prepared scene. A new case in the table is covered by both tests.
 */
#include <gtest/gtest.h>

#include "shaperecordfixture.h"
#include "undo/undoaddlinepoint.h"
#include "undo/undoapplypathtotext.h"
#include "undo/undobreakpath.h"
#include "undo/undoclosepath.h"
#include "undo/undoconverttopath.h"
#include "undo/undofilletcorner.h"
#include "undo/undoremovefillet.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undodeleteprim.h"
#include "undo/undodeletevertex.h"
#include "undo/undoeditprims.h"
#include "undo/undoeditverts.h"
#include "undo/undoremovebackuppath.h"
#include "undo/undoreversepath.h"
#include "undo/undosplitprimitive.h"
#include "undo/undobaketransform.h"
#include "undo/undodeletelistofshapes.h"
#include "undo/undodeleteshapes.h"
#include "undo/undoimportshape.h"
#include "undo/undomirrorshapes.h"
#include "undo/undomoveshapes.h"
#include "undo/undoreplaceshapes.h"
#include "undo/undorotatemodel.h"
#include "undo/undorotateshapes.h"
#include "undo/undoscalemodel.h"
#include "undo/undosetshapepositions.h"
#include "undo/undosetshapetransforms.h"
#include "undo/undoshapelinks.h"
#include "undo/undoshearshapes.h"

namespace {

using UndoRoundTripTest = ShapeRecordFixture;

// One record built on the standard scene.
struct RoundTripCase
{
    const char* label;
    QString name;  // the record's undo name
    // Called once the scene has been built and prepared. The table holds functions and not
    // finished records, because the shapes they point to do not exist yet when it is made.
    std::function<std::unique_ptr<UndoNode>(ShapeRecordFixture::Scene&)> make;
    // Changes to the scene that the case needs, made before the snapshot.
    std::function<void(ShapeRecordFixture::Scene&)> prepare = nullptr;
};

using Scene = ShapeRecordFixture::Scene;

// Returns a shape that the caller still owns and that is not yet in the document. Its layer comes
// from the scene, so build it after the scene.
std::unique_ptr<Shape> NewRect(Scene& sc, float x)
{
    auto r = std::make_unique<RectShape>(1.0f, 1.0f);
    r->layer = sc.layer;
    r->SetTransform(Placement(0.0f, x, 0));
    return r;
}

// Makes P a closed square of four vertices with one curved side and a
// chosen start vertex.
void MakeSquare(PathShape* p)
{
    QVector<PathVertex> v{PathVertex::Line(0, 0), PathVertex::Line(10, 0), PathVertex::Line(10, 10),
                          PathVertex::Line(0, 10)};
    // These two control points bend prim 1, from (10, 0) to (10, 10), outwards to the right. The
    // cases that split prim 1 or delete it rely on that being the curve.
    v[1].SetC0(Point2(12, 3));
    v[2].SetC1(Point2(12, 7));
    p->verts.Replace(v);
    p->prims.Replace({{PathPrim::LineType, 0, 1}, {PathPrim::BezierType, 1, 2}, {PathPrim::LineType, 2, 3},
                      {PathPrim::LineType, 3, 0}});
    p->startVertex = 2;
    p->MarkGeometryDirty();
}

// Every shape of the scene, the ones a transform skips included.
QVector<Shape*> Everything(Scene& sc)
{
    // The array and its members sc.member and sc.member2 are not in the list; other cases use them
    // directly.
    return {sc.a, sc.locked, sc.path, sc.text, sc.crop, sc.bitmap, sc.source, sc.group, sc.model};
}

QVector<RoundTripCase> ShapeAndPathCases()
{
    return {
        {"delete linked and locked", "Delete selection",
         [](Scene& sc) {
             // The path and the source are deleted here while sc.text and sc.array stay. The next
             // case does the reverse, so shapes that refer to each other are removed from both
             // ends. The flag picks the name: false gives "Delete selection", true gives "Cut
             // selection".
             return std::make_unique<UndoDeleteShapes>(
                 QVector<Shape*>{sc.a, sc.locked, sc.path, sc.bitmap, sc.source}, false);
         }},
        {"delete used and array", "Cut selection",
         [](Scene& sc) {
             return std::make_unique<UndoDeleteShapes>(QVector<Shape*>{sc.text, sc.crop, sc.array}, true);
         }},
        {"add to an array", "Add new shapes",
         [](Scene& sc) {
             // Filled with push_back because an initializer list would have to copy its elements,
             // and a unique_ptr cannot be copied. The move below then hands the shapes to the
             // record.
             std::vector<std::unique_ptr<Shape>> shapes;
             shapes.push_back(NewRect(sc, 20));
             shapes.push_back(NewRect(sc, 22));
             return std::make_unique<UndoAddNewShapes>(std::move(shapes), sc.array);
         }},
        {"add a former source", "Add new shapes",
         [](Scene& sc) {
             std::unique_ptr<Shape> r = NewRect(sc, 20);
             // The shape still names an array as its owner while the record gets null as the
             // target, so it is added outside the array with that reference in place.
             r->arrayOwner = sc.array;
             return std::make_unique<UndoAddNewShapes>(std::move(r), nullptr);
         }},
        {"import linked", "Cut Path",
         [](Scene& sc) {
             auto group = std::make_unique<GroupShape>();
             auto path = std::make_unique<PathShape>();
             path->AddVertex(PathVertex::Line(0, 0));
             path->AddVertex(PathVertex::Line(5, 0));
             path->AddPrim(PathPrim::LineType, 0, 1);
             auto text = std::make_unique<TextShape>();
             // Has to come before the two AddChild calls: once path and text have been moved from,
             // get() returns null. The shapes stay at the same address when their owner changes,
             // so a link made here still points to the right ones.
             UndoShapeLinks::Link(nullptr, text.get(), path.get());
             group->AddChild(std::move(path), false);
             group->AddChild(std::move(text), false);
             std::vector<std::unique_ptr<Shape>> shapes;
             shapes.push_back(std::move(group));
             shapes.push_back(NewRect(sc, 3));
             // Here the caller supplies the undo name, so the text must match the case's name
             // above. The same holds for the other import, for replace and for transforms.
             return std::make_unique<UndoImportShape>(std::move(shapes), QStringLiteral("Cut Path"), nullptr);
         }},
        {"import into an array", "Flatten Grid Array",
         [](Scene& sc) {
             return std::make_unique<UndoImportShape>(NewRect(sc, 3), QStringLiteral("Flatten Grid Array"),
                                                      sc.array);
         }},
        {"delete a list", "Delete shapes",
         [](Scene& sc) {
             // The two members stand apart in the list, with ordinary shapes between and after
             // them, so the record cannot count on shapes of one kind being grouped together.
             return std::make_unique<UndoDeleteListOfShapes>(
                 QVector<Shape*>{sc.member, sc.locked, sc.path, sc.member2, sc.source});
         }},
        {"replace", "Smooth",
         [](Scene& sc) {
             std::vector<std::unique_ptr<Shape>> shapes;
             shapes.push_back(NewRect(sc, 30));
             shapes.push_back(NewRect(sc, 31));
             return std::make_unique<UndoReplaceShapes>(QVector<Shape*>{sc.a, sc.source}, std::move(shapes),
                                                        QStringLiteral("Smooth"));
         }},
        {"move", "Move selection",
         [](Scene& sc) { return std::make_unique<UndoMoveShapes>(Everything(sc), Point2(0.1f, -0.3f)); }},
        {"rotate", "Rotate Selection",
         [](Scene& sc) {
             // 0.3 has no exact float value, so turning back by -0.3 would be likely to miss the
             // old matrix by a rounding error. The offsets of the move and shear cases are just as
             // uneven.
             return std::make_unique<UndoRotateShapes>(Everything(sc), 0.3f, Point2(1.5f, 2.5f));
         }},
        {"shear", "Shear Selection",
         [](Scene& sc) {
             // The preparation gives sc.a a tab first, so that the shear meets a shape that
             // carries one.
             return std::make_unique<UndoShearShapes>(Everything(sc), Point2(0.2f, 0.1f), Point2(1, 1));
         },
         [](Scene& sc) { sc.a->SetTabs({Point2(1, 0)}, true); }},
        {"mirror", "Mirror Selection",
         [](Scene& sc) {
             Matrix2x3 mirror;
             // Flips x and keeps y, so (3, 2) goes to (-3, 2). The negative determinant sets this
             // case apart from a pure rotation.
             mirror.ScaleXY(-1.0f, 1.0f);
             return std::make_unique<UndoMirrorShapes>(QVector<Shape*>{sc.text, sc.a, sc.bitmap}, mirror);
         }},
        {"positions", "Set selection positions",
         [](Scene& sc) {
             // Shapes and positions are matched by index, so both lists need the same length. The
             // list mixes a plain shape, a locked one and an array member.
             return std::make_unique<UndoSetShapePositions>(QVector<Shape*>{sc.a, sc.locked, sc.member},
                                                            QVector<Point2>{{1, 2}, {0.3f, 0.7f}, {-1, 0}});
         }},
        {"transforms", "Align",
         [](Scene& sc) {
             return std::make_unique<UndoSetShapeTransforms>(QVector<Shape*>{sc.a, sc.member},
                                                             QVector<Matrix2x3>{Placement(1.0f, 2, 3),
                                                                                Placement(-1.0f, 4, 5)},
                                                             QStringLiteral("Align"));
         }},
        {"bake", "Bake transform",
         [](Scene& sc) { return std::make_unique<UndoBakeTransform>(sc.path); },
         [](Scene& sc) { sc.path->SetTransform(Placement(0.7f, 2, 1)); }},
        {"add line point", "Add line",
         [](Scene& sc) {
             return std::make_unique<UndoAddLinePoint>(sc.path, PathVertex::Line(0, 5), PathPrim::LineType);
         }},
        {"delete vertex", "Delete Vertex",
         [](Scene& sc) { return std::make_unique<UndoDeleteVertex>(sc.path, 2, sc.path->startVertex); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"delete prim of a loop", "Delete Line",
         [](Scene& sc) { return std::make_unique<UndoDeletePrim>(sc.path, 1, sc.path->startVertex); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"delete first prim of a chain", "Delete Line",
         [](Scene& sc) { return std::make_unique<UndoDeletePrim>(sc.path, 0, sc.path->startVertex); }},
        {"delete prim of another form", "Delete Line",
         [](Scene& sc) { return std::make_unique<UndoDeletePrim>(sc.path, 2, sc.path->startVertex); },
         [](Scene& sc) {
             MakeSquare(sc.path);
             // The new vertex gets index 4 and lies exactly on vertex 0. Prim 3 then runs from 3
             // to 4 instead of 3 to 0, so the outline looks closed but its indices form an open
             // chain, and deleting prim 2 must not treat it as a loop.
             sc.path->prims.Edit(3).p1 = sc.path->AddVertex(PathVertex::Line(0, 0));
         }},
        {"edit vertices", "Edit Vertices",
         [](Scene& sc) {
             PathVertex moved = PathVertex::Line(4, 4);
             // An entry is the new vertex, its index and its path. Vertex 1 comes before vertex 0,
             // so the entries are not in index order.
             return std::make_unique<UndoEditVerts>(
                 QVector<UndoEditVerts::Entry>{{moved, 1, sc.path}, {PathVertex::Line(-1, -1), 0, sc.path}});
         }},
        {"edit prims", "Edit Prims",
         [](Scene& sc) {
             // An entry replaces the whole prim, so both end indices have to be given along with
             // the new type.
             return std::make_unique<UndoEditPrims>(
                 QVector<UndoEditPrims::Entry>{{{PathPrim::BezierType, 0, 1}, 0, sc.path}});
         }},
        {"split a curve", "Insert shape vertex",
         [](Scene& sc) { return std::make_unique<UndoSplitPrimitive>(sc.path, 1, 0.3); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"split the closing line", "Insert shape vertex",
         [](Scene& sc) { return std::make_unique<UndoSplitPrimitive>(sc.path, 3, 0.5); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"reverse", "Reverse path",
         [](Scene& sc) { return std::make_unique<UndoReversePath>(sc.path); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"remove backup outline", "Convert to Text",
         [](Scene& sc) { return std::make_unique<UndoRemoveBackupPath>(sc.text); },
         [](Scene& sc) {
             // Gives the text an outline for the record to remove; an empty path is enough. The
             // font fields are filled in too, so that the scene holds values in them that could
             // get lost.
             sc.text->backupOutline = std::make_unique<PathShape>();
             sc.text->fontMissing = true;
             sc.text->fileFont = QStringLiteral("Gone Sans");
             sc.text->fileFontFlags = 3;
         }},
        {"close: a join, then a merge", "Close path",
         [](Scene& sc) { return std::make_unique<UndoClosePath>(sc.path, 1.0f); },
         [](Scene& sc) {
             // Two pieces 0.3 apart; the second ends 0.0005 from the start.
             sc.path->verts.Replace({PathVertex::Line(0, 0), PathVertex::Line(10, 0), PathVertex::Line(10.3f, 0),
                                     PathVertex::Line(10.3f, 8), PathVertex::Line(0.0005f, 0)});
             sc.path->prims.Replace(
                 {{PathPrim::LineType, 0, 1}, {PathPrim::LineType, 2, 3}, {PathPrim::BezierType, 3, 4}});
             // Vertex 4 is the one that merges into vertex 0, so the start vertex points at
             // something the record removes. Undo has to bring back the vertex and this index, and
             // the curve that ends there as well.
             sc.path->startVertex = 4;
         }},
        {"break a loop", "Break path",
         [](Scene& sc) { return std::make_unique<UndoBreakPath>(sc.path, 2); },
         [](Scene& sc) { MakeSquare(sc.path); }},
        {"break a chain", "Break path",
         [](Scene& sc) { return std::make_unique<UndoBreakPath>(sc.path, 1); }},
        {"fillet", "Radius corner",
         [](Scene& sc) {
             // Eight points are two curves, with (10, 2) as the end of the first and the start of
             // the second. The 0 is the prim that leads into the corner.
             return std::make_unique<UndoFilletCorner>(
                 sc.path, 0,
                 QVector<Point2>{{8, 0}, {9, 0}, {10, 1}, {10, 2}, {10, 2}, {10, 2.5f}, {10, 3}, {10, 3.5f}});
         }},
        {"remove fillet", "Remove Radiused Corner",
         [](Scene& sc) { return std::make_unique<UndoRemoveFillet>(sc.path, 0, 2); },
         [](Scene& sc) {
             // Prims 0 and 2 run along y = 0 and x = 10 on either side of the curve, so they cross
             // at (10, 0). Without such a crossing the record would change nothing and the case
             // would test little.
             sc.path->verts.Replace({PathVertex::Line(0, 0), PathVertex::Line(8, 0), PathVertex::Line(10, 2),
                                     PathVertex::Line(10, 10)});
             sc.path->prims.Replace(
                 {{PathPrim::LineType, 0, 1}, {PathPrim::BezierType, 1, 2}, {PathPrim::LineType, 2, 3}});
         }},
        {"convert the followed path", "Convert to Path",
         [](Scene& sc) { return std::make_unique<UndoConvertToPath>(sc.path); }},
        {"convert an array source", "Convert to Path",
         [](Scene& sc) { return std::make_unique<UndoConvertToPath>(sc.source); }},
        {"convert a crop shape", "Convert to Path",
         [](Scene& sc) { return std::make_unique<UndoConvertToPath>(sc.crop); }},
        {"apply path to text", "Apply Path to Text",
         [](Scene& sc) { return std::make_unique<UndoApplyPathToText>(sc.text, sc.a); },
         [](Scene& sc) { sc.text->SetTransform(Placement(0.4f, 5, 6)); }},
        {"rotate model", "Rotate Model",
         [](Scene& sc) { return std::make_unique<UndoRotateModel>(sc.model, 10.0f, 0.0f, 30.0f); }},
        {"scale model", "Scale Model",
         [](Scene& sc) { return std::make_unique<UndoScaleModel>(sc.model, 2.0f, 1.0f, 0.5f); }},
    };
}

TEST_F(UndoRoundTripTest, ShapeAndPathRecords)
{
    // The loop keeps the returned table alive until it ends, so the reference c stays valid in
    // each pass.
    for (const RoundTripCase& c : ShapeAndPathCases()) {
        SCOPED_TRACE(c.label);
        ResetDocument();
        // Built anew for each case after the reset, so that no case sees what an earlier one did
        // to the shapes.
        Scene sc = BuildScene();
        // Several cases delete, replace or convert selected shapes, so the selection is set to
        // give those records something to deal with.
        selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
        if (c.prepare)
            c.prepare(sc);
        // The record is made inside the helper and not here, because the snapshot has to be taken
        // before the record exists. The helper returns the undo name for the check below.
        const QString name = ExpectRoundTrip([&] { return c.make(sc); });
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(UndoRoundTripTest, ListDestroyedAfterApplyOrUndoFreesEveryShape)
{
    for (const RoundTripCase& c : ShapeAndPathCases()) {
        SCOPED_TRACE(c.label);
        // Declared outside the two functions because the first fills it and the second reads it.
        Scene sc;
        ExpectCleanTeardown(
            [&] {
                // Assigns to the outer sc. A new local variable here would leave the make function
                // with a scene that was never built. Each call also replaces the pointers of an
                // earlier scene.
                sc = BuildScene();
                selection.SetSelection({sc.source, sc.a, sc.path, sc.text});
                if (c.prepare)
                    c.prepare(sc);
            },
            [&] { return c.make(sc); });
    }
}

} // namespace
