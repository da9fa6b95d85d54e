#include "geometry/duplicatefinder.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/widgets/deferredprogress.h"
#include "geometry/linerecords.h"

namespace {

struct Entry {
    float x;
    float y;
    float w;
    float h;
    Shape* shape;
};

} // namespace

void DuplicateFinder::FindDuplicates(float tolerance, QVector<Shape*>* matches)
{
    duplicates.clear();
    QVector<Entry> entries;
    entries.reserve(inputs.size());
    for (Shape* s : inputs) {
        if (!s)
            continue;
        const int line = lines ? lines->IndexOf(s) : -1;
        const Rect2 b = line >= 0 ? lines->Bounds(line) : s->GetBounds();
        entries.append(Entry{b.x, b.y, b.w, b.h, s});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.x != b.x)
            return a.x > b.x;
        if (a.y != b.y)
            return a.y > b.y;
        if (a.w != b.w)
            return a.w > b.w;
        return a.h > b.h;
    });

    DeferredProgress dialog(QCoreApplication::translate("DuplicateFinder", "Comparing shapes..."), 200);
    dialog.SetRange(0, entries.size() / 8);

    // A duplicate found leaves the sweep by a mark rather than by removal
    // from the list, which moved every later entry: a drawing with many
    // copies cost the count times the copies.
    const float window = 2.0f * tolerance;
    std::vector<char> gone(size_t(entries.size()), 0);
    int live = entries.size();
    int visited = 0;
    auto check = [&](int j, int i) {
        const Entry& ej = entries[j];
        const Entry& ei = entries[i];
        const float dw = ei.w - ej.w;
        const float dh = ei.h - ej.h;
        const int lineJ = lines ? lines->IndexOf(ej.shape) : -1;
        const int lineI = lines ? lines->IndexOf(ei.shape) : -1;
        PathShape* outlineJ = lineJ < 0 ? ej.shape->GetPath() : nullptr;
        PathShape* outlineI = lineI < 0 ? ei.shape->GetPath() : nullptr;
        if (!(std::fabs(ei.y - ej.y) < window && std::sqrt(dw * dw + dh * dh) < window))
            return;
        // A line kept as a record is compared as the path it stands for,
        // made for the moment: few entries come this near.
        std::unique_ptr<PathShape> madeJ, madeI;
        if (lineJ >= 0) {
            madeJ = lines->Make(lineJ);
            outlineJ = madeJ.get();
        }
        if (lineI >= 0) {
            madeI = lines->Make(lineI);
            outlineI = madeI.get();
        }
        if (outlineJ && outlineI && outlineJ->IsDuplicateOf(*outlineI, tolerance)) {
            duplicates.append(ei.shape);
            if (matches)
                matches->append(ej.shape);
            gone[size_t(i)] = 1;
            --live;
            dialog.SetMaximum(live / 8);
        }
    };
    auto progress = [&] {
        if (++visited % 16 == 0)
            dialog.Update(visited / 8);
    };
    const bool finite = std::all_of(entries.cbegin(), entries.cend(), [](const Entry& e) {
        return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.w) && std::isfinite(e.h);
    });
    if (finite && window > 0.0f) {
        // The entries near each one come from square cells a little wider
        // than the window, taken in the sweep's order: what the x order
        // alone would scan, without the shapes that share only a left edge
        // (a column of parts has thousands).
        const double cell = double(window) * 1.01;
        auto cellOf = [cell](float v) { return int(std::clamp(std::floor(double(v) / cell), -1e9, 1e9)); };
        // Both halves biased so that the key grows with the row as well as
        // the column: the three rows of a column are one run of keys.
        auto keyOf = [](int c, int r) {
            return (quint64(quint32(c) + 0x80000000u) << 32) | quint64(quint32(r) + 0x80000000u);
        };
        // One sorted array of (cell, entry) rather than a hash of a list per
        // cell: a list for each of a few hundred thousand shapes cost more
        // in allocations than the comparisons themselves.
        struct CellEntry {
            quint64 key;
            int index;
        };
        std::vector<CellEntry> cells;
        cells.reserve(size_t(entries.size()));
        for (int i = 0; i < entries.size(); ++i)
            cells.push_back(CellEntry{keyOf(cellOf(entries[i].x), cellOf(entries[i].y)), i});
        std::sort(cells.begin(), cells.end(), [](const CellEntry& a, const CellEntry& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
        std::vector<int> near;
        for (int j = 0; j < entries.size(); ++j) {
            if (gone[size_t(j)])
                continue;
            near.clear();
            const int c = cellOf(entries[j].x), r = cellOf(entries[j].y);
            for (int dc = -1; dc <= 1; ++dc) {
                const quint64 first = keyOf(c + dc, r - 1);
                const quint64 last = keyOf(c + dc, r + 1);
                auto it = std::lower_bound(cells.cbegin(), cells.cend(), first,
                                           [](const CellEntry& e, quint64 key) { return e.key < key; });
                for (; it != cells.cend() && it->key <= last; ++it) {
                    const int i = it->index;
                    if (i > j && !gone[size_t(i)] && std::fabs(entries[i].x - entries[j].x) < window)
                        near.push_back(i);
                }
            }
            std::sort(near.begin(), near.end());
            for (int i : near)
                check(j, i);
            progress();
        }
    } else {
        // The x order makes the marked entries as good as gone: the first
        // entry beyond the window, marked or not, ends the scan where the
        // next live one would.
        for (int j = 0; j < entries.size(); ++j) {
            if (gone[size_t(j)])
                continue;
            for (int i = j + 1; i < entries.size(); ++i) {
                if (std::fabs(entries[i].x - entries[j].x) >= window)
                    break;
                if (!gone[size_t(i)])
                    check(j, i);
            }
            progress();
        }
    }
}

void DuplicateFinder::Run(QVector<Shape*>& output, QVector<Shape*>* matches)
{
    FindDuplicates(DefaultTolerance, matches);
    output = duplicates;
}
