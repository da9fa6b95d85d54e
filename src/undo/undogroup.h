#pragma once

#include <memory>

#include "foundation/minlist.h"
#include "undo/undonode.h"

// Several records undone and redone as one step. The newest child stands at
// the head of the child list, the oldest at the tail. A group sends no events
// of its own.
class UndoGroup : public UndoNode
{
public:
    explicit UndoGroup(const QString& groupName = QString());
    ~UndoGroup() override;

    QString GetName() const override { return name; }
    // Newest child first.
    void Undo() override;
    // Oldest child first.
    void Redo() override;
    int GetMergeKind() const override { return UndoMergeKind::Group; }

    void SetName(const QString& groupName) { name = groupName; }
    // Makes the record the newest child; null is ignored.
    void AddNewest(std::unique_ptr<UndoNode> record);
    // Makes the record the oldest child; null is ignored.
    void AddOldest(std::unique_ptr<UndoNode> record);
    // Takes the newest child out; null when there is none.
    std::unique_ptr<UndoNode> TakeNewest();

    UndoNode* Newest() const { return static_cast<UndoNode*>(children.head); }
    UndoNode* Oldest() const { return static_cast<UndoNode*>(children.tail); }
    int ChildCount() const { return children.count; }
    // The list the undo list pushes into while this group is open.
    MinList& Children() { return children; }

private:
    QString name;
    MinList children{true};
};
