// Typed values of the numeric edit bar: position, size, scale and rotation
// of the selection, each one undo step about the anchor the origin selector
// names.
#include "app/mainwindow.h"

#include <QAction>

#include <cmath>

#include "document/document.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/originwidget.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"
#include "undo/undorotateshapes.h"
#include "undo/undoscaleshapes.h"
#include "ui_mainwindow.h"

// Gives the point that typed positions, scales and rotations refer to. The anchor picked in the
// origin widget passes through the preferences' mirroring, when preferences are loaded, before it
// is looked up on the selection's current bounds. Both callers turn away an empty selection first.
Point2 MainWindow::NumericBarReference() const
{
    ALIGN_H h = ALIGN_LEFT;
    ALIGN_V v = ALIGN_TOP;
    editOriginWidget->GetOrigin(h, v);
    int hi = int(h), vi = int(v);
    if (const Preferences* prefs = AppState::Current()->preferences.get())
        prefs->MirrorAlignment(hi, vi);
    return selectionList.GetBounds().GetAnchorPoint(hi, vi);
}

void MainWindow::XYControlChanged(QXYControl* sender, bool isX, float value)
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || selectionList.IsEmpty())
        return;
    const Point2 reference = NumericBarReference();
    const bool lockAspect = ui->actionLock_Aspect->isChecked();
    if (sender == sizeControl || sender == scaleControl) {
        float f = 1.0f;
        if (sender == scaleControl) {
            f = value / 100.0f;
        } else {
            const Rect2 b = selectionList.GetBounds();
            const float extent = isX ? b.w : b.h;
            // A vertical line has a width of 0, so the division is skipped and f stays 1, which
            // the check below turns into no edit. A width of 50 with 100 typed gives f = 2.
            f = extent == 0.0f ? 1.0f : value / extent;
        }
        // A size or scale of zero (or less) would flatten the selection for
        // good: a flat selection has no size to scale back from.
        if (!std::isfinite(f) || f <= 0.0f || f == 1.0f)
            return;
        // With the aspect locked, one factor drives both axes: f = 2 from the width field gives
        // (2, 2), unlocked (2, 1).
        const Point2 scale = lockAspect ? Point2(f, f) : isX ? Point2(f, 1.0f) : Point2(1.0f, f);
        app->undoList->Push(std::make_unique<UndoScaleShapes>(selectionList.Shapes(), scale, reference));
    } else if (sender == positionControl) {
        const float current = isX ? reference.x : reference.y;
        if (value == current || !std::isfinite(value))
            return;
        // The value is where the anchor should end up: from x = 10, typing 25 moves by (15, 0).
        const Point2 offset = isX ? Point2(value - current, 0.0f) : Point2(0.0f, value - current);
        app->undoList->Push(std::make_unique<UndoMoveShapes>(selectionList.Shapes(), offset));
    }
}

void MainWindow::NumEditChanged(QNumEdit* sender, float value)
{
    AppState* app = AppState::Current();
    if (!app->document || !app->undoList || sender != rotateBox || value == 0.0f || !std::isfinite(value)
        || selectionList.IsEmpty())
        return;
    const Preferences* prefs = app->preferences.get();
    // Mirroring one axis reverses the sense of a turn, mirroring both keeps it. Typing 90 gives
    // about 1.571 radians, or -1.571 with one axis mirrored.
    const bool oneMirrored = prefs && prefs->MirrorX != prefs->MirrorY;
    const float angle = (oneMirrored ? -value : value) * 0.017453292f;
    app->undoList->Push(std::make_unique<UndoRotateShapes>(selectionList.Shapes(), angle, NumericBarReference()));
    SendLaserEvent(LaserEventId::ToolRefresh);
}
