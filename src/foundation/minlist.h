#pragma once

#include "foundation/minnode.h"

// Intrusive doubly linked list of MinNode objects. An owning list deletes its nodes,
// head first, when it is destroyed; a non-owning list leaves them alone.
// Linking a node that is already in a list, or removing a node of another list, is a
// programming error that is not detected: use Contains where membership is uncertain.
class MinList
{
public:
    explicit MinList(bool owns = false) : ownsNodes(owns) {}
    MinList(const MinList&) = delete;
    MinList& operator=(const MinList&) = delete;
    virtual ~MinList();

    // Links node after `after`; a null `after` links it at the head; a null node does nothing.
    void InsertAfter(MinNode* after, MinNode* node);
    void Append(MinNode* node) { InsertAfter(tail, node); }
    // Unlinks node and returns it without deleting it; null gives null.
    MinNode* Remove(MinNode* node);
    bool Contains(const MinNode* node) const;

    bool IsEmpty() const { return head == nullptr; }

    bool ownsNodes = false;
    int count = 0;
    MinNode* head = nullptr;
    MinNode* tail = nullptr;
};
