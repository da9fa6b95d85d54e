/*
 * Writes a row's layer pointer to both the member and the item data, so a change has to go through
 * SetSetting.
 */
#include "layers/cutsettingtreeitem.h"

CutSettingTreeItem::CutSettingTreeItem(CutSetting* s) : setting(nullptr)
{
    SetSetting(s);
}

void CutSettingTreeItem::SetSetting(CutSetting* s)
{
    setting = s;
    setData(0, Qt::UserRole, QVariant::fromValue(qulonglong(quintptr(s))));
}

CutSetting* CutSettingTreeItem::SettingOf(const QTreeWidgetItem* item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<CutSetting*>(quintptr(item->data(0, Qt::UserRole).toULongLong()));
}
