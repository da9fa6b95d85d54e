/*
 * Lays source shapes out on a grid and clones them into it. ComputeCells turns the settings and
 * the joint bounds of the sources into one matrix per cell; GenerateCopies calls it first, then
 * clones the sources for the cells after the first and applies those matrices. The array owns the
 * copies until TakeCopies hands them over, and their links in the current document are removed
 * before they are deleted. Copying, comparing, writing and reading the settings run over one
 * attribute table.
 */
#include "document/gridarray.h"

#include "document/io/xmlnumbers.h"

#include <QRandomGenerator>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include "document/document.h"
#include "document/shape.h"
#include "document/shapecloner.h"
#include "foundation/appstate.h"
#include "foundation/preferencevalues.h"

namespace {

// The settings saved as attributes, in the order they are written.
struct Attribute {
    const char* name;
    // One of these three pointers is set per row. The loops test integer, then real, and otherwise
    // use flag unchecked, so a row of three nulls would go through a null member pointer.
    qint32 GridArray::*integer;
    float GridArray::*real;
    bool GridArray::*flag;
};

// A new saved setting needs a row here, or copies, comparisons and files leave it out.
const Attribute kAttributes[] = {
    {"numCols", &GridArray::numCols, nullptr, nullptr},
    {"numRows", &GridArray::numRows, nullptr, nullptr},
    {"colSpace", nullptr, &GridArray::colSpace, nullptr},
    {"rowSpace", nullptr, &GridArray::rowSpace, nullptr},
    {"colShift", nullptr, &GridArray::colShift, nullptr},
    {"rowShift", nullptr, &GridArray::rowShift, nullptr},
    {"colSpaceFromCenter", nullptr, nullptr, &GridArray::colSpaceFromCenter},
    {"rowSpaceFromCenter", nullptr, nullptr, &GridArray::rowSpaceFromCenter},
    {"colReverseDir", nullptr, nullptr, &GridArray::colReverseDir},
    {"rowReverseDir", nullptr, nullptr, &GridArray::rowReverseDir},
    {"colXMirror", nullptr, nullptr, &GridArray::colXMirror},
    {"rowXMirror", nullptr, nullptr, &GridArray::rowXMirror},
    {"colYMirror", nullptr, nullptr, &GridArray::colYMirror},
    {"rowYMirror", nullptr, nullptr, &GridArray::rowYMirror},
    {"incVariableText", nullptr, nullptr, &GridArray::incVariableText},
    {"incAmount", &GridArray::incAmount, nullptr, nullptr},
    {"colShiftByHalf", nullptr, nullptr, &GridArray::colShiftByHalf},
    {"rowShiftByHalf", nullptr, nullptr, &GridArray::rowShiftByHalf},
    {"randomRotation", nullptr, nullptr, &GridArray::randomRotation},
    {"randomSeed", &GridArray::randomSeed, nullptr, nullptr},
};

// Without an application state or its preferences both flags come out false.
void DeviceMirror(bool& mirrorX, bool& mirrorY)
{
    const AppState* state = AppState::Current();
    mirrorX = state && state->preferences && state->preferences.Values()->MirrorX;
    mirrorY = state && state->preferences && state->preferences.Values()->MirrorY;
}

} // namespace

GridArray::GridArray() = default;

GridArray::~GridArray()
{
    // The list would free the shapes by itself, but their links would stay in the document.
    ClearCopies();
}

GridArray::GridArray(const GridArray& other)
{
    *this = other;
}

GridArray& GridArray::operator=(const GridArray& other)
{
    // Without this test a self-assignment would go on to discard the array's own copies.
    if (this == &other)
        return *this;
    CopySettingsFrom(other);
    sources = other.sources;
    cells = other.cells;
    ClearCopies();
    return *this;
}

void GridArray::CopySettingsFrom(const GridArray& o)
{
    for (const Attribute& a : kAttributes) {
        if (a.integer)
            this->*a.integer = o.*a.integer;
        else if (a.real)
            this->*a.real = o.*a.real;
        else
            this->*a.flag = o.*a.flag;
    }
    // The mirror states have no row in the table because they are not saved, so they are copied by
    // hand.
    mirrorXState = o.mirrorXState;
    mirrorYState = o.mirrorYState;
}

GridArray GridArray::CopySettings() const
{
    GridArray copy;
    copy.CopySettingsFrom(*this);
    return copy;
}

bool GridArray::SameSettings(const GridArray& o) const
{
    for (const Attribute& a : kAttributes) {
        if (a.integer ? this->*a.integer != o.*a.integer
                      : a.real ? this->*a.real != o.*a.real : this->*a.flag != o.*a.flag)
            return false;
    }
    return mirrorXState == o.mirrorXState && mirrorYState == o.mirrorYState;
}

// Besides filling the cells this can rewrite settings: the shifts when a by-half flag is set, and
// the directions when the device mirroring has changed since the last call.
bool GridArray::ComputeCells()
{
    cells.clear();
    if (numRows < 2 && numCols < 2)
        return false;
    if (sources.isEmpty())
        return false;
    // Counts come from files too: a count below one has nothing to lay out
    // and a huge one must not exhaust memory.
    if (numRows < 1 || numCols < 1 || qint64(numRows) * numCols > MaxCells)
        return false;

    Rect2 box = sources.first()->GetBounds();
    for (Shape* s : qAsConst(sources))
        box.IncludeRect(s->GetBounds());
    const Point2 c = box.Center();

    // The spacing is a gap between boxes, or a centre distance with the flag set: box.w 20 and
    // colSpace 5 give a step of 25, or of 5 from centre.
    float colStep = colSpace + (colSpaceFromCenter ? 0.0f : box.w);
    float rowStep = rowSpace + (rowSpaceFromCenter ? 0.0f : box.h);
    // colShift moves odd columns vertically, hence half the row step: 15 gives 7.5. It is taken
    // before the reversal below, so reversing the rows does not change its sign.
    if (colShiftByHalf)
        colShift = rowStep / 2.0f;
    if (rowShiftByHalf)
        rowShift = colStep / 2.0f;

    bool mirrorX, mirrorY;
    DeviceMirror(mirrorX, mirrorY);
    // The direction is toggled together with the flag it is compared with below, so the layout
    // stays put. With colReverseDir false and mirrorX going from false to true, both are true
    // afterwards, they do not differ, and the step keeps its sign. Storing the new state prevents
    // a second toggle on the next call.
    if (mirrorX != mirrorXState) {
        colReverseDir = !colReverseDir;
        mirrorXState = mirrorX;
    }
    if (mirrorY != mirrorYState) {
        rowReverseDir = !rowReverseDir;
        mirrorYState = mirrorY;
    }
    if (colReverseDir != mirrorX)
        colStep = -colStep;
    if (rowReverseDir != mirrorY)
        rowStep = -rowStep;

    cells.resize(numRows);
    for (int j = 0; j < numRows; ++j) {
        QVector<Matrix2x3>& row = cells[j];
        row.resize(numCols);
        // Seeding per row makes the angles repeatable: row 2 with randomSeed 7 starts from 131079.
        // Cells that were there before keep their angles when rows or columns are added, as a row
        // draws from left to right.
        QRandomGenerator random(quint32(j) * 65536u + quint32(randomSeed));
        for (int k = 0; k < numCols; ++k) {
            if (j == 0 && k == 0)
                continue;
            Matrix2x3 m;
            // Moving the joint centre to the origin first makes the mirroring and rotation act
            // about that centre.
            m.Translate(Point2(-c.x, -c.y));
            float sx = 1.0f;
            float sy = 1.0f;
            if (j & 1) {
                if (rowXMirror)
                    sx = -sx;
                if (rowYMirror)
                    sy = -sy;
            }
            if (k & 1) {
                if (colXMirror)
                    sx = -sx;
                if (colYMirror)
                    sy = -sy;
            }
            m.ScaleXY(sx, sy);
            if (randomRotation)
                m.Rotate(float(random.generateDouble() * 6.2831854820251465));
            // With c.x 10, colStep 25 and rowShift 12.5, column 2 of row 1 lands at 10 + 50 + 12.5
            // = 72.5.
            const float x = c.x + float(k) * colStep + ((j & 1) ? rowShift : 0.0f);
            const float y = c.y + float(j) * rowStep + ((k & 1) ? colShift : 0.0f);
            m.Translate(Point2(x, y));
            row[k] = m;
        }
    }
    return true;
}

namespace {

Document* CurrentDocument()
{
    AppState* state = AppState::Current();
    return state ? state->document.get() : nullptr;
}

} // namespace

// With onlySelected the layout still uses the bounds of all sources, so a copy lands where a full
// run would put it. When the layout is refused, copies from an earlier run stay, since they are
// cleared after it has succeeded.
bool GridArray::GenerateCopies(bool onlySelected)
{
    if (!ComputeCells())
        return false;
    ClearCopies();
    QVector<Shape*> list;
    for (Shape* s : qAsConst(sources))
        if (!onlySelected || s->selected)
            list.append(s);
    // The m-th copy carries m times incAmount, so serial numbers advance
    // from cell to cell in row-major order.
    int offset = incAmount;
    for (int j = 0; j < cells.size(); ++j) {
        for (int k = 0; k < cells[j].size(); ++k) {
            if (j == 0 && k == 0)
                continue;
            // A text on a path and an image with its crop shape are copied
            // together, each copy following its partner's copy.
            ShapeCloner cloner(CurrentDocument());
            // In a 2 x 2 grid with incAmount 5 the three copies get the offsets 5, 10 and 15.
            cloner.Clone(list, incVariableText ? offset : 0);
            offset += incAmount;
            cloner.LinkReferences();
            cloner.RegisterReferences();
            for (std::unique_ptr<Shape>& copy : cloner.TakeClones()) {
                copy->SetTransform(copy->transform.Multiply(cells[j][k]));
                copies.push_back(std::move(copy));
            }
        }
    }
    return true;
}

void GridArray::ClearCopies()
{
    DiscardCopies(copies);
}

// The links of the whole list go first, while the shapes are still alive. Without a current
// document the shapes are just deleted.
void GridArray::DiscardCopies(std::vector<std::unique_ptr<Shape>>& list)
{
    if (Document* doc = CurrentDocument())
        for (const std::unique_ptr<Shape>& copy : list)
            doc->RemoveShapeLinksRecursive(copy.get());
    list.clear();
}

std::vector<std::unique_ptr<Shape>> GridArray::TakeCopies()
{
    std::vector<std::unique_ptr<Shape>> taken;
    taken.swap(copies);
    return taken;
}

void GridArray::WriteXml(QXmlStreamWriter& writer) const
{
    for (const Attribute& a : kAttributes) {
        const QString name = QString::fromLatin1(a.name);
        if (a.integer)
            writer.writeAttribute(name, QString::number(this->*a.integer));
        else if (a.real)
            writer.writeAttribute(name, FormatReal6(this->*a.real));
        else
            writer.writeAttribute(name, this->*a.flag ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// Numbers are stored without a range check; ComputeCells later refuses unusable counts. A flag is
// true for any nonzero integer.
void GridArray::ReadXml(const QXmlStreamAttributes& attributes)
{
    for (const Attribute& a : kAttributes) {
        const QString name = QString::fromLatin1(a.name);
        if (!attributes.hasAttribute(name))
            continue;
        const QStringRef value = attributes.value(name);
        if (a.integer)
            this->*a.integer = value.toInt();
        else if (a.real)
            this->*a.real = ParseRealText(value); // beyond range or no number: refused by the reader
        else
            this->*a.flag = value.toInt() != 0;
    }
}
