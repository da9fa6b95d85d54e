// What the selection tool asks of the window: rotating the selection, the
// highlighted hint in the status bar, and the align, flip and edit commands
// its keys and double clicks fire.
#include "app/mainwindow.h"

#include <QAction>
#include <QLabel>

#include "canvas/editwindow.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/pendingfeature.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undorotateshapes.h"
#include "ui_mainwindow.h"

// Turns the selection about the centre of its bounds as one undo step. An empty selection, or one
// in which every shape is locked, leaves the undo list untouched; a single unlocked shape is
// enough to go on.
void MainWindow::RotateSelection(float angle)
{
    AppState* app = AppState::Current();
    if (!app || !app->undoList || selectionList.IsEmpty())
        return;
    bool anyUnlocked = false;
    for (Shape* s : selectionList)
        anyUnlocked = anyUnlocked || !s->locked;
    if (!anyUnlocked)
        return;
    // On a view with one mirrored axis a turn shows the other way round.
    Preferences* prefs = app->preferences.get();
    // Two mirrored axes amount to a half turn and keep the sense of rotation, so only a difference
    // counts: with MirrorX alone, 90 becomes -90; with both set it stays 90.
    if (prefs && prefs->MirrorX != prefs->MirrorY)
        angle = -angle;
    const Rect2 b = selectionList.GetBounds();
    // The pivot is the middle of the bounds: x 10 and width 40 give 30.
    app->undoList->Push(
        std::make_unique<UndoRotateShapes>(selectionList.Shapes(), angle, Point2(b.x + b.w / 2, b.y + b.h / 2)));
}

void MainWindow::SetHighlitMessage(const QString& text, bool highlight)
{
    // The normal look is stored only when no hint is showing. A second hint in a row would
    // otherwise store the first one's colour as normal, and clearing could not bring the plain
    // label back.
    if (!highlitShown) {
        normalMessagePalette = messageLabel->palette();
        normalMessageAutoFill = messageLabel->autoFillBackground();
    }
    QPalette palette = normalMessagePalette;
    palette.setColor(QPalette::Window, highlight ? QColor(160, 255, 255) : QColor(192, 255, 192));
    messageLabel->setPalette(palette);
    messageLabel->setAutoFillBackground(true);
    messageLabel->setText(text);
    highlitShown = true;
}

void MainWindow::ClearHighlitMessage_Slot()
{
    // Without a hint there is no stored look to restore, and an ordinary message in the label must
    // stay.
    if (!highlitShown)
        return;
    messageLabel->clear();
    messageLabel->setPalette(normalMessagePalette);
    messageLabel->setAutoFillBackground(normalMessageAutoFill);
    highlitShown = false;
    ui->ewEdit->update();
}

// Calls the same slots as the menu actions, so a key or double click does exactly what the menu
// does.
void MainWindow::RunCommand(HostCommand command)
{
    switch (command) {
    case HostCommand::AlignBottom: on_actionAlign_Bottom_triggered(); break;
    case HostCommand::AlignVerticalCenters: on_actionAlign_Vertical_Centers_triggered(); break;
    case HostCommand::AlignHorizontalCenters: on_actionAlign_Horizontal_Centers_triggered(); break;
    case HostCommand::FlipHorizontal: on_actionFlip_Horizontal_triggered(); break;
    case HostCommand::AlignLeft: on_actionAlign_Left_triggered(); break;
    case HostCommand::MoveToPageCenter: on_actionMove_to_Page_Center_triggered(); break;
    case HostCommand::AlignRight: on_actionAlign_Right_triggered(); break;
    case HostCommand::AlignTop: on_actionAlign_Top_triggered(); break;
    case HostCommand::FlipVertical: on_actionFlip_Vertical_triggered(); break;
    case HostCommand::ShowEditTextDialog: ShowEditTextDialog(); break;
    case HostCommand::EditText: on_actionEditText_triggered(); break;
    case HostCommand::EditBarCode: on_actionEdit_BarCode_triggered(); break;
    }
}

