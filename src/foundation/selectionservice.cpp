/*
 * Defines the interface's virtual destructor out of line, with nothing to release.
 */
#include "foundation/selectionservice.h"

SelectionService::~SelectionService() = default;
