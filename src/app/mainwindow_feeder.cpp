#include "app/mainwindow.h"

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "machine/feederoptions.h"

// Auto-feed settings of the current device (the action is shown only for a
// protocol with a feed axis).
void MainWindow::on_actionFeeder_Setup_triggered()
{
    AppState* app = AppState::Current();
    FeederOptions dialog(this);
    dialog.protocol = app->protocol.get();
    dialog.device = app->deviceProfile;
    RunModalDialog(&dialog);
}
