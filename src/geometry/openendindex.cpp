#include "geometry/openendindex.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell numbers stay within this, so that a neighbour's number never wraps.
constexpr double MaxCellNumber = double(1 << 28);

size_t SlotHash(uint64_t key, size_t mask)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

OpenEndIndex::OpenEndIndex(float radius, float extent)
{
    // A query looks in a square of an eighth more than the radius, so that
    // an end whose distance, rounded to a float, is just within the radius
    // is met even when one coordinate alone is a rounding step beyond it;
    // cells a little wider than that square's side keep it to two by two.
    const double r = std::isfinite(radius) ? std::max(0.0, double(radius)) : 0.0;
    const double e = std::isfinite(extent) ? std::fabs(double(extent)) / MaxCellNumber : 0.0;
    cell = std::max({r * 2.5, e, 1e-30});
    // Ends nearer than about 1e-19 are at distance 0 in floats (the
    // squares underflow): a query at radius 0 still meets them.
    reach = std::max(r * 1.125, 1e-18);
    Grow(64);
}

void OpenEndIndex::Reserve(int ends)
{
    nodes.reserve(size_t(std::max(0, ends)));
    size_t size = table.size();
    while (size < size_t(std::max(0, ends)) * 2)
        size *= 2;
    if (size > table.size())
        Grow(size);
}

void OpenEndIndex::Grow(size_t size)
{
    std::vector<Slot> old = std::move(table);
    table.assign(size, Slot());
    const size_t mask = size - 1;
    for (const Slot& s : old) {
        if (!s.Used())
            continue;
        size_t i = SlotHash(s.Key(), mask);
        while (table[i].Used())
            i = (i + 1) & mask;
        table[i] = s;
    }
}

int OpenEndIndex::FindSlot(uint64_t key) const
{
    const size_t mask = table.size() - 1;
    for (size_t i = SlotHash(key, mask);; i = (i + 1) & mask) {
        if (!table[i].Used())
            return -1;
        if (table[i].Key() == key)
            return int(i);
    }
}

int OpenEndIndex::SlotFor(uint64_t key)
{
    const int found = FindSlot(key);
    if (found >= 0)
        return found;
    // At most half full, so that a probe soon meets an empty slot.
    if (size_t(usedSlots + 1) * 2 > table.size())
        Grow(table.size() * 2);
    const size_t mask = table.size() - 1;
    size_t i = SlotHash(key, mask);
    while (table[i].Used())
        i = (i + 1) & mask;
    table[i].keyHigh = uint32_t(key >> 32);
    table[i].keyLow = uint32_t(key);
    table[i].head = -1;
    ++usedSlots;
    return int(i);
}

int OpenEndIndex::CellNumber(double v) const
{
    // An end beyond the extent given still lands in a cell of its own edge;
    // a query there finds it, as the edge cells are searched too.
    return int(std::clamp(std::floor(v / cell), -MaxCellNumber, MaxCellNumber));
}

bool OpenEndIndex::CellOf(const Point2& p, int& column, int& row) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    column = CellNumber(double(p.x));
    row = CellNumber(double(p.y));
    return true;
}

bool OpenEndIndex::CellRange(const Point2& p, int& c0, int& r0, int& c1, int& r1) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    c0 = CellNumber(double(p.x) - reach);
    c1 = CellNumber(double(p.x) + reach);
    r0 = CellNumber(double(p.y) - reach);
    r1 = CellNumber(double(p.y) + reach);
    return true;
}

void OpenEndIndex::Insert(const End& end)
{
    int column = 0, row = 0;
    if (!CellOf(end.point, column, row))
        return;
    Slot& slot = table[size_t(SlotFor(KeyOf(column, row)))];
    int n = freeNode;
    if (n >= 0) {
        freeNode = nodes[size_t(n)].next;
        nodes[size_t(n)].end = end;
    } else {
        n = int(nodes.size());
        nodes.push_back(Node{end, -1});
    }
    nodes[size_t(n)].next = slot.head;
    slot.head = n;
    ++count;
}

void OpenEndIndex::Remove(const Shape* shape, const Point2& point)
{
    int column = 0, row = 0;
    if (!CellOf(point, column, row))
        return;
    const int slot = FindSlot(KeyOf(column, row));
    if (slot < 0)
        return;
    for (int* link = &table[size_t(slot)].head; *link >= 0; link = &nodes[size_t(*link)].next) {
        Node& node = nodes[size_t(*link)];
        if (node.end.shape == shape && node.end.point.x == point.x && node.end.point.y == point.y) {
            const int gone = *link;
            *link = node.next;
            node.next = freeNode;
            freeNode = gone;
            --count;
            return;
        }
    }
}
