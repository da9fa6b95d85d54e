#pragma once

#include <QString>

// True when both texts are three dot-separated decimal numbers and `a` is
// not older than `b` (major first, then minor, then patch). Any other form
// of either text answers false, so an unreadable version counts as older.
bool IsVersionAtLeast(const QString& a, const QString& b);

// 0 when the texts are equal; -2 when either is not three dot-separated whole
// numbers; otherwise 1 when `a` is newer than `b` and -1 when it is older
// (major first, then minor, then patch).
int CompareVersions(const QString& a, const QString& b);
