#pragma once

class CutBuilder;
class PathShape;
class Protocol;
class QProgressDialog;
class Shape;
struct Point2;
struct SubLayer;

// The steps that finish an ordered plan, shared by the files of
// CutBuilder::FinishPlan.
namespace finish {

// A path entry cut as a vector line: not raster output, on a layer whose
// first sub-layer is not an image, fill or offset fill.
bool IsVectorLine(Shape* entry);
const SubLayer& FirstSubLayer(const Shape& entry);
// The marks of a geometry edit of a plan path.
void MarkEntryChanged(PathShape& e);

// The first prim (read as the segment between its end vertices) whose
// perpendicular foot lies on the segment and nearest to `p`, closer than
// `within`.
bool FindNearestPointOnPath(const PathShape& path, const Point2& p, float within, int& prim, Point2& at);
// Splits prim j at `q` and makes the path start there.
void StartAtPoint(PathShape& path, int j, const Point2& q);

// False when the dialog was cancelled.
bool ApplyTabsAndDots(CutBuilder& b, Protocol* protocol, QProgressDialog* progress);
void RepeatGalvoLayers(CutBuilder& b, Protocol* protocol);
void CorrectForCylinder(CutBuilder& b, Protocol* protocol, QProgressDialog* progress, int progressEnd);
void SplitForFastPause(CutBuilder& b);

} // namespace finish
