// The conversion commands through the real main window over a real undo
// list (undo gives the design back byte for byte, redo the result), and the
// canvas menu's entries for a table of selections.
#include "app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "support/recordingprotocol.h"
#include "undo/undoeditarray.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace conversions_test {

// Each test builds a small design in a real main window, triggers one menu action on a selection
// and compares the design and the undo list before and after. The Add helpers put shapes into the
// document and return plain pointers, which the tests use later to select those shapes and look at
// them. ExpectOneStep and ExpectNothing carry the common check: select, clear the undo list, take
// the design's bytes, trigger, compare. They leave the list holding just what the action recorded,
// so a test may undo that step and go on with the same shapes. The last two tests look at the
// canvas menu instead, first its entries and then its opening and pasting.
class ConversionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // The settings folder is emptied before the window is built, so preferences left by an
        // earlier run cannot change what a test sees.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Message boxes are answered at once with their escape button, so a test does not stop to
        // wait for a user. The former responder is kept for TearDown.
        previousBox = SetMessageBoxResponder([](const MessageBoxCall& call) { return call.escapeButton; });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
    }
    void TearDown() override
    {
        // The window goes first, while the responder is still installed and the state is still
        // alive, so a box raised during its destruction gets an answer too.
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    // Hands the shape over to the document and returns a plain pointer to it. A shape without a
    // layer gets cut setting 0; groups and arrays are left without one.
    template <typename T>
    T* Add(std::unique_ptr<T> shape)
    {
        // Taken before the move below, after which the unique pointer is empty.
        T* raw = shape.get();
        if (!raw->layer && raw->GetType() != ShapeType::Group && raw->GetType() != ShapeType::Array)
            raw->layer = GetCutSetting(0, false);
        state.document->AddShape(std::move(shape), true);
        return raw;
    }
    // Here x and y are the corner with the smallest coordinates, while the shape is built from
    // half sizes around its centre. AddRect(30, 5) moves it to (35, 10), so it covers 30 to 40 by
    // 5 to 15.
    RectShape* AddRect(float x, float y, float width = 10.0f, float height = 10.0f)
    {
        auto rect = std::make_unique<RectShape>(width / 2.0f, height / 2.0f, 0.0f);
        rect->Translate(Point2(x + width / 2.0f, y + height / 2.0f));
        return Add(std::move(rect));
    }
    // Unlike in AddRect, x and y are the centre, as no half size is added to the translation.
    EllipseShape* AddEllipse(float x, float y)
    {
        auto e = std::make_unique<EllipseShape>(8.0f, 5.0f);
        e->Translate(Point2(x, y));
        return Add(std::move(e));
    }
    // Adds all vertices first and then joins them by index. Three points give the segments 0-1 and
    // 1-2 when open, and 2-0 as well when closed.
    PathShape* AddPath(const QVector<Point2>& points, bool closed)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        const int n = points.size();
        // An open path has one segment fewer than it has points. The remainder matters in a closed
        // path alone, where it leads the last segment back to vertex 0.
        for (int i = 0; i < (closed ? n : n - 1); ++i)
            path->AddPrim(0, i, (i + 1) % n);
        return Add(std::move(path));
    }
    BitmapShape* AddBitmap()
    {
        auto bitmap = std::make_unique<BitmapShape>();
        QImage picture(20, 20, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        EXPECT_TRUE(bitmap->SetImage(picture, false, false, true));
        // The size is derived from the picture, so the image has to be set first.
        bitmap->InitSizeFromImage(false);
        return Add(std::move(bitmap));
    }
    // With backup set, the text looks like one loaded from a file whose font is not installed: it
    // has a backup outline, the missing mark and the file's font name. The outline is an empty
    // path, as the tests ask just whether there is one.
    TextShape* AddText(const QString& text, bool backup = false)
    {
        auto t = std::make_unique<TextShape>();
        t->font = FontRegistry::GetTTFFont("DejaVu Sans");
        t->height = 10.0f;
        t->SetText(text);
        if (backup) {
            t->backupOutline = std::make_unique<PathShape>();
            t->fontMissing = true;
            t->fileFont = QStringLiteral("Gone Sans");
        }
        return Add(std::move(t));
    }
    // Makes a grid of 3 columns and 2 rows, so six cells, from one source shape. The caller gets a
    // pointer to the array, which is taken before ownership moves into the undo record.
    ArrayShape* AddArray(Shape* source)
    {
        auto made = std::make_unique<ArrayShape>();
        made->AddSources({source});
        made->grid.numCols = 3;
        made->grid.numRows = 2;
        ArrayShape* array = made.get();
        // Pushing the record is what brings the array into the design. The list is then cleared,
        // so that building the array does not count as a step in the test.
        state.undoList->Push(std::make_unique<UndoEditArray>(std::move(made)));
        state.undoList->Clear();
        return array;
    }
    // Walks the document's own chain of shapes. Children of a group are not listed, so a count
    // over this list is a count at the top level.
    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            list.append(s);
        return list;
    }
    // The design written to memory, used as its fingerprint. Two equal results mean that undo or
    // redo restored what a file would hold; selection and undo list are outside this comparison.
    QByteArray Bytes() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, TopLevel()));
        return buffer.data();
    }
    // Runs `action` on `selection`: one step named `name`, whose undo gives
    // the design back byte for byte and whose redo gives the result again.
    void ExpectOneStep(QAction* action, const QVector<Shape*>& selection, const QString& name,
                       const std::string& what)
    {
        w->SetSelection(selection);
        // Clearing comes after the selection and before the trigger, so the count of 1 below
        // covers the action alone. Steps recorded before this call can no longer be undone.
        state.undoList->Clear();
        const QByteArray before = Bytes();
        // A disabled QAction ignores trigger(), so this also demands that the action is enabled
        // for the selection.
        action->trigger();
        // A failed ASSERT leaves this helper but not the calling test, which carries on with its
        // next line.
        ASSERT_EQ(state.undoList->GetUndoCount(), 1) << what;
        EXPECT_EQ(state.undoList->GetUndoName(), name) << what;
        const QByteArray after = Bytes();
        // Without this, a step that changes nothing would pass the undo and redo checks below.
        EXPECT_NE(after, before) << what;
        state.undoList->Undo();
        EXPECT_EQ(Bytes(), before) << what << ": undo";
        state.undoList->Redo();
        EXPECT_EQ(Bytes(), after) << what << ": redo";
    }
    // Passes both when the action is disabled for the selection and when its handler declines,
    // since neither records a step nor changes the bytes.
    void ExpectNothing(QAction* action, const QVector<Shape*>& selection, const std::string& what)
    {
        w->SetSelection(selection);
        state.undoList->Clear();
        const QByteArray before = Bytes();
        action->trigger();
        EXPECT_EQ(state.undoList->GetUndoCount(), 0) << what;
        EXPECT_EQ(Bytes(), before) << what;
    }
    // Turns the menu into a list that can be compared: "-" for a separator, the title for a
    // submenu and the object name for other entries. The menu is destroyed on return, so strings
    // are kept rather than actions.
    QStringList MenuEntries()
    {
        std::unique_ptr<QMenu> menu = w->BuildCanvasContextMenu();
        QStringList names;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                names << "-";
            else if (a->menu())
                names << a->text();
            else
                names << a->objectName();
        }
        return names;
    }
    static int CountType(const QVector<Shape*>& list, int type)
    {
        int n = 0;
        for (Shape* s : list)
            n += s->GetType() == type ? 1 : 0;
        return n;
    }

    // The window takes no argument and yet works on this state, as the tests read its effects
    // here. Being declared before the window, it is built earlier and destroyed later.
    AppState state;
    std::unique_ptr<MainWindow> w;
    // Fetched from the window in SetUp, so it must not be used once the window has been reset.
    Ui::MainWindow* ui = nullptr;
    MessageBoxResponder previousBox;
};

TEST_F(ConversionsTest, ConvertToPathReplacesEveryUnlockedShapeInOneStep)
{
    RectShape* rect = AddRect(0, 0);
    EllipseShape* ellipse = AddEllipse(40, 10);
    RectShape* locked = AddRect(60, 0);
    locked->locked = true;
    // Two shapes are converted, so the step carries the plural name. The locked one is selected as
    // well, yet it neither blocks the action nor is changed by it.
    ExpectOneStep(ui->actionConvert_to_Path, {rect, ellipse, locked}, "Convert shapes to paths", "two shapes");
    // The locked rectangle stays; the other two are paths now.
    EXPECT_EQ(CountType(TopLevel(), ShapeType::Rect), 1);
    EXPECT_EQ(CountType(TopLevel(), ShapeType::Ellipse), 0);
    EXPECT_EQ(CountType(TopLevel(), ShapeType::Path), 2);

    // One shape: the record's own text.
    state.undoList->Undo();
    // The same pointer is selected again after the undo, so undo has to put the original object
    // back and not a copy of it.
    ExpectOneStep(ui->actionConvert_to_Path, {rect}, "Convert to Path", "one shape");

    // A group, a path and a bitmap: nothing to convert, nothing recorded.
    state.undoList->Undo();
    auto group = std::make_unique<GroupShape>();
    GroupShape* g = Add(std::move(group));
    // The path and the bitmap are added while the argument list is built, before the helper takes
    // its first bytes, so they do not count as a change.
    ExpectNothing(ui->actionConvert_to_Path, {g, AddPath({{0, 0}, {5, 0}, {5, 5}}, true), AddBitmap()},
                  "group, path, bitmap");
}

TEST_F(ConversionsTest, MasksAttachInEitherOrderAndDetachFromTheMaskAlone)
{
    struct Case {
        const char* what;
        bool bitmapFirst;
    };
    // The shape's type decides which one is the mask, not its place in the selection, so both
    // orders must give the same link.
    for (const Case& c : {Case{"bitmap first", true}, Case{"mask first", false}}) {
        BitmapShape* bitmap = AddBitmap();
        PathShape* mask = AddPath({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, true);
        const QVector<Shape*> sel = c.bitmapFirst ? QVector<Shape*>{bitmap, mask} : QVector<Shape*>{mask, bitmap};
        ExpectOneStep(ui->actionApply_Crop_Path_to_Image, sel, "Apply Crop to Image", c.what);
        // The helper ends with a redo, so this checks that redo links the same two objects again.
        EXPECT_EQ(bitmap->cropShape, mask) << c.what;
        // Only the mask selected: it acts on its bitmap.
        ExpectOneStep(ui->actionRemove_Crop_from_Image, {mask}, "Remove Crop from Image", c.what);
        EXPECT_EQ(bitmap->cropShape, nullptr) << c.what;
        // Brings the link back, because flattening needs a bitmap that has a mask.
        state.undoList->Undo();
        ASSERT_EQ(bitmap->cropShape, mask) << c.what;
        ExpectOneStep(ui->actionFlatten_Image_Crop, {bitmap}, "Flatten Image Mask", c.what);
        // The list is emptied before the shapes are taken out, so no step is left that refers to
        // them. The loop below walks a list made beforehand and is not disturbed by the removals.
        state.undoList->Clear();
        w->SetSelection({});
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
    }
    // Refusals: a bitmap as the mask, a bitmap without a mask.
    BitmapShape* a = AddBitmap();
    BitmapShape* b = AddBitmap();
    ExpectNothing(ui->actionApply_Crop_Path_to_Image, {a, b}, "two bitmaps");
    ExpectNothing(ui->actionRemove_Crop_from_Image, {a}, "no mask");
    ExpectNothing(ui->actionFlatten_Image_Crop, {a}, "no mask to flatten");
}

TEST_F(ConversionsTest, TextsFollowAPathInEitherOrderAndDropTheirBackup)
{
    // Text and path are told apart by type, so the selection order must not matter here either.
    // The shapes of the first round stay in the design, and the second round selects its own pair.
    for (bool textFirst : {true, false}) {
        const std::string what = textFirst ? "text first" : "path first";
        TextShape* text = AddText("Hi");
        PathShape* path = AddPath({{0, 0}, {50, 0}, {50, 20}}, false);
        ExpectOneStep(ui->actionApply_Path_to_Text,
                      textFirst ? QVector<Shape*>{text, path} : QVector<Shape*>{path, text}, "Apply Path to Text",
                      what);
        state.undoList->Clear();
    }
    TextShape* other = AddText("Yo");
    ExpectNothing(ui->actionApply_Path_to_Text, {other, AddText("No")}, "two texts");
    ExpectNothing(ui->actionApply_Path_to_Text, {other, AddBitmap()}, "a bitmap as the path");

    TextShape* backed = AddText("Old", true);
    // One text with a backup is enough for the action to run; the other text in the selection has
    // none and is no obstacle.
    ExpectOneStep(ui->actionRemove_Backup_Path, {backed, other}, "Convert to Text", "one backup");
    EXPECT_FALSE(backed->backupOutline);
    ExpectNothing(ui->actionRemove_Backup_Path, {other}, "no backup");
}

// The array is reached through its member: the rectangle is selected, not the array itself.
TEST_F(ConversionsTest, FlattenArrayMakesTheCopiesRealButNotAcrossTwoArrays)
{
    RectShape* member = AddRect(0, 0);
    ArrayShape* array = AddArray(member);
    ExpectOneStep(ui->actionFlatten_Array, {member}, "Flatten Virtual Grid Array", "one array");
    EXPECT_EQ(CountType(TopLevel(), ShapeType::Array), 0);
    // A grid of 3 by 2 gives six rectangles in total, not six besides the source.
    EXPECT_EQ(CountType(TopLevel(), ShapeType::Rect), 6);
    // Flattening is taken back so that the first array exists again for the case of two arrays.
    state.undoList->Undo();
    ASSERT_EQ(CountType(TopLevel(), ShapeType::Array), 1);
    (void)array;

    RectShape* second = AddRect(100, 0);
    AddArray(second);
    // Each rectangle belongs to an array of its own, and the action declines rather than picking
    // one of them.
    ExpectNothing(ui->actionFlatten_Array, {member, second}, "two arrays");
    ExpectNothing(ui->actionFlatten_Array, {AddRect(200, 0)}, "no array");
}

TEST_F(ConversionsTest, ConvertToCutPutsThePlannedPathsIntoTheDesignAsOneGroup)
{
    auto* protocol = new RecordingProtocol;
    // The state becomes the owner and frees the recorder through the given function, so the test
    // must not delete it.
    state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
    RectShape* a = AddRect(0, 0);
    RectShape* b = AddRect(30, 0);
    ExpectOneStep(ui->actionConvert_to_cut, {a, b}, "Cut Path", "two rectangles");
    const QVector<Shape*> top = TopLevel();
    // The two rectangles stay and the group comes last, which makes three top-level shapes.
    ASSERT_EQ(top.size(), 3);
    ASSERT_EQ(top.last()->GetType(), ShapeType::Group);
    int paths = 0;
    for (Shape* c = static_cast<GroupShape*>(top.last())->FirstChild(); c; c = c->Next()) {
        EXPECT_EQ(c->GetType(), ShapeType::Path);
        EXPECT_EQ(c->layer, GetCutSetting(0, false)) << "on the design's own layer, not the plan's copy";
        ++paths;
    }
    // Two rectangles need at least one path each. The exact number is left open, so the planner
    // may produce more.
    EXPECT_GE(paths, 2);
}

TEST_F(ConversionsTest, TheHullOfThreeRectanglesIsOneClosedSelectedPath)
{
    RectShape* a = AddRect(0, 0);
    RectShape* b = AddRect(30, 5);
    RectShape* c = AddRect(10, 40);
    // The step's name is compared letter for letter, so the text here has to stay as the window
    // writes it.
    ExpectOneStep(ui->actionRubber_band_outline_from_selection, {a, b, c}, "Commputed Hull", "three rectangles");
    const QVector<Shape*> selection = w->GetSelectionList().Shapes();
    ASSERT_EQ(selection.size(), 1);
    ASSERT_EQ(selection[0]->GetType(), ShapeType::Path);
    auto* hull = static_cast<PathShape*>(selection[0]);
    EXPECT_TRUE(hull->IsClosed());
    // The rectangles are 10 wide and high. The right edge comes from the second one, 30 + 10 = 40,
    // and the top of the range from the third, 40 + 10 = 50.
    const Rect2 box = hull->GetBounds();
    EXPECT_NEAR(box.x, 0.0, 1e-3);
    EXPECT_NEAR(box.y, 0.0, 1e-3);
    EXPECT_NEAR(box.x + box.w, 40.0, 1e-3);
    EXPECT_NEAR(box.y + box.h, 50.0, 1e-3);
    ExpectNothing(ui->actionRubber_band_outline_from_selection, {}, "empty selection");
}

TEST_F(ConversionsTest, TheHullAgreesWithQconvexOnRandomPoints)
{
    // The fixed seed gives the same points on each run, so a failure can be repeated. Coordinates
    // run from 0.0 to 99.9 in steps of 0.1.
    QRandomGenerator random(89);
    QVector<Point2> points;
    for (int i = 0; i < 60; ++i)
        points.append(Point2(float(random.bounded(1000)) / 10.0f, float(random.bounded(1000)) / 10.0f));
    PathShape* cloud = AddPath(points, false);
    w->SetSelection({cloud});
    ui->actionRubber_band_outline_from_selection->trigger();
    const QVector<Shape*> selection = w->GetSelectionList().Shapes();
    ASSERT_EQ(selection.size(), 1);
    auto* hull = static_cast<PathShape*>(selection[0]);

    QProcess qconvex;
    // With the option p, qconvex prints the coordinates of the hull's vertices. It reads the
    // dimension, the number of points and then one point per line.
    qconvex.start(QStringLiteral("qconvex"), {QStringLiteral("p")});
    ASSERT_TRUE(qconvex.waitForStarted(60000)) << "qconvex (package qhull-bin) is missing";
    QByteArray input = "2\n" + QByteArray::number(points.size()) + "\n";
    // Nine significant digits are enough to carry a float through text without loss.
    for (const Point2& p : points)
        input += QByteArray::number(p.x, 'g', 9) + ' ' + QByteArray::number(p.y, 'g', 9) + '\n';
    qconvex.write(input);
    // Closing the channel marks the end of the input; otherwise the program could go on waiting
    // for more and the wait below would time out.
    qconvex.closeWriteChannel();
    ASSERT_TRUE(qconvex.waitForFinished(60000));
    const QList<QByteArray> lines = qconvex.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 2);
    QVector<Point2> expected;
    // The first output line is the dimension, the second the number of vertices, and the points
    // follow from index 2.
    const int count = lines[1].trimmed().toInt();
    for (int i = 0; i < count; ++i) {
        // Columns are padded with several spaces; simplified() reduces them to one, so the split
        // gives x and y without empty parts.
        const QList<QByteArray> xy = lines[2 + i].simplified().split(' ');
        expected.append(Point2(xy[0].toFloat(), xy[1].toFloat()));
    }
    // Text that is no number reads as a count of 0, and the loop below would then pass without
    // comparing anything.
    ASSERT_GE(expected.size(), 3);
    // Equal counts, together with a match for each expected point, make the two vertex sets the
    // same, whatever the start or direction. Different points lie at least 0.1 apart, so a
    // tolerance of 0.001 cannot match one vertex twice.
    ASSERT_EQ(hull->verts.Size(), expected.size());
    for (const Point2& e : expected) {
        bool found = false;
        for (int i = 0; i < hull->verts.Size(); ++i)
            found = found || (std::abs(hull->verts[i].x - e.x) < 1e-3f && std::abs(hull->verts[i].y - e.y) < 1e-3f);
        EXPECT_TRUE(found) << e.x << ", " << e.y;
    }
}

TEST_F(ConversionsTest, TheCanvasMenuOffersWhatTheSelectionCallsFor)
{
    RectShape* rect = AddRect(0, 0);
    RectShape* locked = AddRect(20, 0);
    locked->locked = true;
    TextShape* text = AddText("Hi");
    TextShape* backed = AddText("Old", true);
    TextShape* text2 = AddText("Two");
    PathShape* path = AddPath({{0, 0}, {50, 0}, {50, 20}}, false);
    BitmapShape* bitmap = AddBitmap();
    PathShape* mask = AddPath({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, true);
    // Add has just given the path cut setting 0. It is taken away again, so the crop entries are
    // checked with a mask that has no layer.
    mask->layer = nullptr;

    const QStringList head = {"Windows", "actionCut", "actionCopy", "actionPaste", "actionDuplicate", "-",
                              "actionDelete", "-", "actionSelect_All", "actionGroup", "actionUngroup"};
    const QStringList tail = {"-", "actionPreview"};
    const QStringList end = {"-", "actionShow_Properties"};
    // These entries are expected for any selection in the table, even for a bitmap alone, which
    // Convert to Path leaves unchanged.
    const QStringList convert = {"-", "actionConvert_to_Path", "actionConvert_to_Bitmap"};
    struct Case {
        const char* what;
        QVector<Shape*> selection;
        QStringList middle;   // between the group entries and the separator before Preview
        QStringList imageTail; // after Preview
    };
    const Case cases[] = {
        {"nothing", {}, convert, {}},
        {"one unlocked", {rect}, QStringList{"actionLock_Selected_Shapes"} + convert, {}},
        {"locked and unlocked", {rect, locked},
         QStringList{"actionLock_Selected_Shapes", "actionUnlock_Selected_Shapes"} + convert, {}},
        {"text and path", {text, path},
         QStringList{"actionLock_Selected_Shapes"} + convert + QStringList{"actionApply_Path_to_Text"}, {}},
        {"two texts", {text, text2}, QStringList{"actionLock_Selected_Shapes"} + convert, {}},
        {"a text", {text}, QStringList{"actionLock_Selected_Shapes"} + convert + QStringList{"actionEdit_Text"}, {}},
        {"a text with a backup", {backed},
         QStringList{"actionLock_Selected_Shapes"} + convert +
             QStringList{"actionEdit_Text", "actionRemove_Backup_Path"},
         {}},
        {"a bitmap", {bitmap}, QStringList{"actionLock_Selected_Shapes"} + convert,
         {"actionTrace_Image", "actionAdjust_Image", "actionSave_Processed_Bitmap"}},
        {"bitmap and mask", {bitmap, mask},
         QStringList{"actionLock_Selected_Shapes"} + convert +
             QStringList{"actionApply_Crop_Path_to_Image", "actionCrop_Image"},
         {}},
    };
    for (const Case& c : cases) {
        w->SetSelection(c.selection);
        // For the bitmap alone this gives the group entries, Lock, the two conversions, Preview,
        // the three image entries and then Show Properties. Comparing whole lists checks the order
        // and the separators too.
        const QStringList expected = head + c.middle + tail + c.imageTail + end;
        EXPECT_EQ(MenuEntries(), expected) << c.what;
    }
    // Being listed is not being enabled: the table expects Edit Text for this text, but once the
    // menu is built the action must be disabled. The menu is built here for that effect alone.
    w->SetSelection({backed});
    (void)MenuEntries();
    EXPECT_FALSE(ui->actionEdit_Text->isEnabled());

    // The array is added after the table has run, so the cases above see a design without arrays.
    RectShape* member = AddRect(100, 0);
    AddArray(member);
    const QStringList arrayEntries = {"actionEdit_Array", "actionDuplicate_Array", "actionFlatten_Array"};
    w->SetSelection({member});
    const QStringList owned = head + QStringList{"actionLock_Selected_Shapes"} + convert + arrayEntries +
                              QStringList{"actionRemove_From_Array", "actionExit_Array"} + tail + end;
    EXPECT_EQ(MenuEntries(), owned);
    // A member together with a shape from outside turns Remove From Array into Add To Array; the
    // other array entries stay.
    w->SetSelection({member, rect});
    const QStringList mixed = head + QStringList{"actionLock_Selected_Shapes"} + convert + arrayEntries +
                              QStringList{"actionAdd_To_Array", "actionExit_Array"} + tail + end;
    EXPECT_EQ(MenuEntries(), mixed);
}

TEST_F(ConversionsTest, TheCanvasMenuOpensOnlyForTheSelectionToolAndPastesAtItsPoint)
{
    // Copy and paste stay inside the program, so the test neither depends on the desktop's
    // clipboard nor overwrites it.
    state.preferences->UseSystemClipboard = false;
    RectShape* rect = AddRect(0, 0);
    w->SetSelection({rect});
    ui->actionCopy->trigger();
    w->show();
    EditWindow* canvas = ui->ewEdit;
    const QPoint menuPoint(canvas->width() / 2, canvas->height() / 2);
    // The expected place is worked out before any menu opens, from the canvas centre in the
    // current view.
    const QPointF world = canvas->WidgetToWorld(menuPoint.x(), menuPoint.y());
    int shown = 0;
    // Stands in for the menu's own blocking loop: the window hands over the finished menu, and the
    // test plays the user and counts the calls.
    w->contextMenuRunner = [&](QMenu* menu) {
        ++shown;
        // The mouse moves on to the entry before Paste is chosen.
        QCursor::setPos(canvas->mapToGlobal(QPoint(5, 5)));
        EXPECT_TRUE(menu->actions().contains(ui->actionPaste));
        ui->actionPaste->trigger();
    };
    w->SetToolMode(3);
    QCursor::setPos(canvas->mapToGlobal(menuPoint));
    emit canvas->customContextMenuRequested(menuPoint);
    EXPECT_EQ(shown, 0) << "another tool than the selection tool shows no menu";
    EXPECT_EQ(TopLevel().size(), 1);

    w->SetToolMode(1);
    // The cursor is on the menu's point when the request arrives and is moved away by the runner
    // before the paste.
    QCursor::setPos(canvas->mapToGlobal(menuPoint));
    emit canvas->customContextMenuRequested(menuPoint);
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(TopLevel().size(), 2);
    const Rect2 box = TopLevel().last()->GetBounds();
    // The centre of the pasted shape must lie on the point where the menu was opened. A paste at
    // the cursor's later place would land near the canvas corner.
    EXPECT_NEAR(box.x + box.w / 2, world.x(), 0.5);
    EXPECT_NEAR(box.y + box.h / 2, world.y(), 0.5);
    EXPECT_FALSE(w->InContextMenu());
}

} // namespace conversions_test
