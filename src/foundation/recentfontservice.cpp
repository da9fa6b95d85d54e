/*
 * Gives the abstract interface's virtual destructor its one out-of-line definition.
 */
#include "foundation/recentfontservice.h"

RecentFontService::~RecentFontService() = default;
