// The device chooser: items, the unknown types it leaves alone and which
// item it selects.
#include "devicestestsupport.h"

#include "devices/qdevicecombobox.h"

namespace {

// The machine type goes into "Name" and the text shown to the user into "DisplayName".
DeviceProfile* AddDevice(DevicesRecord& record, const QString& type, const QString& name)
{
    return record.Add(QJsonObject{{"Name", type}, {"Type", "Serial"}, {"DisplayName", name}});
}

} // namespace

TEST(QDeviceComboBox, EmptyListGivesEmptyBoxWithHint)
{
    DevicesRecord record;
    QDeviceComboBox box;
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.toolTip(), "No active devices - click the Devices button to configure");
}

TEST(QDeviceComboBox, UnknownTypesGetNoItemAndStayStored)
{
    DevicesRecord record;
    AddDevice(record, "NoSuchType", "Ghost");
    AddDevice(record, "GRBL", "Bench");
    // An index into the stored list, so it points at the unknown "Ghost" and not at the first item
    // of the box.
    record.state.preferences->DefaultDevice = 0;
    QDeviceComboBox box;
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "Bench");
    // The item's data is the position in the stored list. "Bench" is item 0 but device 1, because
    // the skipped "Ghost" still takes up position 0.
    EXPECT_EQ(box.itemData(0).toInt(), 1);
    EXPECT_EQ(box.toolTip(), "");
    // The stored list and the default index are left as they were.
    EXPECT_EQ(record.state.preferences->DeviceList.size(), 2u);
    EXPECT_EQ(record.state.preferences->DefaultDevice, 0);
}

// Each row takes away the strongest remaining candidate: the imported device C wins over the
// current B, B over the default A at index 0, and with none of them the last device, D, is
// selected.
TEST(QDeviceComboBox, SelectsImportedThenCurrentThenDefaultThenLast)
{
    DevicesRecord record;
    DeviceProfile* a = AddDevice(record, "GRBL", "A");
    DeviceProfile* b = AddDevice(record, "GRBL", "B");
    DeviceProfile* c = AddDevice(record, "GRBL", "C");
    AddDevice(record, "GRBL", "D");
    Preferences& prefs = *record.state.preferences;
    const struct
    {
        bool imported, current, hasDefault;
        const char* selected;
    } table[] = {{true, true, true, "C"}, {false, true, true, "B"}, {false, false, true, "A"}, {false, false, false, "D"}};
    for (const auto& t : table) {
        // -1 stands for no default device.
        prefs.DefaultDevice = t.hasDefault ? 0 : -1;
        record.state.deviceProfile = t.current ? b : nullptr;
        QDeviceComboBox box;
        box.RefreshDevices(t.imported ? c : nullptr);
        EXPECT_EQ(box.currentText(), t.selected);
    }
    record.state.deviceProfile = nullptr;
    (void)a;
}

TEST(QDeviceComboBox, FindDeviceIsCaseSensitive)
{
    DevicesRecord record;
    AddDevice(record, "GRBL", "Bench");
    QDeviceComboBox box;
    EXPECT_EQ(box.FindDevice("Bench"), 0);
    // -1 means not found; the two names differ in one letter's case.
    EXPECT_EQ(box.FindDevice("bench"), -1);
}
