/*
 * Defines the virtual destructor through which an owning MinList deletes derived objects.
 */
#include "foundation/minnode.h"

MinNode::~MinNode() = default;
