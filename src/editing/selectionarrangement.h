#pragma once

#include <QString>
#include <QVector>
#include <Qt>

#include <functional>

#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "foundation/shapelist.h"

class UndoList;

// The arrangement commands on the main window's selection: align, distribute,
// make same size, move to the work area, move the laser head to the
// selection, move together and break apart. Each command is one undo step on
// the given list (a group of records named after the command; a group that
// ends with one record shows that record's name, an empty one leaves no
// trace). Locked shapes are never changed, except where Distribute and
// MoveTogether say otherwise; a locked shape may still be the reference.
//
// The object is made for one command: it reads the selection as it stands
// and the device's mirror flags and held keys the window gives it.
class SelectionArrangement
{
public:
    // The machine side of the "move laser" commands. `query` reads the head
    // position (storing, announcing and showing it as the window does); it is
    // false without a machine or when the machine did not answer. `moveTo`
    // moves the head (clamped to the work area by the window's machine
    // control). Either may be empty: no machine.
    struct Head
    {
        std::function<bool(Point2& position)> query;
        std::function<void(const Point2& target)> moveTo;
    };

    struct Settings
    {
        bool mirrorX = false;
        bool mirrorY = false;
        // The work area: the page of the "move to" commands.
        float pageWidth = 0.0f;
        float pageHeight = 0.0f;
        // Held at the moment of the command: Shift makes same-size
        // proportional, Ctrl turns a move-to into a head move.
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        Head head;
    };

    SelectionArrangement(const ShapeList& selection, UndoList& undo, Settings settings);

    // ---- the lists the commands change -----------------------------------
    QVector<Shape*> GetUnlockedShapes() const;
    // With lockedFirst, a locked first shape leads; with lockedLast, a locked
    // last shape ends the list when two or more are selected.
    QVector<Shape*> GetUnlockedShapesWithEnds(bool lockedFirst, bool lockedLast) const;
    // The unlocked shapes, then the one locked shape when exactly one is.
    QVector<Shape*> GetUnlockedShapesAndReference() const;

    // ---- the commands ----------------------------------------------------
    // mode 0 low edges, 1 centres, 2 high edges; the undo step is named
    // "Align " + suffix.
    void AlignHorizontal(int mode, const QString& suffix);
    void AlignVertical(int mode, const QString& suffix);
    void AlignCenters();
    // mode 0 equal centre steps, 1 equal gaps; axis 0 X, 1 Y.
    void Distribute(int mode, int axis);
    void MakeSameWidth();
    void MakeSameHeight();
    // Factors -1, 0 or +1 per axis pick the point of the selection and of
    // the page (mirrored axes reversed).
    void MoveToAnchor(float ax, float ay, bool moveLaser);
    // As MoveToAnchor; an axis with factor 0 is left alone.
    void MoveToEdge(float ax, float ay, bool moveLaser);
    // axis 'h' along X, anything else along Y.
    void MoveTogether(char axis);
    // Moves the selection's anchor point (h, v: 0, 1, 2 as the numeric bar's
    // origin selector, before mirroring) to the head, or to the centre of the
    // work area when the head cannot be read.
    void MoveToLaserPosition(int anchorH, int anchorV);
    // Every prim of every unlocked selected shape's outline becomes a path of
    // its own on the shape's layer; the pieces are selected.
    void BreakApart();

    // The less-than of Distribute's stable sort.
    struct DistributeItem
    {
        Shape* shape = nullptr;
        Rect2 bounds;
        float key = 0.0f;
    };
    static bool CompareDistributeKey(const DistributeItem& a, const DistributeItem& b) { return a.key < b.key; }

    // Below this extent a shape cannot be scaled to a size.
    static constexpr float MinExtent = 0.0001f;

private:
    Point2 MirrorPoint(const Point2& p) const;
    void MakeSameSize(bool width);
    // The selection's and the page's points for the factors.
    void AnchorPoints(float ax, float ay, Point2& selectionPoint, Point2& pagePoint) const;
    bool CtrlHeld() const { return settings.modifiers.testFlag(Qt::ControlModifier); }
    void PushMove(Shape* shape, const Point2& offset);

    const ShapeList& selection;
    UndoList& undo;
    Settings settings;
};
