#include "planning/cutbuilder.h"

// Placeholder until the finishing steps land: the plan is left as ordered.
bool CutBuilder::FinishPlan(Protocol*, QProgressDialog*, int)
{
    return !aborted;
}
