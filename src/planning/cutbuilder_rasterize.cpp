/*
 * Hands this builder and the caller's arguments to a temporary RasterStage and runs it once.
 */
#include "planning/cutbuilder.h"
#include "planning/rasterstage.h"

void CutBuilder::RasterizeLayers(Protocol* protocol, QSet<Shape*>& fillGroups, PathTree* tree,
                                 QProgressDialog* progress, int progressBase)
{
    RasterStage stage(*this, protocol, fillGroups, tree, progress, progressBase);
    stage.Run();
}
