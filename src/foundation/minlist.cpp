/*
 * Links, unlinks and finds nodes that carry their own pointers. InsertAfter and Remove keep head,
 * tail, count and both link directions in step, and an owning list empties itself through Remove.
 */
#include "foundation/minlist.h"

MinList::~MinList()
{
    if (!ownsNodes)
        return;
    // Each node is detached before its own destructor runs, so a destructor that looks
    // at the list sees it without that node.
    while (head) {
        // Remove also advances head, which is what ends the loop.
        MinNode* node = Remove(head);
        delete node;
    }
}

void MinList::InsertAfter(MinNode* after, MinNode* node)
{
    if (!node)
        return;
    if (after) {
        node->next = after->next;
        if (node->next)
            node->next->prev = node;
        node->prev = after;
        after->next = node;
    } else {
        node->next = head;
        if (head)
            head->prev = node;
        node->prev = nullptr;
        head = node;
    }
    // Covers appending after the last node and also the first insertion into an empty list, where
    // both pointers are null.
    if (after == tail)
        tail = node;
    ++count;
}

MinNode* MinList::Remove(MinNode* node)
{
    if (!node)
        return nullptr;
    // The ends move while the node's links are still intact; clearing those first would lose its
    // neighbours.
    if (node == head)
        head = node->next;
    if (node == tail)
        tail = node->prev;
    if (node->prev)
        node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    // Leaves no stale links, so the node can be inserted again.
    node->next = nullptr;
    node->prev = nullptr;
    --count;
    return node;
}

bool MinList::Contains(const MinNode* node) const
{
    if (!node)
        return false;
    for (const MinNode* n = head; n; n = n->next)
        if (n == node)
            return true;
    return false;
}
