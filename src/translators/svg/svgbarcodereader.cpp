/*
 * Runs barcode SVG text through a new translator on each call, so no state carries over between
 * symbols.
 */
#include "translators/svg/svgbarcodereader.h"

#include "document/shape.h"
#include "translators/svg/svgtranslator.h"

std::unique_ptr<Shape> SvgBarcodeReader::Read(const QByteArray& svg)
{
    SVGTranslator translator;
    translator.quiet = true;
    return std::unique_ptr<Shape>(translator.Import(svg.constData(), svg.size()));
}
