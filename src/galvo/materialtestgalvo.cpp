/*
 * Keeps one shared set of pointers; clearing nulls them, freeing nothing.
 */
#include "galvo/materialtestgalvo.h"

namespace MaterialTestGalvo {

WorkingCopies& Copies()
{
    static WorkingCopies copies;
    return copies;
}

void ClearCopies() { Copies() = WorkingCopies(); }

} // namespace MaterialTestGalvo
