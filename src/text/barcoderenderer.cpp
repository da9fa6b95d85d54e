#include "text/barcoderenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTransform>
#include <cmath>
#include <memory>

#include <zint.h>

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

bool UsesMonospaceText(int symbology)
{
    switch (symbology) {
    case 13: case 14: case 34: case 35: case 37: case 38: case 69: case 130: case 135: case 136:
        return true;
    default:
        return false;
    }
}

// The encoder's messages start with "Error nnn: " or "Warning nnn: ".
QString StripPrefix(const char* text)
{
    const QString message = QString::fromUtf8(text);
    const int colon = message.indexOf(QLatin1Char(':'));
    return colon >= 0 ? message.mid(colon + 2) : message.mid(1);
}

void AddHexagon(QPainterPath& path, const zint_vector_hexagon& h)
{
    // A regular hexagon with its corners up and down at rotation 0.
    const double r = h.diameter / 2.0;
    QPolygonF poly;
    for (int i = 0; i < 6; ++i) {
        const double a = (h.rotation + 90 + 60 * i) * M_PI / 180.0;
        poly << QPointF(h.x + r * std::cos(a), h.y + r * std::sin(a));
    }
    poly << poly.first();
    path.addPolygon(poly);
    path.closeSubpath();
}

void AddText(QPainterPath& path, const zint_vector_string& s, bool monospace)
{
    if (s.length <= 0 || !s.text)
        return;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(s.text), s.length);
    QFont font(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(monospace ? QFont::Monospace : QFont::SansSerif);
    font.setPixelSize(100);
    const double scale = s.fsize / 100.0;
    QPainterPath glyphs;
    glyphs.addText(0, 0, font, text);
    const double width = QFontMetricsF(font).horizontalAdvance(text) * scale;
    double x = s.x;
    if (s.halign == 0)
        x -= width / 2.0;
    else if (s.halign == 2)
        x -= width;
    QTransform t;
    t.translate(x, s.y);
    t.rotate(s.rotation);
    t.scale(scale, scale);
    path.addPath(t.map(glyphs));
}

} // namespace

bool BarcodeRenderer::Render(const Settings& settings, const QByteArray& data, QPainterPath& out,
                             QString& error)
{
    out = QPainterPath();
    if (data.size() > MaxDataBytes) {
        error = QStringLiteral("Data too long");
        return false;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        error = QStringLiteral("Out of memory");
        return false;
    }
    symbol->symbology = settings.symbology;
    symbol->option_1 = settings.option1;
    symbol->option_2 = settings.option2;
    symbol->option_3 = settings.option3;
    symbol->show_hrt = settings.showText ? 1 : 0;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), data.size(), 0);
    if (rc != 0 || !symbol->vector) {
        error = StripPrefix(symbol->errtxt);
        return false;
    }
    out.setFillRule(Qt::WindingFill);
    const zint_vector& v = *symbol->vector;
    for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
        // Colour 8 is white (background inside the symbol): not burned.
        if (r->colour == 8)
            continue;
        out.addRect(QRectF(r->x, r->y, r->width, r->height));
    }
    for (const zint_vector_hexagon* h = v.hexagons; h; h = h->next)
        AddHexagon(out, *h);
    for (const zint_vector_circle* c = v.circles; c; c = c->next) {
        if (c->colour != 0)
            continue;
        const double r = c->diameter / 2.0 + c->width / 2.0;
        out.addEllipse(QPointF(c->x, c->y), r, r);
    }
    if (settings.showText) {
        for (const zint_vector_string* s = v.strings; s; s = s->next)
            AddText(out, *s, UsesMonospaceText(settings.symbology));
    }
    if (out.isEmpty()) {
        error = QStringLiteral("Empty symbol");
        return false;
    }
    return true;
}
