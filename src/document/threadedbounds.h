#pragma once

class Shape;

// The bounds of the paths of a tree, worked out on several threads before
// the tree's own GetBounds, which then only joins the paths' rectangles.
// Each path's bounds are the same floats as when it computes them alone:
// every path is still taken whole by one thread, in its own order, and
// nothing but the path itself is written. A freshly read drawing of tens of
// thousands of curves spends most of its placing in its curves' bounds.
class ThreadedBounds
{
public:
    // Only a group's paths whose bounds are not known are taken; the tree
    // must not be reached by another thread meanwhile. Small trees, and a
    // machine of one core, are left to GetBounds alone.
    static void Prepare(Shape* root);
    // The threads Prepare would use for so many segments.
    static int ThreadsFor(long long segments);
};
