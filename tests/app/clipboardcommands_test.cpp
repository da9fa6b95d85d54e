// Copy, cut, paste and the shape operations through the real main window:
// the internal clipboard, the formats of the system clipboard (hand-built
// data), the mirror flip of a pasted shape list, weld and the booleans by
// area, the owner rules, Cut Shapes' refusals, and the action states.
#include "app/mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "canvas/uitool.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/ellipseshape.h"
#include "document/layerlists.h"
#include "document/sublayer.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "editing/shapelistclipboard.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "ui_mainwindow.h"

namespace clipboard_test {

// One rectangle of 20 x 10 mm, with one viewBox unit to the millimetre. The tests offer it as SVG
// data and as plain text. Its first 60 bytes end just after `height=`, inside the root tag, which
// gives the truncated case.
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"10mm\" viewBox=\"0 0 20 10\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"none\" stroke=\"#000\"/></svg>";

// Drives the clipboard and shape commands through a real MainWindow. Message boxes are answered by
// the fixture and kept in `boxes`, and designs are compared by their serialized bytes.
class ClipboardCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // The responder captures this fixture, so TearDown has to put the previous one back. Texts
        // are stored as "title: text". A box with a Yes button gets Yes when `answer` is 1 and its
        // escape button otherwise.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            // `answer` 1 presses Yes where there is one; OK boxes take 0.
            for (int i = 0; i < call.buttons.size(); ++i)
                if (call.buttons[i].contains("Yes"))
                    return answer == 1 ? i : call.escapeButton;
            return 0;
        });
        // The system clipboard outlives a single test. Clearing it before the window is built
        // keeps an earlier test's data from enabling Paste.
        QGuiApplication::clipboard()->clear();
        w = std::make_unique<MainWindow>();
        ui = w->Form();
    }
    void TearDown() override
    {
        // The window is destroyed while the responder is still installed, so a box raised on the
        // way out would still be answered.
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    // Adds a square with its lowest corner at (x, y). Side i joins corner i to corner (i + 1) % 4,
    // so leaving out the fourth, with `closed` false, opens the left side. The document owns the
    // shape, and the returned pointer is borrowed. Adding with false records no undo step, which
    // the tests rely on when they count steps from 0.
    PathShape* AddSquare(float x, float y, float size, bool closed = true)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(x, y), Point2(x + size, y), Point2(x + size, y + size), Point2(x, y + size)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < (closed ? 4 : 3); ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }
    // Nothing selected, no undo steps, no shapes (the selection is let go
    // of before its shapes).
    void ClearDesign()
    {
        w->SetSelection({});
        state.undoList->Clear();
        // TopLevel() returns a separate list, so removing a shape doesn't break the walk over its
        // sibling links.
        for (Shape* s : TopLevel())
            (void)state.document->RemoveShape(s, false);
    }
    // Follows the sibling links from the first shape. Children of a group are not listed; they are
    // reached only through their group.
    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            list.append(s);
        return list;
    }
    // Serializes the top-level shapes in document order. Comparing two results therefore catches a
    // changed order as well as changed shapes, but says nothing of the selection.
    QByteArray Bytes() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, TopLevel()));
        return buffer.data();
    }
    void UseSystem(bool on)
    {
        // The preference decides which clipboard Paste reads, so the action states are refreshed
        // right after it changes.
        state.preferences->UseSystemClipboard = on;
        w->UpdateActionStates();
    }
    // One step was recorded under `name`; undo gives `before` back byte for
    // byte.
    void ExpectOneUndo(const QByteArray& before, int stepsBefore, const char* name, const std::string& what)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(state.undoList->GetUndoCount(), stepsBefore + 1) << what;
        EXPECT_EQ(state.undoList->GetUndoName(), name) << what;
        // Taken before the undo, so that redo has something to be compared with. The helper ends
        // with the step redone, and the caller carries on with the command's result in the
        // document.
        const QByteArray after = Bytes();
        state.undoList->Undo();
        EXPECT_EQ(Bytes(), before) << what << ": undo";
        state.undoList->Redo();
        EXPECT_EQ(Bytes(), after) << what << ": redo";
    }
    // Flattens the shape and adds up the signed shoelace area of each piece, so a hole wound the
    // other way is subtracted. The sign is dropped only from the total. For a square from 0 to 10
    // the cross products are 0, 100, 100 and 0, and half their sum is 100. The vertices must
    // follow the outline in order, because the prims aren't read.
    static double Area(Shape* s)
    {
        std::vector<std::unique_ptr<PathShape>> pieces;
        s->AppendFlatSubpaths(pieces, 0.001f, Matrix2x3());
        double total = 0;
        for (auto& p : pieces) {
            double a = 0;
            const int n = p->verts.Size();
            for (int i = 0; i < n; ++i) {
                const PathVertex& u = p->verts[i];
                const PathVertex& v = p->verts[(i + 1) % n];
                a += double(u.x) * v.y - double(v.x) * u.y;
            }
            total += a / 2;
        }
        return std::fabs(total);
    }

    // Declared before the window, so it is still alive whenever the window is destroyed.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    QStringList boxes;
    int answer = 0;
    MessageBoxResponder previousBox;
};

TEST_F(ClipboardCommandsTest, InternalClipboardCopiesCutsAndPastesInOneStepEach)
{
    UseSystem(false);
    EXPECT_FALSE(ui->actionPaste->isEnabled());
    PathShape* a = AddSquare(0, 0, 10);
    PathShape* b = AddSquare(30, 0, 10);
    // The locked shape tells the commands apart: Copy takes it, a pasted copy is unlocked, and Cut
    // has to leave it in place.
    b->locked = 1;
    w->SetSelection({a, b});
    ui->actionCopy->trigger();
    // The first Copy enables Paste; the system clipboard is not touched.
    EXPECT_TRUE(ui->actionPaste->isEnabled());
    EXPECT_TRUE(ui->actionPaste_in_place->isEnabled());
    EXPECT_FALSE(ShapeListClipboard::HasShapes(QGuiApplication::clipboard()->mimeData()));
    EXPECT_EQ(w->InternalClipboard().Count(), 2);

    struct Case
    {
        const char* what;
        QAction* action;
        float dx;
    };
    // The canvas is not shown: the cursor is never over it.
    const Case cases[] = {{"paste outside the canvas", ui->actionPaste, 5.0f},
                          {"paste again", ui->actionPaste, 5.0f},
                          {"paste in place", ui->actionPaste_in_place, 0.0f}};
    // Both plain pastes land at x = 5 and 35, so the offset is measured from the copied position
    // and doesn't add up to 10 and 40. Paste in place keeps 0 and 30.
    for (const Case& c : cases) {
        const QByteArray before = Bytes();
        const int steps = state.undoList->GetUndoCount();
        c.action->trigger();
        // A paste selects what it added, in the order copied, which is how the new shapes are
        // found here.
        const QVector<Shape*> pasted = w->GetSelectionList().Shapes();
        ASSERT_EQ(pasted.size(), 2) << c.what;
        EXPECT_NEAR(pasted[0]->GetBounds().x, c.dx, 1e-4) << c.what;
        EXPECT_NEAR(pasted[1]->GetBounds().x, 30 + c.dx, 1e-4) << c.what;
        EXPECT_FALSE(pasted[1]->locked) << c.what << ": a copy of a locked shape is unlocked";
        // Comes last because its undo takes the pasted shapes out of the document again, after
        // their bounds and lock have been read.
        ExpectOneUndo(before, steps, "Paste selection", c.what);
    }

    // Cut: the locked shape stays but is copied.
    w->SetSelection({});
    // Drops the paste steps and then the pasted shapes, leaving only a and b. Removal with false
    // adds no step, so Cut below is the first one.
    state.undoList->Clear();
    for (Shape* s : TopLevel())
        if (s != a && s != b)
            (void)state.document->RemoveShape(s, false);
    w->SetSelection({a, b});
    const QByteArray before = Bytes();
    boxes.clear();
    ui->actionCut->trigger();
    EXPECT_EQ(w->InternalClipboard().Count(), 2);
    EXPECT_EQ(TopLevel(), QVector<Shape*>{b});
    // One box for the locked shape that Cut had to leave behind.
    EXPECT_EQ(boxes.size(), 1);
    ExpectOneUndo(before, 0, "Cut selection", "cut");
    // The locked-shapes box comes once.
    w->SetSelection({b});
    ui->actionDelete->setEnabled(true);
    // `boxes` was not cleared after Cut, so a count still at 1 means that deleting the locked
    // shape raised no second box.
    w->DeleteSelection(false);
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(ClipboardCommandsTest, SystemClipboardOffersOnlyTheShapeList)
{
    UseSystem(true);
    w->SetSelection({AddSquare(0, 0, 10)});
    ui->actionCopy->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // The whole list is compared, so an additional format, such as plain text or SVG, would fail
    // here.
    EXPECT_EQ(data->formats(), QStringList{"Kestrelux/shapeList"});
    EXPECT_TRUE(ui->actionPaste->isEnabled());
}

// Paste's state is read from the system clipboard when the clipboard
// changes, not again at every selection change: each change of the
// clipboard, by this program or by another, shows at once whatever the
// selection did in between.
TEST_F(ClipboardCommandsTest, PasteFollowsTheSystemClipboardAcrossSelectionChanges)
{
    UseSystem(true);
    PathShape* a = AddSquare(0, 0, 10);
    PathShape* b = AddSquare(30, 0, 10);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Makes a step that puts one format on the clipboard. The inner lambda copies its captures,
    // since it runs long after this call has returned. Each run allocates new data because
    // setMimeData() takes ownership of it.
    auto offer = [clipboard](const char* format, const QByteArray& bytes) {
        return [=] {
            auto* data = new QMimeData;
            data->setData(QString::fromLatin1(format), bytes);
            clipboard->setMimeData(data);
        };
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool pastable;
    };
    // The order matters: a selection step has to repeat the value left by the last clipboard step.
    // Text, for example, makes Paste available, and it must stay so with another shape selected
    // and with none.
    const Step steps[] = {
        {"clipboard emptied", [clipboard] { clipboard->clear(); }, false},
        {"one shape selected", [&] { w->SetSelection({a}); }, false},
        {"text copied elsewhere", [clipboard] { clipboard->setText(QStringLiteral("x")); }, true},
        {"another shape selected", [&] { w->SetSelection({b}); }, true},
        {"nothing selected", [&] { w->SetSelection({}); }, true},
        {"clipboard emptied again", [clipboard] { clipboard->clear(); }, false},
        {"both shapes selected", [&] { w->SetSelection({a, b}); }, false},
        {"SVG copied elsewhere", offer("image/svg+xml", kSvg), true},
        {"data of another kind copied elsewhere", offer("application/octet-stream", "\x01\x02"), false},
        {"a bare list of links copied elsewhere", offer("text/uri-list", "file:///tmp/a.svg\r\n"), false},
        {"links with their text copied elsewhere",
         [clipboard] {
             // A link like the one in the step before, which alone was not pastable. The text
             // beside it makes the difference.
             auto* data = new QMimeData;
             data->setUrls({QUrl(QStringLiteral("file:///tmp/a.svg"))});
             data->setText(QStringLiteral("/tmp/a.svg"));
             clipboard->setMimeData(data);
         },
         true},
        {"Illustrator data copied elsewhere", offer("ADOBE AI3", "%!PS-Adobe-3.0\n"), false},
        {"one shape selected again", [&] { w->SetSelection({a}); }, false},
        {"Copy", [&] { ui->actionCopy->trigger(); }, true},
        {"the selection changed after Copy", [&] { w->SetSelection({b}); }, true},
    };
    for (const Step& step : steps) {
        // No refresh is called between the step and the checks, so the actions must have followed
        // the clipboard on their own.
        step.act();
        EXPECT_EQ(ui->actionPaste->isEnabled(), step.pastable) << step.what;
        EXPECT_EQ(ui->actionPaste_in_place->isEnabled(), step.pastable) << step.what;
    }
}

// Shapes on the clipboard cut short paste in part, and Paste says so, as
// opening such a project does: the part is not taken for the whole.
TEST_F(ClipboardCommandsTest, APasteReadInPartSaysSo)
{
    UseSystem(true);
    PathShape* first = AddSquare(0, 0, 10);
    PathShape* second = AddSquare(30, 0, 10);
    // Both shapes are serialized before the design is cleared, so the pastes below start from an
    // empty document.
    const QByteArray whole = Bytes();
    ClearDesign();
    (void)first;
    (void)second;
    // Cuts inside the opening of the last shape's element: "<Shape" takes six bytes, and six more
    // are kept. The first shape stays complete, and the second cannot be read.
    const int cut = whole.lastIndexOf("<Shape") + 12;
    // Had the tag not been found, lastIndexOf() would give -1 and the cut would be 11. A tag at
    // the very start would give 12 and leave no complete shape before it.
    ASSERT_GT(cut, 12);
    // The whole data goes first as the control: two shapes and no box. The damaged data then has
    // to give one shape and one box.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "cut short" : "whole");
        ClearDesign();
        auto* data = new QMimeData;
        data->setData(ShapeListClipboard::MimeType(), damaged ? whole.left(cut) : whole);
        QGuiApplication::clipboard()->setMimeData(data);
        w->UpdateActionStates();
        boxes.clear();
        ui->actionPaste->trigger();
        EXPECT_EQ(TopLevel().size(), damaged ? 1 : 2);
        if (damaged) {
            ASSERT_EQ(boxes.size(), 1);
            // The doubled colon is expected: the title ends with one, and the responder adds ": "
            // between title and text.
            EXPECT_TRUE(boxes[0].startsWith("Paste warnings:: ")) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains("\nThe clipboard is damaged at line")) << boxes[0].toStdString();
            EXPECT_TRUE(boxes[0].contains("nothing after that point was loaded")) << boxes[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
        }
    }

    // The same data read for a caller of the clipboard's own reader.
    auto data = std::make_unique<QMimeData>();
    data->setData(ShapeListClipboard::MimeType(), whole.left(cut));
    std::vector<std::unique_ptr<Shape>> shapes;
    QString error;
    QStringList warnings;
    // Data read in part still counts as success. The caller gets the shape that was complete, and
    // learns of the loss only from the warnings, the last of which reports the damage.
    ASSERT_TRUE(ShapeListClipboard::Decode(data.get(), shapes, &error, &warnings));
    EXPECT_EQ(shapes.size(), 1u);
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(warnings.last().startsWith("The clipboard is damaged")) << warnings.join(" | ").toStdString();
}

TEST_F(ClipboardCommandsTest, PasteMimeDataTakesTheFirstFormatOfTheTable)
{
    UseSystem(true);
    PathShape* source = AddSquare(0, 0, 10);
    QByteArray shapeList;
    {
        // Serialized by hand and not through Copy, so the clipboard isn't involved. The source is
        // then removed, as each case starts from an empty design.
        QBuffer buffer(&shapeList);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(state.document->WriteShapes(&buffer, {source}));
    }
    (void)state.document->RemoveShape(source, false);
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QString svgText = QString::fromLatin1(kSvg);

    struct Case
    {
        const char* what;
        std::function<void(QMimeData&)> fill;
        const char* undoName;  // empty: nothing pasted
        bool message;          // one box naming the format
    };
    // Where a case holds two formats, the one that must lose is set first, so the winner can't be
    // explained by insertion order: the shape list beats SVG, and SVG beats an image. Text counts
    // as SVG only when it begins, after blanks, with a lower-case svg element of some length.
    // Otherwise it is pasted as text.
    const std::vector<Case> cases = {
        {"shape list", [&](QMimeData& d) { d.setData("Kestrelux/shapeList", shapeList); }, "Paste selection", false},
        {"shape list before svg",
         [&](QMimeData& d) {
             d.setData("image/svg+xml", kSvg);
             d.setData("Kestrelux/shapeList", shapeList);
         },
         "Paste selection", false},
        {"svg", [&](QMimeData& d) { d.setData("image/svg+xml", kSvg); }, "Paste SVG", false},
        {"svg and image: svg",
         [&](QMimeData& d) {
             d.setImageData(image);
             d.setData("image/svg+xml", kSvg);
         },
         "Paste SVG", false},
        {"svg as text with blanks", [&](QMimeData& d) { d.setText("  \n" + svgText + "\n"); }, "Paste SVG", false},
        {"upper-case element is text", [&](QMimeData& d) { d.setText(QString(svgText).replace("<svg ", "<SVG ")); },
         "Paste Text", false},
        {"short text", [&](QMimeData& d) { d.setText("<svg a"); }, "Paste Text", false},
        {"image", [&](QMimeData& d) { d.setImageData(image); }, "Paste Bitmap", false},
        {"remote url is never fetched",
         [&](QMimeData& d) { d.setUrls({QUrl("http://127.0.0.1:9/x.svg")}); }, "", false},
        {"unreadable shape list", [&](QMimeData& d) { d.setData("Kestrelux/shapeList", "<Shapes><Shape"); }, "",
         true},
        {"truncated svg", [&](QMimeData& d) { d.setData("image/svg+xml", QByteArray(kSvg).left(60)); }, "", true},
        {"svg with an external entity",
         [&](QMimeData& d) {
             // The entity refers to a local file. The whole paste has to be refused with one box,
             // leaving no shape and no undo step.
             d.setData("image/svg+xml",
                       "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&x;</text></svg>");
         },
         "", true},
        {"nothing known", [&](QMimeData& d) { d.setData("application/x-unknown", "x"); }, "", false},
    };
    for (const Case& c : cases) {
        ClearDesign();
        boxes.clear();
        // Handed straight to PasteMimeData(), so neither the system clipboard nor the state of the
        // Paste action plays a part.
        QMimeData data;
        c.fill(data);
        const QByteArray before = Bytes();
        Point2 offset(0, 0);
        const bool pasted = w->PasteMimeData(&data, Point2(0, 0), false, false, offset);
        if (QString(c.undoName).isEmpty()) {
            EXPECT_FALSE(pasted) << c.what;
            EXPECT_EQ(Bytes(), before) << c.what;
            EXPECT_EQ(state.undoList->GetUndoCount(), 0) << c.what;
            EXPECT_EQ(boxes.size(), c.message ? 1 : 0) << c.what << " " << boxes.join("|").toStdString();
            continue;
        }
        ASSERT_TRUE(pasted) << c.what << " " << boxes.join("|").toStdString();
        // ClearDesign() emptied the undo list, so the step count before the paste is 0.
        ExpectOneUndo(before, 0, c.undoName, c.what);
    }
}

TEST_F(ClipboardCommandsTest, PastedShapeListFlipsWhereTheMirrorFlagsDiffer)
{
    // A right triangle whose corner is at the lower left: a flip in X moves
    // the corner to the lower right of the same bounds.
    struct Case
    {
        bool storedX, currentX, storedY, currentY;
        bool flipX, flipY;
    };
    // An axis flips exactly when its stored and current flags differ. The last case has X stored
    // on and now off, so X flips, while Y is on both times and stays.
    const Case cases[] = {{false, false, false, false, false, false}, {true, false, false, false, true, false},
                          {false, true, false, false, true, false}, {true, true, false, false, false, false},
                          {false, false, true, false, false, true}, {true, false, true, true, true, false}};
    for (const Case& c : cases) {
        // Names a case by its four flags as digits: storedX, currentX, storedY, currentY. The
        // second case reads "1000".
        const std::string what = std::to_string(c.storedX) + std::to_string(c.currentX) +
                                 std::to_string(c.storedY) + std::to_string(c.currentY);
        ClearDesign();
        auto tri = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(10, 10), Point2(20, 10), Point2(10, 30)})
            tri->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 3; ++i)
            tri->AddPrim(0, i, (i + 1) % 3);
        Shape* raw = tri.get();
        state.document->AddShape(std::move(tri), false);
        // The flags in force while writing travel with the serialized shapes. They must be set
        // before WriteShapes() and changed only afterwards, or stored and current could not
        // differ.
        state.preferences->MirrorX = c.storedX;
        state.preferences->MirrorY = c.storedY;
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(state.document->WriteShapes(&buffer, {raw}));
        }
        (void)state.document->RemoveShape(raw, false);
        state.preferences->MirrorX = c.currentX;
        state.preferences->MirrorY = c.currentY;
        Point2 offset(0, 0);
        ASSERT_TRUE(w->PasteShapeList(bytes, false, false, offset, Point2())) << what;
        auto* pasted = static_cast<PathShape*>(w->GetSelectionList().At(0));
        Matrix2x3 m = pasted->GetWorldMatrix();
        // Vertices are held in the shape's own coordinates, so the corner is mapped through the
        // world matrix to find where it lies. Within bounds of 10 to 20 by 10 to 30, a flip takes
        // x = 10 to 10 + 20 - 10 = 20, and y = 10 to 10 + 30 - 10 = 30.
        const Point2 corner = m.Map(pasted->verts[0].Pos());
        EXPECT_NEAR(corner.x, c.flipX ? 20 : 10, 1e-4) << what;
        EXPECT_NEAR(corner.y, c.flipY ? 30 : 10, 1e-4) << what;
        // Unmoved bounds show that the flip is about the shape's own centre and not about an edge
        // of the workspace.
        const Rect2 b = pasted->GetBounds();
        EXPECT_NEAR(b.x, 10, 1e-4) << what;
        EXPECT_NEAR(b.y, 10, 1e-4) << what;
        EXPECT_EQ(state.undoList->GetUndoCount(), 1) << what << ": the flip is part of the paste";
    }
}

TEST_F(ClipboardCommandsTest, WeldAndBooleansByArea)
{
    // Two 10 mm squares overlapping in a 5 x 10 strip.
    struct Case
    {
        const char* what;
        QAction* action;
        double area;
        const char* undoName;  // the entry names the operation done
    };
    // Each square has an area of 100 and the overlap 5 x 10 = 50. Joined they give 100 + 100 - 50
    // = 150, subtracting leaves 100 - 50 = 50, and the intersection is 50 too. Area alone can't
    // tell the last two apart, but the undo name does. Union records the same name as Weld.
    const Case cases[] = {{"weld", ui->actionWeld_Shapes, 150.0, "Weld shapes"},
                          {"union", ui->actionUnion, 150.0, "Weld shapes"},
                          {"subtract", ui->actionSubtract, 50.0, "Subtract shapes"},
                          {"intersection", ui->actionIntersection, 50.0, "Intersect shapes"}};
    for (const Case& c : cases) {
        ClearDesign();
        PathShape* a = AddSquare(0, 0, 10);
        PathShape* b = AddSquare(5, 0, 10);
        w->SetSelection({a, b});
        const QByteArray before = Bytes();
        ASSERT_TRUE(c.action->isEnabled()) << c.what;
        c.action->trigger();
        ASSERT_EQ(TopLevel().size(), 1) << c.what;
        Shape* result = TopLevel().first();
        // The result replaces both operands and is left selected, ready for the next command.
        EXPECT_EQ(w->GetSelectionList().Shapes(), QVector<Shape*>{result}) << c.what;
        EXPECT_NEAR(Area(result), c.area, 1e-3) << c.what;
        EXPECT_EQ(ui->actionUndo->text(), QStringLiteral("Undo %1").arg(c.undoName)) << c.what;
        ExpectOneUndo(before, 0, c.undoName, c.what);
    }
}

namespace {
// Curve and line prims of a result and of every shape below it.
void CountPrims(Shape* shape, int& curves, int& lines)
{
    // Groups are walked recursively. A shape that isn't a path is counted through the path it
    // supplies. The counters are added to and never reset, so the caller starts them at 0 and can
    // sum over several shapes.
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CountPrims(c, curves, lines);
        return;
    }
    PathShape* path = shape->GetType() == ShapeType::Path ? static_cast<PathShape*>(shape) : shape->GetPath();
    ASSERT_NE(path, nullptr);
    for (const PathPrim& prim : path->prims)
        (prim.IsBezier() ? curves : lines)++;
}
} // namespace

// A 40 mm square and a 12 mm circle through each command that replaces them
// by a polygon result: the circle's edge comes back as a few curves, not as
// the dense polyline the polygon library works on.
TEST_F(ClipboardCommandsTest, WeldBooleansAndCutShapesKeepCurves)
{
    struct Case
    {
        const char* what;
        QAction* action;
        float circleX;   // centre of the circle; the square spans 0 to 40
        int minCurves;
    };
    // The circle has a radius of 6. Centred at x = 20 it spans 14 to 26, wholly inside the square,
    // so its full edge survives and needs at least 4 curves. Centred at 40 it spans 34 to 46
    // across the right side, so half its edge survives and 2 are enough.
    const Case cases[] = {
        {"subtract", ui->actionSubtract, 20, 4},
        {"intersection", ui->actionIntersection, 40, 2},
        {"union", ui->actionUnion, 40, 2},
        {"weld", ui->actionWeld_Shapes, 40, 2},
        {"cut shapes", ui->actionCut_Shapes, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDesign();
        PathShape* square = AddSquare(0, 0, 40);
        // A filled square: Cut Shapes cuts it as an area, as the booleans do.
        CutSetting* fill = GetCutSetting(5, false);
        fill->GetSubLayer().type = CutType::Fill;
        square->layer = fill;
        auto circle = std::make_unique<EllipseShape>(6.0f, 6.0f);
        circle->Translate(Point2(c.circleX, 20));
        Shape* round = circle.get();
        state.document->AddShape(std::move(circle), false);
        w->SetSelection({square, round});
        ASSERT_TRUE(c.action->isEnabled());
        c.action->trigger();
        // Summed over all top-level shapes, because Cut Shapes may leave its pieces in a group or
        // side by side.
        int curves = 0, lines = 0;
        for (Shape* s : TopLevel())
            CountPrims(s, curves, lines);
        EXPECT_GE(curves, c.minCurves);
        // The square's own sides stay lines: a handful, not a polyline.
        EXPECT_LE(lines, 12);
        // And the curves are what is saved.
        QBuffer saved;
        saved.setData(Bytes());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // Read into a separate document, so the counts come from the saved bytes alone. Equal
        // counts mean that no curve was turned into lines on the way out or back.
        Document back;
        ASSERT_TRUE(back.ReadShapes(&saved, false));
        int savedCurves = 0, savedLines = 0;
        for (Shape* s = back.GetFirstShape(); s; s = s->Next())
            CountPrims(s, savedCurves, savedLines);
        EXPECT_EQ(savedCurves, curves);
        EXPECT_EQ(savedLines, lines);
    }
}

TEST_F(ClipboardCommandsTest, BooleanResultOwnerTable)
{
    ArrayShape one, two;
    PathShape a, b;
    struct Case
    {
        ArrayShape* ownerA;
        ArrayShape* ownerB;
        int operation;
        ArrayShape* expected;
    };
    // A shared owner is kept, and an owner on one side only is taken from that side. With two
    // different owners, operation 0 keeps the first shape's, while 1 and 2 give none.
    const Case cases[] = {{&one, &one, 1, &one},   {&one, nullptr, 1, &one},   {nullptr, &two, 2, &two},
                          {&one, &two, 0, &one},   {&one, &two, 1, nullptr},   {&one, &two, 2, nullptr},
                          {nullptr, nullptr, 0, nullptr}};
    for (const Case& c : cases) {
        a.arrayOwner = c.ownerA;
        b.arrayOwner = c.ownerB;
        EXPECT_EQ(MainWindow::BooleanResultOwner(&a, &b, c.operation), c.expected) << c.operation;
    }
    // The owners are locals of this test, so the paths let go of them before anything here is
    // destroyed.
    a.arrayOwner = b.arrayOwner = nullptr;
}

TEST_F(ClipboardCommandsTest, CutShapesRefusalsGoToTheStatusLabel)
{
    PathShape* a = AddSquare(0, 0, 10);
    PathShape* open = AddSquare(20, 0, 10, false);
    struct Case
    {
        QVector<Shape*> selection;
        const char* text;
    };
    // The second pair is refused although a is closed, so the shape judged as the cutter is the
    // open square, selected last.
    const Case cases[] = {
        {{a}, "You need to select at least one shape to be cut, and one shape as the cutter"},
        {{a, open}, "The cutting shape must be a single, closed path, not a group, bitmap, or text"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        w->SetSelection(c.selection);
        const QByteArray before = Bytes();
        // The slot is invoked by name because trigger() does nothing on a disabled action, and the
        // refusal has to be reached whatever the action's state.
        QMetaObject::invokeMethod(w.get(), "on_actionCut_Shapes_triggered");
        EXPECT_EQ(w->MessageLabel()->text(), c.text);
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(Bytes(), before);
    }
    // A square cut by a smaller one: pieces inside and outside, one step.
    PathShape* cutter = AddSquare(2, 2, 4);
    // Deselected before removal, so the selection doesn't hold on to the open square. The undo
    // list is then emptied so that the cut is counted from 0.
    w->SetSelection({});
    (void)state.document->RemoveShape(open, false);
    state.undoList->Clear();
    w->SetSelection({a, cutter});
    const QByteArray before = Bytes();
    ui->actionCut_Shapes->trigger();
    ASSERT_EQ(w->GetSelectionList().Count(), 1);
    // The cutter covers 2 to 6 within 0 to 10, so there is material on both sides of its edge. The
    // outcome must be a shape that is really in the document, not a leftover pointer in the
    // selection.
    EXPECT_TRUE(state.document->ContainsShape(w->GetSelectionList().At(0)));
    ExpectOneUndo(before, 0, "Cut Shapes", "cut shapes");
}

TEST_F(ClipboardCommandsTest, ActionStatesFollowTheSelectionAndNeverEnableAPendingControl)
{
    PathShape* a = AddSquare(0, 0, 10);
    PathShape* b = AddSquare(20, 0, 10);
    // No shape, one and two: Copy needs at least one, Union is on only for the pair, and Frame
    // Selection stays on throughout.
    for (const QVector<Shape*>& sel : {QVector<Shape*>{}, QVector<Shape*>{a}, QVector<Shape*>{a, b}}) {
        w->SetSelection(sel);
        EXPECT_EQ(ui->actionCopy->isEnabled(), !sel.isEmpty());
        EXPECT_EQ(ui->actionUnion->isEnabled(), sel.size() == 2);
        EXPECT_TRUE(ui->actionFrame_Selection->isEnabled());
        // Looks at the window's whole set of actions after each selection, so a refresh that
        // enables a pending one is caught wherever it sits.
        for (QAction* action : w->findChildren<QAction*>()) {
            if (w->IsPending(action)) {
                EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
            }
        }
    }

    // A line being drawn forbids edit commands: Cut, Delete, Paste and
    // Duplicate go off while Copy stays on for the selection.
    UseSystem(false);
    w->SetSelection({a});
    ui->actionCopy->trigger();
    ASSERT_TRUE(ui->actionPaste->isEnabled());
    w->SetToolMode(2);
    // Selected again after the tool change, so that Copy has a selection to stay enabled for.
    w->SetSelection({a});
    ASSERT_TRUE(ui->ewEdit->Tool());
    ui->ewEdit->Tool()->MousePress(Point2(50, 50));
    // Makes sure the press really started a line. Without that, the disabled states checked below
    // would prove nothing about drawing.
    ASSERT_FALSE(ui->ewEdit->Tool()->AllowsEditCommands());
    w->UpdateActionStates();
    EXPECT_TRUE(ui->actionCopy->isEnabled());
    for (QAction* action : {ui->actionCut, ui->actionDelete, ui->actionPaste, ui->actionPaste_in_place,
                            ui->actionDuplicate})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Ends the line, so the window isn't torn down in the middle of drawing.
    ui->ewEdit->Tool()->FinishOrCancel();
}

TEST_F(ClipboardCommandsTest, CleanUpCommands)
{
    // Close Path joins ends within 0.5 mm.
    for (const auto& c : {std::make_pair(0.4f, true), std::make_pair(0.6f, false)}) {
        ClearDesign();
        auto path = std::make_unique<PathShape>();
        // The last point lies straight above the first, so the gap between the ends is c.first:
        // 0.4 is within the limit and closes, 0.6 is not. Only three sides are added, which leaves
        // the path open.
        for (const Point2& p : {Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(0, c.first)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 3; ++i)
            path->AddPrim(0, i, i + 1);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        w->SetSelection({raw});
        ASSERT_TRUE(ui->actionClose_Path->isEnabled());
        ui->actionClose_Path->trigger();
        // Read through the original pointer, as Close Path changes the shape in place.
        EXPECT_EQ(raw->IsClosed(), c.second) << c.first;
    }

    // Duplicates: two equal squares give one.
    ClearDesign();
    AddSquare(0, 0, 10);
    AddSquare(0, 0, 10);
    // With nothing selected, the command still has to find the pair in the design.
    w->SetSelection({});
    boxes.clear();
    // Presses Yes in the question below. With 0 the escape button would be taken.
    answer = 1;
    QMetaObject::invokeMethod(w.get(), "on_actionDelete_Duplicate_Shapes_triggered");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), "Duplicates found: 1 duplicate shapes were found - would you like to delete them?");
    EXPECT_EQ(TopLevel().size(), 1);
    boxes.clear();
    // The second run finds a single square left, so it reports that and asks nothing.
    QMetaObject::invokeMethod(w.get(), "on_actionDelete_Duplicate_Shapes_triggered");
    EXPECT_EQ(boxes, QStringList{"No duplicates found: No duplicate shapes found"});

    // Auto Group: an outer square with one inside; a lone square stays.
    ClearDesign();
    state.undoList->Clear();
    // The small square covers 10 to 15, inside the 0 to 50 one, while the third starts at x = 100,
    // clear of both. Two top-level shapes should remain: one group and the lone square.
    AddSquare(0, 0, 50);
    AddSquare(10, 10, 5);
    AddSquare(100, 0, 10);
    const QByteArray before = Bytes();
    QMetaObject::invokeMethod(w.get(), "on_actionAuto_Group_triggered");
    const QVector<Shape*> top = TopLevel();
    ASSERT_EQ(top.size(), 2);
    int groups = 0;
    for (Shape* s : top)
        groups += s->GetType() == ShapeType::Group;
    EXPECT_EQ(groups, 1);
    ExpectOneUndo(before, 0, "Group shapes", "auto group");
    answer = 0;
}

} // namespace clipboard_test
