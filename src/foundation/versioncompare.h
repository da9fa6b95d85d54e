#pragma once

#include <QString>

// True when both texts are three dot-separated decimal numbers and `a` is
// not older than `b` (major first, then minor, then patch). Any other form
// of either text answers false, so an unreadable version counts as older.
bool IsVersionAtLeast(const QString& a, const QString& b);
