// Block definitions and their inserts. Inserts inside definitions may name
// blocks defined later; they wait as placeholders and are filled innermost
// first once the whole BLOCKS section is read.

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "translators/dxf/dxftranslator.h"

namespace {

// Looks a message up in the translation context "DXFTranslator", which this free function has to
// name itself.
QString DxfBlocksTr(const char* text)
{
    return QCoreApplication::translate("DXFTranslator", text);
}

// Radians per degree. ReadInsert uses it with its sign to place an array's copies; PlaceCopy
// negates it for Matrix2x3::Rotate.
constexpr float kDxfBlockDegree = 0.017453292f;
// Blocks whose copies make fewer shapes than this are counted as they are
// inserted; larger ones make the drawing's inserts be counted first.
constexpr qint64 kCountInsertsFrom = 1000;

// The shapes that copying every waiting insert into its block will make,
// counted from the definitions before anything is copied (a few nested
// blocks can stand for billions); counting stops just past `limit`.
// `tooDeep` is set when the nesting passes `maxDepth`.
// `copySize` gets the shapes one copy of each block will make.
qint64 CountBlockCopies(const std::map<QByteArray, std::unique_ptr<DxfBlock>>& blocks,
                        const QMap<QByteArray, QVector<DxfInsertRef>>& pending, qint64 limit, int maxDepth,
                        bool& tooDeep, QHash<const DxfBlock*, qint64>& copySize)
{
    // Sums stop at one past the limit: that value means "too many", and adding two such capped
    // numbers cannot overflow.
    const qint64 past = limit + 1;
    auto add = [past](qint64 a, qint64 b) { return std::min(past, a + b); };
    // The division tests for overflow before anything is multiplied. With a limit of 1000000, 4
    // copies of 300000 shapes give 1000001 / 300000 = 3, and 4 > 3 yields the capped value.
    auto times = [past](qint64 n, qint64 count) { return n > 0 && count > past / n ? past : std::min(past, n * count); };
    // The blocks each block waits for, once per insert.
    QHash<const DxfBlock*, QVector<const DxfBlock*>> inside;
    // Turns the waiting list round: pendingInserts is keyed by the block wanted, while the count
    // needs, for a block, what it contains. A block inserted twice in the same parent is listed
    // twice, so its shapes count twice.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        const auto found = blocks.find(it.key());
        if (found == blocks.end())
            continue; // never filled: copies nothing
        for (const DxfInsertRef& ref : *it)
            if (ref.parentBlock)
                inside[ref.parentBlock].append(found->second.get());
    }
    // Works depth first and remembers each result, so a block used in many places is walked once.
    // The depth is that of the path on which a block is first met, as a known size returns without
    // going further down; ResolveBlockReferences therefore keeps a depth of its own while it
    // copies.
    std::function<qint64(const DxfBlock*, int)> sizeOf = [&](const DxfBlock* block, int depth) -> qint64 {
        if (depth > maxDepth) {
            tooDeep = true;
            return 0;
        }
        const auto known = copySize.constFind(block);
        if (known != copySize.constEnd())
            return known.value();
        copySize.insert(block, 0); // a cycle is never filled and copies nothing
        qint64 n = block->leaves;
        for (const DxfBlock* inner : inside.value(block)) {
            n = add(n, sizeOf(inner, depth + 1));
            if (tooDeep)
                return 0;
        }
        copySize.insert(block, n);
        return n;
    };
    // A block's size already includes what is copied into it, so each awaited block adds its size
    // once per waiting insert. If A has 10 shapes, B has 3 and two inserts of A, and C inserts B
    // once, then B's size is 23 and the total is 2 * 10 + 23 = 43, the same sum
    // ResolveBlockReferences counts copy by copy.
    qint64 total = 0;
    for (auto it = pending.cbegin(); it != pending.cend() && !tooDeep && total < past; ++it) {
        const auto found = blocks.find(it.key());
        if (found != blocks.end())
            total = add(total, times(sizeOf(found->second.get(), 1), it->size()));
    }
    // Blocks no other block inserts: what the drawing's inserts of them make.
    for (auto it = blocks.cbegin(); it != blocks.cend() && !tooDeep; ++it)
        sizeOf(it->second.get(), 1);
    return total;
}

} // namespace

// Defined here, where GroupShape is a complete type: the header only declares it, and destroying
// the unique_ptr to it needs the full class.
DxfBlock::DxfBlock() = default;
DxfBlock::~DxfBlock() = default;

// Adds the insert's placement to the transform the copy already has. Scale and turn come before
// the move, so they act about the block's origin, where ReadBlockEnd put the base point, and leave
// the insert point itself unscaled.
void DXFTranslator::PlaceCopy(Shape& copy, float x, float y, float scaleX, float scaleY, float rotation)
{
    Matrix2x3 m = copy.transform;
    m.ScaleXY(scaleX, scaleY);
    m.Rotate(rotation * -kDxfBlockDegree);
    m.Translate(Point2(x, y));
    copy.SetTransform(m);
}

// Opens a definition: from the name on, targetGroup is the block's group and inBlock makes
// PlaceInsert leave placeholders. The base point is only noted here; ReadBlockEnd applies it once
// the shapes are in.
void DXFTranslator::ReadBlockStart()
{
    blockBaseX = blockBaseY = 0.0;
    int code = 0;
    QByteArray value;
    // The code 0 is only peeked at, since it starts the next entity and must be left for that
    // entity's reader.
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        if (code == 2) {
            // A definition still open (no ENDBLK) ends here.
            if (currentBlock)
                ReadBlockEnd();
            currentBlock = std::make_unique<DxfBlock>();
            currentBlock->name = value;
            currentBlock->group = std::make_unique<GroupShape>();
            targetGroup = currentBlock->group.get();
            inBlock = true;
        } else if (code == 10 || code == 20) {
            bool ok = false;
            double v = 0.0;
        ok = DxfParseDouble(value, v);
            // Goes through X() and Y() so that the base point is in the same millimetres as the
            // shapes: with a unit scale of 25.4 and extMinX 2, a value of 5 becomes 76.2. A value
            // that is unreadable or not finite is passed over.
            if (ok && std::isfinite(v))
                (code == 10 ? blockBaseX : blockBaseY) = code == 10 ? X(v) : Y(v);
        }
    }
}

// Ends the open definition, either filing it under its name or discarding it when it has no name
// or no children. An insert's placeholder is a child too, so a block made only of inserts is kept.
// Without an open definition only the reading state is reset.
void DXFTranslator::ReadBlockEnd()
{
    if (!currentBlock) {
        inBlock = false;
        targetGroup = nullptr;
        return;
    }
    std::unique_ptr<DxfBlock> block = std::move(currentBlock);
    GroupShape* group = block->group.get();
    if (block->name.isEmpty() || group->ChildCount() == 0) {
        // Inserts waiting for it, and those waiting inside it, go with it.
        const auto waiting = pendingInserts.find(block->name);
        if (waiting != pendingInserts.end()) {
            for (const DxfInsertRef& ref : *waiting)
                ref.parent->RemoveChild(ref.placeholder, false).reset();
            pendingInserts.erase(waiting);
        }
        for (auto it = pendingInserts.begin(); it != pendingInserts.end();) {
            QVector<DxfInsertRef>& list = *it;
            // Runs backwards so that a removal does not shift the entries still to be looked at.
            // Only the records go: their placeholders belong to the group and die with it.
            for (int i = list.size() - 1; i >= 0; --i) {
                if (list[i].parent == group)
                    list.removeAt(i);
            }
            it = list.isEmpty() ? pendingInserts.erase(it) : std::next(it);
        }
        // Has to come before the group is destroyed at the end of this function, as the shapes in
        // it go with it.
        colorMap.ForgetTree(group);
    } else {
        // Moves the base point to the origin, so that an insert's point can serve as a plain
        // offset. With base (10, 5), a point at (12, 5) is kept at (2, 0), and an unscaled,
        // unturned insert at (100, 50) puts it at (102, 50).
        group->Translate(Point2(float(-blockBaseX), float(-blockBaseY)));
        // The last definition of a name is the one inserts get.
        std::unique_ptr<DxfBlock>& slot = blocks[block->name];
        if (slot)
            replacedBlocks.push_back(std::move(slot));
        slot = std::move(block);
    }
    targetGroup = nullptr;
    inBlock = false;
}

// Collects the insert's values, then hands PlaceInsert one reference per cell of its array; a
// plain insert is an array of one by one. Nothing is placed until the whole entity has been read
// and checked.
void DXFTranslator::ReadInsert()
{
    QByteArray name;
    double x = 0.0, y = 0.0, sx = 1.0, sy = 1.0, rotation = 0.0;
    // A MINSERT's array: columns and rows, and their spacing in drawing
    // units along the insert's turned axes (not scaled).
    int columns = 1, rows = 1;
    double columnSpacing = 0.0, rowSpacing = 0.0;
    bool broken = false;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        if (code == 2) {
            name = value;
            continue;
        }
        if (code == 8 || code == 60 || code == 67) {
            ApplyCommonProperty(code, value);
            continue;
        }
        // Zero, negative and unreadable counts all become 1, as toInt() gives 0 for text it cannot
        // convert.
        if (code == 70 || code == 71) {
            (code == 70 ? columns : rows) = std::max(1, value.toInt());
            continue;
        }
        if (code != 10 && code != 20 && code != 41 && code != 42 && code != 44 && code != 45 && code != 50)
            continue;
        double v = 0.0;
        const bool ok = DxfParseDouble(value, v);
        // A bad number is noted and reading goes on, because the entity's remaining pairs must
        // still be consumed up to the next code 0.
        if (!ok || !std::isfinite(v)) {
            broken = true;
            continue;
        }
        switch (code) {
        case 10: x = v; break;
        case 20: y = v; break;
        case 41: sx = v; break;
        case 42: sy = v; break;
        case 44: columnSpacing = v; break;
        case 45: rowSpacing = v; break;
        default: rotation = v; break;
        }
    }
    if (broken) {
        ++brokenEntities;
        return;
    }
    // LeftOut() stands last because it counts what it leaves out; a nameless insert or a refused
    // import should not reach that count.
    if (name.isEmpty() || refused || LeftOut())
        return;
    // Copies at one place are one copy.
    if (columnSpacing == 0.0)
        columns = 1;
    if (rowSpacing == 0.0)
        rows = 1;
    // Multiplied in 64 bits: 100000 columns by 100000 rows would overflow an int before the cap
    // could be tested.
    const qint64 copies = qint64(columns) * rows;
    if (copies > maxShapes) {
        Refuse(DxfBlocksTr("it would make more than %1 shapes").arg(maxShapes));
        return;
    }
    const double turn = rotation * double(kDxfBlockDegree);
    const double c = std::cos(turn), s = std::sin(turn);
    // Turns the cell's offset by the insert's angle while still in drawing units, then converts
    // the point. At 90 degrees with a column spacing of 10, column 2 of row 0 has the offset (20,
    // 0), which becomes (0, 20).
    auto copyAt = [&](int column, int row) {
        const double ox = column * columnSpacing, oy = row * rowSpacing;
        DxfInsertRef ref;
        ref.name = name;
        ref.x = float(X(x + ox * c - oy * s));
        ref.y = float(Y(y + ox * s + oy * c));
        ref.scaleX = float(sx);
        ref.scaleY = float(sy);
        ref.rotation = float(rotation);
        return ref;
    };
    // The copies lie between the corners of the array: finite corners in
    // single precision keep every copy finite.
    for (const DxfInsertRef& corner : {copyAt(0, 0), copyAt(columns - 1, 0), copyAt(0, rows - 1),
                                       copyAt(columns - 1, rows - 1)}) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y) || !std::isfinite(corner.scaleX)
            || !std::isfinite(corner.scaleY)) {
            ++brokenEntities;
            return;
        }
    }
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            DxfInsertRef ref = copyAt(column, row);
            if (!PlaceInsert(ref))
                return;
        }
    }
}

// Inside a definition the wanted block may not have been read yet, so an empty path holds the
// place and the reference joins pendingInserts. For the drawing itself the block is looked up and
// cloned at once, which relies on ResolveBlockReferences having filled the blocks before.
bool DXFTranslator::PlaceInsert(DxfInsertRef& ref)
{
    if (inBlock) {
        if (!currentBlock)
            return false;
        // A MINSERT makes many waiting copies from a few bytes: they count
        // against the cap before any shape is made.
        if (++placeholdersMade > maxShapes) {
            Refuse(DxfBlocksTr("it would make more than %1 shapes").arg(maxShapes));
            return false;
        }
        // A set, so several inserts of one block count as a single dependency.
        // ResolveBlockReferences copies a block only once this set is empty.
        currentBlock->references.insert(ref.name);
        auto placeholder = std::make_unique<PathShape>();
        // The number is taken now, so that the later copy can inherit it and keep the insert's
        // place in the numbering.
        placeholder->sourceIndex = nextShapeId++;
        ref.placeholder = placeholder.get();
        ref.parent = targetGroup;
        // The raw pointer stays good when ReadBlockEnd moves the definition into the map, since
        // only its owner changes.
        ref.parentBlock = currentBlock.get();
        targetGroup->AddChild(std::move(placeholder), false);
        pendingInserts[ref.name].append(ref);
        return true;
    }
    const auto found = blocks.find(ref.name);
    if (found == blocks.end() || !targetGroup)
        return false;
    // Counted before cloning, so that a copy past the cap costs no memory.
    if (!CountShape(found->second->leaves))
        return false;
    std::unique_ptr<Shape> copy = found->second->group->Clone();
    copy->sourceIndex = nextShapeId++;
    PlaceCopy(*copy, ref.x, ref.y, ref.scaleX, ref.scaleY, ref.rotation);
    Shape* placed = copy.get();
    targetGroup->AddChild(std::move(copy), false);
    colorMap.AddClonedShape(placed);
    return true;
}

// Foresees how many shapes the import will make and has it refused before the first copy if that
// passes the cap. It adds up the shapes already made, the copies inside blocks and, when some
// block is large, the drawing's own inserts, found by reading ENTITIES ahead of time.
void DXFTranslator::CountCopiesBeforeMaking()
{
    bool tooDeep = false;
    QHash<const DxfBlock*, qint64> copySize;
    const qint64 copies = CountBlockCopies(blocks, pendingInserts, maxShapes, kMaxBlockDepth, tooDeep, copySize);
    if (tooDeep) {
        Refuse(DxfBlocksTr("its blocks are nested more than %1 deep").arg(kMaxBlockDepth));
        return;
    }
    qint64 planned = shapesMade + copies;
    auto sizeOf = [&](const DxfBlock* block) { return copySize.value(block, block->leaves); };
    qint64 largest = 0;
    for (const auto& entry : blocks)
        largest = std::max(largest, sizeOf(entry.second.get()));
    // Reading ahead borrows the normal reader, so its position is saved and put back for whoever
    // reads on afterwards.
    if (planned <= maxShapes && largest >= kCountInsertsFrom) {
        // The drawing's own inserts of large blocks, before any is copied.
        const qint64 saved = position;
        position = 0;
        if (FindSection("ENTITIES")) {
            int code = 0;
            QByteArray value;
            bool inInsert = false;
            // One insert's copies: its block's size times the columns and
            // rows of an array (codes 70 and 71), added when the next
            // entity starts.
            qint64 insertSize = 0;
            qint64 columns = 1;
            qint64 rows = 1;
            auto addInsert = [&] {
                if (insertSize > 0) {
                    // Divides instead of multiplying, to stay clear of overflow. With a cap of
                    // 1000000, 200000 planned and a block of 2000 shapes in 100 columns and 10
                    // rows, 800001 are left; a row makes 200000, only 4 rows fit, so all the room
                    // is taken and planned becomes 1000001, just past the cap.
                    const qint64 left = maxShapes + 1 - planned;
                    const qint64 perRow = columns > left / insertSize ? left : insertSize * columns;
                    const qint64 all = rows > left / std::max<qint64>(perRow, 1) ? left : perRow * rows;
                    planned = std::min(maxShapes + 1, planned + all);
                }
                insertSize = 0;
                columns = rows = 1;
            };
            while (planned <= maxShapes && ReadPair(code, value)) {
                if (code == 0) {
                    addInsert();
                    if (value == "ENDSEC")
                        break;
                    inInsert = value == "INSERT";
                } else if (inInsert && code == 2) {
                    const auto found = blocks.find(value);
                    if (found != blocks.end())
                        insertSize = sizeOf(found->second.get());
                } else if (inInsert && (code == 70 || code == 71)) {
                    const qint64 count = std::max<qint64>(1, value.trimmed().toLongLong());
                    (code == 70 ? columns : rows) = count;
                }
            }
            // Adds an insert cut off by the end of the data. After ENDSEC it adds nothing, as the
            // size was already reset.
            addInsert();
        }
        position = saved;
    }
    // Hands CountShape the whole planned amount at once, which takes the count past the cap here
    // rather than halfway through the copying.
    if (planned > maxShapes)
        CountShape(planned - shapesMade);
}

// Fills placeholders in order of dependency. Each round picks an awaited block that waits for
// nothing itself, copies it wherever it is wanted and strikes its name from the other blocks,
// which may make those ready. If C inserts B and B inserts A, A goes into B first, then the
// completed B into C.
void DXFTranslator::ResolveBlockReferences()
{
    CountCopiesBeforeMaking();
    while (!pendingInserts.isEmpty() && !refused) {
        QByteArray ready;
        for (auto it = pendingInserts.constBegin(); it != pendingInserts.constEnd(); ++it) {
            const auto found = blocks.find(it.key());
            if (found != blocks.end() && found->second->references.isEmpty()) {
                ready = it.key();
                break;
            }
        }
        // No block is ready: what still waits names an undefined block, or hangs on a cycle or on
        // such a block.
        if (ready.isNull())
            break;
        DxfBlock& block = *blocks[ready];
        // Taking the list out of the map makes each round shorten it, so the loop comes to an end.
        const QVector<DxfInsertRef> refs = pendingInserts.take(ready);
        for (const DxfInsertRef& ref : refs) {
            if (!CountShape(block.leaves))
                break;
            if (ref.parentBlock) {
                // The parent now contains these shapes, so later copies of it must count them as
                // well.
                ref.parentBlock->leaves += block.leaves;
                ref.parentBlock->depth = std::max(ref.parentBlock->depth, block.depth + 1);
                if (ref.parentBlock->depth > kMaxBlockDepth) {
                    Refuse(DxfBlocksTr("its blocks are nested more than %1 deep").arg(kMaxBlockDepth));
                    break;
                }
            }
            std::unique_ptr<Shape> copy = block.group->Clone();
            copy->sourceIndex = ref.placeholder->sourceIndex;
            PlaceCopy(*copy, ref.x, ref.y, ref.scaleX, ref.scaleY, ref.rotation);
            Shape* placed = copy.get();
            // The placeholder marks the position among its siblings, so the copy goes in beside it
            // before it is removed.
            ref.parent->InsertChildAfter(std::move(copy), ref.placeholder, false);
            ref.parent->RemoveChild(ref.placeholder, false).reset();
            colorMap.AddClonedShape(placed);
        }
        for (auto& entry : blocks)
            entry.second->references.remove(ready);
        for (auto& old : replacedBlocks)
            old->references.remove(ready);
    }
    if (!pendingInserts.isEmpty() && !refused) {
        qWarning().noquote() << "Not all block insert references could be fixed - possible circular?";
        for (auto it = pendingInserts.constBegin(); it != pendingInserts.constEnd(); ++it) {
            for (int i = 0; i < it->size(); ++i)
                qWarning().noquote() << "=> " + QString::fromUtf8(it.key());
        }
    }
    // Placeholders that could not be filled are taken out, so that no empty paths stay behind in
    // the blocks.
    DropPendingInserts();
}

void DXFTranslator::DropPendingInserts()
{
    for (const QVector<DxfInsertRef>& list : pendingInserts) {
        for (const DxfInsertRef& ref : list)
            ref.parent->RemoveChild(ref.placeholder, false).reset();
    }
    // The records now point at destroyed placeholders and must not outlive them.
    pendingInserts.clear();
}
