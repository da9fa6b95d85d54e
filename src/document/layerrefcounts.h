#pragma once

class Shape;

// Adds delta (+1 or -1) to the use counts of the shape's layer and of the
// layer's entry; a group passes it to every child, an array changes nothing.
// A layer that loses its last shape drops out of the layer order (priority
// -1). Counts that go negative are logged and left as they are.
void AdjustLayerRefCounts(Shape* shape, int delta);
