#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "galvo/galvocorrectiontest.h"
#include "galvotestsupport.h"
#include "ui_galvocorrectiontest.h"

namespace {

constexpr int kPreviewGrid = GalvoCorrectionTest::kGrid;

int PreviewWord(uint16_t w) { return (w & 0x8000) ? -int(w & 0x7fff) : int(w); }

// The last value logged under a label ("htop=" ...).
double PreviewLogged(const QString& label)
{
    const QStringList lines = GalvoLogCapture::Lines().filter(label);
    if (lines.isEmpty())
        return -1;
    return lines.last().section(QLatin1Char(' '), 1).toDouble();
}

} // namespace

TEST(GalvoCorrectionPreview, NeutralFactorsGiveZeroTablesAndTrueLengths)
{
    GalvoLogCapture log;
    GalvoCorrectionTest dialog;
    // The tables come 10 ms after construction: wait for the first picture.
    auto* image = dialog.Form()->lblImage;
    for (int i = 0; i < 1500 && image->pixmap(Qt::ReturnByValue).isNull(); ++i)
        QTest::qWait(20);
    ASSERT_FALSE(image->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(image->pixmap(Qt::ReturnByValue).size(), QSize(512, 512));
    for (uint16_t w : dialog.XTable())
        ASSERT_EQ(w, 0);
    for (uint16_t w : dialog.YTable())
        ASSERT_EQ(w, 0);
    for (const char* side : {"htop=", "hmid=", "hbot=", "vlft=", "vmid=", "vrgt="})
        EXPECT_NEAR(PreviewLogged(QLatin1String(side)), 80.0, 1e-3) << side;
    EXPECT_NEAR(PreviewLogged(QStringLiteral("dia\\=")), 113.137, 1e-3);
    EXPECT_NEAR(PreviewLogged(QStringLiteral("dia/=")), 113.137, 1e-3);
    EXPECT_EQ(log.Count(QStringLiteral("-------------------------")), 1);

    // A field of 0 has no millimetre scale: no lengths are logged.
    dialog.Form()->sbField->setValue(0);
    EXPECT_EQ(log.Count(QStringLiteral("-------------------------")), 1);
    dialog.Form()->sbField->setValue(110);
    EXPECT_EQ(log.Count(QStringLiteral("-------------------------")), 2);

    // The look, for a person to check: KX_FORM_SHOTS names a folder to keep it.
    dialog.Form()->sbXBulge->setValue(1.1);
    dialog.Form()->sbYTrap->setValue(0.95);
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    if (folder.isEmpty())
        folder = scratch.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    dialog.show();
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QStringLiteral("galvocorrectiontest.png"));
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}

TEST(GalvoCorrectionPreview, TableWords)
{
    GalvoCorrectionTest dialog;
    auto* ui = dialog.Form();

    // X bulge at full scale: the centre row runs from -4095 to 4095; the top
    // and bottom rows are the field edge, where the bulge is zero.
    ui->sbXBulge->setValue(1.125);
    const auto& x = dialog.XTable();
    EXPECT_EQ(x[32 * kPreviewGrid + 64], 4095);
    EXPECT_EQ(x[32 * kPreviewGrid + 0], 4095 | 0x8000);
    EXPECT_EQ(x[32 * kPreviewGrid + 48], 2048); // round(0.5 x 4096)
    for (int col = 0; col < kPreviewGrid; ++col) {
        EXPECT_EQ(x[0 * kPreviewGrid + col], 0) << col;
        EXPECT_EQ(x[64 * kPreviewGrid + col], 0) << col;
    }
    for (uint16_t w : dialog.YTable())
        ASSERT_EQ(w, 0);

    // X skew: every row shifts alike, in proportion to its y.
    ui->sbXBulge->setValue(1);
    ui->sbXSkew->setValue(0.875);
    EXPECT_EQ(x[64 * kPreviewGrid + 0], 2047 | 0x8000);
    for (int row = 0; row < kPreviewGrid; ++row)
        for (int col : {0, 17, 64})
            ASSERT_EQ(PreviewWord(x[size_t(row * kPreviewGrid + col)]), int(std::lround(-2047.0 * (row - 32) / 32.0))) << row;

    // Y trapezoid works on the Y table, in proportion to x times y.
    ui->sbXSkew->setValue(1);
    ui->sbYTrap->setValue(1.125);
    const auto& y = dialog.YTable();
    EXPECT_EQ(y[64 * kPreviewGrid + 64], 4095);
    EXPECT_EQ(y[0 * kPreviewGrid + 64], 4095 | 0x8000);
    EXPECT_EQ(y[32 * kPreviewGrid + 64], 0);
    EXPECT_EQ(y[64 * kPreviewGrid + 32], 0);
}

// Bilinear weights between nodes, worked by hand from the table formula.
TEST(GalvoCorrectionPreview, ApplyCorrectionInterpolates)
{
    GalvoCorrectionTest dialog;
    struct Case {
        const char* factor;
        double value;
        Point2 in, out;
    };
    const Case cases[] = {
        // Skew: node rows 32 and 33 hold 0 and round(-2047 / 32) = -64; half way gives -32.
        {"sbXSkew", 0.875, {0, 512}, {-32, 512}},
        {"sbXSkew", 0.875, {1536, 512}, {1536 - 32, 512}},
        // Trapezoid 1.125: node (33, 33) holds round(4095 / 1024) = 4, the other
        // three 0; the cell centre takes a quarter of it.
        {"sbXTrap", 1.125, {512, 512}, {513, 512}},
        // Beyond the grid: the edge node of the centre row, 4095.
        {"sbXBulge", 1.125, {40000, 0}, {44095, 0}},
        {"sbXBulge", 1.125, {-40000, 0}, {-44095, 0}},
    };
    for (const Case& c : cases) {
        for (auto* box : dialog.findChildren<QDoubleSpinBox*>())
            if (box->objectName().contains(QLatin1String("Bulge")) || box->objectName().contains(QLatin1String("Trap")) ||
                box->objectName().contains(QLatin1String("Skew")))
                box->setValue(1);
        dialog.findChild<QDoubleSpinBox*>(QLatin1String(c.factor))->setValue(c.value);
        const Point2 out = dialog.ApplyCorrection(c.in);
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.factor << " " << c.in.x;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.factor << " " << c.in.x;
    }
}
