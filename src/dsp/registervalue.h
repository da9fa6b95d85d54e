#pragma once

#include <QVector>
#include <QtGlobal>

// One controller register as it travels: its number and its raw 32-bit word
// taken as signed. Lists keep their order.
struct RegisterValue
{
    int Register = 0;
    qint32 Value = 0;
};

using RegisterValueList = QVector<RegisterValue>;

class QByteArray;

// The register records of a Topwisdom or Trocen bulk reply, from `start`:
// where the two bytes `tag` 01 stand, a record of nine bytes (tag, 01, the
// register big-endian, the word in five 7-bit groups); anything else is
// passed over four bytes at a time. A record that the reply cuts short is
// not read, so nothing past the reply is ever looked at.
RegisterValueList ParseRegisterRecords(const QByteArray& reply, int start, quint8 tag);
