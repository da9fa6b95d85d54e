#pragma once

#include <memory>

class PathShape;
class Shape;

// Unions the overlapping glyphs of a laid-out text. The offset engine that
// does it lives above the document model; the program installs its welder
// in the application record, and without one texts stay unwelded.
class TextWelder
{
public:
    virtual ~TextWelder() = default;
    // The union of the outline's closed sub-paths: a path, a group of paths,
    // or null when nothing came out.
    virtual std::unique_ptr<Shape> Weld(PathShape& outline) = 0;
};
