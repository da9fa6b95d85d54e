/*
 * Turns bytes and encoder settings into SVG text through the zint library, or asks zint only
 * whether the bytes are too long. Both paths set up their symbol with the same helper, so a length
 * check sees the same options as the drawing. The drawing path lets zint build a vector picture in
 * memory, then copies its rectangles and strings out as markup. Each call makes and frees its own
 * symbol, and no state is kept between calls.
 */
#include "text/barcoderenderer.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <zint.h>

namespace {

// The symbol comes from ZBarcode_Create, so it must go back through ZBarcode_Delete, which also
// frees the vector hanging from it; a plain delete would leave that behind.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Of these symbology numbers, 13, 34, 37 and 69 are the EAN, UPC A, UPC E and ISBN rows of the
// type table. A number not listed gets the proportional family in WriteSvg.
bool UsesMonospaceText(int symbology)
{
    switch (symbology) {
    case 13: case 14: case 34: case 35: case 37: case 38: case 69: case 130: case 135: case 136:
        return true;
    default:
        return false;
    }
}

// printf's %g: six significant digits, the shorter notation, no trailing
// zeros.
void AppendNumber(QByteArray& out, double value)
{
    char buffer[32];
    // The longest results, such as -1.23457e-308, take 13 characters, so 32 bytes leave ample room
    // for the closing zero.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    out.append(buffer);
}

// The value is written as it stands, so it must hold no quote, ampersand or angle bracket; the
// callers here pass numbers and fixed words.
void AppendAttribute(QByteArray& out, const char* name, const QByteArray& value)
{
    out.append(' ').append(name).append("=\"").append(value).append('"');
}

QByteArray Number(double value)
{
    QByteArray out;
    AppendNumber(out, value);
    return out;
}

QByteArray EscapeHtml(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the characters, so the ampersand that starts an entity just written is not
    // escaped a second time.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else if (c == QLatin1Char('"'))
            escaped += QStringLiteral("&quot;");
        else
            escaped += c;
    }
    return escaped.toUtf8();
}

} // namespace

QString BarcodeRenderer::StripPrefix(const QByteArray& text)
{
    // In "Error 123: Bad" the colon is at 9, so the text from 11 on, "Bad", is kept. Without a
    // colon the index is -1 and only the first character goes.
    const int colon = text.indexOf(':');
    return QString::fromUtf8(colon >= 0 ? text.mid(colon + 2) : text.mid(1));
}

int BarcodeRenderer::EncoderOption1(int symbology, int option1)
{
    switch (symbology) {
    case 55: case 56: case 84:
        return option1 == 0 ? -1 : option1;
    case 145:
        // 1 becomes 2 and 3 becomes 4; other values, the default -1 among them, pass unchanged.
        return option1 == 1 || option1 == 3 ? option1 + 1 : option1;
    default:
        return option1;
    }
}

namespace {

// A symbol set up for the settings; every other setting keeps the
// library's default.
std::unique_ptr<zint_symbol, SymbolDeleter> MakeSymbol(const BarcodeRenderer::Settings& settings)
{
    // Null when the library cannot allocate; it is handed on, so callers must test the result
    // before use.
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        return symbol;
    symbol->symbology = settings.symbology;
    symbol->option_1 = BarcodeRenderer::EncoderOption1(settings.symbology, settings.option1);
    symbol->option_2 = settings.option2;
    symbol->option_3 = settings.option3;
    symbol->show_hrt = settings.showText ? 1 : 0;
    return symbol;
}

} // namespace

bool BarcodeRenderer::RefusesAsTooLong(const Settings& settings, const QByteArray& data)
{
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol = MakeSymbol(settings);
    // Without a symbol nothing is known about the length, and false makes FitEncoder keep the
    // content whole.
    if (!symbol)
        return false;
    // Only this one code counts: warnings and refusals for other reasons give false, so content is
    // not shortened for a fault that shortening cannot cure.
    return ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), data.size())
        == ZINT_ERROR_TOO_LONG;
}

QByteArray BarcodeRenderer::WriteSvg(const Settings& settings, const QByteArray& data, QString& message)
{
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol = MakeSymbol(settings);
    if (!symbol) {
        message = QStringLiteral("Out of memory");
        return QByteArray();
    }
    // The last argument is the rotation angle. The vector this builds belongs to the symbol.
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), data.size(), 0);
    // A warning still comes with a valid symbol: keep it and pass the
    // warning on.
    if (rc != 0)
        message = StripPrefix(QByteArray(symbol->errtxt));
    // Codes below ZINT_ERROR are warnings and go on to the drawing. The message is already set
    // here, so a refusal returns empty text together with its reason.
    if (rc >= ZINT_ERROR || !symbol->vector)
        return QByteArray();

    const zint_vector& v = *symbol->vector;
    QByteArray svg;
    svg.append("<?xml version=\"1.0\" standalone=\"no\"?>\n");
    svg.append("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
               "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n");
    svg.append("<svg");
    // Rounded up so that a fractional size does not clip the last bar: 57.2 gives 58.
    AppendAttribute(svg, "width", QByteArray::number(qint64(std::ceil(v.width))));
    AppendAttribute(svg, "height", QByteArray::number(qint64(std::ceil(v.height))));
    AppendAttribute(svg, "stroke", "none");
    AppendAttribute(svg, "version", "1.1");
    AppendAttribute(svg, "xmlns", "http://www.w3.org/2000/svg");
    svg.append(">\n<g");
    AppendAttribute(svg, "id", "barcode");
    AppendAttribute(svg, "fill", "#000000");
    svg.append(">\n");
    if (v.rectangles) {
        svg.append("  <path d=\"");
        // Each bar is a closed outline of relative steps from its top left corner: x 4, y 0, width
        // 2 and height 50 give "M4 0h2v50h-2Z".
        for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
            svg.append('M');
            AppendNumber(svg, r->x);
            svg.append(' ');
            AppendNumber(svg, r->y);
            svg.append('h');
            AppendNumber(svg, r->width);
            svg.append('v');
            AppendNumber(svg, r->height);
            svg.append("h-");
            AppendNumber(svg, r->width);
            svg.append('Z');
        }
        svg.append("\"/>");
    }
    const QByteArray family = UsesMonospaceText(settings.symbology) ? QByteArray("monospace")
                                                                    : QByteArray("Arial, sans-serif");
    for (const zint_vector_string* s = v.strings; s; s = s->next) {
        svg.append("\n<text");
        AppendAttribute(svg, "x", Number(s->x));
        AppendAttribute(svg, "y", Number(s->y));
        // zint counts 1 as left aligned and 2 as right aligned; x is the matching end of the text,
        // or its middle otherwise.
        AppendAttribute(svg, "text-anchor", s->halign == 1 ? "start" : s->halign == 2 ? "end" : "middle");
        AppendAttribute(svg, "font-family", family);
        AppendAttribute(svg, "font-size", Number(s->fsize));
        svg.append('>');
        // QByteArray takes a negative size as "measure up to the zero byte", so the length is held
        // at 0 or more.
        svg.append(EscapeHtml(QByteArray(reinterpret_cast<const char*>(s->text), qMax(0, s->length))));
        svg.append("</text>");
    }
    svg.append("\n</g>\n</svg>\n");
    return svg;
}
