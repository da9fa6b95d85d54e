#pragma once

#include <QtGlobal>

#include "planning/cutorderlinks.h"

// One node of the cut-order graph: a cut item or an ordering node, with the
// nodes it waits for and the nodes that wait for it. The two lists always
// mirror each other across the graph. Nodes live in the graph's pool and
// never move while the graph lives.
struct CutOrderGraphNode {
    enum Kind : quint32 {
        CutItem = 0,      // stands for an output path the optimiser can choose
        OrderingNode = 1, // stands for a group of items and is never chosen
    };

    const void* key = nullptr;
    quint32 kind = CutItem;
    CutOrderLinks prerequisites;
    CutOrderLinks dependents;

private:
    friend class CutOrderGraph;
    // The node's place in the graph's roots, or -1.
    int rootSlot = -1;
    // False once the node is completed or dropped: it stays in the pool,
    // out of every lookup, until the graph is cleared.
    bool live = false;
};
