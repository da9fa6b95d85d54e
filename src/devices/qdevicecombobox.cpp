/*
 * Fills the box with the configured devices and selects one of them. RefreshDevices notes the
 * position of each candidate while adding items and chooses among them at the end. Without an
 * application state or preferences the box stays empty and shows the hint as its tool tip.
 */
#include "devices/qdevicecombobox.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "devices/comboitems.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

QDeviceComboBox::QDeviceComboBox(QWidget* parent) : QComboBox(parent)
{
    RefreshDevices();
}

QString QDeviceComboBox::EmptyToolTip()
{
    return tr("No active devices - click the Devices button to configure");
}

void QDeviceComboBox::RefreshDevices(const DeviceProfile* imported)
{
    clear();
    const int side = QFontMetrics(font()).lineSpacing();
    setIconSize(QSize(side, side));

    const AppState* app = AppState::Current();
    const Preferences* prefs = app ? app->preferences.get() : nullptr;
    int importedItem = -1;
    int currentItem = -1;
    int defaultItem = -1;
    if (prefs) {
        const int n = int(prefs->DeviceList.size());
        for (int i = 0; i < n; ++i) {
            const DeviceProfile* d = prefs->DeviceList[size_t(i)].get();
            // A device of a type this build lacks cannot be driven, so it is
            // not offered; it stays stored for a build that knows the type.
            if (!d || !FindProtocolByName(d->Name))
                continue;
            // Taken before addItem, the count is the new item's position. Skipped devices make it
            // differ from the list index: if device 0 is skipped, device 1 becomes item 0 with 1
            // as its data.
            const int item = count();
            addItem(QIcon(QPixmap::fromImage(d->GetIcon())), d->DisplayName, i);
            if (imported && d == imported)
                importedItem = item;
            if (app->deviceProfile && d == app->deviceProfile)
                currentItem = item;
            // The default is stored as a list index, so it is compared with i and not with the
            // item position.
            if (i == prefs->DefaultDevice)
                defaultItem = item;
        }
    }
    // In an empty box this is -1, which Qt takes as no selection.
    int select = count() - 1;
    if (importedItem >= 0)
        select = importedItem;
    else if (currentItem >= 0)
        select = currentItem;
    else if (defaultItem >= 0)
        select = defaultItem;
    setCurrentIndex(select);
    setToolTip(count() == 0 ? EmptyToolTip() : QString());
}

int QDeviceComboBox::FindDevice(const QString& text) const
{
    return FindComboItemByText(this, text);
}
