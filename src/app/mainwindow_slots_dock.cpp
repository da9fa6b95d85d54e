// The four docking commands: the selection slides towards one side of the
// work area (as the screen shows it) and piles up against what it meets.
#include "app/mainwindow.h"

#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "geometry/dockshapes.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

void MainWindow::DockSelection(int code)
{
    const Preferences* prefs = CurrentPreferences();
    if (selectionList.IsEmpty() || !prefs)
        return;
    const DeviceProfile* device = AppState::Current()->deviceProfile;
    const int dir = DockDirection(code, device && device->MirrorX, device && device->MirrorY);
    DockShapesContext context;
    context.report = [this](const QString& line) { OnProtocolMessage(line, 0); };
    context.progress = dockProgress;
    DockShapes(selectionList.Shapes(), dir, *prefs, context);
    UpdateUndoRedoTexts();
    UpdateEditBar();
    SendLaserEvent(LaserEventId::Redraw);
}

void MainWindow::on_actionDock_Left_triggered() { DockSelection(1); }
void MainWindow::on_actionDock_Right_triggered() { DockSelection(0); }
void MainWindow::on_actionDock_Up_triggered() { DockSelection(2); }
void MainWindow::on_actionDock_Down_triggered() { DockSelection(3); }
