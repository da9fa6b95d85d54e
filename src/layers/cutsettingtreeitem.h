#pragma once

#include <QTreeWidgetItem>

class CutSetting;

// One row of the layer list. The row's layer is also kept in the data of
// column 0 under the user role as a 64-bit number, where the cell widgets
// read it.
class CutSettingTreeItem : public QTreeWidgetItem
{
public:
    explicit CutSettingTreeItem(CutSetting* setting);

    CutSetting* Setting() const { return setting; }
    void SetSetting(CutSetting* s);

    // The layer stored in an item's column-0 data; null when there is none.
    static CutSetting* SettingOf(const QTreeWidgetItem* item);

private:
    CutSetting* setting; // not owned: the application's layer lists own it
};
