#include "geometry/duplicatefinder.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>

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

    const float window = 2.0f * tolerance;
    for (int j = 0; j < entries.size(); ++j) {
        const Entry ej = entries[j];
        PathShape* outlineJ = ej.shape->GetPath();
        int i = j + 1;
        while (i < entries.size()) {
            const Entry& ei = entries[i];
            if (std::fabs(ei.x - ej.x) >= window)
                break;
            const float dw = ei.w - ej.w;
            const float dh = ei.h - ej.h;
            PathShape* outlineI = ei.shape->GetPath();
            if (std::fabs(ei.y - ej.y) < window && std::sqrt(dw * dw + dh * dh) < window && outlineJ
                && outlineI && outlineJ->IsDuplicateOf(*outlineI, tolerance)) {
                duplicates.append(ei.shape);
                if (matches)
                    matches->append(ej.shape);
                entries.remove(i);
                dialog.setMaximum(entries.size() / 8);
                continue; // the entry that moved into place i is next
            }
            ++i;
        }
        if ((j + 1) % 16 == 0)
            dialog.setValue((j + 1) / 8);
    }
    dialog.setValue(entries.size() / 8);
}

void DuplicateFinder::Run(QVector<Shape*>& output, QVector<Shape*>* matches)
{
    FindDuplicates(DefaultTolerance, matches);
    output = duplicates;
}
