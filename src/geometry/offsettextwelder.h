#pragma once

#include "document/textwelder.h"

// Welds text glyphs with the offset engine: distance 0 and corner style 2
// union the overlapping outlines, and runs of segments on a circle are
// fitted as curves again. Only the clusters of contours whose bounds run
// into each other are united; glyphs standing free keep their outlines, and
// a text where nothing overlaps gives no result (the outline stays).
class OffsetTextWelder : public TextWelder
{
public:
    std::unique_ptr<Shape> Weld(PathShape& outline) override;
};
