#pragma once

#include <QDateTime>

// The local date and time as the program sees it. Date/time texts and
// barcodes read it here, so that a test can fix the moment instead of racing
// the wall clock.
class Clock
{
public:
    // The fixed moment while one is set, else QDateTime::currentDateTime().
    static QDateTime Now();
    // Fixes the moment Now() returns; an invalid date-time goes back to the
    // wall clock. UI thread only (tests).
    static void SetFixedNow(const QDateTime& moment);
};
