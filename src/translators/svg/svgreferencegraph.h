#pragma once

#include <cstddef>
#include <vector>

class SvgElementTree;

// The elements of an SVG file as a graph of what reading one of them reads:
// its children, and for a use element the element it refers to. Worked out
// once over the whole tree before anything is built, it tells which use
// elements take part in a reference cycle (an error by SVG's rules: such a
// use draws nothing), and how many shapes reading the file would make, so
// that a use bomb is refused before a single copy is made.
class SvgReferenceGraph
{
public:
    void Build(const SvgElementTree& tree);

    // Whether the use element refers, directly or through the elements it
    // reads, back to itself.
    bool IsCircular(int element) const
    {
        return element >= 0 && size_t(element) < circular.size() && circular[size_t(element)] != 0;
    }
    // Shapes the whole file would make: every drawn element once, every
    // stored definition once, and every copy a use makes (circular uses
    // make none). Counted in floating point, so that it cannot overflow.
    double ShapeCount() const { return total; }

    // The element a use refers to within the file, -1 for none.
    static int Target(const SvgElementTree& tree, int element);

private:
    std::vector<char> circular;
    double total = 0.0;
};
