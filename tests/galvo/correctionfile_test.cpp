#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include "galvo/correctionfile.h"

namespace {

void PutLe(QByteArray *data, int offset, const void *value, int size)
{
    if (data->size() < offset + size)
        data->resize(offset + size);
    const auto *bytes = static_cast<const unsigned char *>(value);
    for (int i = 0; i < size; ++i)  // the test machines are little-endian
        (*data)[offset + i] = char(bytes[i]);
}

void PutDouble(QByteArray *data, int offset, double v)
{
    PutLe(data, offset, &v, 8);
}

void PutInt32(QByteArray *data, int offset, int32_t v)
{
    PutLe(data, offset, &v, 4);
}

QByteArray Format2(double scale)
{
    QByteArray data(36 + 33800, '\0');
    std::memcpy(data.data(), "JCZ_COR_2_1", 11);
    PutDouble(&data, 28, scale);
    return data;
}

QByteArray Format1(int32_t flag1, int32_t flag2)
{
    QByteArray data(68128, '\0');
    const char *magic = "LMC1COR_1.0";
    for (int i = 0; i < 11; ++i)
        data[2 * i] = magic[i];
    for (int i = 0; i < 6; ++i)
        PutDouble(&data, 40 + 8 * i, 0.5 + i);  // bulge1, bulge2, skew1, skew2, trap1, trap2
    PutInt32(&data, 360, flag1);
    PutInt32(&data, 364, flag2);
    PutDouble(&data, 368, 123.5);
    PutDouble(&data, 376, 110.0);
    return data;
}

TEST(CorrectionFileTest, RecognisesHeadersAndTableFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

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

}  // namespace
