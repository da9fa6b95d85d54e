/*
 * Lets the user pick one of a row's choices in a combo box inside an item view. createEditor
 * builds the box, setEditorData shows the stored position, and a new pick emits commitData, upon
 * which the view calls setModelData to store it. Rows without choices keep the standard editor.
 */
#include "libraries/bundlechoicedelegate.h"

#include "libraries/zipactionmodel.h"

#include <QComboBox>

QWidget* BundleChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    const QStringList choices = index.data(ZipActionModel::ChoicesRole).toStringList();
    if (choices.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbBundleChoice"));
    // Filled before the signal is connected: the first item added becomes current, which would
    // otherwise commit choice 0 at once.
    box->addItems(choices);
    box->setToolTip(index.data(Qt::ToolTipRole).toString());
    // The choice counts as soon as it is made, not when the box loses focus.
    auto* self = const_cast<BundleChoiceDelegate*>(this);
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), self, [self, box] { emit self->commitData(box); });
    return box;
}

void BundleChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const int choice = index.data(Qt::EditRole).toInt();
    if (box->currentIndex() != choice) {
        // Without the blocker, showing the model's value would write it straight back.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(choice);
    }
}

void BundleChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Stores the position, not the text, as setEditorData expects.
    model->setData(index, box->currentIndex(), Qt::EditRole);
}
