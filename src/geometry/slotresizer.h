#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "geometry/pathtree.h"

class QProgressDialog;
class Shape;

// One slot, tab or rectangle that a search found.
struct SlotMatch {
    Shape* shape = nullptr;
    // A slot or tab: the index of its bottom prim. A rectangle: 0 when its
    // width matched, 1 when its height did.
    int index = 0;
    bool sidesMatched = false; // the two sides were measured (depth, tab height), not the bottom
    bool reversed = false;     // the outline's signed area is negative
    bool isRectangle = false;  // a whole rectangle, not a notch
    float scale = 1.0f;        // a rectangle: new size over the matched side; a notch: 1
};

// Finds the slots and tabs of closed outlines (the notches and tongues by
// which flat parts are slotted together) whose size matches an old size, and
// whole rectangles of that width or height, and resizes all of them to a new
// size at once, as when a design drawn for 3 mm material is cut from 4 mm.
// Everything is measured in document coordinates, so a transformed part is
// measured as it appears. The slot resizer dialog and the canvas overlay
// read the fields below.
class SlotResizer {
public:
    enum Mode { SlotWidth = 0, SlotDepth = 1, TabHeight = 2 };

    SlotResizer();
    virtual ~SlotResizer();

    // Keeps the path and rectangle shapes of the list, in order, and builds
    // the containment tree over their outlines; with a dialog the part of
    // its range from `progressFrom` to `progressTo` is used.
    virtual void SetShapes(const QVector<Shape*>& list, QProgressDialog* progress = nullptr, int progressFrom = 0,
                           int progressTo = 0);
    // Stores a different mode and searches again.
    virtual void SetMode(int newMode);
    // The second value is kept and not used.
    virtual void SetTolerance(float newTolerance, float second = 0.01f);
    // Replaces the matches. A tolerance or an old size that is not above
    // 0 matches nothing.
    virtual void FindSlots();
    // True when the shape was dealt with as a rectangle (matched or passed
    // over), false when it is to be searched for notches.
    bool MatchRectangle(Shape* shape, bool reversed);
    // Resizes every match on copies: `output` receives, for each shape in
    // order, its copy when it has one, else the shape; `copies` owns the
    // copies. True when at least one copy was made. Nothing in the document
    // changes. A new size that is not above 0 changes nothing.
    virtual bool ResizeSlots(QVector<Shape*>& output, std::vector<std::unique_ptr<Shape>>& copies);

    float oldSize = 0.0f;   // mm
    float newSize = 0.0f;   // mm
    float tolerance = 0.0f; // mm: largest difference between a measured size and oldSize
    float secondTolerance = 0.01f;
    int mode = SlotDepth;
    QVector<Shape*> shapes;
    QVector<SlotMatch> matches;
    PathTree tree;

private:
    void FindNotches(Shape* shape, bool reversed);
};
