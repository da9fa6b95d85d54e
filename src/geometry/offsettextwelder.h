#pragma once

#include "document/textwelder.h"

// Welds text glyphs with the offset engine: distance 0 and corner style 2
// union the overlapping outlines, and runs of segments on a circle are
// fitted as curves again. Glyphs are united cluster by cluster (those
// whose bounds touch), so a long text costs about what its glyphs cost
// one by one.
class OffsetTextWelder : public TextWelder
{
public:
    std::unique_ptr<Shape> Weld(PathShape& outline) override;
};
