/*
 * Offers the cut types of a layer row and turns the user's choice into a request to change field 0
 * of that layer.
 */
#include "layers/cutcombobox.h"

#include <QTreeWidgetItem>
#include <QWheelEvent>

#include "document/cuttypes.h"
#include "layers/cutsettingtreeitem.h"

CutComboBox::CutComboBox(QTreeWidgetItem* row, QWidget* parent) : QComboBox(parent), item(row)
{
    for (int type : {int(CutType::Line), int(CutType::Fill), int(CutType::OffsetFill)})
        addItem(CutTypeDisplayName(type));
    setToolTip(tr("Choose whether shapes on this layer are traced along the line, filled in, or both"));
    setMinimumWidth(56);
    // Connected after the items are added: the first addItem moves the current index from -1 to 0,
    // which changeItem would take for a choice.
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CutComboBox::changeItem);
}

void CutComboBox::SetTypeQuietly(int type)
{
    updating = true;
    setCurrentIndex(type);
    updating = false;
}

void CutComboBox::changeItem(int index)
{
    // An index of -1 means that nothing is selected, so there is no type to ask for.
    if (updating || index < 0)
        return;
    CutSetting* layer = CutSettingTreeItem::SettingOf(item);
    if (!layer)
        return;
    item->setText(column, currentText());
    emit editRequested(layer, 0, index);
}

void CutComboBox::wheelEvent(QWheelEvent* event)
{
    // The plain widget's handler ignores the event, so that it reaches the
    // list, which scrolls.
    QWidget::wheelEvent(event);
}
