// LEAST BODY, replaced at merge by the preferences import of the settings
// folders work: until then the device list's "Import Preferences" says
// plainly that the import is not available.
#include "app/mainwindow.h"

#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/pendingfeature.h"

bool MainWindow::ChooseAndImportPreferences(bool /*confirm*/)
{
    MessageBoxInformation(tr("Import Preferences"), PendingFeatureToolTip(), false, false, this);
    return false;
}
