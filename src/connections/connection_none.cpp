/*
 * Reports kConnNone as the type key of the inert transport.
 */
#include "connections/connection_none.h"

#include "devicecore/connectiontypeinfo.h"

int Connection_None::GetTypeKey() const
{
    return kConnNone;
}
