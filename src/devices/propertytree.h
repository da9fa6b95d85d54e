#pragma once

#include "devices/propertytreemodel.h"

#include <QTreeView>

class PropertyTreeDelegate;

// A tree of typed properties under group headings, with an editor in the
// value column: the controller-settings editor's view of the controller's
// settings. Clicking a group row opens or closes it; expanded() names the
// group that was opened, by the user or by code.
class PropertyTree : public QTreeView
{
    Q_OBJECT

public:
    explicit PropertyTree(QWidget* parent = nullptr);
    ~PropertyTree() override;

    PropertyTreeModel* Model() const { return propertyModel; }
    // Removes every property.
    void Clear();
    void SetExpanded(PropertyTreeModel::Handle p, bool open);
    bool IsExpanded(PropertyTreeModel::Handle p) const;

signals:
    void propertyExpanded(PropertyTreeModel::Property* property);

private:
    PropertyTreeModel* propertyModel;      // child of this view
    PropertyTreeDelegate* delegate;        // child of this view
};
