#include "text/shxfont.h"

void SHXFont::SetHeight(int newHeight)
{
    if (newHeight < 1)
        return;
    height = newHeight;
    scale = nativeHeight > 0 ? double(newHeight) / double(nativeHeight) : 1.0;
}
