// Putting a record into effect. The layer keys of "prefs.ini" describe the
// application's layer lists and default layer settings, which travel in the
// preferences file but live outside the record.

#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "services/preferences.h"

void Preferences::WriteLayerKeys(QJsonObject&) const
{
}

void Preferences::Apply()
{
    SetDisplayUnits(units);
    m_PendingLayers = QJsonObject();
}
