#pragma once

#include <QtGlobal>

// What one read of a project or shape-list file may cost. Files come from
// other people, old versions and broken disks: a file beyond these limits is
// refused (nesting) or loses the part that is beyond them (images), with a
// load message, instead of exhausting the stack or the memory.
struct ProjectReadLimits {
    // Shape elements inside each other, counting groups, stored text
    // outlines and barcode logos; deeper than any real design.
    int maxDepth = 256;
    // Pixels of one image, from its header before it is decoded
    // (8192 x 8192).
    qint64 maxImagePixels = qint64(1) << 26;
    // Pixels of all the distinct images of one file together: one picture
    // of the largest size, whose reading and decoding alone take seconds
    // (an 8192 x 8192 photograph about three on a desktop machine), so
    // that opening a project stays within a few seconds.
    qint64 maxFilePixels = qint64(1) << 26;
};
