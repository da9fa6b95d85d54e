#pragma once

class Shape;

// Adds delta to the variable-data offset of every text and barcode in the
// shape's tree (groups recursed), so that a copy numbers on from its source.
// Barcodes render again.
void AddVariableOffset(Shape* shape, int delta);
