#pragma once

#include <QSet>
#include <QtGlobal>

// One node of the cut-order graph: a cut item or an ordering node, with the
// nodes it waits for and the nodes that wait for it. The two sets always
// mirror each other across the graph.
struct CutOrderGraphNode {
    enum Kind : quint32 {
        CutItem = 0,      // stands for an output path the optimiser can choose
        OrderingNode = 1, // stands for a group of items and is never chosen
    };

    const void* key = nullptr;
    quint32 kind = CutItem;
    QSet<CutOrderGraphNode*> prerequisites;
    QSet<CutOrderGraphNode*> dependents;
};
