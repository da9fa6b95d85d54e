#pragma once

#include <QStyledItemDelegate>

// The notes column of a bundle list where a line offers a choice (an
// installed device: replace it or add a copy): a combo box of the line's
// choices that writes the one picked back into the line at once.
class BundleChoiceDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
