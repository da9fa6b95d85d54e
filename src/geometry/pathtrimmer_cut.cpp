// Cutting the prepared piece out of a copy of the path and replacing the
// clicked shape by what remains, in one undo step "Trim Path".
#include "geometry/pathtrimmer.h"

#include "document/document.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "foundation/bezier.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "geometry/joinshapes.h"
#include "undo/undoaddnewshapes.h"
#include "undo/undochangeselection.h"
#include "undo/undodeleteshapes.h"
#include "undo/undolist.h"

#include <QCoreApplication>
#include <QDebug>

#include <optional>

namespace {

// Remains closer than this are welded into one prim chain.
constexpr float PieceGapWeld = 0.0005f;
// The ends of the remains and of the cutting paths that are joined again.
constexpr float RejoinDistance = 0.02f;

}  // namespace

// Works on copies of the vertex and prim lists: marks the prims that vanish, shortens the one or
// two prims that hold the cuts, then rebuilds the path and replaces the target through the undo
// list. Prims are only marked until the rebuild, so the indices in `chain` stay good throughout.
bool PathTrimmer::TrimPath(bool join)
{
    // A position is -1 after Reset, or when a stored offset fell on a prim outside the chain.
    if (startPos < 0 || endPos < 0 || startPos >= chain.size() || endPos >= chain.size()) {
        qDebug().noquote() << "Invalid prim index: " << startPos << " | " << endPos;
        return false;
    }
    AppState* app = AppState::Current();
    Document* doc = app ? app->document.get() : nullptr;
    UndoList* undo = app ? app->undoList.get() : nullptr;
    if (!doc || !undo || !doc->ContainsShape(target))
        return false;

    std::unique_ptr<PathShape> piece = targetPath->ClonePath();
    // The outline can be an object separate from the clicked shape; the clone then takes its base
    // from that shape.
    if (target != targetPath)
        piece->CopyBaseFrom(*target);
    // The vertices stay in local coordinates under the target's full world matrix, so the stored
    // document points have to be mapped back before they can be compared or written.
    piece->transform = target->GetWorldMatrix();
    piece->MarkGeometryDirty();
    const Matrix2x3 back = piece->transform.Inverted();
    const Point2 sp = back.Map(startPoint);
    const Point2 ep = back.Map(endPoint);

    QVector<PathVertex> v = piece->verts.Items();
    QVector<PathPrim> r = piece->prims.Items();
    const int n = chain.size();
    const int l = chain[startPos];
    const int m = chain[endPos];
    // A cut on the outer vertex of its prim leaves nothing of that prim on that side, so the whole
    // prim goes instead of shrinking to zero length.
    const bool atStart = sp.IsNear(v[r[l].p0].Pos());
    const bool atEnd = ep.IsNear(v[r[m].p1].Pos());

    QSet<int> doomed;
    // Both cuts lie on one prim of a loop and the piece runs the long way round. With startT 0.7
    // and endT 0.3, only the stretch from 0.3 to 0.7 of this prim remains.
    if (l == m && endT < startT) {
        for (int c : chain)
            if (c != l)
                doomed.insert(c);
    } else {
        // Unrolls a piece that passes the end of the chain. With five prims, startPos 3 and endPos
        // 1, `last` is 6; with both cuts inside their prims q runs from 4 to 5, which dooms chain
        // positions 4 and 0.
        int last = endPos;
        if (closed && endPos < startPos)
            last += n;
        const int from = atStart ? startPos : startPos + 1;
        const int to = atEnd ? last : last - 1;
        for (int q = from; q <= to; ++q)
            doomed.insert(chain[((q % n) + n) % n]);
    }
    for (int k = 0; k < r.size(); ++k)
        if (k != l && k != m && v[r[k].p0].Pos().IsNear(v[r[k].p1].Pos()))
            doomed.insert(k);

    // Vertices are only appended, so the indices held by the prims stay valid.
    auto newVertex = [&v](const Point2& p) {
        v.append(PathVertex::Line(p));
        return v.size() - 1;
    };
    // A vertex another remaining prim uses gets a copy instead of moving.
    auto usedElsewhere = [&](int vertex, int except1, int except2) {
        for (int k = 0; k < r.size(); ++k)
            if (k != except1 && k != except2 && !doomed.contains(k) && (r[k].p0 == vertex || r[k].p1 == vertex))
                return true;
        return false;
    };
    // Reads the vertices as they are now, so it has to be called before any of them is moved.
    auto bezierOf = [&v, &r](int k) {
        const PathPrim& p = r[k];
        return Bezier(v[p.p0].Pos(), v[p.p0].C0(), v[p.p1].C1(), v[p.p1].Pos());
    };
    auto plain = [&v](int vertex) {
        v[vertex].c0x = v[vertex].c1x = 1.0f;
        v[vertex].c0y = v[vertex].c1y = 0.0f;
        v[vertex].sm = 0;
    };
    // Moves the vertex of prim k at one end, or gives the prim a new one.
    auto moveEnd = [&](int k, bool startEnd, const Point2& to) {
        // The reference stays valid because newVertex grows the vertex list, not the prim list.
        int& slot = startEnd ? r[k].p0 : r[k].p1;
        if (usedElsewhere(slot, k, -1))
            slot = newVertex(to);
        else
            v[slot].SetPos(to);
        return slot;
    };

    std::optional<PathPrim> extra;  // a prim inserted after l
    if (l == m) {
        if (!doomed.contains(l)) {
            const Bezier bz = bezierOf(l);
            const bool curve = r[l].IsBezier();
            if (endT < startT) {
                // A loop of one prim may use the same vertex for both ends, which are about to
                // move to different places.
                if (r[l].p0 == r[l].p1)
                    r[l].p1 = newVertex(v[r[l].p0].Pos());
                if (curve) {
                    const Bezier first = bz.Split(startT).First();
                    // The second split works on the shortened curve, so its parameter is rescaled.
                    // With startT 0.8 and endT 0.2, the split at 0.25 of the first part leaves 0.2
                    // to 0.8 of the original.
                    const Bezier mid = first.Split(startT > 0.0f ? endT / startT : 0.0f).Second();
                    v[r[l].p0].SetPos(mid.p0);
                    v[r[l].p0].SetC0(mid.c1);
                    v[r[l].p0].sm = 0;
                    v[r[l].p1].SetPos(mid.p3);
                    v[r[l].p1].SetC1(mid.c2);
                    v[r[l].p1].sm = 0;
                } else {
                    // The remainder runs from the end cut to the start cut, so the line starts at
                    // `ep` and ends at `sp`.
                    moveEnd(l, true, ep);
                    moveEnd(l, false, sp);
                }
            } else if (!atStart && !atEnd) {
                const int oldEnd = r[l].p1;
                if (curve) {
                    // Both splits are made on the whole curve, so neither parameter needs
                    // rescaling: the part before startT comes from `s1`, the part after endT from
                    // `s2`. Point 3 of a split is the cut itself, with the controls of the two
                    // halves on either side.
                    const BezierSplit s1 = bz.Split(startT);
                    const BezierSplit s2 = bz.Split(endT);
                    v[r[l].p0].SetC0(s1.p[1]);
                    const int x = newVertex(s1.p[3]);
                    v[x].SetC1(s1.p[2]);
                    const int y = s1.p[3].IsNear(s2.p[3]) ? x : newVertex(s2.p[3]);
                    v[y].SetC0(s2.p[4]);
                    v[oldEnd].SetC1(s2.p[5]);
                    r[l].p1 = x;
                    extra = PathPrim{PathPrim::BezierType, y, oldEnd};
                } else {
                    const int x = newVertex(sp);
                    const int y = newVertex(ep);
                    r[l].p1 = x;
                    // Prim l now ends at the first cut, and this second prim carries on from the
                    // other cut to the old end vertex.
                    extra = PathPrim{PathPrim::LineType, y, oldEnd};
                }
            } else if (!atStart) {  // the end cut at the prim's end: the first part stays
                if (curve) {
                    const BezierSplit s1 = bz.Split(startT);
                    v[r[l].p0].SetC0(s1.p[1]);
                    const int e = moveEnd(l, false, s1.p[3]);
                    v[e].SetC1(s1.p[2]);
                    v[e].sm = 0;
                } else {
                    plain(moveEnd(l, false, sp));
                }
            } else {  // the start cut at the prim's start: the second part stays
                if (curve) {
                    const BezierSplit s2 = bz.Split(endT);
                    const int a = moveEnd(l, true, s2.p[3]);
                    v[a].SetC0(s2.p[4]);
                    v[a].sm = 0;
                    v[r[l].p1].SetC1(s2.p[5]);
                } else {
                    plain(moveEnd(l, true, ep));
                }
            }
        }
    } else {
        // Both curves are read before either prim is changed, because they may share a vertex that
        // trimming l moves.
        const Bezier bl = bezierOf(l);
        const Bezier bm = bezierOf(m);
        const int lEnd = r[l].p1;
        if (!doomed.contains(l)) {
            if (r[l].IsBezier()) {
                const BezierSplit s1 = bl.Split(startT);
                v[r[l].p0].SetC0(s1.p[1]);
                int e = r[l].p1;
                // Prim m is exempt here: if it starts at this vertex, l keeps the vertex and m
                // receives a new one below.
                if (usedElsewhere(e, l, m))
                    e = r[l].p1 = newVertex(sp);
                v[e].SetPos(sp);
                v[e].SetC1(s1.p[2]);
                v[e].sm = 0;
            } else {
                int e = r[l].p1;
                if (usedElsewhere(e, l, m))
                    e = r[l].p1 = newVertex(sp);
                v[e].SetPos(sp);
            }
        }
        if (!doomed.contains(m)) {
            int a = r[m].p0;
            // Compared with the old end of l, since that vertex may by now have moved to the start
            // cut.
            if (a == lEnd || usedElsewhere(a, m, l))
                a = r[m].p0 = newVertex(ep);
            v[a].SetPos(ep);
            if (r[m].IsBezier()) {
                const BezierSplit s2 = bm.Split(endT);
                v[a].SetC0(s2.p[4]);
                v[a].sm = 0;
                v[r[m].p1].SetC1(s2.p[5]);
            }
        }
    }

    QVector<PathPrim> kept;
    for (int k = 0; k < r.size(); ++k) {
        if (doomed.contains(k))
            continue;
        kept.append(r[k]);
        // The extra prim goes straight after l, so that it is followed by the prims that continue
        // from l's old end.
        if (k == l && extra)
            kept.append(*extra);
    }
    piece->verts.Edit() = v;
    piece->prims.Edit() = kept;
    piece->Compact();
    piece->MarkGeometryDirty();

    std::vector<std::unique_ptr<Shape>> pieces;
    // If nothing remains, `pieces` stays empty and the target is simply deleted.
    if (!piece->prims.IsEmpty()) {
        // A loop cut inside prim 1 of four leaves 0, 1a, 1b, 2, 3: broken in list order, yet one
        // run from 1b through 3 and 0 to 1a. Chaining is therefore tried before splitting into
        // separate shapes.
        if (piece->HasMultipleSubpaths() && !piece->ChainPrims()) {
            std::vector<std::unique_ptr<PathShape>> parts;
            piece->SplitSubpaths(parts);
            for (auto& part : parts)
                if (part && !part->prims.IsEmpty())
                    pieces.push_back(std::move(part));
        } else {
            piece->Compact();
            piece->JoinSegmentGaps(PieceGapWeld, true);
            piece->MarkGeometryDirty();
            pieces.push_back(std::move(piece));
        }
    }

    // Taken now because the first undo entry takes ownership of `pieces`, while the selection and
    // the join still need the pointers.
    QVector<Shape*> pieceList;
    for (const auto& p : pieces)
        pieceList.append(p.get());
    QVector<Shape*> selection;
    // The remains are selected only if the target was. Other selected shapes stay selected, except
    // those inside a parent.
    const bool targetSelected = target->selected;
    if (app->selection)
        for (Shape* s : app->selection->GetSelectionList().Shapes())
            if (s && s != target && !s->parent)
                selection.append(s);
    if (targetSelected)
        selection += pieceList;

    // From here on only locals are read, so the undo steps do not depend on the trimmer's members.
    // The target can be among its own cutters when the path crosses itself.
    Shape* const cutShape = target;
    QSet<Shape*> cutters = touching;
    cutters.remove(cutShape);

    undo->BeginGroup();
    undo->SetGroupName(QCoreApplication::translate("PathTrimmer", "Trim Path"));
    if (!pieces.empty())
        undo->Push(std::make_unique<UndoAddNewShapes>(std::move(pieces), nullptr));
    undo->Push(std::make_unique<UndoDeleteShapes>(cutShape));
    // Comes after the pieces are added, since the new selection may name them.
    undo->Push(std::make_unique<UndoChangeSelection>(selection));
    if (join) {
        QVector<Shape*> list;
        // In document order, so that the joins come out the same every time.
        for (Shape* s = doc->GetFirstShape(); s; s = s->Next())
            if (cutters.contains(s) && s->GetType() == ShapeType::Path)
                list.append(s);
        for (Shape* p : pieceList)
            if (!cutters.contains(p))
                list.append(p);
        // A join needs at least two shapes. It records its undo inside the open group, so that one
        // undo takes back both the cut and the join.
        if (list.size() > 1) {
            JoinShapesParams params;
            params.tolerance = RejoinDistance;
            params.showProgress = true;
            params.recordUndo = true;
            params.SetShapes(list);
            JoinShapes(params);
        }
    }
    undo->EndGroup();
    return true;
}
