// View commands of the window: the drawing style, the laser position marker,
// the shape properties panel and the developer's inspection command.
#include "app/mainwindow.h"

#include <QDebug>
#include <QPushButton>
#include <QTimer>

#include "canvas/editwindow.h"
#include "document/document.h"
#include "document/shape.h"
#include "editing/shapepropertieswidget.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {
// Stores both halves of the drawing style, then announces the change. The preferences are written
// before the event, so whoever handles it reads the new style. Without preferences nothing is
// stored and no event is sent.
void SetViewStyle(bool antialiasing, bool filled)
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    prefs->Antialiasing = antialiasing;
    prefs->FilledView = filled;
    SendLaserEvent(LaserEventId::WorkAreaView);
}
} // namespace

void MainWindow::on_actionView_Wireframe_Coarse_triggered() { SetViewStyle(false, false); }

void MainWindow::on_actionView_Wireframe_Smooth_triggered() { SetViewStyle(true, false); }

void MainWindow::on_actionView_Filled_Coarse_triggered() { SetViewStyle(false, true); }

void MainWindow::on_actionView_Filled_Smooth_triggered() { SetViewStyle(true, true); }

void MainWindow::on_actionToggle_Wireframe_Filled_triggered()
{
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    // Only the fill flag flips and antialiasing stays as it is: a smooth wireframe becomes smooth
    // filled, never coarse filled.
    prefs->FilledView = !prefs->FilledView;
    SendLaserEvent(LaserEventId::WorkAreaView);
}

void MainWindow::on_pbShowLaserPos_clicked()
{
    if (!ui->ewEdit)
        return;
    const bool checked = ui->pbShowLaserPos->isChecked();
    // The canvas follows the button even when there are no preferences; in that case the choice is
    // just not remembered.
    ui->ewEdit->SetShowLaserPosition(checked);
    if (Preferences* prefs = CurrentPreferences())
        prefs->ShowLaserPosition = checked;
}

void MainWindow::on_actionShow_Properties_triggered()
{
    shapePropertiesDock->show();
    shapePropertiesDock->raise();
}

void MainWindow::on_actionInspect_Project_Shapes_triggered()
{
    // A developer's aid: reads no file, only gathers the path shapes.
    const Document* doc = AppState::Current()->document.get();
    int paths = 0;
    // Without a document the count stays 0 and is still printed, so the line to break on is
    // reached either way.
    if (doc)
        for (Shape* s : doc->CollectShapes(false))
            paths += s->GetType() == ShapeType::Path ? 1 : 0;
    qDebug() << "Break here to inspect pathshapes" << paths;
}

// Delays the recent font entry until the choice settles. Starting a running QTimer restarts it, so
// fonts picked at 0 and 2 seconds give one entry at 5 seconds, for the second font.
void MainWindow::QueueRecentFont(const KXFont& font)
{
    recentFont = font;
    recentFontTimer->start(3000);
}

void MainWindow::recent_font_timer()
{
    // Stopping here makes each start fire once, whatever the timer's single-shot setting. A font
    // whose family name was never set is not recorded.
    recentFontTimer->stop();
    Preferences* prefs = CurrentPreferences();
    if (prefs && !recentFont.FamilyName.isNull())
        prefs->AddRecentFont(recentFont);
}
