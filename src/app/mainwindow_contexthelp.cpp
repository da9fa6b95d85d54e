// Context help (F1): the documentation page of what the mouse is over, by
// the canvas's tool, a toolbar button, a panel or a toolbar, in that order;
// with nothing matched the quick help opens.
#include "app/mainwindow.h"

#include <QDockWidget>
#include <QToolBar>

#include "camera/cameracontrolwidget.h"
#include "libraries/cutlibrarywidget.h"
#include "machine/consolewidget.h"
#include "machine/laserfileswidget.h"
#include "machine/movelaserwidget.h"
#include "platform/cursorposition.h"
#include "platform/desktopservices.h"
#include "services/projectlinks.h"
#include "editing/variabletextwidget.h"
#include "editing/shapepropertieswidget.h"
#include "ui_mainwindow.h"

namespace {

// Finds the documentation page for the widget under the mouse and opens it. The help command walks
// its tables in a fixed order and hands each candidate to OpenHelpIfCursorOver, which tests and
// opens in one call; the first true ends the search. The tables hold a tool mode or an action name
// beside a page path, and toolbar buttons are looked up by action name only when help is asked
// for. A widget that does not exist arrives as null and simply fails the test, so no caller checks
// for it.
struct CtxHelpToolPage {
    int toolMode;
    const char* page;
};

// By the canvas's tool mode.
const CtxHelpToolPage kCtxHelpToolPages[] = {
    {2, "UI/CreationTools.html#draw-lines-tool"},   {3, "UI/CreationTools.html#rectangle-tool"},
    {4, "UI/CreationTools.html#ellipse-tool"},      {5, "UI/CreationTools.html#polygon-tool"},
    {6, "UI/FontsAndText.html"},                    {7, "UI/CreationTools.html#click-to-move-tool"},
    {11, "Tools/EditNodes.html"},
};

// The action is the QObject name of a window action, not its visible text. A name that finds no
// action gives a null button, and the search passes over that entry without a message.
struct CtxHelpButtonPage {
    const char* action;
    const char* page;
};

// Buttons of the tools bar, then (from Offset on) of the modifier tools bar.
const CtxHelpButtonPage kCtxHelpToolButtons[] = {
    {"actionSelect", "UI/CreationTools.html#selection-tool"},
    {"actionDraw_Lines", "UI/CreationTools.html#draw-lines-tool"},
    {"actionRectangle", "UI/CreationTools.html#rectangle-tool"},
    {"actionEllipse", "UI/CreationTools.html#ellipse-tool"},
    {"actionPolygon", "UI/CreationTools.html#polygon-tool"},
    {"actionEditNodes", "Tools/EditNodes.html"},
    {"actionEditText", "UI/FontsAndText.html"},
    {"actionMeasure", "Tools/MeasureTool.html"},
};
const CtxHelpButtonPage kCtxHelpBoolButtons[] = {
    {"actionOffset", "ModifierTools.html#offset"},
    {"actionWeld_Shapes", "ModifierTools.html#weld"},
    {"actionBoolean_Tools", "ModifierTools.html#boolean-union"},
    {"actionUnion", "ModifierTools.html#boolean-union"},
    {"actionSubtract", "ModifierTools.html#boolean-subtract"},
    {"actionIntersection", "ModifierTools.html#boolean-intersection"},
    {"actionGrid_Array", "ModifierTools.html#grid-array"},
    {"actionCircularArray", "ModifierTools.html#radial-array-circular-array"},
    {"actionStart_Points", "ModifierTools.html#start-point-editor"},
    {"actionRound_Corners", "ModifierTools.html#radiused-corners"},
};

// The button of a window action on one toolbar; null when the action is not
// on that bar.
QWidget* CtxHelpButton(QToolBar* bar, QMainWindow* window, const char* actionName)
{
    // findChild also searches nested children, so the action need not belong directly to the
    // window.
    auto* action = window->findChild<QAction*>(QLatin1String(actionName));
    return bar && action ? bar->widgetForAction(action) : nullptr;
}

} // namespace

// True means the page was requested and the caller must stop looking. The test is by geometry
// alone: a widget covered by another still counts, so the order of the calls decides between
// overlapping ones.
bool MainWindow::OpenHelpIfCursorOver(QWidget* widget, const QString& page)
{
    // A hidden panel or button is not under the mouse whatever its geometry.
    if (!widget || !widget->isVisible())
        return false;
    // The rectangle is in screen coordinates, as the cursor position is. A 32 by 32 button whose
    // corner lies at (200, 40) takes x from 200 to 231 and y from 40 to 71.
    const QRect frame(widget->mapToGlobal(QPoint(0, 0)), widget->frameGeometry().size());
    if (!frame.contains(CursorPosition::Query()))
        return false;
    OpenUrl(DocumentationPage(ProjectLinks::DocumentationSite(), page));
    return true;
}

void MainWindow::help_action_triggered()
{
    const auto open = [this](QWidget* widget, const char* page) {
        return OpenHelpIfCursorOver(widget, QLatin1String(page));
    };
    // The canvas matches only while its tool has a page. In mode 4 the ellipse page opens; mode 1
    // is not in the table, so the search goes on to the buttons and panels.
    for (const CtxHelpToolPage& t : kCtxHelpToolPages)
        if (t.toolMode == toolMode && open(ui->ewEdit, t.page))
            return;
    for (const CtxHelpButtonPage& b : kCtxHelpToolButtons)
        if (open(CtxHelpButton(ui->tbTools, this, b.action), b.page))
            return;
    for (const CtxHelpButtonPage& b : kCtxHelpBoolButtons)
        if (open(CtxHelpButton(ui->tbBoolTools, this, b.action), b.page))
            return;

    const char* const groupPage = "UI/ArrangementToolbar.html#group-and-ungroup";
    // The first match wins, so the Group and Ungroup buttons stand before the arrangement bars
    // that contain them; otherwise the bar's page would hide theirs. The list is filled anew at
    // each call, so it holds the docks and buttons as they are now.
    const struct {
        QWidget* widget;
        const char* page;
    } panels[] = {
        {ui->dwCuts, "UI/CutsAndLayers.html"},
        {ui->dwLaser, "UI/LaserWindow.html"},
        {moveDock, "UI/MoveWindow.html"},
        {consoleDock, "UI/ConsoleWindow.html"},
        {shapePropertiesDock, "UI/ShapeProperties.html"},
        {cutLibraryDock, "UI/MaterialLibrary.html"},
        {cameraDock, "Camera/index.html"},
        {laserFilesDock, "UI/FileListWindow.html"},
        {variableTextDock, "Tools/VariableText.html"},
        {ui->tbCutPalette, "BeginnerUITour.html#color-palette"},
        {CtxHelpButton(ui->tbArrangement, this, "actionGroup"), groupPage},
        {CtxHelpButton(ui->tbArrangeLong, this, "actionGroup"), groupPage},
        {CtxHelpButton(ui->tbArrangement, this, "actionUngroup"), groupPage},
        {CtxHelpButton(ui->tbArrangeLong, this, "actionUngroup"), groupPage},
        {ui->tbNumericEdits, "UI/NumericEdits.html"},
        {ui->tbText, "UI/FontsAndText.html"},
        {CtxHelpButton(ui->tbMain, this, "actionPreview"), "UI/Preview.html"},
        {CtxHelpButton(ui->tbMain, this, "actionDevice_Settings"), "UI/DeviceSettings.html"},
        {ui->tbArrangeLong, "UI/ArrangementToolbar.html"},
        {ui->tbArrangement, "UI/ArrangementToolbar.html"},
    };
    for (const auto& p : panels)
        if (open(p.widget, p.page))
            return;
    // Reached only when no candidate was visible under the mouse.
    on_actionHelp_and_Notes_triggered();
}
