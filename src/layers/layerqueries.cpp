#include "layers/layerqueries.h"

#include "document/cutsetting.h"
#include "document/layerlists.h"

bool AdvanceAutoRotateAngles()
{
    bool any = false;
    for (CutSetting* s : GetCutSettingList(false)) {
        // A layer no shape uses has nothing to scan: its angle stays put.
        if (!s || s->useCount <= 0)
            continue;
        any = s->AdvanceAutoRotate() || any;
    }
    return any;
}
