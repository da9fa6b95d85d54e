#include "connections/connection_none.h"

#include "connections/connectiontypes.h"

int Connection_None::GetTypeKey() const
{
    return ConnectionTypeKey::None;
}
