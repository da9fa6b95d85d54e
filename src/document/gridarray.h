#pragma once

#include <QVector>
#include <memory>
#include <vector>

#include "foundation/matrix2x3.h"

class QXmlStreamAttributes;
class QXmlStreamWriter;
class Shape;

// Places copies of source shapes on a grid of columns and rows: the grid
// settings, one placement matrix per cell (cell (0, 0) is the identity and
// shows the sources themselves) and the generated copies.
class GridArray {
public:
    GridArray();
    ~GridArray();
    // Copies settings, mirror states, sources and cells. Generated copies
    // stay with the array that made them: one owner per copy.
    GridArray(const GridArray& other);
    GridArray& operator=(const GridArray& other);

    // A grid with this one's settings and mirror states and empty lists.
    GridArray CopySettings() const;

    // Fills the cell table; false (and an empty table) when there is
    // nothing to repeat: a 1 x 1 grid, no sources, a count below 1, or more
    // than MaxCells cells.
    bool ComputeCells();
    // Clones the sources (only the selected ones with onlySelected) into
    // every cell but the first; the copies stay in `copies`.
    bool GenerateCopies(bool onlySelected);
    void ClearCopies();
    // Deletes copies taken from a grid (or any shapes cloned outside the
    // document), dropping first the links their cloning made in the current
    // document, so that the link map never names a deleted shape.
    static void DiscardCopies(std::vector<std::unique_ptr<Shape>>& copies);
    // Hands the generated copies to the caller and empties the list.
    std::vector<std::unique_ptr<Shape>> TakeCopies();

    // The settings as attributes of the element the writer stands in.
    void WriteXml(QXmlStreamWriter& writer) const;
    // Sets every setting whose attribute is present; the others keep their
    // values. A value that does not parse reads as 0.
    void ReadXml(const QXmlStreamAttributes& attributes);

    bool SameSettings(const GridArray& o) const;

    // Upper bound of numCols x numRows that is laid out.
    static constexpr qint64 MaxCells = 1000000;

    qint32 numCols = 1;
    qint32 numRows = 1;
    float colSpace = 5.0f;
    float rowSpace = 5.0f;
    float colShift = 0.0f;
    float rowShift = 0.0f;
    bool colSpaceFromCenter = false;
    bool rowSpaceFromCenter = false;
    bool colReverseDir = false;
    bool rowReverseDir = false;
    bool colXMirror = false;
    bool rowXMirror = false;
    bool colYMirror = false;
    bool rowYMirror = false;
    bool colShiftByHalf = false;
    bool rowShiftByHalf = false;
    bool randomRotation = false;
    bool incVariableText = true;
    qint32 incAmount = 1;
    qint32 randomSeed = 0;
    // The device mirror flags under which the directions were last valid.
    bool mirrorXState = false;
    bool mirrorYState = false;

    QVector<Shape*> sources;                   // not owned
    std::vector<std::unique_ptr<Shape>> copies; // owned until taken
    QVector<QVector<Matrix2x3>> cells;         // [row][column]

private:
    void CopySettingsFrom(const GridArray& o);
};
