#pragma once

#include "document/barcodesvgreader.h"

// Reads a barcode symbol's SVG text through the SVG translator, quietly: a
// text that does not parse gives null, logged instead of shown.
class SvgBarcodeReader : public BarcodeSvgReader
{
public:
    std::unique_ptr<Shape> Read(const QByteArray& svg) override;
};
