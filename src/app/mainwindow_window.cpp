// The window itself: title, tool actions and preferences.
#include "app/mainwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/qnumentry.h"
#include "platform/debuglog.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "services/profiles.h"
#include "services/startupoptions.h"
#include "editing/qtextoptions.h"
#include "ui_mainwindow.h"

void MainWindow::UpdateWindowTitle(bool force)
{
    AppState* app = AppState::Current();
    const Document* doc = app->document.get();
    const bool modified = doc && doc->modified;
    if (!force && modified == titleShowsModified)
        return;
    // Between the close of one project and the document that follows it
    // (a file being opened, whose import may stop at a box) there is no
    // document: the window is named as an untitled one then, never by the
    // device alone.
    QString title = doc ? QFileInfo(doc->projectPath).completeBaseName() : QString();
    if (title.isEmpty())
        title = tr("<untitled>");
    if (modified)
        title += QStringLiteral(" *");
    if (app->deviceProfile)
        title += QStringLiteral(" - ") + app->deviceProfile->DisplayName;
    ProfileInfo profile;
    if (GetCurrentProfile(profile) && !profile.isCore)
        title += QStringLiteral(" - ") + profile.name;
    if (app->preferences && app->preferences->SimpleMode)
        title += QStringLiteral(" (%1)").arg(tr("Beginner Mode"));
    titleShowsModified = modified;
    windowTitleText = title;
    setWindowTitle(title);
}

void MainWindow::SyncToolActions()
{
    struct ToolAction {
        QAction* action;
        int id;
    };
    const ToolAction tools[] = {
        {ui->actionSelect, 1},        {ui->actionDraw_Lines, 2},     {ui->actionRectangle, 3},
        {ui->actionEllipse, 4},       {ui->actionPolygon, 5},        {ui->actionEditText, 6},
        {ui->actionPosition_Laser, 7}, {ui->actionRound_Corners, 8}, {ui->actionPan_Drag_View, 10},
        {ui->actionEditNodes, 11},    {ui->actionStart_Points, 13},  {ui->actionScissors, 18},
        {ui->actionAddTabs, 19},      {ui->actionMeasure, 20},
    };
    for (const ToolAction& t : tools)
        t.action->setChecked(t.id == toolMode);
    radiusLabel->setEnabled(toolMode == 8);
    radiusBox->setEnabled(toolMode == 8 && !pendingControls.contains(radiusBox));
    if (toolMode == 6)
        textOptionsBar->setEnabled(true);
}

void MainWindow::on_actionExit_triggered() { close(); }

void MainWindow::on_actionZoom_In_triggered() { ui->ewEdit->ZoomBy(1.25f); }

void MainWindow::on_actionZoom_Out_triggered() { ui->ewEdit->ZoomBy(0.8f); }

void MainWindow::on_actionZoom_to_Page_triggered()
{
    const WorkArea& area = AppState::Current()->workArea;
    ui->ewEdit->ZoomToRect(QPointF(0, 0), QPointF(area.width, area.height));
}

void MainWindow::on_actionEnable_Debug_Log_toggled(bool on) { EnableFileLogging(on); }

void MainWindow::HandleStartupOptionsEvent()
{
    // Start-up reads this before the preferences file: it lives in a file
    // of its own, written whenever the setting changes.
    AppState* app = AppState::Current();
    QString error;
    if (!StartupOptions::WriteReuseSingleInstance(GetSettingsFolder(), app->preferences->ReuseSingleInstance, &error))
        qWarning().noquote() << "Start-up options not saved:" << error;
}

void MainWindow::on_actionDebug_Drawing_triggered(bool checked)
{
    AppState::Current()->debugDrawing = checked;
    // The three detail switches matter only while debug drawing is on.
    for (QAction* a : {ui->actionDebug_BezierPoints, ui->actionDebug_BoundingBox, ui->actionDebug_ClosingPrim})
        a->setVisible(checked);
    ui->ewEdit->update();
}

void MainWindow::on_actionDebug_BezierPoints_triggered(bool checked)
{
    AppState::Current()->debugBezierPoints = checked;
    ui->ewEdit->update();
}

void MainWindow::on_actionDebug_BoundingBox_triggered(bool checked)
{
    AppState::Current()->debugBoundingBox = checked;
    ui->ewEdit->update();
}

void MainWindow::on_actionDebug_ClosingPrim_triggered(bool checked)
{
    AppState::Current()->debugClosingPrim = checked;
    ui->ewEdit->update();
}

void MainWindow::RestoreCheckedIcons()
{
    // Where the desktop's icon theme has a picture, the form takes the theme's
    // and drops the checked-state picture. A checked picture is the normal one
    // highlighted, so both come from the compiled-in files for these actions.
    struct CheckedIcon {
        QAction* action;
        const char* normal;
        const char* checked;
    };
    const CheckedIcon icons[] = {
        {ui->actionDraw_Lines, "edit-2-128.png", "edit-C-128.png"},
        {ui->actionRectangle, "square-outline-128.png", "square-outline-C-128.png"},
        {ui->actionEllipse, "circle-outline-128.svg", "circle-outline-C-128.svg"},
        {ui->actionPolygon, "hexagon-128.png", "hexagon-C-128.png"},
        {ui->actionEditNodes, "polygon-128.png", "polygon-C-128.png"},
        {ui->actionAddTabs, "tabs-128.png", "tabs-C-128.png"},
        {ui->actionEditText, "letter-a-128.png", "letter-a-C-128.png"},
        {ui->actionPosition_Laser, "pin-5-128.png", "pin-C-128.png"},
        {ui->actionOffset, "offset.png", "offset-C.png"},
        {ui->actionSet_First_Target_Position, "pnc-target-1.png", "pnc-target-c1.png"},
        {ui->actionSet_Second_Target_Position, "pnc-target-2.png", "pnc-target-c2.png"},
        {ui->actionLock_Aspect, "padlock-4-128.png", "padlock-3-128.png"},
    };
    const QString folder = QStringLiteral(":/res/icons/");
    for (const CheckedIcon& c : icons) {
        QIcon icon;
        icon.addFile(folder + QLatin1String(c.normal), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(folder + QLatin1String(c.checked), QSize(), QIcon::Normal, QIcon::On);
        c.action->setIcon(icon);
    }
}
