#pragma once

class PathShape;

// Drops prims no longer than `minimumLength` (never prim 0), compacts the
// path and merges neighbouring prims whose shared node lies on the straight
// line between their outer nodes (never at the cut start node). True when a
// prim went or compaction dropped vertices. Sets no cache bits.
bool SimplifyPath(PathShape& path, float minimumLength);

// Whether SimplifyPath with this minimum length would leave the path as it
// is: no prim to drop, nothing to compact, no pair of prims to merge.
bool IsSimplified(const PathShape& path, float minimumLength);
