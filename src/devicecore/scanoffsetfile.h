#pragma once

#include "devicecore/scanoffsetentry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The scanning-offset file (".kxso"): a JSON object whose "ScanOffsets"
// array holds one {"LineShift", "Speed", "StartAdjust"} object per entry, in
// millimetres and millimetres per second, whatever units the user sees.
class ScanOffsetFile
{
public:
    // Bounds of what a file may hold: the entry dialog's own ranges.
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kMaxEntries = 256;
    static constexpr double kMaxSpeed = 3000;
    static constexpr double kMaxShift = 30;

    // The indented JSON document of the list, in list order.
    static QByteArray Write(const QVector<ScanOffsetEntry>& entries);

    // What a read found: the entries that are usable, in file order, and
    // how many elements were skipped (not an object, a speed or shift that
    // is missing, not a finite number or out of range, or past the
    // 256th entry).
    struct Result
    {
        QVector<ScanOffsetEntry> entries;
        int skipped = 0;
    };

    // False with a reason (the file is too large, is not JSON, has no
    // "ScanOffsets" list, or holds no usable entry) and nothing to take;
    // true otherwise.
    static bool Read(const QByteArray& bytes, Result& result, QString& error);
};
