/*
 * Gives the host interface's virtual destructor its single out-of-line definition.
 */
#include "canvas/editwindowhost.h"

EditWindowHost::~EditWindowHost() = default;
