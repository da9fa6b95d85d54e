#include <QFile>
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

TEST(BarcodeTypes, EncoderLevelsTheSymbolsAccept)
{
    // The rectangular Micro QR code takes only the levels M and H; the
    // slider offers those two, and older files' 1 and 3 go one level up.
    const BarcodeOption rmqr = LookupBarcodeType(145).option1;
    EXPECT_EQ(rmqr.values, QVector<int>({2, 4}));
    EXPECT_EQ(rmqr.ValueName(2), QStringLiteral("Medium"));
    EXPECT_EQ(rmqr.ValueName(4), QStringLiteral("High"));
    EXPECT_EQ(rmqr.defaultValue, 2);
    struct Case {
        int symbology, stored, handed;
    };
    for (const Case& c : {Case{145, 1, 2}, Case{145, 2, 2}, Case{145, 3, 4}, Case{145, 4, 4},
                          Case{145, -1, -1}, Case{55, 0, -1}, Case{56, 0, -1}, Case{84, 0, -1},
                          Case{55, 3, 3}, Case{58, 0, 0}, Case{58, 2, 2}}) {
        EXPECT_EQ(BarcodeRenderer::EncoderOption1(c.symbology, c.stored), c.handed)
            << c.symbology << " " << c.stored;
    }

    // Every level the sliders offer gives a symbol.
    for (const int symbology : {55, 145}) {
        const BarcodeOption option = LookupBarcodeType(symbology).option1;
        for (const int value : option.values) {
            BarcodeRenderer::Settings s;
            s.symbology = symbology;
            s.option1 = value;
            QString message;
            EXPECT_FALSE(BarcodeRenderer::WriteSvg(s, "KX 12345", message).isEmpty())
                << symbology << " level " << value << ": " << message.toStdString();
        }
    }
}

TEST(BarcodeRenderer, SvgTextFrame)
{
    struct Case {
        int symbology;
        bool showText;
        const char* data;
        bool hasPath, hasText;
        const char* family;
    };
    for (const Case& c : {Case{58, true, "KX", true, false, nullptr},
                          Case{20, true, "A&B<\"C\">", true, true, "Arial, sans-serif"},
                          Case{20, false, "AB", true, false, nullptr},
                          Case{13, true, "501234567890", true, true, "monospace"}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        s.showText = c.showText;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        ASSERT_FALSE(svg.isEmpty()) << message.toStdString();
        EXPECT_TRUE(svg.startsWith("<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE svg PUBLIC "))
            << svg.left(80).toStdString();
        EXPECT_TRUE(svg.endsWith("\n</g>\n</svg>\n"));
        EXPECT_EQ(svg.contains("<path d=\"M"), c.hasPath) << c.data;
        EXPECT_EQ(svg.contains("<text "), c.hasText) << c.data;
        if (c.family) {
            EXPECT_TRUE(svg.contains(QByteArray("font-family=\"") + c.family + "\"")) << c.data;
        }
        EXPECT_FALSE(svg.contains("\t")) << "no white space but the stated";
        if (c.symbology == 20 && c.showText) {
            EXPECT_TRUE(svg.contains(">A&amp;B&lt;&quot;C&quot;&gt;</text>")) << svg.toStdString();
        }
    }
}

TEST(BarcodeRenderer, GoldenSymbols)
{
    struct Case {
        const char* file;
        int symbology;
        const char* data;
    };
    for (const Case& c : {Case{"qr-kestrelux.svg", 58, "Kestrelux"}, Case{"ean13-501234567890.svg", 13, "501234567890"}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        QFile golden(QStringLiteral(KX_TEST_DATA_DIR "/barcode/") + QLatin1String(c.file));
        if (qEnvironmentVariableIsSet("KX_WRITE_GOLDENS") && golden.open(QIODevice::WriteOnly))
            golden.write(svg);
        golden.close();
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_EQ(svg.toStdString(), golden.readAll().toStdString()) << c.file;
    }
}

TEST(BarcodeRenderer, RefusalsAndWarnings)
{
    struct Case {
        int symbology;
        int option1;
        const char* data;
        bool symbol;
    };
    // A letter in a digits-only code is refused, as are too many digits; an
    // Aztec level the encoder does not know only warns, and the symbol
    // stays.
    for (const Case& c : {Case{13, -1, "abc", false}, Case{34, -1, "12345678901234567890", false},
                          Case{92, 7, "KX", true}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        s.option1 = c.option1;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        EXPECT_EQ(!svg.isEmpty(), c.symbol) << c.symbology << " " << c.data;
        EXPECT_FALSE(message.isEmpty()) << c.symbology;
        EXPECT_FALSE(message.startsWith("Error") || message.startsWith("Warning")) << message.toStdString();
        EXPECT_FALSE(message.startsWith(' ')) << message.toStdString();
    }

    EXPECT_EQ(BarcodeRenderer::StripPrefix("Error 881: Invalid character in data"),
              QStringLiteral("Invalid character in data"));
    EXPECT_EQ(BarcodeRenderer::StripPrefix("xNo colon here"), QStringLiteral("No colon here"));
}
