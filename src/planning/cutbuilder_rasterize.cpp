#include "planning/cutbuilder.h"

// Placeholder until the rasterising stage lands: fill, offset-fill and image
// entries pass through unchanged.
void CutBuilder::RasterizeLayers(Protocol*, QSet<Shape*>&, PathTree*, QProgressDialog*, int)
{
}
