#pragma once

#include <QStyledItemDelegate>

class PropertyTreeModel;

// The editors of a property tree's value column: a spin box for whole
// numbers, a decimal spin box for decimal numbers (both with the property's
// limits, step and decimals) and a drop-down list for choices; switches are
// check boxes of the model itself. Top-level group rows get an open or
// closed arrow, since the tree draws no branch marks at its root.
class PropertyTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PropertyTreeDelegate(PropertyTreeModel* model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PropertyTreeModel* model;   // not owned
};
