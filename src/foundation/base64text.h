#pragma once

#include <QByteArray>
#include <QStringView>

// The bytes of base64 text held as UTF-16, as the XML reader gives an
// attribute: the same bytes QByteArray::fromBase64(text.toLatin1()) gives
// (characters outside the alphabet, padding included, are skipped), in one
// pass and without the Latin-1 copy, which for a large embedded picture
// costs as much memory as the picture's bytes and more time than its
// decoding.
QByteArray DecodeBase64Text(QStringView text);
