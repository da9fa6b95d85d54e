#include "document/imagepool.h"

namespace {

// Until the document container holds the pool, tests name one.
ImagePool*& TestPool()
{
    static ImagePool* pool = nullptr;
    return pool;
}

} // namespace

ImagePool* CurrentImagePool()
{
    return TestPool();
}

void SetCurrentImagePoolForTests(ImagePool* pool)
{
    TestPool() = pool;
}
