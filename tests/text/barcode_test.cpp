#include <gtest/gtest.h>

#include "text/barcoderenderer.h"
#include "text/barcodetypeinfo.h"

TEST(BarcodeTypes, TableRowsAndDefaults)
{
    const BarcodeTypeTable& t = BarcodeTypes();
    EXPECT_EQ(t.size(), 23);
    EXPECT_EQ(t.value(9).name, QStringLiteral("Code 39"));
    EXPECT_EQ(t.value(73).name, QStringLiteral("VIN"));
    const BarcodeTypeInfo qr = LookupBarcodeType(58);
    EXPECT_EQ(qr.name, QStringLiteral("QR Code"));
    EXPECT_TRUE(qr.option1.enabled);
    EXPECT_FALSE(qr.option2.enabled);
    EXPECT_FALSE(qr.hasText);
    EXPECT_TRUE(LookupBarcodeType(20).hasText);
    EXPECT_TRUE(LookupBarcodeType(71).option3.enabled);

    const BarcodeTypeInfo unknown = LookupBarcodeType(999);
    EXPECT_EQ(unknown.id, 0);
    EXPECT_TRUE(unknown.name.isEmpty());
    EXPECT_FALSE(unknown.hasText || unknown.option1.enabled || unknown.option2.enabled
                 || unknown.option3.enabled);
    for (auto it = t.begin(); it != t.end(); ++it) {
        EXPECT_EQ(it.key(), it.value().id);
        const int enabled = it->option1.enabled + it->option2.enabled + it->option3.enabled;
        EXPECT_LE(enabled, 1) << it->name.toStdString();
    }
}

TEST(BarcodeTypes, ValueNames)
{
    EXPECT_EQ(LookupBarcodeType(55).option1.ValueName(0), QStringLiteral("Auto"));
    EXPECT_EQ(LookupBarcodeType(55).option1.ValueName(5), QStringLiteral("5"));
    EXPECT_EQ(LookupBarcodeType(142).option1.ValueName(3), QStringLiteral("30%"));
    EXPECT_EQ(LookupBarcodeType(58).option1.ValueName(-1), QStringLiteral("-1"));
}

TEST(BarcodeRenderer, QrCodeIsSquareAndCode128TextAddsHeight)
{
    QPainterPath qr;
    QString error;
    ASSERT_TRUE(BarcodeRenderer::Render({}, "https://example.org", qr, error)) << error.toStdString();
    const QRectF q = qr.boundingRect();
    EXPECT_NEAR(q.width(), q.height(), 1e-3);

    BarcodeRenderer::Settings code128;
    code128.symbology = 20;
    QPainterPath withText, bare;
    ASSERT_TRUE(BarcodeRenderer::Render(code128, "ABC-123", withText, error));
    code128.showText = false;
    ASSERT_TRUE(BarcodeRenderer::Render(code128, "ABC-123", bare, error));
    EXPECT_GT(withText.boundingRect().height(), bare.boundingRect().height() + 1.0);
    EXPECT_NEAR(withText.boundingRect().width(), bare.boundingRect().width(), 1.0);
}

TEST(BarcodeRenderer, RejectedDataGivesTheMessageWithoutItsPrefix)
{
    BarcodeRenderer::Settings ean;
    ean.symbology = 13;
    QPainterPath out;
    QString error;
    EXPECT_FALSE(BarcodeRenderer::Render(ean, "abc", out, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.startsWith("Error")) << error.toStdString();
    EXPECT_TRUE(out.isEmpty());

    EXPECT_FALSE(BarcodeRenderer::Render({}, QByteArray(BarcodeRenderer::MaxDataBytes + 1, 'x'), out, error));
}
