// One join pass over many open paths against a plain join written here that
// compares every end with every other end: the same partners, the same
// joined paths in the same places of the result, whatever the ends' spread.
// The pass finds its partners through an index of the ends; a partner it
// misses or takes wrongly shows here as a different path.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include "geometry/joinshapes.h"

#include <cmath>
#include <random>

namespace joinpassref {

constexpr float CloseDistance = 0.0025f;

struct End {
    Point2 point;
    Point2 neighbour;
};

// The free ends of a path: [0] where it ends, [1] where it starts.
bool Ends(Shape* shape, End ends[2])
{
    PathShape* path = shape ? shape->GetPath() : nullptr;
    int first = 0, previous = 0;
    if (!path || path->prims.IsEmpty() || !path->FindSubpathStart(first, previous))
        return false;
    const Matrix2x3 w = shape->GetWorldMatrix();
    const PathPrim& last = path->prims[previous];
    const PathPrim& head = path->prims[first];
    ends[0] = {w.Map(path->verts[last.p1].Pos()),
               w.Map(last.IsBezier() ? path->verts[last.p1].C1() : path->verts[last.p0].Pos())};
    ends[1] = {w.Map(path->verts[head.p0].Pos()),
               w.Map(head.IsBezier() ? path->verts[head.p1].C1() : path->verts[head.p1].Pos())};
    return true;
}

Point2 Unit(const Point2& v)
{
    const float l = v.Length();
    return l > 0.0f ? v * (1.0f / l) : Point2();
}

// The pass as plainly as it can be said: each open path in turn takes the
// nearest end within the tolerance on its layer (then the straighter
// continuation, then the first met: its own end before its start, the
// earlier path, the partner's end before its start), the joined path takes
// its place, and it goes on growing until nothing more meets it.
QVector<Shape*> ReferencePass(const QVector<Shape*>& list, float tolerance,
                              std::vector<std::unique_ptr<PathShape>>& made)
{
    QVector<Shape*> out = list;
    QVector<bool> closed(list.size());
    for (int i = 0; i < list.size(); ++i)
        closed[i] = list[i] && list[i]->IsClosed();
    for (int k = 0; k < out.size(); ++k) {
        Shape* current = out[k];
        End ends[2];
        if (!current || closed[k] || !Ends(current, ends))
            continue;
        float bestDistance = tolerance, bestScore = 1e23f;
        int best = -1;
        for (const End& end : ends) {
            const Point2 u = Unit(end.point - end.neighbour);
            for (int j = 0; j < out.size(); ++j) {
                End other[2];
                if (j == k || !out[j] || out[j]->GetLayerEntry() != current->GetLayerEntry() || !Ends(out[j], other))
                    continue;
                for (const End& o : other) {
                    const float d = (o.point - end.point).Length();
                    if (d > bestDistance)
                        continue;
                    const Point2 v = Unit(o.neighbour - o.point);
                    const float score = 1.0f - (u.x * v.x + u.y * v.y);
                    if (d < bestDistance || score < bestScore) {
                        best = j;
                        bestDistance = d;
                        bestScore = score;
                    }
                }
            }
        }
        if (best < 0)
            continue;
        std::unique_ptr<PathShape> joined =
            JoinPathsAtNearestEnds(current->GetPath(), out[best]->GetPath(), bestDistance, CloseDistance);
        if (!joined)
            continue;
        out[k] = joined.get();
        out[best] = nullptr;
        closed[k] = joined->IsClosed();
        made.push_back(std::move(joined));
        --k;
    }
    return out;
}

// The path as drawn: each prim's type, end points and handles in order.
std::string Drawn(Shape* shape)
{
    if (!shape)
        return "none";
    PathShape* path = shape->GetPath();
    const Matrix2x3 w = shape->GetWorldMatrix();
    std::string text = shape->IsClosed() ? "closed" : "open";
    auto point = [&](const Point2& p) {
        const Point2 q = w.Map(p);
        return " " + std::to_string(q.x) + "," + std::to_string(q.y);
    };
    for (const PathPrim& p : path->prims) {
        const PathVertex& a = path->verts[p.p0];
        const PathVertex& b = path->verts[p.p1];
        text += p.IsBezier() ? " |C" + point(a.Pos()) + point(a.C0()) + point(b.C1()) + point(b.Pos())
                             : " |L" + point(a.Pos()) + point(b.Pos());
    }
    return text;
}

struct Piece {
    QVector<Point2> points;
    bool curve = false;  // a single cubic from the first point to the last
    bool closed = false;
    int layer = 0;
};

class JoinPassReference : public ::testing::Test
{
protected:
    // Runs the pass and the reference on the same pieces (in that order)
    // and holds every place of the two results to each other.
    void Compare(const QVector<Piece>& pieces, float tolerance, const std::string& what)
    {
        std::vector<std::unique_ptr<PathShape>> owned;
        QVector<Shape*> input;
        for (const Piece& piece : pieces) {
            std::unique_ptr<PathShape> path;
            if (piece.curve) {
                path = std::make_unique<PathShape>();
                path->layer = layers[piece.layer];
                const Point2 a = piece.points.first(), b = piece.points.last();
                const Point2 c0 = piece.points.value(1, a), c1 = piece.points.value(2, b);
                path->AddVertex(PathVertex{a.x, a.y, c0.x, c0.y, a.x, a.y, 0});
                path->AddVertex(PathVertex{b.x, b.y, b.x, b.y, c1.x, c1.y, 0});
                path->AddPrim(PathPrim::BezierType, 0, 1);
            } else {
                path = PolylinePath(piece.points, piece.closed, layers[piece.layer]);
            }
            input.append(path.get());
            owned.push_back(std::move(path));
        }
        std::vector<std::unique_ptr<PathShape>> referenceMade;
        const QVector<Shape*> expected = ReferencePass(input, tolerance, referenceMade);

        JoinShapesParams params;
        params.showProgress = false;
        params.recordUndo = false;
        params.tolerance = tolerance;
        QVector<Shape*> out;
        ASSERT_TRUE(params.JoinPass(input, 0, out)) << what;
        ASSERT_EQ(out.size(), expected.size()) << what;
        int joins = 0;
        for (int i = 0; i < out.size(); ++i) {
            const bool input_ = input.contains(out[i]);
            EXPECT_EQ(input_, input.contains(expected[i])) << what << ": place " << i;
            if (input_) {
                EXPECT_EQ(out[i], expected[i]) << what << ": place " << i;
            }
            EXPECT_EQ(Drawn(out[i]), Drawn(expected[i])) << what << ": place " << i;
            joins += out[i] == nullptr;
        }
        // A random case that joins nothing proves nothing.
        lastJoins = joins;
    }

    TestLayers layers{2};
    int lastJoins = 0;
};

TEST_F(JoinPassReference, TableOfCases)
{
    const float t = 0.25f;
    const float beyond = std::nextafter(10.25f, 100.0f);  // 10.25 is exactly 10 + t
    struct Case {
        const char* what;
        QVector<Piece> pieces;
    };
    const Case cases[] = {
        {"ends within", {{{{0, 0}, {10, 0}}}, {{{10.1f, 0}, {20, 5}}}}},
        {"ends at the tolerance", {{{{0, 0}, {10, 0}}}, {{{10.25f, 0}, {20, 5}}}}},
        {"ends just beyond", {{{{0, 0}, {10, 0}}}, {{{beyond, 0}, {20, 5}}}}},
        {"reversed paths", {{{{10, 0}, {0, 0}}}, {{{20, 5}, {10, 0}}}, {{{20, 5}, {30, 0}}}}},
        {"a chain given backwards",
         {{{{40, 0}, {50, 0}}}, {{{30, 0}, {40, 0}}}, {{{20, 0}, {30, 0}}}, {{{10, 0}, {20, 0}}}, {{{0, 0}, {10, 0}}}}},
        {"a square of four sides closes", {{{{0, 0}, {10, 0}}}, {{{10, 10}, {10, 0}}}, {{{10, 10}, {0, 10}}}, {{{0, 0}, {0, 10}}}}},
        {"a closed loop stays as it is", {{{{0, 0}, {10, 0}, {10, 10}}, false, true}, {{{10, 10}, {20, 10}}}}},
        {"other layers do not meet", {{{{0, 0}, {10, 0}}, false, false, 0}, {{{10, 0}, {20, 0}}, false, false, 1},
                                       {{{10, 0}, {10, 10}}, false, false, 0}}},
        {"at equal distance the straighter one", {{{{0, 0}, {10, 0}}}, {{{10, 0}, {10, 10}}}, {{{10, 0}, {20, 0}}}}},
        {"a tie in all but order: the earlier path",
         {{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 10}}}, {{{10, 0}, {20, -10}}}}},
        {"a tie across both own ends",
         {{{{0, 0}, {10, 0}}}, {{{10, 0}, {10, 10}}}, {{{0, 0}, {0, -10}}}, {{{0, 0}, {0, 10}}}}},
        {"the nearer beats the straighter", {{{{0, 0}, {10, 0}}}, {{{10.2f, 0}, {20, 0}}}, {{{10, 0.1f}, {10, 10}}}}},
        {"curves keep their handles",
         {{{{0, 0}, {3, 4}, {7, 4}, {10, 0}}, true}, {{{20, 0}, {17, -4}, {13, -4}, {10.1f, 0}}, true},
          {{{20, 0}, {30, 0}}}}},
        {"a star of many at one point", {{{{0, 0}, {10, 0}}}, {{{0, 0}, {-10, 0}}}, {{{0, 0}, {0, 10}}},
                                          {{{0, 0}, {0, -10}}}, {{{0, 0}, {7, 7}}}}},
        {"far from the origin", {{{{90000, 90000}, {90010, 90000}}}, {{{90010.01f, 90000}, {90020, 90005}}}}},
        {"a zero-length path", {{{{5, 5}, {5, 5}}}, {{{5, 5}, {8, 5}}}, {{{0, 5}, {5, 5}}}}},
    };
    for (const Case& c : cases)
        Compare(c.pieces, t, c.what);
}

TEST_F(JoinPassReference, RandomizedSets)
{
    // Segments between the points of a coarse lattice, each end moved by
    // nothing, half the tolerance, the tolerance or a hair beyond it, in
    // random directions, on two layers, some of them curves and some closed
    // triangles; near the origin and far from it; at three tolerances.
    std::mt19937 random(143);
    int joins = 0;
    for (int round = 0; round < 24; ++round) {
        const float tolerance = round % 3 == 0 ? 0.01f : round % 3 == 1 ? 0.25f : 2.0f;
        const float origin = round % 4 == 3 ? 50000.0f : 0.0f;
        auto lattice = [&] {
            std::uniform_int_distribution<int> cell(0, 7);
            return Point2(origin + 10.0f * float(cell(random)), origin + 10.0f * float(cell(random)));
        };
        auto jitter = [&](Point2 p) {
            std::uniform_int_distribution<int> kind(0, 4);
            std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
            const float steps[] = {0.0f, 0.5f * tolerance, tolerance, tolerance * 1.0001f, 3.0f * tolerance};
            const int k = kind(random);
            if (k == 2 || k == 3) {
                // Along an axis: exactly the tolerance, or just beyond it.
                const float moved = k == 2 ? p.x + tolerance : std::nextafter(p.x + tolerance, 1e9f);
                return Point2(moved, p.y);
            }
            const float a = angle(random);
            return Point2(p.x + steps[k] * std::cos(a), p.y + steps[k] * std::sin(a));
        };
        QVector<Piece> pieces;
        const int count = 60 + int(random() % 240);
        for (int i = 0; i < count; ++i) {
            Piece piece;
            piece.layer = int(random() % 5 == 0);
            const int shape = int(random() % 10);
            const Point2 a = jitter(lattice()), b = jitter(lattice());
            if (shape == 0) {
                piece.points = {a, b, Point2(a.x + 3.0f, b.y + 4.0f)};
                piece.closed = true;
            } else if (shape <= 2) {
                piece.curve = true;
                piece.points = {a, a + Point2(1.0f, 2.0f), b - Point2(2.0f, 1.0f), b};
            } else if (shape == 3) {
                piece.points = {a, Point2(a.x, b.y), b};
            } else {
                piece.points = {a, b};
            }
            if (random() & 1)
                std::reverse(piece.points.begin(), piece.points.end());
            pieces.append(piece);
        }
        Compare(pieces, tolerance, "round " + std::to_string(round));
        joins += lastJoins;
    }
    EXPECT_GT(joins, 500) << "the sets should join often";
}

}  // namespace joinpassref
