#pragma once

#include <QString>
#include <QVector>

#include <utility>

class Shape;

// Facts about a selection that decide which editing actions can act on it.
// The main window recomputes it from scratch at every action-state update;
// the selection is read in its order, "last" being the shape selected last.
struct SelectionSummary
{
    bool anySelected = false;
    bool severalSelected = false;
    bool twoSelected = false;
    bool moreThanTwoSelected = false;
    bool lastIsStraightLine = false;
    bool lastIsNearlyStraightCurve = false;
    bool sameParent = false;            // every shape has an owner array, all the same one
    bool allLockedOrTextOnPath = true;  // editableCount == 0
    bool anyLocked = false;
    bool anyUnlocked = false;
    bool anyBitmap = false;
    qint32 editableCount = 0;           // unlocked and not a text placed on a path
    qint32 parentCount = 0;             // distinct owner arrays
    bool anyUnlockedGroup = false;
    bool anyConvertibleToPath = false;
    bool anyNonBitmap = false;
    bool noGroupOrBitmap = false;
    bool allBitmaps = false;
    bool twoOrMoreOpenPaths = false;
    bool anyOpenPath = false;
    bool textAndPathPair = false;
    bool pairWithOutlineLast = false;
    bool allFillable = false;
    bool twoClosedShapes = false;
    bool closedLastOfSeveral = false;
    bool singleClosedShape = false;
    // Not a field of its own in the table but read by the weld rule: one
    // shape whose outline has more than one sub-path.
    bool singleWithSubpaths = false;
    // The crop rule, computed with the rest so that the table needs only
    // this record.
    bool canApplyCrop = false;
    qint32 count = 0;
};

SelectionSummary ComputeSelectionSummary(const QVector<Shape*>& selection);

// Exactly two shapes, one a bitmap without crop shape, the other a closed
// shape (or a group with one closed descendant) on no layer, a line layer or
// a tool layer.
bool CanApplyCropToImage(const QVector<Shape*>& selection);
// The selection is a cropped bitmap, a crop shape, or a bitmap with its crop.
bool InvolvesImageCrop(const QVector<Shape*>& selection);

// Splits the selection by owner array. A second owner empties the result
// and clears every flag; otherwise the free shapes when mixed, the owned
// ones when all are owned, else nothing.
struct OwnerSplit
{
    bool anyOwned = false;
    bool mixed = false;
    bool allOwned = false;
    Shape* owner = nullptr;
    QVector<Shape*> shapes;
};
OwnerSplit SplitByOwner(const QVector<Shape*>& selection);

// A group child is closed, searching nested groups.
bool HasClosedDescendant(Shape* group);
// A group: all children are (an empty group is); otherwise the outline
// exists and is closed.
bool AllOutlinesClosed(Shape* shape);

// The selection-dependent enabling rules: action object names with their
// state. The tool-allows flag is true without an active canvas tool or when
// the tool allows edit commands.
QVector<std::pair<QString, bool>> SelectionActionStates(const SelectionSummary& s, bool toolAllows);
