#include "document/imagepool.h"

ImagePool* CurrentImagePool()
{
    return nullptr;
}
