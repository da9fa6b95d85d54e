/*
 * Builds small lens correction files byte by byte, points a CorrectionFile at them and checks what
 * it reports about header, field size, distortion values and tables. A path is set first;
 * validity, format and the getters answer from the header, while GetTables reads the entries and
 * can still turn a file invalid. Two layouts are covered: format 2 with int32 pairs from byte 36
 * and format 1 with pairs of doubles from byte 528, 4225 pairs each. Files go to a temporary
 * folder per test, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <QDir>

#include <cmath>
#include <climits>
#include <cstring>
#include <sys/stat.h>

#include "galvo/correctionfile.h"
#include "galvotestsupport.h"

namespace {

QByteArray Format2(double scale) { return CorFormat2(scale); }
QByteArray Format1(int32_t flag1, int32_t flag2) { return CorFormat1(flag1, flag2); }

TEST(CorrectionFileTest, RecognisesHeadersAndTableFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Format 2 derives its field from the scale, 65536 / 595.78 = about 110.0003, which is not
    // quite the 110 of the old format. In the old format one nonzero flag, of either sign, is
    // enough for tables. The format column of invalid rows is not compared.
    struct Case
    {
        const char *name;
        QByteArray content;
        bool valid;
        bool hasTables;
        int format;
        double fieldSize;
    };
    const Case cases[] = {
        {"jcz.cor", Format2(595.78), true, true, 2, 65536.0 / 595.78},
        {"jczlow.cor", Format2(4.9), false, false, -1, -1.0},
        {"lmcnone.cor", Format1(0, 0), true, false, 1, 110.0},
        {"lmcfirst.cor", Format1(1, 0), true, true, 1, 110.0},
        {"lmcsecond.cor", Format1(0, -7), true, true, 1, 110.0},
        {"jczshort.cor", Format2(595.78).left(20), false, false, -1, -1.0},
        {"lmcshort.cor", Format1(1, 1).left(300), false, false, -1, -1.0},
        {"empty.cor", QByteArray(), false, false, -1, -1.0},
        {"garbage.cor", QByteArray(4096, '\x5a'), false, false, -1, -1.0},
        // The old magic in 8-bit text is not the UTF-16 header.
        {"lmcascii.cor", QByteArray("LMC1COR_1.0") + QByteArray(1000, '\0'), false, false, -1, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.content), c.content.size());
        f.close();

        CorrectionFile cor;
        cor.SetPath(path);
        EXPECT_EQ(cor.IsValid(), c.valid);
        EXPECT_EQ(cor.HasTables(), c.hasTables);
        if (c.valid) {
            EXPECT_EQ(cor.Format(), c.format);
            EXPECT_NEAR(cor.FieldSize(), c.fieldSize, 1e-9);
        } else {
            // A rejected header yields -1, which no real field or scale can have.
            EXPECT_DOUBLE_EQ(cor.FieldSize(), -1.0);
            EXPECT_DOUBLE_EQ(cor.ScaleValue(), -1.0);
        }
    }
}

TEST(CorrectionFileTest, OldFormatCarriesDistortionValuesAndResetRestoresDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("lens.cor");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Format1(0, 0));
    f.close();

    CorrectionFile cor;
    cor.SetPath(path);
    ASSERT_TRUE(cor.IsValid());
    EXPECT_DOUBLE_EQ(cor.Galvo1Bulge(), 0.5);
    EXPECT_DOUBLE_EQ(cor.Galvo2Bulge(), 1.5);
    EXPECT_DOUBLE_EQ(cor.Galvo1Skew(), 2.5);
    EXPECT_DOUBLE_EQ(cor.Galvo2Skew(), 3.5);
    EXPECT_DOUBLE_EQ(cor.Galvo1Trapezoid(), 4.5);
    EXPECT_DOUBLE_EQ(cor.Galvo2Trapezoid(), 5.5);
    // The old format does not compute its field from this value: 65536 / 123.5 would be about
    // 530.7, while files from the same builder report 110.
    EXPECT_DOUBLE_EQ(cor.ScaleValue(), 123.5);

    // Pointing at another file forgets everything read from the first.
    cor.SetPath(dir.filePath("missing.cor"));
    EXPECT_FALSE(cor.IsValid());
    EXPECT_FALSE(cor.HasTables());
    EXPECT_EQ(cor.Format(), -1);
    EXPECT_DOUBLE_EQ(cor.Galvo1Bulge(), 1.0);
    EXPECT_DOUBLE_EQ(cor.Galvo2Trapezoid(), 1.0);
    EXPECT_DOUBLE_EQ(cor.FieldSize(), -1.0);

    CorrectionFile none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.HasTables());
}

TEST(CorrectionFileTest, TablesAreReadInSignMagnitudeForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Format 2: pairs of int32; -5 becomes 0x8005, 7 stays 7; sizes beyond
    // 15 bits are cut to 0x7FFF, keeping their sign.
    QByteArray two = CorFormat2(595.78);
    // Pair i sits at 36 + 8 * i, with y four bytes behind x. 40000 exceeds 32767 and becomes
    // 0x7FFF, its negative 0xFFFF. INT32_MIN has no positive int32 counterpart, so it shows that
    // taking the magnitude does not overflow.
    const int32_t pairs[][2] = {{7, -5}, {0, 0}, {40000, -40000}, {INT32_MIN, INT32_MAX}};
    for (int i = 0; i < 4; ++i) {
        PutInt32(&two, 36 + 8 * i, pairs[i][0]);
        PutInt32(&two, 40 + 8 * i, pairs[i][1]);
    }
    // The last of the 4225 entries: -4095 becomes the sign bit plus 4095, which is 0x8FFF. A loop
    // that stops one entry early would miss it.
    PutInt32(&two, 36 + 8 * 4224, -4095);
    ASSERT_TRUE(WriteFile(dir.filePath("two.cor"), two));
    // The capture has to exist before the tables are read, or the message about cut values would
    // go unrecorded.
    GalvoLogCapture log;
    CorrectionFile cor;
    cor.SetPath(dir.filePath("two.cor"));
    std::vector<uint16_t> x;
    std::vector<uint16_t> y;
    ASSERT_TRUE(cor.GetTables(x, y));
    ASSERT_EQ(x.size(), 4225u);
    ASSERT_EQ(y.size(), 4225u);
    EXPECT_EQ(x[0], 7);
    EXPECT_EQ(y[0], 0x8005);
    EXPECT_EQ(x[2], 0x7FFF);
    EXPECT_EQ(y[2], 0xFFFF);
    EXPECT_EQ(x[3], 0xFFFF);
    EXPECT_EQ(y[3], 0x7FFF);
    EXPECT_EQ(x[4224], 0x8000 + 4095);
    EXPECT_EQ(log.Count(QStringLiteral("cut to")), 1) << "one line per file";

    // Format 1: pairs of doubles, truncated toward zero first.
    QByteArray one = CorFormat1(1, 0);
    // Entries take 16 bytes here, so 528 and 536 are x and y of entry 0, and the 1e300 below is y
    // of the last entry. -5.9 is cut to -5 and becomes 0x8005; rounding would give 0x8006.
    PutDouble(&one, 528, -5.9);
    PutDouble(&one, 536, 7.9);
    PutDouble(&one, 528 + 16 * 4224 + 8, 1e300);
    ASSERT_TRUE(WriteFile(dir.filePath("one.cor"), one));
    cor.SetPath(dir.filePath("one.cor"));
    // Both vectors still hold the format 2 result, so the checks also show that a second read
    // replaces it.
    ASSERT_TRUE(cor.GetTables(x, y));
    EXPECT_EQ(x[0], 0x8005);
    EXPECT_EQ(y[0], 7);
    EXPECT_EQ(y[4224], 0x7FFF);
}

TEST(CorrectionFileTest, BadFilesGiveNoTablesAndReadNothingPastTheirEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Both files keep a good header. A NaN in x of entry 100 and an infinity in y of entry 0 are
    // what makes them invalid once the tables are asked for.
    QByteArray nan = CorFormat1(1, 1);
    PutDouble(&nan, 528 + 16 * 100, std::nan(""));
    QByteArray infinite = CorFormat1(0, 1);
    PutDouble(&infinite, 536, HUGE_VAL);
    QByteArray oversized = CorFormat2(595.78);
    // One byte more than 128 KiB. The header still counts as valid and just the tables are
    // refused.
    oversized.resize(131073);

    struct Case
    {
        const char* name;
        QByteArray content;
        bool validAfter; // after the tables were asked for
        bool tables;
    };
    // A complete format 1 file takes 528 + 16 * 4225 = 68128 bytes, so 60000 bytes are too few,
    // and even one byte too many is refused. The replaced magic is 11 bytes long and mid(11) keeps
    // everything behind it in place.
    const Case cases[] = {
        {"format 2 exact", CorFormat2(595.78), true, true},
        {"format 1 exact", CorFormat1(1, 0), true, true},
        {"format 1 without tables", CorFormat1(0, 0), true, false},
        {"short header", CorFormat2(595.78).left(30), false, false},
        {"format 1 short tables", CorFormat1(1, 1).left(60000), true, false},
        {"format 1 one byte long", CorFormat1(1, 1) + QByteArray(1, '\0'), true, false},
        {"oversized", oversized, true, false},
        {"wrong magic", QByteArray("JCZ_COR_2_2") + CorFormat2(595.78).mid(11), false, false},
        {"not a number", nan, false, false},
        {"infinite", infinite, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("bad.cor"));
        ASSERT_TRUE(WriteFile(path, c.content));
        CorrectionFile cor;
        cor.SetPath(path);
        std::vector<uint16_t> x{1, 2, 3};
        std::vector<uint16_t> y{4};
        EXPECT_EQ(cor.GetTables(x, y), c.tables);
        EXPECT_EQ(cor.IsValid(), c.validAfter);
        if (!c.tables) {
            EXPECT_EQ(x, (std::vector<uint16_t>{1, 2, 3})) << "outputs left as they were";
            EXPECT_EQ(y, (std::vector<uint16_t>{4}));
        }
    }

    // A format-2 file cut inside its tables: what is there is read, the
    // rest is 0.
    QByteArray cut = CorFormat2(595.78, 10);
    PutInt32(&cut, 36 + 8 * 9, 12);
    PutInt32(&cut, 36 + 8 * 9 + 4, -12);
    cut.append("\x05\x00", 2); // half of an entry
    ASSERT_TRUE(WriteFile(dir.filePath("cut.cor"), cut));
    CorrectionFile cor;
    cor.SetPath(dir.filePath("cut.cor"));
    std::vector<uint16_t> x;
    std::vector<uint16_t> y;
    ASSERT_TRUE(cor.GetTables(x, y));
    EXPECT_EQ(x[9], 12);
    EXPECT_EQ(y[9], 0x800C);
    EXPECT_EQ(x[10], 0);
    EXPECT_EQ(y[4224], 0);
}

TEST(CorrectionFileTest, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.cor"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.cor"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // Opening a pipe for reading would wait for a writer that never comes.
    for (const QString& path : {fifo, folder, dir.filePath(QStringLiteral("missing.cor")), QString()}) {
        SCOPED_TRACE(path.toStdString());
        CorrectionFile cor;
        cor.SetPath(path);
        std::vector<uint16_t> x;
        std::vector<uint16_t> y;
        EXPECT_FALSE(cor.IsValid());
        EXPECT_FALSE(cor.HasTables());
        EXPECT_FALSE(cor.GetTables(x, y));
        EXPECT_TRUE(x.empty());
    }
}

}  // namespace
