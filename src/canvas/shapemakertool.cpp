/*
 * Swaps the selected outlines for faces in the document, lets the mouse pick and merge them, and
 * swaps back at the end. The constructor moves the sources into the tool's ownership and hands the
 * faces to the document, so the face list holds plain pointers to shapes the document owns. Mouse
 * moves fill the picked set, which Paint highlights and a release consumes. EndTool relies on a
 * strict order: faces out, sources back, then the exchange for the kept faces. Live() guards the
 * steps that touch the document, since it may have been replaced meanwhile.
 */
#include "canvas/shapemakertool.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "canvas/canvasstate.h"
#include "canvas/editwindow.h"
#include "canvas/selectiontoolshared.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/rect2.h"
#include "foundation/selectionservice.h"
#include "services/preferences.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

namespace {

// A shape of a type refused here stays in the document and takes no part, although the selection
// is still cleared.
bool SmtUsableSource(Shape* s)
{
    const int type = s->GetType();
    return type != ShapeType::Bitmap && type != ShapeType::Model && type != ShapeType::Group
        && type != ShapeType::Array;
}

}  // namespace

ShapeMakerTool::ShapeMakerTool(EditWindow* canvasWindow) : UITool(canvasWindow)
{
    AppState* app = AppState::Current();
    document = app ? app->document.get() : nullptr;
    if (document) {
        QVector<Shape*> usable;
        // Locked shapes are protected from edits; shapes inside groups are
        // not the document's to take out.
        for (Shape* s : SelectionToolShared::SelectedShapes())
            if (s && !s->locked && document->ContainsShape(s) && SmtUsableSource(s) && !usable.contains(s))
                usable << s;
        // The geometry is worked out while the sources still stand in the document, and the faces
        // gain their shapes before ShowFaces hands them over.
        CollectPieces(usable);
        FindCrossings();
        BuildFaces();
        // The selection never lists a shape that is out of the document.
        if (app->selection && !app->selection->GetSelectionList().Shapes().isEmpty())
            app->selection->SetSelection({});
        for (Shape* s : usable) {
            Source source;
            // Read before the removal, so it names the neighbour at that moment. With X, A, B in
            // the document and A leaving first, both A and B record X.
            source.previous = s->Prev();
            source.shape = document->RemoveShape(s, false);
            if (source.shape)
                sources.push_back(std::move(source));
        }
        ShowFaces();
    }
    if (Preferences* prefs = CanvasPreferences()) {
        // Marks that a value was saved, so EndTool does not write back a setting it never read.
        hadPreferences = true;
        savedFilledView = prefs->FilledView;
        prefs->FilledView = false;
    }
    if (canvas)
        canvas->update();
}

ShapeMakerTool::~ShapeMakerTool()
{
    EndTool();
}

void ShapeMakerTool::ShowFaces()
{
    // Ownership passes to the document here while face.shape stays as a plain pointer, so this may
    // run just once for a given face.
    for (ShapeMakerFace& face : faces)
        document->AddShape(std::unique_ptr<Shape>(face.shape), false);
}

bool ShapeMakerTool::InDocument(const Shape* s) const { return s && document && document->ContainsShape(s); }

bool ShapeMakerTool::Live() const
{
    AppState* app = AppState::Current();
    return document && app && app->document.get() == document;
}

// If A and then B left from behind X, both recorded X: inserting B first and A second gives X, A,
// B again. A predecessor that was itself a source and left later is already back when it is
// needed. One that is no longer in the document is replaced by the last shape.
void ShapeMakerTool::PutSourcesBack()
{
    // Back in the reverse order of leaving, each after the shape it followed.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
        Shape* after = it->previous;
        if (after && !InDocument(after))
            after = document->GetLastShape();
        document->InsertShapeAfter(std::move(it->shape), false, after);
    }
}

void ShapeMakerTool::EndTool()
{
    AppState* app = AppState::Current();
    // A document replaced while the tool ran took the faces with it; the
    // sources belonged to it and go as well.
    if (Live()) {
        // Faces without the kept mark are destroyed as owned goes out of scope; the kept ones wait
        // here until the sources are back.
        std::vector<std::unique_ptr<Shape>> kept;
        for (ShapeMakerFace& face : faces) {
            if (!InDocument(face.shape))
                continue;
            std::unique_ptr<Shape> owned = document->RemoveShape(face.shape, false);
            if (face.kept)
                kept.push_back(std::move(owned));
        }
        // Collected before PutSourcesBack, which moves the shapes out and leaves the pointers in
        // sources empty.
        QVector<Shape*> sourceList;
        for (const Source& s : sources)
            sourceList << s.shape.get();
        PutSourcesBack();
        // The document is as it was before the tool; the kept faces now
        // replace the sources as one step that undo takes back whole.
        if (!kept.empty()) {
            // Plain pointers for the final selection, taken before kept is moved away.
            QVector<Shape*> made;
            for (const auto& k : kept)
                made << k.get();
            // app cannot be null here, because Live() has checked it. Without an undo list the
            // same exchange is made directly, and the removed sources are destroyed.
            if (UndoList* undo = app->undoList.get()) {
                undo->BeginGroup();
                undo->SetGroupName(QCoreApplication::translate("MainWindow", "Shape Maker"));
                if (!sourceList.isEmpty())
                    undo->Push(std::make_unique<UndoDeleteShapes>(sourceList, false));
                undo->Push(std::make_unique<UndoAddNewShapes>(std::move(kept), nullptr));
                undo->EndGroup();
            } else {
                for (Shape* s : sourceList) {
                    std::unique_ptr<Shape> gone = document->RemoveShape(s, true);
                }
                for (auto& k : kept)
                    document->AddShape(std::move(k), true);
            }
            if (app->selection)
                app->selection->SetSelection(made);
        }
    }
    // If the document was replaced, sources still owns its shapes and clearing it destroys them;
    // otherwise they have already moved back.
    faces.clear();
    picked.clear();
    sources.clear();
    pieces.clear();
    crossings.clear();
    walkedSteps.clear();
    if (hadPreferences)
        if (Preferences* prefs = CanvasPreferences())
            prefs->FilledView = savedFilledView;
    hadPreferences = false;
    // Makes Live() false from here on, so later mouse and paint calls leave the document alone.
    document = nullptr;
}

void ShapeMakerTool::MousePress(const Point2&) { buttonDown = true; }

// With the button up, picked follows the pointer and is rebuilt on each move. With it down, faces
// are added and none dropped, so a sweep gathers whatever it crossed. MousePress does not clear
// the set, so a click without movement acts on the faces last hovered.
void ShapeMakerTool::MouseMove(const Point2& p)
{
    if (!Live())
        return;
    if (buttonDown) {
        for (const ShapeMakerFace& face : faces)
            if (!picked.contains(face.shape) && face.shape->ContainsPoint(p, &Matrix2x3::Identity))
                picked.insert(face.shape);
        return;
    }
    picked.clear();
    for (const ShapeMakerFace& face : faces)
        if (face.shape->ContainsPoint(p, &Matrix2x3::Identity))
            picked.insert(face.shape);
    repaintRequest = 1;
    PostLaserEvent(LaserEventId::Redraw);
}

void ShapeMakerTool::MouseRelease(const Point2&)
{
    buttonDown = false;
    if (!picked.isEmpty() && Live()) {
        QVector<ShapeMakerFace> chosen;
        QVector<int> chosenIndex;
        for (int i = 0; i < faces.size(); ++i)
            if (picked.contains(faces[i].shape)) {
                chosen << faces[i];
                chosenIndex << i;
            }
        QVector<ShapeMakerFace> merged = MergeFaces(chosen);
        for (ShapeMakerFace& m : merged) {
            std::unique_ptr<PathShape> path = BuildFacePath(m.walk);
            // Kept before the move below, which empties path.
            m.shape = path.get();
            document->AddShape(std::move(path), false);
        }
        // From the back, so the indexes still to come stay valid: with 1 and 3 chosen, removing 1
        // first would shift 3 to 2. The merged faces are appended afterwards for the same reason.
        for (int i = chosenIndex.size() - 1; i >= 0; --i) {
            ShapeMakerFace& face = faces[chosenIndex[i]];
            if (InDocument(face.shape)) {
                std::unique_ptr<Shape> gone = document->RemoveShape(face.shape, false);
            }
            faces.remove(chosenIndex[i]);
        }
        faces << merged;
    }
    // The set still points at shapes that were just destroyed.
    picked.clear();
    if (canvas)
        canvas->update();
}

// Halves the curve at its middle point m until m lies within half a pixel of the chord's middle;
// dev is squared, hence 0.25. Adding the left half, m, then the right half keeps the points in
// drawing order.
void ShapeMakerTool::FlattenForPaint(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3,
                                     int depth, QVector<QPointF>& out)
{
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2;
    const QPointF m = (ab + bc) / 2;
    const QPointF chordMid = (p0 + p3) / 2;
    const QPointF off = m - chordMid;
    const double dev = off.x() * off.x() + off.y() * off.y();
    const QPointF chord = p3 - p0;
    const double chordSq = chord.x() * chord.x() + chord.y() * chord.y();
    // Non-finite coordinates add no point, so the caller's line simply runs on to the end.
    if (!std::isfinite(dev))
        return;
    // The first level splits even when dev is zero, unless the chord is very short, because an
    // S-curve can cross its chord's middle. With (0,0), (10,30), (20,-30), (30,0) both middles are
    // (15,0), yet the left half deviates by about 8 pixels.
    if (dev > 0.25 || (depth == 0 && chordSq > 0.5)) {
        // Stops at depth 6, so a curve that never gets flat enough cannot recurse without end.
        if (depth > 5)
            return;
        FlattenForPaint(p0, a, ab, m, depth + 1, out);
        out << m;
        FlattenForPaint(m, bc, c, p3, depth + 1, out);
        return;
    }
    out << m;
}

void ShapeMakerTool::Paint(QPainter& painter)
{
    if (!canvas || faces.isEmpty() || !Live())
        return;
    const QPointF c0 = canvas->WidgetToWorld(0, 0);
    const QPointF c1 = canvas->WidgetToWorld(canvas->width(), canvas->height());
    const Rect2 visible = Rect2::FromPoints(Point2(float(c0.x()), float(c0.y())), Point2(float(c1.x()), float(c1.y())));
    const auto screen = [this](const Point2& p) { return canvas->WorldToWidget(QPointF(p.x, p.y)); };
    for (const ShapeMakerFace& face : faces) {
        PathShape* shape = face.shape;
        if (!shape || !shape->GetBounds().Intersects(visible))
            continue;
        // Picked wins over kept, so a kept face under the pointer shows red. Faces that are
        // neither get no fill here.
        if (picked.contains(shape))
            painter.setBrush(QColor(255, 0, 0, 96));
        else if (face.kept)
            painter.setBrush(QColor(128, 128, 255, 48));
        else
            continue;
        const Matrix2x3 m = shape->GetWorldMatrix();
        QPainterPath outline;
        // Matches no vertex index, so the first prim starts a subpath. Prims 0-1, 1-2, 3-4 give
        // two: one from 0 and one from 3. Sharing one path lets the default odd-even fill leave
        // inner outlines open as holes.
        int lastEnd = -1;
        for (const PathPrim& pr : shape->prims) {
            const PathVertex& a = shape->verts[pr.p0];
            const PathVertex& b = shape->verts[pr.p1];
            const QPointF start = screen(m.Map(a.Pos()));
            const QPointF end = screen(m.Map(b.Pos()));
            if (pr.p0 != lastEnd)
                outline.moveTo(start);
            if (pr.IsBezier()) {
                QVector<QPointF> points;
                // The control points are mapped to the screen first, so the flattening tolerance
                // is in pixels at any zoom.
                FlattenForPaint(start, screen(m.Map(a.C0())), screen(m.Map(b.C1())), end, 0, points);
                for (const QPointF& q : points)
                    outline.lineTo(q);
            }
            outline.lineTo(end);
            lastEnd = pr.p1;
        }
        painter.drawPath(outline);
    }
    // Leaves no fill behind for whatever is drawn next with this painter.
    painter.setBrush(Qt::NoBrush);
}
