#pragma once

#include <QtGlobal>

class Shape;

// A number that tells a live shape apart from every other shape the process
// has made, also from a later shape given a removed one's freed address.
// What keeps a shape pointer between events (picked nodes, for one) checks
// by it that the pointer still names the shape it took. 0 for a pointer that
// names no live shape. Any thread; shapes register themselves when made and
// leave when destroyed.
quint64 ShapeIdentity(const Shape* shape);
