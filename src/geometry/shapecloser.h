#pragma once

#include <QVector>

class Shape;

// Closes small gaps between consecutive segments of paths (Close Shapes):
// where a segment does not start where the one before it ends and the two
// ends lie within the tolerance, they are merged or bridged by a line. The
// changed paths replace their inputs as one undo step "Close Shapes".
class ShapeCloser {
public:
    // True when at least one input changed; the undo record has then been
    // pushed. Inputs that are not paths, or need no change, get a null entry
    // in `results`.
    bool CloseShapes(float tolerance, bool merge);

    QVector<Shape*> inputs;   // path shapes; not owned
    // One entry per input: its closed copy (owned by the undo record once
    // pushed) or null.
    QVector<Shape*> results;
    int processedCount = 0;
    int changedCount = 0;
};
