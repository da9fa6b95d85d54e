/*
 * Walks a bulk reply once from front to back and collects its register records in the order they
 * arrive, duplicates included.
 */
#include "dsp/registervalue.h"

#include <QByteArray>

RegisterValueList ParseRegisterRecords(const QByteArray& reply, int start, quint8 tag)
{
    constexpr int kRecord = 9;
    RegisterValueList list;
    const auto at = [&reply](int i) { return static_cast<quint8>(reply.at(i)); };
    // A negative start counts as 0.
    for (int pos = qMax(0, start); pos < reply.size();) {
        if (pos + 1 < reply.size() && at(pos) == tag && at(pos + 1) == 0x01) {
            if (pos + kRecord > reply.size())
                break;
            quint32 word = 0;
            // Five groups carry 35 bits; the top three drop out of the 32-bit word, so five 7F
            // bytes give -1.
            for (int i = pos + 4; i < pos + kRecord; ++i)
                word = word << 7 | (at(i) & 0x7F);
            list.append(RegisterValue{at(pos + 2) << 8 | at(pos + 3), static_cast<qint32>(word)});
            pos += kRecord;
        } else {
            pos += 4;
        }
    }
    return list;
}
