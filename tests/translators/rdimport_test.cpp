// Ruida job files into paths: hand-made command tables, layer colours,
// keys, hostile bytes, and the job-file writer's goldens read back.

#include <gtest/gtest.h>

#include <QFile>

#include "dsp/dsptransform.h"
#include "layers/layercolormatch.h"
#include "plotimporttestsupport.h"
#include "support/rdfiledecoder.h"
#include "translators/rd/rdtranslator.h"

namespace {

// Plain command bytes as a controller would store them under `key`.
QByteArray Stored(const QByteArray& plainHex, quint8 key = 0x88)
{
    // fromHex skips characters that are not hex digits, so the tables can put spaces between
    // commands and parameters.
    QByteArray bytes = QByteArray::fromHex(plainHex);
    for (char& c : bytes)
        c = static_cast<char>(RuidaScrambleByte(key, static_cast<quint8>(c)));
    return bytes;
}

// Without a translator a quiet one is used, so failures raise no message box. A translator passed
// in keeps its own settings, which lets a test look at the box. The caller owns the result, which
// is null when nothing was imported.
std::unique_ptr<Shape> ImportRd(const QByteArray& bytes, RDTranslator* translator = nullptr)
{
    RDTranslator own;
    own.quiet = true;
    RDTranslator& t = translator ? *translator : own;
    return std::unique_ptr<Shape>(t.Import(bytes.constData(), bytes.size()));
}

// Absolute positions, five 7-bit groups each: 10, 20 and 30 mm.
#define MM10 "000000 4e10"
// Each group is worth 128 times the next, in micrometres: 1 * 16384 + 0x1c * 128 + 0x20 = 16384 +
// 3584 + 32 = 20000, which is 20 mm.
#define MM20 "000001 1c20"
#define MM30 "000001 6a30"

} // namespace

TEST(RdImport, CommandTable)
{
    ImportState state;
    const int red = FindNearestLayerColor(QColor(255, 0, 0), true);
    // If red were layer 0, the colour case could not be told from the case that falls back to
    // layer 0.
    ASSERT_GT(red, 0) << "the table needs a red layer that is not layer 0";
    struct Case {
        const char* what;
        // Relative values are two 7-bit groups read as a signed 14-bit number of micrometres. 7f7f
        // is 16383 - 16384 = -1, 7f1c is 16284 - 16384 = -100, and 0064 is 100, or 0.1 mm. In the
        // colour 000000017f the last two groups give 128 + 127 = 255, so red sits in the lowest
        // bits.
        const char* plain;
        // Empty means that the import returns null. A path starts at the last position before its
        // first cut. The value cut short reads as 00 00 01 00 00, so X is 16384 micrometres and Y
        // is 0. The point off the sheet leaves the position alone, so the next cut still starts at
        // 10, 20.
        QVector<QVector<Point2>> paths;
        int layer; // of every path
    } cases[] = {
        {"absolute move and cut", "d800 88" MM10 MM20 " a8" MM30 MM20, {{{10, 20}, {30, 20}}}, 0},
        {"a move without cut is dropped", "d800 88" MM10 MM20 " 88" MM30 MM20 " a9 0064 0000",
         {{{30, 20}, {30.1f, 20}}}, 0},
        {"relative cut of 7F 7F is -1 um, from the origin", "d800 aa 7f7f", {{{0, 0}, {-0.001f, 0}}}, 0},
        {"relative X and Y cuts", "d800 88" MM10 MM10 " aa 0064 ab 7f1c 89 0001 0000 a9 0000 0002",
         {{{10, 10}, {10.1f, 10}, {10.1f, 9.9f}}, {{10.101f, 9.9f}, {10.101f, 9.902f}}}, 0},
        {"layer colour picks the nearest layer", "d800 ca06 01 000000017f ca02 01 88" MM10 MM20 " a8" MM30 MM20,
         {{{10, 20}, {30, 20}}}, red},
        {"a layer without colour is layer 0", "d800 ca06 01 000000017f ca02 03 88" MM10 MM20 " a8" MM30 MM20,
         {{{10, 20}, {30, 20}}}, 0},
        {"unknown commands are skipped with their parameters", "d800 88" MM10 MM20 " c631 0000001000 e7 a8" MM30 MM20,
         {{{10, 20}, {30, 20}}}, 0},
        {"a value cut short reads zeros", "d800 88" MM10 MM20 " a8 000001", {{{10, 20}, {16.384f, 0}}}, 0},
        {"a point off the sheet ends its command", "d800 88" MM10 MM20 " a8 077f7f7f7f 0000000000 a8" MM30 MM20,
         {{{10, 20}, {30, 20}}}, 0},
        {"an empty file", "", {}, 0},
        {"no cut at all", "d800 88" MM10 MM20 " 88" MM30 MM20, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No key is passed to the import, so it has to find the key from the bytes; the same
        // commands must give the same paths under both.
        for (quint8 key : {quint8(0x88), quint8(0x11)}) {
            SCOPED_TRACE(int(key));
            std::unique_ptr<Shape> result = ImportRd(Stored(c.plain, key));
            if (c.paths.isEmpty()) {
                EXPECT_EQ(result, nullptr);
                continue;
            }
            ASSERT_NE(result, nullptr);
            const QVector<PathShape*> paths = PathsOf(result.get());
            ASSERT_EQ(paths.size(), c.paths.size());
            for (int i = 0; i < paths.size(); ++i) {
                EXPECT_TRUE(SamePoints(VertexPositions(*paths[i]), c.paths[i])) << "path " << i;
                // None of these paths closes, so n vertices are joined by n - 1 lines.
                EXPECT_EQ(PrimTypes(*paths[i]), QByteArray(c.paths[i].size() - 1, 'L'));
                EXPECT_EQ(LayerIndexOf(paths[i]), c.layer);
            }
        }
    }
}

TEST(RdImport, OtherFilesGiveNothing)
{
    ImportState state;
    // Text of any kind (the fixtures of the other readers included), and
    // bytes that decode to no command.
    QVector<QByteArray> others = {QByteArray("IN;SP1;PU0,0;PD4000,0;"), QByteArray("G21\nM3 S1\nG1 X10\n"),
                                  QByteArray("<SignCut/>"), QByteArray("caf\xc3\xa9 \xe2\x82\xac\n"),
                                  QByteArray(300, '\0'), QByteArray(300, '\xff')};
    for (const char* name : {"hpgl/potrace.plt", "hpgl/matplotlib_style.plt", "gcode/potrace.nc", "gcode/potrace_plain.nc",
                             "scpro/letters.scpro2", "svg/inkscape.svg", "svg/potrace.svg", "dxf/entities_r12.dxf"})
        others.append(ReadTestFile(QLatin1String(name)));
    for (const QByteArray& other : others) {
        // A fixture that could not be read would be empty and would pass the null check for the
        // wrong reason.
        ASSERT_FALSE(other.isEmpty());
        EXPECT_EQ(ImportRd(other), nullptr) << other.left(16).toHex().toStdString();
    }

    RDTranslator t;
    t.maxVertices = 3;
    t.SetSourcePath(QStringLiteral("/tmp/huge.rd"));
    // Four relative cuts from the origin need five vertices, which is over the limit of 3. The
    // whole import is then refused; no shortened path comes back.
    EXPECT_EQ(ImportRd(Stored("d800 aa 0001 aa 0001 aa 0001 aa 0001"), &t), nullptr);
    // The imports above were quiet, so the one box comes from this translator. It names the source
    // path, which is only a label here, since the bytes are passed directly.
    ASSERT_EQ(state.boxes.size(), 1);
    EXPECT_TRUE(state.boxes[0].text.contains(QStringLiteral("huge.rd"))) << state.boxes[0].text.toStdString();
}

// The writer's golden job files, stored as a controller keeps them, import
// to the cuts that the independent decoder finds in them, in order.
TEST(RdImport, WrittenJobFilesImportToTheirCuts)
{
    ImportState state;
    for (int code : {0, 1, 2, 3, 5, 7, 11, 14, 17}) {
        SCOPED_TRACE(code);
        QFile file(QStringLiteral(KX_SOURCE_DIR "/tests/dsp/data/plan_model%1.rd").arg(code));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray plain = file.readAll();
        RdFile decoded;
        QString error;
        // The decoder reads the plain bytes, while the import below gets the same bytes scrambled,
        // so the two agree only if both unscrambling and parsing are right.
        ASSERT_TRUE(RdFileDecoder::Decode(plain, code, decoded, error)) << error.toStdString();
        QVector<RdSegment> cuts;
        for (const RdSegment& s : decoded.segments) {
            // Moves leave nothing in an import, so only the cutting segments can be compared.
            if (s.cut)
                cuts.append(s);
        }
        ASSERT_FALSE(cuts.isEmpty());

        std::unique_ptr<Shape> result = ImportRd(Stored(plain.toHex()));
        ASSERT_NE(result, nullptr);
        QVector<RdSegment> imported;
        for (PathShape* path : PathsOf(result.get())) {
            // Taking the paths apart into single segments makes the comparison independent of how
            // the import joins cuts into paths.
            for (int i = 0; i < path->prims.Size(); ++i) {
                const Point2 a = path->verts[path->prims[i].p0].Pos();
                const Point2 b = path->verts[path->prims[i].p1].Pos();
                imported.append(RdSegment{true, a.x, a.y, b.x, b.y});
            }
        }
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(imported.size(), cuts.size());
        for (int i = 0; i < cuts.size(); ++i) {
            // Coordinates are in millimetres, so the tolerance is ten of the format's
            // one-micrometre steps.
            EXPECT_NEAR(imported[i].x0, cuts[i].x0, 0.01) << i;
            EXPECT_NEAR(imported[i].y0, cuts[i].y0, 0.01) << i;
            EXPECT_NEAR(imported[i].x1, cuts[i].x1, 0.01) << i;
            EXPECT_NEAR(imported[i].y1, cuts[i].y1, 0.01) << i;
        }
    }
}

// A job file for each origin mode imports to the same cuts, under keys
// that flip different bits: "Controller Setting" writes no origin command,
// so the file of a full model begins F0 F1 02 00 and the small model's
// begins D8 00; neither is found by its first byte alone.
TEST(RdImport, EveryOriginModeImportsUnderEveryKey)
{
    ImportState state;
    for (int code : {0, 3, 11}) {
        SCOPED_TRACE(code);
        QFile file(QStringLiteral(KX_SOURCE_DIR "/tests/dsp/data/plan_model%1.rd").arg(code));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The fixtures are written with origin mode 2 (D8 10, and E6 01 on
        // the full models); the rest of the file is the same for every mode.
        ASSERT_TRUE(written.startsWith(QByteArray::fromHex("d810")));
        // What remains starts after the origin command and, on full models, after E6 01 as well,
        // so it is common to all four variants.
        QByteArray rest = written.mid(2);
        if (rest.startsWith(QByteArray::fromHex("e601")))
            rest = rest.mid(2);
        // In order: the two other origin commands, the file as written, and no origin command at
        // all.
        const QByteArray modes[] = {QByteArray::fromHex("d812") + rest, QByteArray::fromHex("d811") + rest, written,
                                    rest};
        std::unique_ptr<Shape> reference = ImportRd(Stored(written.toHex()));
        ASSERT_NE(reference, nullptr);
        const QVector<PathShape*> expected = PathsOf(reference.get());
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(mode);
            for (quint8 key : {quint8(0x88), quint8(0x11), quint8(0x00), quint8(0xFF), quint8(0x3C)}) {
                SCOPED_TRACE(int(key));
                const QByteArray stored = Stored(modes[mode].toHex(), key);
                quint8 found = 0;
                // The return value is checked as well as the key, because found starts at 0 and
                // would equal the key 0x00 even if the search had failed.
                ASSERT_TRUE(RDTranslator::FindFileKey(reinterpret_cast<const quint8*>(stored.constData()),
                                                      stored.size(), found));
                EXPECT_EQ(found, key);
                std::unique_ptr<Shape> result = ImportRd(stored);
                ASSERT_NE(result, nullptr) << "Nothing imported";
                const QVector<PathShape*> paths = PathsOf(result.get());
                ASSERT_EQ(paths.size(), expected.size());
                for (int i = 0; i < paths.size(); ++i) {
                    ASSERT_EQ(paths[i]->verts.Size(), expected[i]->verts.Size()) << i;
                    // Positions are compared exactly: the same command bytes must decode to the
                    // same numbers, whatever key or origin command came with them.
                    for (int v = 0; v < paths[i]->verts.Size(); ++v)
                        EXPECT_EQ(paths[i]->verts[v].Pos(), expected[i]->verts[v].Pos()) << i << " " << v;
                }
            }
        }
    }
}
