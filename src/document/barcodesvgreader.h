#pragma once

#include <QByteArray>

#include <memory>

class Shape;

// Reads the SVG text of a barcode symbol back into shapes. The SVG reader
// lives above the document model; the program installs one in the
// application record, and without one every barcode is the fallback cross.
class BarcodeSvgReader
{
public:
    virtual ~BarcodeSvgReader() = default;
    // The symbol's shapes as one group in millimetres, y up, or null when
    // the text does not import. Never asks or shows anything.
    virtual std::unique_ptr<Shape> Read(const QByteArray& svg) = 0;
};
