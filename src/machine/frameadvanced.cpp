// The live framing dialog's model: the outline sets and how they are built,
// the choice of the set to trace, the keyboard jogs with their undo records
// and the mode status line. The slots, the timer and the jobs of the dialog
// are in frameadvanced_run.cpp.
#include "machine/frameadvanced.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/arrayshape.h"
#include "document/bitmapshape.h"
#include "document/bitmaptracer.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shapetopath.h"
#include "gcode/galvorotarysettings.h"
#include "foundation/appstate.h"
#include "foundation/widgets/arrowkeyhandler.h"
#include "geometry/convexhull.h"
#include "geometry/pathtree.h"
#include "planning/bandclip.h"
#include "planning/cutbuilder.h"
#include "planning/cylindercorrection.h"
#include "services/preferences.h"
#include "undo/undolist.h"
#include "undo/undomoveshapes.h"
#include "undo/undorotateshapes.h"
#include "undo/undoscaleshapes.h"
#include "ui_frameadvanced.h"

namespace {

constexpr float kFaTolerance = 0.25f;   // mm, polylines of the framed shapes

// Null without an application state or preferences, so each caller brings its own fallback.
Preferences* FaPrefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.get() : nullptr;
}

// A set is one flat list of points that can hold many outlines. The start of an outline is stored
// negated, (10, 20) as (-10, -20), and a negative x tells it from a drawn point. The coding holds
// for points with x above 0.
Point2 FaMarker(const Point2& p) { return Point2(-p.x, -p.y); }

bool FaHasVertices(const PathShape* path) { return path && path->verts.Size() > 0; }

// The vertex positions of a path, in list order.
QVector<Point2> FaVertices(const PathShape& path)
{
    QVector<Point2> points;
    const int n = path.verts.Size();
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(path.verts[i].Pos());
    return points;
}

// A hull without the closing repeat of its first point.
QVector<Point2> FaOpenHull(QVector<Point2> hull)
{
    // The size test keeps a hull of a single point, whose first and last point are the same.
    if (hull.size() > 1 && hull.first() == hull.last())
        hull.removeLast();
    return hull;
}

bool FaOnToolLayer(const Shape* shape)
{
    return shape->layer && shape->layer->GetCutType() == CutType::Tool;
}

QString FaLength(float mm)
{
    const AppState* app = AppState::Current();
    return QString::number(double(mm * app->units.distanceFactor), 'g', 6) + app->units.distanceLabel;
}

} // namespace

FrameAdvanced::FrameAdvanced(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::FrameAdvanced>())
{
    ui->setupUi(this);
    if (const Preferences* prefs = FaPrefs()) {
        // The check boxes are restored before the mode, because SetFrameMode ends in
        // SelectFramePaths, which reads them.
        ui->cbIndividually->setChecked(prefs->Frame_Individually);
        ui->cbOutsideOnly->setChecked(prefs->Frame_OutsideOnly);
        ui->cbImageBounds->setChecked(prefs->Frame_ImageBounds);
        SetFrameMode(prefs->Frame_Mode);
    } else {
        SetFrameMode(1);
    }
    imageBounds = ui->cbImageBounds->isChecked();
    for (QWidget* w : QList<QWidget*>{ui->sbRepeatCount, ui->sbStopAt, ui->pbPause, ui->pbStop})
        w->setEnabled(false);
    UpdateRepeatCountLabel();
    ui->lblModeStatus->clear();
    // Buttons and check boxes use the arrow keys to move the focus, so the filter has to sit on
    // each of them for the handler to see the keys first. The null test covers a button box
    // without a Close button.
    arrowKeys = new ArrowKeyHandler(this);
    for (QWidget* w : QList<QWidget*>{ui->pbCFrame, ui->pbFrame, ui->pbOFrame, ui->pbPause, ui->pbStart, ui->pbStop,
                                      ui->cbIndividually, ui->cbOutsideOnly, ui->cbImageBounds, ui->cbContinuous,
                                      ui->cbRepeat, ui->cbStopAt, ui->pbResetCounter,
                                      ui->buttonBox->button(QDialogButtonBox::Close)})
        if (w)
            w->installEventFilter(arrowKeys);
}

FrameAdvanced::~FrameAdvanced()
{
    // The timer stops before the form and the sets go away.
    StopTimer();
    if (Preferences* prefs = FaPrefs()) {
        prefs->Frame_Individually = ui->cbIndividually->isChecked();
        prefs->Frame_OutsideOnly = ui->cbOutsideOnly->isChecked();
        prefs->Frame_ImageBounds = ui->cbImageBounds->isChecked();
        prefs->Frame_Mode = frameMode;
    }
    // The form is gone from here on, so whatever is saved from it must be read above.
    ui.reset();
    FreeCutBuilder();
    // The placement stays and becomes one undo step.
    if (rotateRecord || scaleRecord || moveRecord) {
        AppState* app = AppState::Current();
        UndoList* undo = app ? app->undoList.get() : nullptr;
        if (undo) {
            // Pushed in the order in which ApplyJog made them, rotation, scale, move, so that
            // undoing from the last to the first retraces the steps. The group makes them one
            // entry for the user.
            undo->BeginGroup();
            if (rotateRecord)
                undo->Push(std::move(rotateRecord));
            if (scaleRecord)
                undo->Push(std::move(scaleRecord));
            if (moveRecord)
                undo->Push(std::move(moveRecord));
            undo->EndGroup();
        }
    }
    ClearFrameShapes();
    correction.reset();
    if (hooks.setDialogDrivesJobs)
        hooks.setDialogDrivesJobs(false);
}

// move is the master switch: ApplyJog returns at once without it, so scale and rotation jogs need
// it too. The controls hidden for jobs == false are not brought back by a later call with true.
void FrameAdvanced::SetOptions(bool move, bool scaleJog, bool rotateJog, bool apply, bool jobs)
{
    allowMove = move;
    allowScale = scaleJog;
    allowRotate = rotateJog;
    applyToShapes = apply;
    runJobs = jobs;
    if (!jobs) {
        for (QWidget* w : QList<QWidget*>{ui->cbContinuous, ui->cbRepeat, ui->lbCounter, ui->sbRepeatCount,
                                          ui->pbResetCounter, ui->cbStopAt, ui->sbStopAt}) {
            w->setEnabled(false);
            w->hide();
        }
    }
}

// Keeps plain pointers, so the shapes must stay alive as long as they are framed. The cylinder
// correction is read here and not at later rebuilds, so a change of its settings needs another
// call. Without a protocol it stays off.
void FrameAdvanced::SetShapes(const QList<Shape*>& list, const QSet<Shape*>& madeForFraming)
{
    shapes = list;
    excluded = madeForFraming;
    correctionOn = false;
    correction.reset();
    if (protocol) {
        float diameter = 50.0f;
        float mirrorDistance = 100.0f;
        bool convex = true;
        protocol->GetCylinderCorrection(correctionOn, correctionAxis, diameter, mirrorDistance, convex);
        if (correctionOn) {
            // On a galvo the larger side of the field is used, 150 for a device of 100 by 150;
            // elsewhere the offset stays 0.
            float centreOffset = 0.0f;
            const AppState* app = AppState::Current();
            if (protocol->IsGalvo() && app && app->deviceProfile)
                centreOffset = std::max(app->deviceProfile->Width, app->deviceProfile->Height);
            correction = std::make_unique<CylinderCorrection>();
            correction->Setup(protocol->IsGalvo(), correctionAxis, diameter, convex, mirrorDistance, centreOffset);
        }
    }
    BuildFrameShapes();
}

// ---- choosing the set ------------------------------------------------------------------

void FrameAdvanced::SetFrameMode(int mode)
{
    // 0 is accepted and selects no set and no button, while values outside 0 to 3, such as -1 or
    // 4, become 1.
    frameMode = mode < 0 || mode > 3 ? 1 : mode;
    ui->pbFrame->setChecked(frameMode == 1);
    ui->pbOFrame->setChecked(frameMode == 2);
    ui->pbCFrame->setChecked(frameMode == 3);
    ui->cbIndividually->setEnabled(frameMode != 3);
    ui->cbOutsideOnly->setEnabled(frameMode == 3);
    SelectFramePaths();
}

// selectedSet points into sets, which a rebuild refills in place, so it stays valid and shows the
// new points without another call.
void FrameAdvanced::SelectFramePaths()
{
    const bool individually = ui->cbIndividually->isChecked();
    // The tool-layer box overrides the mode, whichever button is down.
    if (ui->cbToolLayersOnly->isChecked())
        selectedSet = &sets[ToolContours];
    else if (frameMode == 1)
        selectedSet = &sets[individually ? ShapeBounds : JobBounds];
    else if (frameMode == 2)
        selectedSet = &sets[individually ? ShapeHulls : JobHull];
    else if (frameMode == 3)
        selectedSet = &sets[ui->cbOutsideOnly->isChecked() ? OuterContours : AllContours];
    else
        selectedSet = nullptr;
}

// ---- building the sets -------------------------------------------------------------------

void FrameAdvanced::ClearFrameShapes()
{
    framePaths.clear();
    for (QVector<Point2>& set : sets)
        set.clear();
    haveFrameBounds = false;
    frameBounds = Rect2();
}

// Takes over the shape and breaks it down until framePaths holds paths with one subpath each.
// Groups are unpacked by recursion, and what is neither group nor path is dropped.
void FrameAdvanced::AppendPolyline(std::unique_ptr<Shape> flat)
{
    if (!flat)
        return;
    if (flat->GetType() == ShapeType::Group) {
        auto* group = static_cast<GroupShape*>(flat.get());
        // Each child is taken out before the recursion, so the loop ends with an empty group,
        // which is then freed without its children.
        while (Shape* child = group->FirstChild())
            AppendPolyline(group->RemoveChild(child, false));
        return;
    }
    if (flat->GetType() != ShapeType::Path)
        return;
    auto* path = static_cast<PathShape*>(flat.get());
    if (path->HasMultipleSubpaths()) {
        std::vector<std::unique_ptr<PathShape>> pieces;
        path->SplitSubpaths(pieces);
        for (std::unique_ptr<PathShape>& piece : pieces) {
            // The layer is set on each piece because FaOnToolLayer looks at it when the sets are
            // built.
            piece->layer = path->layer;
            framePaths.push_back(std::move(piece));
        }
        return;
    }
    framePaths.push_back(std::move(flat));
}

// With image bounds on, outlines the inked pixels in place of the picture's own shape. When the
// option is off, the image is empty or the trace yields nothing, the bitmap is flattened like any
// other shape, so it still adds to the frame.
void FrameAdvanced::CollectBitmapInk(Shape* shape)
{
    auto* bitmap = static_cast<BitmapShape*>(shape);
    const QImage& image = bitmap->sourceImage.isNull() ? bitmap->processedImage : bitmap->sourceImage;
    bool traced = false;
    if (imageBounds && !image.isNull()) {
        // Ink: darker than 224, or lighter than 31 on a negative layer.
        const bool negative = bitmap->layer && bitmap->layer->negative;
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        QImage mask(grey.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* in = grey.constScanLine(y);
            uchar* out = mask.scanLine(y);
            // The mask holds 0 for ink and 255 for the rest. Grey 100 is ink on both kinds of
            // layer, 240 on a negative one alone and 20 on a normal one alone.
            for (int x = 0; x < grey.width(); ++x)
                out[x] = (negative ? in[x] > 31 : in[x] < 224) ? 0 : 255;
        }
        BitmapTracer tracer;
        tracer.SetSourceImage(mask);
        tracer.PrepareImage();
        if (tracer.ImageToPotrace() && tracer.DoTrace() && !tracer.results.empty()) {
            const float iw = float(std::max(image.width(), 1));
            const float ih = float(std::max(image.height(), 1));
            // Takes pixels to the world: centre the image on the origin, scale it to the bitmap's
            // size, then apply the world matrix. For 200 pixels across and a halfWidth of 25, the
            // shift is -100 and the scale 0.25, so pixel 200 lands at 25.
            Matrix2x3 m = Matrix2x3::FromTranslation(Point2(-iw * 0.5f, -ih * 0.5f));
            m.ScaleXY(bitmap->halfWidth * 2.0f / iw, bitmap->halfHeight * 2.0f / ih);
            m = m.Multiply(bitmap->GetWorldMatrix());
            for (PathShape*& result : tracer.results) {
                if (!result)
                    continue;
                std::unique_ptr<Shape> flat = ShapeToPath(result, kFaTolerance, m);
                if (flat) {
                    flat->layer = bitmap->layer;
                    AppendPolyline(std::move(flat));
                    traced = true;
                }
            }
        }
        tracer.ClearResults();
    }
    if (!traced)
        AppendPolyline(ShapeToPath(shape, kFaTolerance));
}

void FrameAdvanced::CollectFramePaths(Shape* shape)
{
    switch (shape->GetType()) {
    case ShapeType::Bitmap:
        CollectBitmapInk(shape);
        return;
    case ShapeType::Group:
        for (Shape* child = static_cast<GroupShape*>(shape)->FirstChild(); child; child = child->Next())
            CollectFramePaths(child);
        return;
    case ShapeType::Array:
        // The generated copies serve just as a source: the recursion flattens them into new paths
        // that framePaths owns.
        for (std::unique_ptr<Shape>& copy : static_cast<ArrayShape*>(shape)->TakeGeneratedShapes()) {
            copy->MarkGeometryDirty();
            CollectFramePaths(copy.get());
        }
        return;
    default:
        AppendPolyline(ShapeToPath(shape, kFaTolerance));
    }
}

// Sorts the paths greedily to shorten the travel between them: from the origin it picks the path
// with the nearest start, then goes on from that path's end. Paths are not reversed, so a near end
// does not count. The search compares all remaining paths at each step, so its time grows with the
// square of their number.
void FrameAdvanced::OrderFramePaths()
{
    Point2 current(0.0f, 0.0f);
    const size_t n = framePaths.size();
    for (size_t i = 0; i < n; ++i) {
        float best = 1e26f;
        size_t pick = n;
        for (size_t j = i; j < n; ++j) {
            const PathShape* path = framePaths[j]->GetType() == ShapeType::Path
                                        ? static_cast<const PathShape*>(framePaths[j].get())
                                        : nullptr;
            if (!path || path->prims.Size() < 1 || path->verts.Size() < 1)
                continue;
            const Point2 start = path->verts[path->prims[0].p0].Pos();
            const float dx = start.x - current.x;
            const float dy = start.y - current.y;
            // The squared distance is enough for comparing and saves the root.
            const float d = dx * dx + dy * dy;
            if (d < best) {   // strictly: the earlier path wins a tie
                best = d;
                pick = j;
            }
        }
        // No usable path is left, so those without primitives or vertices stay at the end of the
        // list.
        if (pick == n)
            continue;
        std::swap(framePaths[i], framePaths[pick]);
        // The cast holds because the search above passes over other types.
        const auto* path = static_cast<const PathShape*>(framePaths[i].get());
        current = path->verts[path->prims[path->prims.Size() - 1].p1].Pos();
    }
}

// Markers are stored negated, so their shift is negated too: a delta of (5, 0) takes (10, 20) to
// (15, 20) and its marker (-10, -20) to (-15, -20). The sign of x alone decides.
void FrameAdvanced::OffsetFramePoints(QVector<Point2>& set, const Point2& delta)
{
    for (Point2& p : set) {
        if (p.x < 0.0f) {
            p.x -= delta.x;
            p.y -= delta.y;
        } else {
            p.x += delta.x;
            p.y += delta.y;
        }
    }
}

// Rebuilds the sets from the shapes as they stand now: collect, order, clip and correct, then sort
// into sets. An empty list returns before anything is cleared.
void FrameAdvanced::BuildFrameShapes()
{
    if (shapes.isEmpty())
        return;
    ClearFrameShapes();
    // The sets are refilled in place, so their addresses do not show the change; this reset does.
    lastSentSet = nullptr;
    AppState* app = AppState::Current();
    if (app) {
        // The outline follows the text that will be marked.
        app->jobOutputActive = true;
        if (app->document)
            app->document->RefreshVariableText();
    }
    imageBounds = ui->cbImageBounds->isChecked();

    QSet<Shape*> topLevel;
    for (Shape* shape : std::as_const(shapes)) {
        CollectFramePaths(shape);
        // Shapes made for framing are outlined but kept out of the jogs. For the rest the topmost
        // parent is taken, and the set holds a group once even when several of its children are
        // listed.
        if (excluded.contains(shape))
            continue;
        Shape* top = shape;
        while (top->parent)
            top = top->parent;
        topLevel.insert(top);
    }
    OrderFramePaths();

    const bool wasClipped = clippedToArc;
    clippedToArc = false;
    if (correctionOn && correction) {
        QList<Shape*> paths;
        for (const std::unique_ptr<Shape>& p : framePaths)
            paths.append(p.get());
        float low = 0.0f;
        float high = 0.0f;
        // A false result comes with the band from low to high that can be used. The paths are cut
        // to it before the correction is applied, while they still have their flat coordinates.
        if (!correction->CheckDesign(paths, low, high)) {
            std::vector<std::unique_ptr<Shape>> clipped;
            ClipShapesToBand(paths, low, high, correctionAxis == 0, clipped);
            framePaths = std::move(clipped);
            clippedToArc = true;
            // The old paths were freed by the move above, so the list of plain pointers has to be
            // refilled.
            paths.clear();
            for (const std::unique_ptr<Shape>& p : framePaths)
                paths.append(p.get());
        }
        correction->ApplyToShapes(paths);
    }
    movedShapes = QVector<Shape*>(topLevel.begin(), topLevel.end());
    BuildSets();
    // The status text has a line about clipping, so it is renewed when that state changes.
    if (clippedToArc != wasClipped)
        UpdateModeStatus();
}

// Fills the sets in one pass over the nesting tree, in which a node without a parent is an
// outermost path. Expects empty sets and no bounds, as ClearFrameShapes leaves them, because it
// appends.
void FrameAdvanced::BuildSets()
{
    QVector<Shape*> list;
    list.reserve(int(framePaths.size()));
    for (const std::unique_ptr<Shape>& p : framePaths)
        list.append(p.get());

    QWidget* host = parentWidget() ? parentWidget() : this;
    QProgressDialog progress(QCoreApplication::translate("FrameAdvanced", "Computing Inner/Outer shapes..."),
                             QString(), 0, 1000, host);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(300);
    progress.setMinimumDuration(100);
    // The build cannot be broken off, as the code below needs the finished tree.
    progress.setCancelButton(nullptr);
    PathTree tree;
    tree.logTiming = false;
    tree.markNesting = false;
    tree.Build(list, false, false, true, &progress, 0, 1000);
    progress.reset();

    ConvexHull jobHull;
    for (const std::unique_ptr<PathTreeNode>& node : tree.nodes) {
        PathShape* path = node->path;
        if (!FaHasVertices(path))
            continue;
        const Rect2 b = path->GetBounds();
        // The first path sets the bounds, so that a default rectangle has no say in them.
        if (!haveFrameBounds) {
            frameBounds = b;
            haveFrameBounds = true;
        } else {
            frameBounds.IncludeRect(b);
        }
        const QVector<Point2> v = FaVertices(*path);
        // Nested paths lie inside an outer one and cannot change the bounds or the hull, so these
        // sets need the outermost paths alone.
        if (!node->parent) {
            // Marker, three corners and the start again: a box at (10, 10), 20 by 5, becomes (-10,
            // -10), (30, 10), (30, 15), (10, 15), (10, 10).
            sets[ShapeBounds] << FaMarker(Point2(b.x, b.y)) << Point2(b.x + b.w, b.y) << Point2(b.x + b.w, b.y + b.h)
                              << Point2(b.x, b.y + b.h) << Point2(b.x, b.y);
            jobHull.AddVertices(&path->verts[0], path->verts.Size());
            ConvexHull own;
            own.AddVertices(&path->verts[0], path->verts.Size());
            own.Compute();
            const QVector<Point2> hull = FaOpenHull(own.hull);
            if (!hull.isEmpty()) {
                sets[ShapeHulls] << FaMarker(hull.first()) << hull << hull.first();
            }
            sets[OuterContours] << FaMarker(v.first()) << v.mid(1) << v.first();
        }
        // The marker stands for the first vertex, so the list goes on from the second. The first
        // is added at the end, which closes open paths as well.
        sets[AllContours] << FaMarker(v.first()) << v.mid(1) << v.first();
        if (FaOnToolLayer(path))
            sets[ToolContours] << FaMarker(v.first()) << v << v.first();
    }
    if (haveFrameBounds) {
        const Rect2& r = frameBounds;
        // Job bounds and job hull hold a single outline, with neither a marker nor a closing
        // point.
        sets[JobBounds] << Point2(r.x, r.y) << Point2(r.x + r.w, r.y) << Point2(r.x + r.w, r.y + r.h)
                        << Point2(r.x, r.y + r.h);
    }
    jobHull.Compute();
    sets[JobHull] << FaOpenHull(jobHull.hull);

    // Held net of the jog offset: the timer adds it back.
    const Point2 back(-offset.x, -offset.y);
    for (QVector<Point2>& set : sets)
        OffsetFramePoints(set, back);
    // No marker here, so the offset comes off directly. ApplyJog adds it again for its limit test.
    frameBounds.x -= offset.x;
    frameBounds.y -= offset.y;
    // ApplyJog compares these with the current values to see whether the outlines still fit.
    builtScale = scale;
    builtRotation = rotation;
}

// ---- jogs ------------------------------------------------------------------------------------

int FrameAdvanced::HeldRecordCount() const
{
    return (rotateRecord ? 1 : 0) + (scaleRecord ? 1 : 0) + (moveRecord ? 1 : 0);
}

void FrameAdvanced::FreeCutBuilder() { preparedJob.reset(); }

// delta is added to the offset, while newScale and newRotation are totals that replace the old
// values. A jog that would leave the work area is refused as a whole. Otherwise the held records
// are undone and made anew from the totals, so many jogs add no rounding errors to the shapes and
// still end as one undo step.
void FrameAdvanced::ApplyJog(const Point2& delta, float newScale, float newRotation)
{
    if (!allowMove)
        return;
    const AppState* app = AppState::Current();
    const float width = app ? app->workArea.width : 0.0f;
    const float height = app ? app->workArea.height : 0.0f;
    const Rect2& b = frameBounds;
    // frameBounds is held without the offset, so it is added here. With a width of 300, bounds at
    // x 10 and 100 wide, and an offset of 185, a step of 5 ends at 300 and passes; the next would
    // reach 305 and is refused. The size is that of the last build, before the new scale or
    // rotation.
    const float left = offset.x + delta.x + b.x;
    const float bottom = offset.y + delta.y + b.y;
    if (left < 0.0f || left + b.w > width || bottom < 0.0f || bottom + b.h > height)
        return;

    lastSentSet = nullptr;
    offset.x += delta.x;
    offset.y += delta.y;
    // A scale below 0.1 starts again at 1.0, which also keeps zero and negative values out.
    if (allowScale)
        scale = newScale < 0.1f ? 1.0f : newScale;
    if (allowRotate)
        rotation = newRotation;

    // Undone in the reverse of the order in which they are made below, since each record builds on
    // the state left by the one before.
    if (moveRecord) {
        moveRecord->Undo();
        moveRecord.reset();
    }
    if (scaleRecord) {
        scaleRecord->Undo();
        scaleRecord.reset();
    }
    if (rotateRecord) {
        rotateRecord->Undo();
        rotateRecord.reset();
    }
    if (!applyToShapes)
        return;

    // Measured with all records undone, so the centre comes from the original placement and does
    // not drift from jog to jog.
    Rect2 united;
    bool first = true;
    for (Shape* s : std::as_const(movedShapes)) {
        const Rect2 sb = s->GetBounds();
        if (first)
            united = sb;
        else
            united.IncludeRect(sb);
        first = false;
    }
    const Point2 centre(united.x + united.w * 0.5f, united.y + united.h * 0.5f);
    // A value back at its neutral state makes no record, and so leaves nothing to undo when the
    // dialog closes.
    if (rotation != 0.0f)
        rotateRecord = std::make_unique<UndoRotateShapes>(movedShapes, rotation, centre);
    if (scale != 1.0f)
        scaleRecord = std::make_unique<UndoScaleShapes>(movedShapes, Point2(scale, scale), centre);
    if (offset.x != 0.0f || offset.y != 0.0f)
        moveRecord = std::make_unique<UndoMoveShapes>(movedShapes, offset);
    // The prepared job belongs to the old placement.
    FreeCutBuilder();
    // A plain move needs no rebuild, because the sets are held without the offset. Under cylinder
    // correction it does, as the corrected outline depends on the position.
    if (correctionOn || scale != builtScale || rotation != builtRotation)
        BuildFrameShapes();
}

void FrameAdvanced::keyPressEvent(QKeyEvent* event)
{
    const Preferences* prefs = FaPrefs();
    // Other modifiers, such as the keypad flag that arrow keys can carry, are masked out so that
    // the exact comparisons below still match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const float normal = prefs ? prefs->NormalMoveIncrement : 5.0f;
    const float control = prefs ? prefs->ControlMoveIncrement : 1.0f;
    const float shift = prefs ? prefs->ShiftMoveIncrement : 20.0f;
    float move = normal;
    float scaleStep = 0.05f;
    // Radians: 15 degrees without a modifier, 45 with Shift, 5 with Ctrl and 1 with both.
    float turn = 0.2617994f;
    if (mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
        // A tenth of the Ctrl step, 0.1 with the fallback of 1.
        move = control / 10.0f;
        scaleStep = 0.01f;
        turn = 0.017453292f;
    } else if (mods == Qt::ShiftModifier) {
        move = shift;
        scaleStep = 0.1f;
        turn = 0.7853982f;
    } else if (mods == Qt::ControlModifier) {
        move = control;
        scaleStep = 0.025f;
        turn = 0.08726646f;
    }
    const bool mirrorX = prefs && prefs->MirrorX;
    const bool mirrorY = prefs && prefs->MirrorY;
    switch (event->key()) {
    case Qt::Key_Left:
        // A mirrored axis flips the sign: with a step of 5, Left adds 5 to x instead of taking 5
        // away.
        ApplyJog(Point2(mirrorX ? move : -move, 0.0f), scale, rotation);
        return;
    case Qt::Key_Right:
        ApplyJog(Point2(mirrorX ? -move : move, 0.0f), scale, rotation);
        return;
    case Qt::Key_Up:
        ApplyJog(Point2(0.0f, mirrorY ? -move : move), scale, rotation);
        return;
    case Qt::Key_Down:
        ApplyJog(Point2(0.0f, mirrorY ? move : -move), scale, rotation);
        return;
    // Shift turns a comma into a less-than sign on common keyboard layouts, so both keys are
    // needed for the Shift steps; the same goes for the period. When rotation is not allowed the
    // key is swallowed and not passed on.
    case Qt::Key_Comma:
    case Qt::Key_Less:
        if (allowRotate)
            ApplyJog(Point2(), scale, rotation - turn);
        return;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        if (allowRotate)
            ApplyJog(Point2(), scale, rotation + turn);
        return;
    case Qt::Key_PageUp:
        if (allowScale)
            ApplyJog(Point2(), scale + scaleStep, rotation);
        return;
    case Qt::Key_PageDown:
        if (allowScale)
            ApplyJog(Point2(), scale - scaleStep, rotation);
        return;
    default:
        // Keeps the dialog's own keys working, such as Escape.
        QDialog::keyPressEvent(event);
    }
}

// ---- status -----------------------------------------------------------------------------------

void FrameAdvanced::UpdateModeStatus()
{
    // Cleared first, so that the early returns below leave an empty, transparent line.
    ui->lblModeStatus->clear();
    ui->lblModeStatus->setStyleSheet(QStringLiteral("background-color : rgba(0, 0, 0, 0)"));
    if (!protocol)
        return;
    // Goes back to zero with each update, so an offset from an earlier rotary setting does not
    // outlive it.
    rotaryCentreOffset = Point2(0.0f, 0.0f);
    bool ccOn = false;
    int ccAxis = 0;
    float diameter = 50.0f;
    float mirrorDistance = 100.0f;
    bool convex = true;
    protocol->GetCylinderCorrection(ccOn, ccAxis, diameter, mirrorDistance, convex);
    const QString green = QStringLiteral("background-color : rgba(0, 255, 0, 128)");
    // Cylinder correction takes precedence: with it on, the rotary settings are not even read.
    if (ccOn) {
        QString text = tr("Cylinder Correction Enabled: Ø %1, Mirror Dist: %2, %3, %4",
                          "Mirror Dist is short for Mirror Distance")
                           .arg(FaLength(diameter), FaLength(mirrorDistance),
                                ccAxis == 0 ? tr("X axis") : tr("Y axis"), convex ? tr("Convex") : tr("Concave"));
        if (clippedToArc)
            text += QLatin1Char('\n') + tr("Part of the design lies outside the usable arc");
        ui->lblModeStatus->setText(text);
        ui->lblModeStatus->setStyleSheet(green);
        return;
    }
    bool rotaryOn = false;
    int rotaryAxis = 1;
    float stepsPerRotation = 360.0f;
    float rotaryDiameter = 50.0f;
    protocol->GetRotarySettings(rotaryOn, rotaryAxis, stepsPerRotation, rotaryDiameter);
    if (!rotaryOn)
        return;
    ui->lblModeStatus->setText(tr("Rotary Enabled: Ø %1, %2 steps/rotation")
                                   .arg(FaLength(rotaryDiameter), QString::number(double(stepsPerRotation), 'g', 6)));
    ui->lblModeStatus->setStyleSheet(green);
    GalvoRotarySettings galvo;
    const AppState* app = AppState::Current();
    if (protocol->IsGalvo() && app && app->deviceProfile && protocol->GetGalvoRotarySettings(galvo)) {
        const Point2 centre(app->deviceProfile->Width / 2.0f, app->deviceProfile->Height / 2.0f);
        const int axis = galvo.axis == 0 ? 0 : 1;
        const float centreOnAxis = axis == 0 ? centre.x : centre.y;
        // An outputCenter of -1 stands for the middle of the field and gives no offset. With a
        // width of 110 on axis 0 the middle is 55, so an outputCenter of 60 gives an x offset of
        // 5.
        const float c = galvo.outputCenter == -1.0f ? centreOnAxis : galvo.outputCenter;
        if (axis == 0)
            rotaryCentreOffset.x = c - centreOnAxis;
        else
            rotaryCentreOffset.y = c - centreOnAxis;
    }
}

void FrameAdvanced::UpdateRepeatCountLabel()
{
    ui->lbCounter->setText(tr("Count: %0", "job repeat count").arg(RepeatCounter()));
}

// The count lives in the application state, so it outlasts the dialog. Without that state it reads
// 0.
unsigned FrameAdvanced::RepeatCounter()
{
    const AppState* app = AppState::Current();
    return app ? app->frameRepeatCount : 0;
}

// Does not touch the label; UpdateRepeatCountLabel has to follow for the new count to show.
void FrameAdvanced::SetRepeatCounter(unsigned count)
{
    if (AppState* app = AppState::Current())
        app->frameRepeatCount = count;
}
