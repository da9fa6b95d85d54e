#pragma once

// Link record of the intrusive MinList: the links live in the object, so an object is
// in at most one list at a time and linking never allocates.
class MinNode
{
public:
    MinNode() = default;
    // A copy is a new object: it starts unlinked and assignment keeps the target's links.
    MinNode(const MinNode&) {}
    MinNode& operator=(const MinNode&) { return *this; }
    virtual ~MinNode();

    MinNode* next = nullptr;
    MinNode* prev = nullptr;
};
