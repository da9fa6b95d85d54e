/*
 * Joins a tree view to the model and delegate it creates, and translates between the handles
 * callers use and the indexes the view uses.
 */
#include "devices/propertytree.h"

#include "devices/propertytreedelegate.h"

#include <QHeaderView>

PropertyTree::PropertyTree(QWidget* parent)
    : QTreeView(parent), propertyModel(new PropertyTreeModel(this)),
      delegate(new PropertyTreeDelegate(propertyModel, this))
{
    setModel(propertyModel);
    setItemDelegate(delegate);
    // With no root decoration the view draws no open or close mark at the top level, so the
    // delegate paints one and the click handler below does the toggling.
    setRootIsDecorated(false);
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (PropertyTreeModel::Handle p = propertyModel->PropertyAt(index))
            emit propertyExpanded(p);
    });
    // Both columns of a row lead to the same handle, so a click on either one toggles the group.
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        PropertyTreeModel::Handle p = propertyModel->PropertyAt(index);
        if (p && propertyModel->TypeOf(p) == PropertyTreeModel::Type::Group)
            SetExpanded(p, !IsExpanded(p));
    });
}

PropertyTree::~PropertyTree() = default;

void PropertyTree::Clear() { propertyModel->Clear(); }

void PropertyTree::SetExpanded(PropertyTreeModel::Handle p, bool open)
{
    // Expansion belongs to column 0, which IndexOf returns by default.
    setExpanded(propertyModel->IndexOf(p), open);
}

bool PropertyTree::IsExpanded(PropertyTreeModel::Handle p) const
{
    return isExpanded(propertyModel->IndexOf(p));
}
