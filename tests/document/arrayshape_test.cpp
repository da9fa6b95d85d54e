// Virtual arrays and the grid they lay out.
#include <gtest/gtest.h>

#include <cmath>

#include <QBuffer>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QRandomGenerator>
#include <clocale>

#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/gridarray.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "shapetestsupport.h"

namespace {

// Reads the attributes of the single element of an XML text.
QXmlStreamAttributes AttributesOf(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // The reader also reports its end on malformed text, so the loop stops there too and the
    // attributes come back empty.
    while (!reader.isStartElement() && !reader.atEnd())
        reader.readNext();
    return reader.attributes();
}

// WriteXml adds only attributes, which need an open start element, so the element is supplied
// here. With nothing inside, it closes itself, and AttributesOf can read the result back.
QString Written(const GridArray& grid)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(QStringLiteral("Shape"));
    grid.WriteXml(writer);
    writer.writeEndElement();
    return text;
}

// One square source in an array that still has its default grid of 1 x 1 with a spacing of 5. The
// array holds plain pointers, so the order of the members matters: they are destroyed in reverse,
// the array before the source and the source before its layer.
struct ArrayFixture {
    CutSetting layer;
    RectShape source{5, 5}; // 10 x 10 around the origin
    ArrayShape array;
    ArrayFixture()
    {
        source.layer = &layer;
        array.AddSources({&source});
    }
};

} // namespace

TEST(ArrayShape, GridBoundsCoverEveryCell)
{
    ArrayFixture f;
    f.array.grid.numCols = 3;
    f.array.grid.numRows = 2;
    // The grid's fields are written directly here, so the array is told by hand that its cells are
    // out of date.
    f.array.refreshNeeded = true;
    // Columns 15 apart (10 wide + 5 gap), rows likewise.
    EXPECT_TRUE(RectNear(f.array.GetBounds(), QRectF(-5, -5, 40, 25)));
    // Three columns span 10 + 2 x 15 = 40 and two rows span 10 + 15 = 25, starting at the source's
    // own corner (-5, -5).
    EXPECT_TRUE(RectNear(f.array.GetPathBounds(), QRectF(-5, -5, 40, 25)));

    const auto cells = f.array.GetCellTransforms();
    ASSERT_EQ(cells.size(), 2);
    ASSERT_EQ(cells[0].size(), 3);
    EXPECT_TRUE(cells[0][0].IsIdentity());
    // Cells are indexed by row, then column: row 1, column 2 moves the origin by 2 x 15 = 30
    // across and 15 down.
    EXPECT_EQ(cells[1][2].Map(Point2(0, 0)), Point2(30, 15));

    Rect2 out;
    // AccumulateBounds reports through this flag whether it added anything, as the rectangle alone
    // cannot tell.
    bool valid = false;
    f.array.AccumulateBounds(Matrix2x3(), out, valid, false, false);
    ASSERT_TRUE(valid);
    EXPECT_TRUE(RectNear(out, QRectF(-5, -5, 40, 25)));

    // Moving the source reaches the array and moves every cell.
    f.array.GetBounds();
    // The call above settles the caches first, so the two flags checked next can only come from
    // this move.
    f.source.Translate(Point2(100, 0));
    EXPECT_TRUE(f.array.refreshNeeded);
    EXPECT_TRUE(f.array.HasCacheBits(Shape::BoundsStale));
    EXPECT_TRUE(RectNear(f.array.GetBounds(), QRectF(95, -5, 40, 25)));
}

TEST(ArrayShape, OneCellOrNoSourcesMeansNoCopies)
{
    ArrayFixture f;
    EXPECT_TRUE(f.array.GetCellTransforms().isEmpty()) << "1 x 1";
    // No cells does not mean no bounds: a 1 x 1 array still covers its source.
    EXPECT_TRUE(RectNear(f.array.GetBounds(), QRectF(-5, -5, 10, 10)));
    EXPECT_TRUE(f.array.TakeGeneratedShapes().empty());

    ArrayShape empty;
    empty.grid.numCols = 4;
    EXPECT_EQ(empty.GetBounds(), Rect2());
    EXPECT_TRUE(empty.GetCellTransforms().isEmpty());
}

TEST(ArrayShape, SourceListOperations)
{
    RectShape a(1, 1), b(1, 1), c(1, 1);
    PathShape line;
    TextShape text;
    text.usesOther = 1;
    // The text is tied to a path, which makes that path something the array has to carry along.
    text.followPath = &line;
    ArrayShape array;
    array.AddSource(&a, false, false);
    array.AddSource(&text, true, false);
    // Adding the text brings its path in right behind it, marked as auxiliary although it was
    // never added by itself.
    EXPECT_EQ(array.sources, (QVector<Shape*>{&a, &text, &line}));
    EXPECT_TRUE(line.auxiliarySource);
    array.Refresh(true);
    EXPECT_EQ(array.grid.sources, (QVector<Shape*>{&a, &text})) << "the path is carried, not repeated";

    array.AddSource(&line, false, false);
    EXPECT_FALSE(line.auxiliarySource) << "made a full source without a second entry";
    EXPECT_EQ(array.sources.size(), 3);

    // Adding sources to the list and linking them back to the array are separate steps; this one
    // sets their arrayOwner.
    array.BindSources();
    EXPECT_EQ(a.arrayOwner, &array);
    // Replacing also moves the back link: the old source is released and the new one points at the
    // array.
    EXPECT_TRUE(array.ReplaceSource(&a, &b, true));
    EXPECT_EQ(a.arrayOwner, nullptr);
    EXPECT_EQ(b.arrayOwner, &array);
    EXPECT_FALSE(array.ReplaceSource(&c, &a, true));
    // The result says whether sources remain, not whether one was removed, so a shape that is no
    // source still gives true.
    EXPECT_TRUE(array.RemoveSource(&c, true)) << "not a source, sources remain";
    EXPECT_TRUE(array.RemoveSource(&b, true));
    EXPECT_TRUE(array.RemoveSource(&text, true));
    EXPECT_FALSE(array.RemoveSource(&line, true)) << "the last source";
    EXPECT_EQ(line.arrayOwner, &array) << "the caller clears the link";
    // The last removal emptied the list but left the link, so the shape is put back for
    // ReleaseSources to reach it.
    array.sources = {&line};
    array.ReleaseSources();
    EXPECT_EQ(line.arrayOwner, nullptr);
}

TEST(ArrayShape, SelectedSourcesOnly)
{
    ArrayFixture f;
    f.array.grid.numCols = 2;
    f.array.selectedSourcesOnly = true;
    Rect2 out;
    bool valid = false;
    // The only source is not selected, so nothing is added and valid keeps its false.
    f.array.AccumulateBounds(Matrix2x3(), out, valid, false, false);
    EXPECT_FALSE(valid);
    f.source.selected = 1;
    f.array.AccumulateBounds(Matrix2x3(), out, valid, false, false);
    EXPECT_TRUE(valid);
}

TEST(ArrayShape, ClonesAndQueries)
{
    ArrayFixture f;
    f.array.grid.numCols = 3;
    f.array.grid.colSpace = 2;
    f.array.mirrorX = true;
    auto clone = f.array.Clone();
    auto& c = static_cast<ArrayShape&>(*clone);
    // A clone points at the same source shapes and does not copy them, so both arrays depend on
    // the originals staying alive.
    EXPECT_EQ(c.sources, f.array.sources);
    EXPECT_EQ(c.grid.colSpace, 2.0f);
    auto bare = f.array.CloneWithoutSources();
    EXPECT_TRUE(bare->sources.isEmpty());
    EXPECT_TRUE(bare->grid.SameSettings(f.array.grid));
    // Settings are carried over but computed cells are not, since there are no sources to lay out.
    EXPECT_TRUE(bare->grid.cells.isEmpty());

    // The array has no layer and no path of its own, so these queries must give an answer without
    // going through a layer pointer, which is null.
    EXPECT_TRUE(f.array.IsLayerHidden());
    EXPECT_TRUE(f.array.IsLayerOutput());
    EXPECT_TRUE(f.array.IsClosed());
    EXPECT_EQ(f.array.GetPath(), nullptr);
    EXPECT_EQ(f.array.layer, nullptr);
}

TEST(ArrayShape, GeneratedCopiesSitInTheirCells)
{
    ArrayFixture f;
    f.array.grid.numCols = 2;
    f.array.grid.numRows = 2;
    auto copies = f.array.TakeGeneratedShapes();
    // Four cells give three copies, because the source itself fills the first cell. They come in
    // row order: copies[0] is row 0, column 1, and copies[2] is row 1, column 1.
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(RectNear(copies[0]->GetBounds(), QRectF(10, -5, 10, 10)));
    EXPECT_TRUE(RectNear(copies[2]->GetBounds(), QRectF(10, 10, 10, 10)));
    // Taking the copies hands them to the caller and leaves the grid without any.
    EXPECT_TRUE(f.array.grid.copies.empty());
}

TEST(GridArray, StepsShiftsAndMirrors)
{
    RectShape source(5, 2); // 10 x 4
    GridArray grid;
    grid.sources = {&source};
    grid.numCols = 3;
    ASSERT_TRUE(grid.ComputeCells());
    EXPECT_EQ(grid.cells[0][1].Map(Point2()), Point2(15, 0));
    // Measured from the centres, the step is the spacing of 5 alone; before, the width of 10 was
    // added to it.
    grid.colSpaceFromCenter = true;
    grid.ComputeCells();
    EXPECT_EQ(grid.cells[0][1].Map(Point2()), Point2(5, 0));

    // A fresh grid clears the centre spacing and the cells of the part above.
    grid = GridArray();
    grid.sources = {&source};
    grid.numCols = 2;
    grid.numRows = 2;
    grid.rowShiftByHalf = true;
    grid.ComputeCells();
    EXPECT_EQ(grid.rowShift, 7.5f) << "half the column step, kept";
    // The second row moves by half of the 15 column step across, and by the height of 4 plus the
    // gap of 5 down.
    EXPECT_EQ(grid.cells[1][0].Map(Point2()), Point2(7.5f, 9));

    grid.rowShiftByHalf = false;
    grid.colXMirror = true;
    grid.rowYMirror = true;
    grid.ComputeCells();
    // An odd column flips X and an odd row flips Y, so this cell shows both. The cell in row 0
    // checked last must keep its Y direction.
    const Matrix2x3 m = grid.cells[1][1]; // odd row and odd column
    EXPECT_EQ(m.m11, -1.0f);
    EXPECT_EQ(m.m22, -1.0f);
    EXPECT_EQ(grid.cells[0][1].m22, 1.0f);
}

TEST(GridArray, DeviceMirrorChangeKeepsCopiesInPlace)
{
    // ComputeCells takes no argument for the device's mirroring and finds it through this state,
    // which therefore has to live as long as the grid is computed.
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    RectShape source(5, 5);
    GridArray grid;
    grid.sources = {&source};
    grid.numCols = 2;
    grid.ComputeCells();
    const Point2 before = grid.cells[0][1].Map(Point2());
    state.preferences->MirrorX = true;
    grid.ComputeCells();
    // The direction flips to balance the changed mirroring, and mirrorXState takes on the new
    // value, so the copy ends up where it was.
    EXPECT_TRUE(grid.colReverseDir);
    EXPECT_TRUE(grid.mirrorXState);
    EXPECT_EQ(grid.cells[0][1].Map(Point2()), before);
}

TEST(GridArray, RandomRotationRepeatsForTheSameSeed)
{
    RectShape source(5, 5);
    GridArray grid;
    grid.sources = {&source};
    grid.numCols = 3;
    grid.numRows = 2;
    grid.randomRotation = true;
    grid.randomSeed = 42;
    grid.ComputeCells();
    // A copy is needed, because the next ComputeCells overwrites the grid's own cells.
    const auto first = grid.cells;
    grid.ComputeCells();
    EXPECT_EQ(grid.cells, first);
    // The first cell is the source itself, so it is never turned; the comparisons below use row 1
    // for that reason.
    EXPECT_TRUE(grid.cells[0][0].IsIdentity());
    // Row 1 draws from the seed 65536 + 42, independently of row 0.
    QRandomGenerator row1(65536u + 42u);
    // The generator gives a value from 0 up to but not including 1, and the factor is a full turn
    // in radians rounded to float.
    const float angle = float(row1.generateDouble() * 6.2831854820251465);
    Matrix2x3 expected;
    expected.Rotate(angle);
    EXPECT_FLOAT_EQ(grid.cells[1][0].m11, expected.m11);
    EXPECT_FLOAT_EQ(grid.cells[1][0].m12, expected.m12);
    grid.randomSeed = 43;
    grid.ComputeCells();
    EXPECT_NE(grid.cells[1][0].m11, first[1][0].m11);
}

TEST(GridArray, CountsFromAFileCannotExhaustMemory)
{
    RectShape source(1, 1);
    struct Case {
        int cols, rows;
    };
    // 100000 x 100000 is 1e10 and 2000000000 x 2 is 4e9, both too large for an int, so the product
    // cannot be checked in plain int arithmetic. Zero and negative counts are refused too.
    for (const Case c : {Case{2000000000, 2}, Case{2, 2000000000}, Case{-5, 3}, Case{3, 0},
                         Case{100000, 100000}}) {
        GridArray grid;
        grid.sources = {&source};
        grid.numCols = c.cols;
        grid.numRows = c.rows;
        EXPECT_FALSE(grid.ComputeCells()) << c.cols << " x " << c.rows;
        EXPECT_TRUE(grid.cells.isEmpty());
        EXPECT_FALSE(grid.GenerateCopies(false));
    }
}

TEST(GridArray, CopiesHaveOneOwner)
{
    RectShape source(1, 1);
    GridArray grid;
    grid.sources = {&source};
    grid.numCols = 3;
    ASSERT_TRUE(grid.GenerateCopies(false));
    ASSERT_EQ(grid.copies.size(), 2u);
    // Copying or assigning a grid takes over the cells and the source pointers but not the
    // generated shapes, which stay with the grid that made them.
    GridArray copy = grid;
    GridArray assigned;
    assigned = grid;
    EXPECT_TRUE(copy.copies.empty());
    EXPECT_TRUE(assigned.copies.empty());
    EXPECT_EQ(copy.cells, grid.cells);
    EXPECT_EQ(copy.sources, grid.sources);
    EXPECT_EQ(grid.copies.size(), 2u);
    // Destroying all three must free each copy once (checked by the sanitizer).
}

TEST(GridArray, CopiesAdvanceTheSerialNumber)
{
    // Serial-number texts: the m-th copy in row-major cell order carries
    // m x incAmount, so every copy burns a different number.
    struct Case {
        int cols, rows;
        bool inc;
        int amount;
        // One entry for each copy, without the source, so a grid of n cells has n - 1 of them.
        std::vector<int> offsets;
    };
    // In the 2 x 2 grid with a step of 5, the copies are numbers 1, 2 and 3 in row order and so
    // carry 5, 10 and 15. The count runs on across the row break, and a negative step counts down.
    const Case cases[] = {
        {4, 1, true, 1, {1, 2, 3}},
        {2, 2, true, 5, {5, 10, 15}},
        {3, 1, true, -2, {-2, -4}},
        {3, 1, false, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        TextShape text;
        text.variableOffset = 0;
        GridArray grid;
        grid.sources = {&text};
        grid.numCols = c.cols;
        grid.numRows = c.rows;
        grid.incVariableText = c.inc;
        grid.incAmount = c.amount;
        ASSERT_TRUE(grid.GenerateCopies(false));
        std::vector<int> offsets;
        for (const auto& copy : grid.copies) {
            // The static_cast below is valid only for a text, so any other type has to stop the
            // test here.
            ASSERT_EQ(copy->GetType(), ShapeType::Text);
            offsets.push_back(static_cast<TextShape*>(copy.get())->variableOffset);
        }
        EXPECT_EQ(offsets, c.offsets) << c.cols << " x " << c.rows << " by " << c.amount;
        EXPECT_EQ(text.variableOffset, 0); // the source keeps its number
    }
}

TEST(GridArray, XmlAttributesInOrderAndBack)
{
    GridArray grid;
    grid.numCols = 4;
    grid.numRows = 3;
    grid.colSpace = 2.5f;
    // This value does not survive the trip: six significant digits are written, so 1/3 comes back
    // as 0.333333.
    grid.rowSpace = 1.0f / 3.0f;
    grid.colShift = -1e-7f;
    grid.rowReverseDir = true;
    grid.incVariableText = false;
    grid.incAmount = 7;
    grid.randomRotation = true;
    grid.randomSeed = -12;
    const QString text = Written(grid);
    // The full text is compared because the order of the attributes and the spelling of numbers
    // are part of the format: flags are 0 or 1, and small values use an exponent.
    EXPECT_EQ(text,
              "<Shape numCols=\"4\" numRows=\"3\" colSpace=\"2.5\" rowSpace=\"0.333333\" "
              "colShift=\"-1e-07\" rowShift=\"0\" colSpaceFromCenter=\"0\" rowSpaceFromCenter=\"0\" "
              "colReverseDir=\"0\" rowReverseDir=\"1\" colXMirror=\"0\" rowXMirror=\"0\" "
              "colYMirror=\"0\" rowYMirror=\"0\" incVariableText=\"0\" incAmount=\"7\" "
              "colShiftByHalf=\"0\" rowShiftByHalf=\"0\" randomRotation=\"1\" randomSeed=\"-12\"/>");
    GridArray back;
    back.ReadXml(AttributesOf(text));
    EXPECT_EQ(back.numCols, 4);
    EXPECT_EQ(back.rowSpace, 0.333333f);
    // The one field that lost digits is put back, so that the comparison below covers all the
    // others exactly.
    back.rowSpace = grid.rowSpace;
    EXPECT_TRUE(back.SameSettings(grid));
}

TEST(GridArray, XmlIgnoresTheDesktopLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The text returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string oldLocale = old ? old : "C";
    // German writes 1,5 with a comma. Both the C locale and Qt's default are switched, since
    // number conversions may follow either one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    GridArray grid;
    grid.colSpace = 1.5f;
    const QString text = Written(grid);
    GridArray back;
    back.ReadXml(AttributesOf(text));
    // Both settings are process-wide, so they are restored before the checks and do not leak into
    // other tests.
    std::setlocale(LC_ALL, oldLocale.c_str());
    QLocale::setDefault(saved);
    EXPECT_TRUE(text.contains("colSpace=\"1.5\""));
    EXPECT_EQ(back.colSpace, 1.5f);
}

// A spacing that is no number reads as NaN, so that the reader refuses the
// array with a message instead of spacing its copies by 0.
TEST(GridArray, XmlReadKeepsMissingAndMarksGarbage)
{
    GridArray grid;
    grid.colSpace = 9;
    grid.ReadXml(AttributesOf("<Shape VArrayID=\"1\" numCols=\"abc\" rowSpace=\"x\" colReverseDir=\"5\"/>"));
    // An int has no NaN to mark garbage with, so a count that is no number reads as 0 instead.
    EXPECT_EQ(grid.numCols, 0);
    EXPECT_TRUE(std::isnan(grid.rowSpace));
    // The flag is true for 5 as well, so a value other than 0 and 1 does not count as garbage.
    EXPECT_TRUE(grid.colReverseDir);
    EXPECT_EQ(grid.colSpace, 9.0f) << "absent: kept";
    EXPECT_EQ(grid.numRows, 1);

    GridArray plain;
    plain.ReadXml(AttributesOf("<Shape VArrayID=\"1\"/>"));
    // The array's own VArrayID attribute is no grid setting, and without grid attributes every
    // default stays.
    EXPECT_TRUE(plain.SameSettings(GridArray())) << "1 x 1 with 5 mm spacing";
}
