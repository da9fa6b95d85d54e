#pragma once

#include <QString>

// Orders two "major.minor.patch" texts: -1 when a is older, 0 when equal,
// 1 when newer, -2 when either does not have exactly three parts. A part
// that is not a number reads as 0.
int VersionCompare(const QString& a, const QString& b);

// Orders names so that embedded numbers sort by value ("Item 2" before
// "Item 10"); letters compare without regard to case. Equal numbers with
// more digits sort first ("a007" before "a7"). Negative, 0 or positive.
int NaturalCompare(const QString& a, const QString& b, bool localeAware = false);
