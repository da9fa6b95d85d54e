// LEAST BODY, replaced at merge by the preferences import of the settings
// folders work: until then the device list's "Import Preferences" says
// plainly that the import is not available.
#include "app/mainwindow.h"

#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"

void MainWindow::ChooseAndImportPreferences()
{
    MessageBoxInformation(tr("Import Preferences"), PendingFeatureToolTip(), false, false, this);
}
