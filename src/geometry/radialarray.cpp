/*
 * Clones the sources at equal angular steps about a centre and holds the clones until they are
 * cleared or taken. GenerateCopies fixes the centre and a reference point once, then clones, links
 * and moves one set per step. The links are registered by way of the current document, so
 * ClearCopies, which the destructor also calls, drops them there before the shapes die.
 */
#include "geometry/radialarray.h"

#include <cmath>

#include "document/document.h"
#include "document/shape.h"
#include "document/shapecloner.h"
#include "foundation/appstate.h"
#include "foundation/matrix2x3.h"
#include "foundation/preferencevalues.h"
#include "foundation/rect2.h"

namespace {

Document* DocumentOfCopies()
{
    AppState* state = AppState::Current();
    return state ? state->document.get() : nullptr;
}

} // namespace

RadialArray::~RadialArray() { ClearCopies(); }

void RadialArray::GenerateCopies()
{
    if (count < 1)
        return;
    // The loop starts at 1, so the start angle itself gets no copy: 3 copies from 0 to 90 degrees
    // land at 30, 60 and 90.
    const float step = (endAngle - startAngle) / float(count);
    Point2 c = centre;
    int n = sources.size();
    if (useLastAsCenter && n > 1) {
        c = sources.last()->GetBounds().Center();
        --n;
    }
    const bool fullCircle = std::fmod(endAngle - startAngle, 360.0f) == 0.0f;
    const Point2 ref = n > 0 ? sources[n - 1]->GetBounds().Center() : Point2();
    const PreferenceValues* prefs = CurrentPreferenceValues();
    // With exactly one axis mirrored the screen shows the turn reversed;
    // turning the other way keeps it the same on screen.
    const float sign = prefs && prefs->MirrorX != prefs->MirrorY ? -1.0f : 1.0f;
    const QVector<Shape*> copied = sources.mid(0, n);
    if (copied.isEmpty())
        return;
    const Point2 arm = ref - c;
    for (int i = 1; i <= count; ++i) {
        // Over whole turns the last step returns to the start angle. With 12 steps from 0 to 360
        // it would cover the sources, so 11 sets are made.
        if (fullCircle && i == count)
            break;
        const float theta = (step * float(i) + startAngle) * 0.017453292f * sign;
        const float cs = std::cos(theta), sn = std::sin(theta);
        // An arm of (10, 0) turned by 90 degrees becomes (0, -10).
        const Point2 turnedArm(arm.x * cs + arm.y * sn, -arm.x * sn + arm.y * cs);
        ShapeCloner cloner(DocumentOfCopies());
        cloner.Clone(copied, incVariableText ? i * incAmount : 0);
        cloner.LinkReferences();
        cloner.RegisterReferences();
        for (std::unique_ptr<Shape>& copy : cloner.TakeClones()) {
            Matrix2x3 m = copy->transform;
            // Turning about `ref`, not about each shape's own centre, keeps the set's arrangement.
            // Copies left unturned still travel along the arc.
            if (rotateCopies && !copy->usesOther) {
                m.Translate(-ref);
                m.Rotate(theta);
                m.Translate(ref);
            }
            m.Translate(-arm);
            m.Translate(turnedArm);
            copy->SetTransform(m);
            copies.push_back(std::move(copy));
        }
    }
}

void RadialArray::ClearCopies()
{
    if (Document* doc = DocumentOfCopies())
        for (const std::unique_ptr<Shape>& copy : copies)
            doc->RemoveShapeLinksRecursive(copy.get());
    copies.clear();
}

std::vector<std::unique_ptr<Shape>> RadialArray::TakeCopies()
{
    std::vector<std::unique_ptr<Shape>> taken;
    taken.swap(copies);
    return taken;
}
