// The selection tool's picking, handles, keys, hints and double clicks,
// driven through the canvas's own mouse and key events.
#include "selectionfixture.h"

#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "undo/undochangerectcornerradius.h"

#include <QImage>

namespace {

// Sends mouse and key events to the canvas and checks the selection, the undo list, the handles
// and the calls made to the host. Three squares of 80 pixels are laid out in widget pixels, so the
// events can use plain pixel positions: a covers 200 to 280 both ways, b stands to its right and c
// below it. Clicks aim at the outlines, and (200, 240) is the middle of a's left edge.
class SelectionPick : public SelectionFixture
{
protected:
    void SetUp() override
    {
        a = AddPixelRect(200, 200, 80, 80);
        b = AddPixelRect(400, 200, 80, 80);
        c = AddPixelRect(200, 400, 80, 80);
    }
    PathShape* a = nullptr;
    PathShape* b = nullptr;
    PathShape* c = nullptr;
};

// Each row selects its starting shapes, clicks once and compares the result in order, so an added
// shape must come last. Shift only adds, Ctrl toggles and both together only remove. A click that
// changes nothing must record no step.
TEST_F(SelectionPick, ClickFollowsTheModifierTable)
{
    // Points on the left edges; the handles of a selection sit 10 pixels
    // outside, beyond the 8-pixel reach of a handle.
    const QPoint onA(200, 240), onB(400, 240), onC(200, 440), empty(650, 520);
    const struct {
        const char* name;
        QVector<int> before;  // 0 a, 1 b, 2 c
        Qt::KeyboardModifiers mods;
        QPoint at;
        QVector<int> after;
        int steps;
    } cases[] = {
        {"click selects", {}, Qt::NoModifier, onA, {0}, 1},
        {"click on empty space clears", {0}, Qt::NoModifier, empty, {}, 1},
        {"nothing selected, nothing hit", {}, Qt::NoModifier, empty, {}, 0},
        {"the only selected shape", {0}, Qt::NoModifier, onA, {0}, 0},
        {"click replaces", {0}, Qt::NoModifier, onB, {1}, 1},
        {"shift adds", {0}, Qt::ShiftModifier, onB, {0, 1}, 1},
        {"shift on a selected shape", {0}, Qt::ShiftModifier, onA, {0}, 0},
        {"shift on empty space", {0}, Qt::ShiftModifier, empty, {0}, 0},
        {"ctrl removes a selected shape", {0, 1}, Qt::ControlModifier, onA, {1}, 1},
        {"ctrl appends", {0}, Qt::ControlModifier, onC, {0, 2}, 1},
        {"ctrl+shift removes", {0, 1}, Qt::ControlModifier | Qt::ShiftModifier, onB, {0}, 1},
        {"ctrl+shift on an unselected shape", {0}, Qt::ControlModifier | Qt::ShiftModifier, onC, {0}, 0},
    };
    const QVector<Shape*> shapes{a, b, c};
    for (const auto& k : cases) {
        QVector<Shape*> before, after;
        for (int i : k.before)
            before << shapes[i];
        for (int i : k.after)
            after << shapes[i];
        Select(before);
        Click(k.at, k.mods);
        EXPECT_EQ(Selected(), after) << k.name;
        // The count is absolute, so it relies on Select leaving the undo list empty before the
        // click.
        EXPECT_EQ(state.undoList->GetUndoCount(), k.steps) << k.name;
        if (k.steps && after.size() == 1) {
            EXPECT_EQ(state.undoList->GetUndoName(), "Select object") << k.name;
        }
        EXPECT_FALSE(Tool()->IsBusy()) << k.name;
        // The flag on the shape and the selection list have to agree; checking all three shapes
        // also catches a flag left on a deselected one.
        for (Shape* s : shapes)
            EXPECT_EQ(bool(s->selected), after.contains(s)) << k.name;
    }
}

// The band spans 180 to 440 across and 180 to 300 down. That holds a completely, while b, from 400
// to 480, sticks out on the right.
TEST_F(SelectionPick, ABandRightwardsTakesWhatIsInsideLeftwardsWhatItCrosses)
{
    // a lies wholly inside the band, b only crosses it. The band is red for
    // a window, green for a crossing selection.
    const QPoint left(180, 180), right(440, 300);
    for (bool rightwards : {true, false}) {
        Select({});
        bool redBand = false, greenBand = false;
        // The callback looks at the canvas during the drag, as the band is gone once the button is
        // released.
        Drag(rightwards ? left : right, rightwards ? right : left, Qt::NoModifier, [&] {
            const QImage frame = canvas->grab().toImage();
            // Three rows around the band's top edge at 180 allow for a pixel of rounding, and x
            // 300 lies in the gap between a and b. Grey pixels have equal red and green, so a
            // difference above 60 can only come from a coloured line.
            for (int y : {179, 180, 181}) {
                const QColor px = frame.pixelColor(300, y);
                redBand = redBand || px.red() - px.green() > 60;
                greenBand = greenBand || px.green() - px.red() > 60;
            }
        });
        QVector<Shape*> got = Selected();
        // Sorted by address on both sides, since the order in which a band collects shapes is not
        // tested here.
        std::sort(got.begin(), got.end());
        QVector<Shape*> want = rightwards ? QVector<Shape*>{a} : QVector<Shape*>{a, b};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << rightwards;
        EXPECT_EQ(redBand, rightwards);
        EXPECT_EQ(greenBand, !rightwards);
    }
}

// Taking the page direction instead of the screen direction would swap window and crossing
// selection in this view.
TEST_F(SelectionPick, WithMirroredXTheSenseOnTheScreenStillDecides)
{
    prefs().MirrorX = true;
    // Has to run before the new rectangles are added, since their pixel positions are turned into
    // page positions through this view.
    canvas->UpdateViewTransform();
    // Placed on the mirrored view: d inside the band, e crossing it. A drag
    // to the screen's right runs towards -X on the page.
    PathShape* d = AddPixelRect(200, 100, 60, 60);
    PathShape* e = AddPixelRect(400, 100, 60, 60);
    const QPoint left(180, 90), right(430, 180);
    // Confirms the premise that a point further right on the screen has the smaller page X;
    // without it the test would prove nothing about mirroring.
    ASSERT_LT(W(right.x(), 0).x, W(left.x(), 0).x);
    Select({});
    // d covers 200 to 260 and fits between 180 and 430; e begins at 400 and ends at 460, so it
    // only crosses the border.
    Drag(left, right);
    EXPECT_EQ(Selected(), QVector<Shape*>{d});
    Select({});
    Drag(right, left);
    QVector<Shape*> got = Selected();
    std::sort(got.begin(), got.end());
    QVector<Shape*> want{d, e};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// One pixel of movement still counts as a click and adds a. Three pixels start a band, which is
// far too small to hold anything, so the selection stays empty.
TEST_F(SelectionPick, AMoveBelowTheDragThresholdIsAClick)
{
    // With Shift the press never grabs the shape, so the release decides.
    const struct {
        int pixels;
        QVector<Shape*> after;
    } cases[] = {{1, {a}}, {3, {}}};
    for (const auto& k : cases) {
        Select({});
        const QPoint from(200, 240);
        driver.Press(from, Qt::LeftButton, Qt::ShiftModifier);
        driver.Move(from + QPoint(k.pixels, 0), Qt::LeftButton, Qt::ShiftModifier);
        driver.Release(from + QPoint(k.pixels, 0), Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(Selected(), k.after) << k.pixels;
    }
}

// The drag goes 40 pixels right and 20 down. Page Y runs upwards, so the bounds gain 40 pixels'
// worth in X and lose 20 in Y.
TEST_F(SelectionPick, APressOnAnUnselectedShapeSelectsAndMovesItInOneDrag)
{
    const Rect2 before = a->GetBounds();
    Drag(QPoint(200, 240), QPoint(240, 260));
    EXPECT_EQ(Selected(), QVector<Shape*>{a});
    EXPECT_NEAR(a->GetBounds().x, before.x + 40 * Px(), 1e-3);
    EXPECT_NEAR(a->GetBounds().y, before.y - 20 * Px(), 1e-3);
    // Selecting and moving are separate records, so a single undo puts the shape back without
    // touching the selection step.
    ASSERT_EQ(state.undoList->GetUndoCount(), 2);
    EXPECT_EQ(state.undoList->GetUndoName(), "Move selection");
    state.undoList->Undo();
    EXPECT_NEAR(a->GetBounds().x, before.x, 1e-4);
}

// The flag must be up from the press on, before any movement, and stay up for the whole drag.
TEST_F(SelectionPick, ThePressMarksALiveEditUntilTheReleaseOrACancel)
{
    driver.Press(QPoint(200, 240), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(AppState::LiveEditActive.load());
    driver.Move(QPoint(230, 240), Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(AppState::LiveEditActive.load());
    driver.Release(QPoint(230, 240), Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(AppState::LiveEditActive.load());

    // A drag ended from outside (a project being opened) ends the edit too.
    driver.Press(QPoint(230, 240), Qt::LeftButton, Qt::NoModifier);
    driver.Move(QPoint(260, 240), Qt::LeftButton, Qt::NoModifier);
    // No release follows a cancel, so the cancel itself has to lower the flag or it would stay
    // set.
    canvas->CancelToolAction();
    EXPECT_FALSE(AppState::LiveEditActive.load());
}

// Scale handles sit 10 pixels outside a's box (280 + 10, 200 - 10) and rotate handles 18 outside.
// Scale flags name the side they are on: 1 right, 2 left, 8 top, and 9 the corner of 8 and 1.
// Rotate and shear flags run the other way: rotate 6 shares the top right corner with scale 9, and
// shear 2 is on the right side.
TEST_F(SelectionPick, HandlesSitOutsideTheBox)
{
    Select({a});
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Move), QPoint(240, 240));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Scale, 1), QPoint(290, 240));   // +X: screen right
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Scale, 2), QPoint(190, 240));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Scale, 8), QPoint(240, 190));   // +Y: screen top
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Scale, 9), QPoint(290, 190));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Rotate, 6), QPoint(298, 182));  // screen right, top
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Rotate, 9), QPoint(182, 298));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Shear, 2), QPoint(290, 215));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Shear, 4), QPoint(265, 190));
    // One move, eight scale, four rotate and two shear handles.
    EXPECT_EQ(Tool()->Handles().size(), size_t(1 + 8 + 4 + 2));
}

// The moves carry no button, so they only hover. Qt reports BitmapCursor for any cursor made from
// a picture, so the rotate case can check the kind but not the image. The last row shows that the
// arrow comes back once no handle is near.
TEST_F(SelectionPick, HoveringAHandleShowsWhatItDoes)
{
    Select({a});
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{240, 240}, Qt::SizeAllCursor},   // move
        {{290, 240}, Qt::SizeHorCursor},   // right edge
        {{240, 190}, Qt::SizeVerCursor},   // top edge
        {{290, 190}, Qt::SizeBDiagCursor}, // top-right corner
        {{190, 190}, Qt::SizeFDiagCursor}, // top-left corner
        {{290, 215}, Qt::SizeVerCursor},   // shear beside the +X edge
        {{298, 182}, Qt::BitmapCursor},    // rotate: a picture
        {{600, 520}, Qt::ArrowCursor},     // nothing near
    };
    for (const auto& c : cases) {
        driver.Move(c.at);
        EXPECT_EQ(canvas->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(SelectionPick, HandlesArePaintedOnlyWhileTheButtonIsUp)
{
    Select({a});
    // Grabs a new frame at each call, so it can be used before, during and after the press. A
    // lightness below 180 separates a handle from the pale background.
    auto darkAt = [this](const QPoint& p) {
        const QColor c = canvas->grab().toImage().pixelColor(p);
        return c.lightness() < 180;
    };
    EXPECT_TRUE(darkAt(QPoint(240, 240)));   // the move handle's grey square
    EXPECT_TRUE(darkAt(QPoint(290, 240)));   // the right scale handle
    EXPECT_FALSE(darkAt(QPoint(240, 230)));  // inside the box, off the handle
    // Pressing on the outline without moving is enough to hide the handles, and the release brings
    // them back.
    driver.Press(QPoint(200, 240));
    EXPECT_FALSE(darkAt(QPoint(290, 240)));
    driver.Release(QPoint(200, 240));
    EXPECT_TRUE(darkAt(QPoint(290, 240)));
}

// The markers lie on the corners of the box itself, without the 10 pixel gap. A press on one must
// not start a transform: it stays a pick, and as a is already the only selected shape, nothing is
// recorded.
TEST_F(SelectionPick, LockedSelectionShowsFourMarkersAndAPressOnOnePicks)
{
    // Set before Select, so that the handles are built for a locked shape.
    a->locked = 1;
    Select({a});
    ASSERT_EQ(Tool()->Handles().size(), size_t(4));
    for (const SelectionHandle& h : Tool()->Handles())
        EXPECT_EQ(h.kind, SelectionHandleKind::Locked);
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Locked, 6), QPoint(280, 200));
    EXPECT_EQ(HandlePixel(SelectionHandleKind::Locked, 9), QPoint(200, 280));
    driver.Press(QPoint(280, 200));
    EXPECT_EQ(Tool()->Mode(), SelectionMode::Pick);
    driver.Release(QPoint(280, 200));
    EXPECT_EQ(Selected(), QVector<Shape*>{a});
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
}

// With no width there is nothing to stretch sideways, so no scale handle may carry bit 1 or 2,
// corners included, and only the shear handle with flag 4 remains.
TEST_F(SelectionPick, AZeroWidthSelectionHasNoSideHandles)
{
    PathShape* line = AddLine(W(600, 200), W(600, 300));
    Select({line});
    for (const SelectionHandle& h : Tool()->Handles()) {
        if (h.kind == SelectionHandleKind::Scale) {
            EXPECT_EQ(h.flags & 3, 0) << "scale flags " << h.flags;
        }
        if (h.kind == SelectionHandleKind::Shear) {
            EXPECT_EQ(h.flags, 4);
        }
    }
    // The loop above would also pass on an empty list, so the handles that must remain are looked
    // up by name.
    EXPECT_NE(Handle(SelectionHandleKind::Scale, 4), nullptr);
    EXPECT_NE(Handle(SelectionHandleKind::Scale, 8), nullptr);
    EXPECT_NE(Handle(SelectionHandleKind::Shear, 4), nullptr);
}

// The drag starts on a's outline, where it would otherwise move the shape. The band it draws runs
// from y 240 to 300, while a begins at 200, so nothing lies wholly inside and the selection ends
// up empty.
TEST_F(SelectionPick, WithEveryHandleOffABodyDragDrawsABand)
{
    // The switches come before Select, which is when the handles are expected to follow them.
    prefs().ShowMoveHandles = prefs().ShowScaleHandles = false;
    prefs().ShowRotateHandles = prefs().ShowShearHandles = false;
    Select({a});
    EXPECT_TRUE(Tool()->Handles().empty());
    const Rect2 before = a->GetBounds();
    Drag(QPoint(200, 240), QPoint(300, 300));
    EXPECT_FLOAT_EQ(a->GetBounds().x, before.x);
    EXPECT_TRUE(Selected().isEmpty());  // the band held nothing wholly
}

// Unit 2 shows inches with three decimals: 10 / 25.4 gives 0.394 and 40 / 25.4 gives 1.575.
// Refresh is called after each change so that the text is built again.
TEST_F(SelectionPick, StatusShowsTheBoundsInTheDisplayUnits)
{
    PathShape* s = AddSquare(10, 20, 20);
    Select({s});
    EXPECT_EQ(Status(), "  Min (10.0x, 20.0y) to Max (30.0x, 40.0y)  1 objects");
    SetDisplayUnits(2);
    Tool()->Refresh();
    EXPECT_EQ(Status(), "  Min (0.394x, 0.787y) to Max (1.181x, 1.575y)  1 objects");
    SetDisplayUnits(0);
    Select({});
    Tool()->Refresh();
    EXPECT_EQ(Status(), "");
}

// The angles are in radians: 90 degrees plain, 45 with Shift, 15 with Ctrl and 1.5 with both,
// negative for the comma and positive for the greater sign. Key_Less with Ctrl alone also turns by
// 1.5 degrees, so the character itself counts as shifted. Alt blocks the rotation, and Ctrl blocks
// the letter commands.
TEST_F(SelectionPick, KeysRotateAndFireTheWindowCommands)
{
    Select({a});
    const QString r90 = "RotateSelection -1.5707964";
    const struct {
        int key;
        quint32 native;
        Qt::KeyboardModifiers mods;
        const char* call;  // "" for none
        bool consumed;
    } cases[] = {
        {Qt::Key_Comma, 59, Qt::NoModifier, "RotateSelection -1.5707964", true},
        {Qt::Key_Greater, 60, Qt::ShiftModifier, "RotateSelection 0.7853982", true},
        {Qt::Key_Comma, 59, Qt::ControlModifier, "RotateSelection -0.2617994", true},
        {Qt::Key_Greater, 60, Qt::ControlModifier | Qt::ShiftModifier, "RotateSelection 0.0261799", true},
        // The characters from other keys rotate but go on to the window.
        {Qt::Key_Comma, 0, Qt::NoModifier, "RotateSelection -1.5707964", false},
        {Qt::Key_Period, 0, Qt::NoModifier, "RotateSelection 1.5707964", false},
        {Qt::Key_Less, 0, Qt::ControlModifier, "RotateSelection -0.0261799", false},
        {Qt::Key_Comma, 59, Qt::AltModifier, "", false},
        {Qt::Key_B, 0, Qt::NoModifier, "RunCommand 0", true},
        {Qt::Key_V, 0, Qt::ShiftModifier, "RunCommand 8", true},
        {Qt::Key_P, 0, Qt::NoModifier, "RunCommand 5", true},
        {Qt::Key_B, 0, Qt::ControlModifier, "", false},
        {Qt::Key_X, 0, Qt::NoModifier, "", false},
    };
    for (const auto& k : cases) {
        host.calls.clear();
        // A result of false lets the key travel on to the window, which may happen even though the
        // rotation has already been sent.
        const bool consumed = NativeKey(k.key, k.native, k.mods);
        // An empty text stands for no call at all, so it becomes an empty list and not a list with
        // one empty entry.
        const QStringList want = QString(k.call).isEmpty() ? QStringList() : QStringList{k.call};
        EXPECT_EQ(host.calls, want) << k.key << " " << k.native;
        EXPECT_EQ(consumed, k.consumed) << k.key << " " << k.native;
    }
}

// The rectangle has half sizes 20 and 15, so its left edge is at -20 from the centre. The control
// exists only while Ctrl is down, whereas the hint stays for as long as the rectangle is selected.
TEST_F(SelectionPick, CtrlShowsTheCornerRadiusControlWithItsHint)
{
    auto rect = std::make_unique<RectShape>(20.0f, 15.0f, 0.0f);
    rect->SetTransform(Matrix2x3::FromTranslation(W(600, 450)));
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);

    Click(P(W(600, 450) + Point2(-20, 0)));  // its left edge
    ASSERT_EQ(Selected(), QVector<Shape*>{r});
    EXPECT_EQ(host.hint, QString::fromUtf8("Hold the (Ctrl/\u2318) key to show the corner radius control"));
    EXPECT_EQ(Handle(SelectionHandleKind::CornerRadius), nullptr);
    driver.KeyPress(Qt::Key_Control, Qt::ControlModifier);
    const SelectionHandle* h = Handle(SelectionHandleKind::CornerRadius);
    ASSERT_NE(h, nullptr);
    // With a radius of 0 the control sits right on the corner, at (+20, +15) from the centre.
    EXPECT_NEAR(h->x, W(600, 450).x + 20, 1e-3);  // the top-right corner
    EXPECT_NEAR(h->y, W(600, 450).y + 15, 1e-3);
    driver.KeyRelease(Qt::Key_Control);
    EXPECT_EQ(Handle(SelectionHandleKind::CornerRadius), nullptr);

    Click(QPoint(700, 580));  // empty space: the hint goes with the selection
    EXPECT_TRUE(Selected().isEmpty());
    EXPECT_TRUE(host.hint.isEmpty());
    EXPECT_FALSE(Tool()->HintShown());
}

// A release that was handled as usual could run a pick after the double click has already done its
// work.
TEST_F(SelectionPick, TheReleaseAfterADoubleClickIsSwallowed)
{
    auto rect = std::make_unique<RectShape>(20.0f, 15.0f, 4.0f);
    rect->SetTransform(Matrix2x3::FromTranslation(W(600, 450)));
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);
    Select({r});
    // Ctrl has to be down before the handle's position is asked for, as the handle does not exist
    // otherwise.
    driver.KeyPress(Qt::Key_Control, Qt::ControlModifier);
    const QPoint handle = HandlePixel(SelectionHandleKind::CornerRadius);
    driver.DoubleClick(handle);
    // The radius goes from 4 to 0 in one recorded step.
    EXPECT_EQ(r->cornerRadius, 0.0f);
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(state.undoList->GetUndoName(), "Clear corner radius");
    // The release of the double click neither picks nor records.
    driver.Release(handle);
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);
    EXPECT_EQ(Selected(), QVector<Shape*>{r});
    EXPECT_FALSE(Tool()->IsBusy());
}

// Opening an editor inside the event handler would leave the mouse event unfinished, so the
// command must come later. Both settings of AlwaysTextDlg are tried, and each one selects a
// different command.
TEST_F(SelectionPick, ADoubleClickOnATextOpensItsEditorAfterTheEvent)
{
    auto text = std::make_unique<TextShape>();
    text->SetText(QStringLiteral("Kx"));
    text->height = 20.0f;
    text->SetTransform(Matrix2x3::FromTranslation(W(500, 450)));
    TextShape* t = text.get();
    state.document->AddShape(std::move(text), false);
    Select({t});
    for (bool dialog : {false, true}) {
        prefs().AlwaysTextDlg = dialog;
        // Drops the command of the first round, so that the check for an early call starts from an
        // empty list.
        host.calls.clear();
        const QPoint at = P(W(500, 450));
        driver.DoubleClick(at);
        // Not yet: the editor opens once the mouse event is handled.
        EXPECT_TRUE(host.calls.isEmpty());
        driver.Release(at);
        const QString want = QStringLiteral("RunCommand %1").arg(int(dialog ? HostCommand::ShowEditTextDialog
                                                                              : HostCommand::EditText));
        // The command is expected only after the event has returned, so the test waits for it here
        // and does not check straight away.
        EXPECT_TRUE(WaitFor([&] { return host.calls.contains(want); })) << host.calls.join(", ").toStdString();
        EXPECT_EQ(Selected(), QVector<Shape*>{t});
        // Opening the editor changes no shape, so neither the double click nor its release may
        // leave an undo step.
        EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    }
}

}  // namespace
