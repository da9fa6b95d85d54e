/*
 * Turns a switch in a layer row into a request to change one field of that row's layer. A state
 * change reaches checkChanged, which finds the layer through the row, maps the column to a field
 * and emits editRequested; the layer itself is not written here.
 */
#include "layers/cutcheckbox.h"

#include <QHBoxLayout>
#include <QTreeWidgetItem>

#include "layers/cutsettingtreeitem.h"

CutCheckBox::CutCheckBox(QTreeWidgetItem* row, int col, QWidget* parent) : QCheckBox(parent), item(row), column(col)
{
    connect(this, &QCheckBox::stateChanged, this, &CutCheckBox::checkChanged);
}

bool CutCheckBox::FieldFor(int column, bool on, int& fieldId, bool& value)
{
    switch (column) {
    case 3: fieldId = 16; value = on; return true;
    case 4: fieldId = 17; value = on; return true;
    case 5: fieldId = 18; value = !on; return true;
    case 6: fieldId = 19; value = on; return true;
    default: return false;
    }
}

QWidget* CutCheckBox::MakeHolder()
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this, 0, Qt::AlignCenter);
    return holder;
}

void CutCheckBox::SetCheckedQuietly(bool on)
{
    // setChecked emits stateChanged before it returns, so the flag has to be up around the call
    // for checkChanged to ignore it.
    updating = true;
    setChecked(on);
    updating = false;
}

void CutCheckBox::checkChanged(int state)
{
    if (updating)
        return;
    CutSetting* layer = CutSettingTreeItem::SettingOf(item);
    int fieldId = 0;
    bool value = false;
    if (!layer || !FieldFor(column, state != Qt::Unchecked, fieldId, value))
        return;
    emit editRequested(layer, fieldId, value ? 1 : 0);
}
