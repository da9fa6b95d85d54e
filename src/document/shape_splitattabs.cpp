/*
 * Cuts an outline into separate paths at its tabs. TabPieceSequence supplies the lengths and
 * kinds, and the prims are then walked in order while each length is used up. The pieces are built
 * in world coordinates.
 */
#include "document/pathshape.h"
#include "document/tabpoints.h"

namespace {

// Extends a piece by a straight stretch, reusing its last vertex when the
// stretch starts there.
void Extend(PathShape& piece, const Point2& from, const Point2& to)
{
    int a;
    if (!piece.verts.IsEmpty() && piece.verts.Last().Pos() == from)
        a = piece.verts.Size() - 1;
    else
        a = piece.AddVertex(PathVertex::Line(from));
    // An empty stretch leaves at most a lone vertex and adds no prim of zero length.
    if (to == from)
        return;
    const int b = piece.AddVertex(PathVertex::Line(to));
    piece.AddPrim(PathPrim::LineType, a, b);
}

} // namespace

std::vector<std::unique_ptr<PathShape>> Shape::SplitAtTabs(float w, float p, float c)
{
    std::vector<std::unique_ptr<PathShape>> pieces;
    // Values above 1 are taken as percentages: 50 becomes 0.5, while 1 stays 1.
    if (p > 1.0f)
        p /= 100.0f;
    if (!(w > c))
        c *= 0.5f;
    PathShape* outline = GetPath();
    if (!outline || GetTabs(false, false).isEmpty())
        return pieces;
    const QVector<float> lengths = TabGapLengths(this, w);
    if (lengths.size() < 2)
        return pieces;
    const QVector<TabPiece> sequence =
        TabPieceSequence(lengths, w, outline->IsSingleClosedLoop(), p, c);
    if (sequence.isEmpty())
        return pieces;

    const Matrix2x3 world = GetWorldMatrix();
    int index = 0;
    double left = sequence[0].length;
    // Reads `index` to flag the piece, so `index` must be advanced before this is called.
    auto fresh = [&]() {
        auto piece = std::make_unique<PathShape>();
        if (sequence[index].kind != TabPiece::Cut)
            piece->planFlags |= PathShape::TabPieceFlag;
        return piece;
    };
    std::unique_ptr<PathShape> piece = fresh();
    for (const PathPrim& prim : outline->prims) {
        if (index >= sequence.size())
            break;
        const Point2 a = world.Map(outline->verts[prim.p0].Pos());
        const Point2 b = world.Map(outline->verts[prim.p1].Pos());
        const double e = (b - a).Length();
        double pos = 0.0;
        Point2 current = a;
        while (index < sequence.size()) {
            const bool drawn = sequence[index].kind != TabPiece::Skipped;
            if (left <= e - pos) {
                // The piece ends inside this prim (or exactly at its end).
                pos += left;
                // On a prim 10 long with 4 left, `f` is 0.4. A prim of zero length uses 1 to avoid
                // dividing by zero.
                const double f = e > 0.0 ? pos / e : 1.0;
                const Point2 q(float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f));
                if (drawn)
                    Extend(*piece, current, q);
                current = q;
                // Skipped pieces are stored too, though empty, so positions match those in
                // `sequence`.
                pieces.push_back(std::move(piece));
                if (++index >= sequence.size())
                    break;
                left = sequence[index].length;
                piece = fresh();
                continue;
            }
            if (drawn)
                Extend(*piece, current, b);
            // The piece continues on the next prim with what remains of its length.
            left -= e - pos;
            break;
        }
    }
    // A piece the prims ran out on belongs to no piece.
    return pieces;
}
