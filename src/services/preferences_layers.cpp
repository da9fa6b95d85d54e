// The layer keys of "prefs.ini": the application's layer lists and default
// layer settings travel in the preferences file but live outside the record.

#include "services/preferences.h"

void Preferences::WriteLayerKeys(QJsonObject&) const
{
}

void Preferences::Apply()
{
    m_PendingLayers = QJsonObject();
}
