#pragma once

#include <cstdint>
#include <vector>

#include "foundation/point2.h"

class Shape;

// The free ends of open paths, hashed into square cells no smaller than the
// largest distance asked for, so that the ends near a point are all in the
// nine cells around it. Joining the ends of n paths then costs about n
// look-ups of a few ends each, however many paths there are and however
// unevenly they spread over the page. The index points at shapes without
// owning them.
class OpenEndIndex {
public:
    struct End {
        Point2 point;
        Point2 neighbour;  // the next point along the path from this end
        Shape* shape = nullptr;
        int order = 0;     // the shape's place in the caller's list
        int which = 0;     // 0: the path's end, 1: its start
    };

    // `radius`: the largest distance a query looks for; `extent`: the
    // largest absolute coordinate of any end that will be entered. A larger
    // extent widens the cells, so that every cell number stays small.
    OpenEndIndex(float radius, float extent);
    // Room for this many ends without growing.
    void Reserve(int ends);

    // An end with a coordinate that is not finite is not entered: it meets
    // nothing.
    void Insert(const End& end);
    // Takes out the shape's end held at exactly that point (one entry).
    void Remove(const Shape* shape, const Point2& point);
    int Size() const { return count; }

    // Calls `visit(const End&)` for every end in the cells that a square a
    // little wider than the radius around the point touches (two by two of
    // them at most): every end within the radius, and some farther ones the
    // caller weeds out by distance. The order is that of the cells, not of
    // the ends.
    template <class Visit>
    void ForEachNear(const Point2& point, Visit visit) const
    {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        if (!CellRange(point, c0, r0, c1, r1))
            return;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const int slot = FindSlot(KeyOf(c, r));
                for (int n = slot < 0 ? -1 : table[size_t(slot)].head; n >= 0; n = nodes[size_t(n)].next)
                    visit(nodes[size_t(n)].end);
            }
    }

private:
    static uint64_t KeyOf(int column, int row)
    {
        return (uint64_t(uint32_t(column)) << 32) | uint32_t(row);
    }
    static constexpr int FreeSlot = -2;  // a slot's head while no cell has it
    bool CellOf(const Point2& p, int& column, int& row) const;
    // The cells a query around the point looks in.
    bool CellRange(const Point2& p, int& c0, int& r0, int& c1, int& r1) const;
    int CellNumber(double v) const;
    // The slot of the cell, or -1 when no end was ever entered there.
    int FindSlot(uint64_t key) const;
    // The slot of the cell, made when new (the table grows as it fills).
    int SlotFor(uint64_t key);
    void Grow(size_t size);

    // An open-addressed table of the cells met so far, each the head of a
    // list of ends through `nodes`; a cell whose ends all left stays, empty
    // (head -1). Twelve bytes a slot: the table of a large drawing is
    // megabytes of pages written for the first time, each one a cost.
    struct Slot {
        uint32_t keyHigh = 0;
        uint32_t keyLow = 0;
        int head = FreeSlot;
        bool Used() const { return head != FreeSlot; }
        uint64_t Key() const { return (uint64_t(keyHigh) << 32) | keyLow; }
    };
    struct Node {
        End end;
        int next = -1;
    };
    double cell = 1.0;
    double reach = 0.0;  // the half side of the square a query looks in
    int count = 0;
    int usedSlots = 0;
    int freeNode = -1;  // nodes of removed ends, for reuse
    std::vector<Slot> table;
    std::vector<Node> nodes;
};
