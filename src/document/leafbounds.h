#pragma once

class Shape;

// Works out the unknown bounds of the paths in a tree on the cores the
// process may use, before the tree's own bounds are read. A drawing of tens
// of thousands of curves spent most of the time between reading the file
// and showing it on the bounds that centre it, one outline after another.
// Each path gets the bounds its own GetBounds would give (the same
// computation, only on another thread); the groups are left to unite them
// as before, in their own order, so the result is the one a single thread
// reaches. Small trees and single-core processes are left alone.
void ComputeLeafBounds(Shape* root);
