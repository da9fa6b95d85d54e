#pragma once

#include <QByteArray>
#include <QString>

#include "text/barcoderenderer.h"

// A barcode holds bytes, not text: a symbol may carry Latin-1 or binary
// content that is not UTF-8, and the encoder must see exactly those bytes.
// These helpers look at the bytes as characters only where they must (to
// show them, and never to cut inside a character).
namespace BarcodeContent {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(const QByteArray& bytes);

// The bytes as text for display and for templates: UTF-8 when they are,
// else one character per byte (Latin-1), which converts back unchanged.
QString ToText(const QByteArray& bytes);

// Text made from `ToText(original)` back to bytes in the same encoding.
QByteArray FromText(const QString& text, const QByteArray& original);

// At most `limit` bytes, cut before a character: in UTF-8 content never
// inside a multi-byte sequence, in other content at any byte.
QByteArray Cut(const QByteArray& bytes, int limit);

// The longest start of `bytes`, cut before a character, that the encoder
// does not refuse as too long with these settings. Bytes the encoder takes
// whole, or refuses for another reason, come back unchanged.
QByteArray FitEncoder(const BarcodeRenderer::Settings& settings, const QByteArray& bytes);

} // namespace BarcodeContent
