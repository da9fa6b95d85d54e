// The duplicate sweep against a plain one written here that takes each
// duplicate out of its list as it is found: the same duplicates, matched
// to the same shapes, in the same order, on sets full of copies.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include "geometry/duplicatefinder.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace duplicateref {

void ReferenceSweep(const QVector<Shape*>& inputs, float tolerance, QVector<Shape*>& duplicates,
                    QVector<Shape*>& matches)
{
    struct Entry {
        Rect2 b;
        Shape* shape;
    };
    QVector<Entry> entries;
    for (Shape* s : inputs)
        if (s)
            entries.append(Entry{s->GetBounds(), s});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.b.x != b.b.x)
            return a.b.x > b.b.x;
        if (a.b.y != b.b.y)
            return a.b.y > b.b.y;
        if (a.b.w != b.b.w)
            return a.b.w > b.b.w;
        return a.b.h > b.b.h;
    });
    const float window = 2.0f * tolerance;
    for (int j = 0; j < entries.size(); ++j) {
        const Entry ej = entries[j];
        for (int i = j + 1; i < entries.size();) {
            const Entry& ei = entries[i];
            if (std::fabs(ei.b.x - ej.b.x) >= window)
                break;
            const float dw = ei.b.w - ej.b.w, dh = ei.b.h - ej.b.h;
            if (std::fabs(ei.b.y - ej.b.y) < window && std::sqrt(dw * dw + dh * dh) < window &&
                ej.shape->GetPath()->IsDuplicateOf(*ei.shape->GetPath(), tolerance)) {
                duplicates.append(ei.shape);
                matches.append(ej.shape);
                entries.remove(i);
                continue;
            }
            ++i;
        }
    }
}

TEST(DuplicateFinderReference, SetsFullOfCopies)
{
    // Squares and open zig-zags on a coarse lattice (so that many share a
    // left edge), each drawn up to four times: in place, shifted within the
    // tolerance, shifted beyond it, or drawn backwards; shuffled. The later
    // rounds move the lattice across the origin and shift both ways, so
    // that copies fall on both sides of the cells around zero.
    TestLayers layers;
    std::mt19937 random(7143);
    const float tolerance = DuplicateFinder::DefaultTolerance;
    int found = 0;
    for (int round = 0; round < 18; ++round) {
        const bool acrossZero = round >= 12;
        std::vector<std::unique_ptr<PathShape>> shapes;
        QVector<Shape*> inputs;
        for (int k = 0; k < 150; ++k) {
            float x = 10.0f * float(random() % 6), y = 10.0f * float(random() % 20);
            if (acrossZero) {
                x -= 30.0f;
                y -= 100.0f;
            }
            const bool square = random() % 2;
            const int copies = 1 + int(random() % 4);
            for (int c = 0; c < copies; ++c) {
                const float shifts[] = {0.0f, 0.4f * tolerance, 0.9f * tolerance, 3.0f * tolerance};
                float dx = shifts[random() % 4], dy = shifts[random() % 4];
                if (acrossZero && random() % 2)
                    dx = -dx;
                if (acrossZero && random() % 2)
                    dy = -dy;
                std::unique_ptr<PathShape> path =
                    square ? SquarePath(x + dx, y + dy, 5, layers[0])
                           : PolylinePath({{x + dx, y + dy}, {x + 3 + dx, y + 4 + dy}, {x + 6 + dx, y + dy}}, false,
                                          layers[0]);
                if (random() % 3 == 0)
                    path->Reverse();
                inputs.append(path.get());
                shapes.push_back(std::move(path));
            }
        }
        std::shuffle(inputs.begin(), inputs.end(), random);
        QVector<Shape*> expected, expectedMatches;
        ReferenceSweep(inputs, tolerance, expected, expectedMatches);

        DuplicateFinder finder;
        finder.inputs = inputs;
        QVector<Shape*> matches;
        finder.FindDuplicates(tolerance, &matches);
        EXPECT_EQ(finder.duplicates, expected) << "round " << round;
        EXPECT_EQ(matches, expectedMatches) << "round " << round;
        found += expected.size();
    }
    EXPECT_GT(found, 1000) << "the sets should hold many copies";
}

}  // namespace duplicateref
