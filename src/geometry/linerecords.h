#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

#include "document/pathprim.h"
#include "document/pooledlist.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"

class CutSetting;
struct LayerEntry;
class PathShape;
class Shape;

// Straight two-point paths kept as their two points until a join needs them
// as shapes: an import of hundreds of thousands of LINEs holds some 30 bytes
// for each instead of a path shape with lists of its own (more than 500).
// In the join's lists a line stands as its token, an address inside this
// record's own storage that is no shape's and is never dereferenced; Make
// builds the path the line stands for, as the reader would have made it.
class LineRecords {
public:
    struct Line {
        Point2 from;
        Point2 to;
        CutSetting* layer = nullptr;
        qint32 sourceIndex = -1;
        // The caller's own number (the reader: the children its group held
        // when the line was read, which places the line among them).
        qint32 place = 0;
    };

    LineRecords();
    ~LineRecords();
    LineRecords(const LineRecords&) = delete;
    LineRecords& operator=(const LineRecords&) = delete;

    int Size() const { return int(lines.size()); }
    bool IsEmpty() const { return lines.empty(); }
    void Clear();

    // The stand-in of line i in a list of shapes. Valid while no line is
    // added.
    Shape* Token(int i) const;
    // The line a list entry stands for, or -1 for a shape.
    int IndexOf(const Shape* entry) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(entry);
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(lines.data());
        return !lines.empty() && at >= base && at - base < lines.size() ? int(at - base) : -1;
    }

    // The path the line stands for: two nodes, one line between them, the
    // line's layer and number; no spare room in its lists, and the one prim
    // list that every such path shares.
    std::unique_ptr<PathShape> Make(int i) const;
    // What the path Make would build answers, without building it: its
    // bounds, and its layer's entry in the layer list.
    Rect2 Bounds(int i) const;
    LayerEntry* LayerEntryOf(int i) const;

    std::vector<Line> lines;

private:
    PooledList<PathPrim> prims{PathPrim{PathPrim::LineType, 0, 1}};
};
