// The controller-settings editor, opened for the current machine when its
// controller keeps settings of its own.
#include "app/mainwindow.h"

#include "controller/protocol.h"
#include "devices/machinesettings.h"
#include "foundation/appstate.h"

void MainWindow::on_actionMachine_Settings_triggered()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    if (!protocol || !protocol->HasMachineSettings())
        return;
    MachineSettings dialog(this);
    dialog.SetProtocol(protocol);
    RunModalDialog(&dialog);
}
