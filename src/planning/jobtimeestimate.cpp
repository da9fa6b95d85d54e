/*
 * Times a built plan by running its path shapes, in plan order, through a simulator that lives for
 * one call.
 */
#include "planning/jobtimeestimate.h"

#include "document/pathshape.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "planning/jobtimesimulator.h"

double EstimateJobTime(CutBuilder& plan, const DeviceProfile* profile, Protocol& protocol, const Point2& start)
{
    if (!protocol.IsTextProtocol())
        return -1.0;
    JobTimeSimulator sim;
    sim.LoadSettings(profile);
    sim.settings.TakePlannerDepth(&protocol);
    for (Shape* s : plan.shapes) {
        // Shapes of other types add no time; a path without a layer is still timed, at the rapid
        // speed.
        if (s && s->GetType() == ShapeType::Path)
            sim.paths.push_back({static_cast<PathShape*>(s), s->layer});
    }
    sim.startPosition = start;
    const double seconds = sim.Simulate();
    protocol.SetJobTimeEstimate(float(seconds));
    return seconds;
}
