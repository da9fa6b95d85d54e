#pragma once

#include <QByteArray>

// True when an object in the JSON text holds a member name twice.
//
// Qt 5.15's JSON parser leaks the array or object that a later member of
// the same name replaces, and libFuzzer answers every input that ends with
// more allocations than frees with a whole-heap leak check of tens of
// milliseconds. A target whose reader goes through Qt's parser skips such
// input: the document Qt makes of it is the one it makes of the same text
// without the earlier member, which the fuzzer reaches anyway, so the
// reader's reach stays the same.
//
// Names are compared as written (an escaped spelling of the same name is not
// matched); the scan reads any bytes, whether JSON or not, in one pass.
bool FuzzJsonHasDuplicateKey(const QByteArray& text);
