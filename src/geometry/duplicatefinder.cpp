#include "geometry/duplicatefinder.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/pathshape.h"
#include "document/shape.h"
#include "foundation/appstate.h"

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
        const Rect2 b = s->GetBounds();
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

    AppState* state = AppState::Current();
    QProgressDialog dialog(state ? state->MainWidget.load() : nullptr,
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setCancelButton(nullptr);
    dialog.setMinimumWidth(300);
    dialog.setMinimumDuration(200);
    dialog.setRange(0, entries.size() / 8);
    dialog.setLabelText(QCoreApplication::translate("DuplicateFinder", "Comparing shapes..."));

    // A duplicate found leaves the sweep by a mark rather than by removal
    // from the list, which moved every later entry: a drawing with many
    // copies cost the count times the copies. The x order makes the marked
    // entries as good as gone: the first entry beyond the window, marked or
    // not, ends the scan where the next live one would.
    const float window = 2.0f * tolerance;
    std::vector<char> gone(size_t(entries.size()), 0);
    int live = entries.size();
    int visited = 0;
    for (int j = 0; j < entries.size(); ++j) {
        if (gone[size_t(j)])
            continue;
        const Entry ej = entries[j];
        PathShape* outlineJ = ej.shape->GetPath();
        for (int i = j + 1; i < entries.size(); ++i) {
            const Entry& ei = entries[i];
            if (std::fabs(ei.x - ej.x) >= window)
                break;
            if (gone[size_t(i)])
                continue;
            const float dw = ei.w - ej.w;
            const float dh = ei.h - ej.h;
            PathShape* outlineI = ei.shape->GetPath();
            if (std::fabs(ei.y - ej.y) < window && std::sqrt(dw * dw + dh * dh) < window && outlineJ
                && outlineI && outlineJ->IsDuplicateOf(*outlineI, tolerance)) {
                duplicates.append(ei.shape);
                if (matches)
                    matches->append(ej.shape);
                gone[size_t(i)] = 1;
                --live;
                dialog.setMaximum(live / 8);
            }
        }
        if (++visited % 16 == 0)
            dialog.setValue(visited / 8);
    }
    dialog.setValue(live / 8);
}

void DuplicateFinder::Run(QVector<Shape*>& output, QVector<Shape*>* matches)
{
    FindDuplicates(DefaultTolerance, matches);
    output = duplicates;
}
